/*
 * Checks the readings of the stopwatch, its rule for accepting laps, its log, and the worker that
 * turns bytes from a serial port into laps. Pure time rules are tested with a clock moved by hand;
 * tests with a pseudo-terminal use the system clock, because the worker reads in real time beside
 * the test. To send a byte, a test sets the port, starts the stopwatch and waits for the log line
 * that the port is open. Laps come back through the OnLap signal, refusals through the recording
 * beeper, and the worker's progress through the log file.
 */
#include "foundation/DateTime.h"
#include "platform/SerialComPort.h"
#include "platform/Tone.h"
#include "tests/support/TestClock.h"
#include "timing/Stopky.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct RecordingBeeper : Beeper {
    void beep(int hz, int ms) override { beeps.append({hz, ms}); }
    QList<QPair<int, int>> beeps;
};

// Readings are fractions of a day, so 60 s becomes 60 / 86400.
double seconds(double s) {
    return s / 86400.0;
}

qint64 msOf(double reading) {
    return DateTime::toMs(reading);
}

// A pseudo-terminal standing in for the timing device: the stopwatch reads the slave side by its
// path, the test writes impulses into the master side.
struct Pty {
    // Raw mode is needed because a terminal by default holds input until a line end and alters
    // some bytes; a lone x would not reach the reader. If openpty fails, path stays empty.
    Pty() {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = QString::fromLocal8Bit(name);
            termios t{};
            tcgetattr(slave, &t);
            cfmakeraw(&t);
            tcsetattr(slave, TCSANOW, &t);
        }
    }
    ~Pty() {
        closeMaster();
        if (slave >= 0)
            ::close(slave);
    }
    // A failed check leaves only this helper; the calling test runs on, already marked as failed.
    void send(const QByteArray& bytes) const {
        QCOMPARE_GE(::write(master, bytes.constData(), bytes.size()), 0);
    }
    // Setting the descriptor to -1 lets a test hang up early and the destructor call this again
    // without closing it twice.
    void closeMaster() {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    int master = -1;
    int slave = -1;
    QString path;
};

} // namespace

class TestStopky : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void readings_data();
    void readings();
    void lapRule_data();
    void lapRule();
    void logFormatAndStartStop();
    void emptyPortEndsTheWorker();
    void ptyBytesBecomeLaps();
    void ptyLapUnderTwentySecondsRefused();
    void ptyLapKeepsArrivalStampWhileWindowBusy();
    void ptyVanishedDeviceIsReopened();
    void unknownDeviceIsRetried();
    void portIsOpenedExclusively();
    void toneNeverBlocks();

private:
    QStringList readLog() const;
    // Counts the lines that contain the message. A colon and blank in front of the message tie it
    // to the end of the time stamp.
    int logCount(const QString& message) const { return int(readLog().filter(message).size()); }
    std::unique_ptr<TStopky> makeStopwatch(const Clock& clock);

    // The log file lies in this folder, which init makes anew, so a test never sees lines of the
    // one before.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StopkyLog> m_log;
    RecordingBeeper m_beeper;
    // Moved by hand, so tests of readings and laps need not wait. The log takes the system clock
    // even then.
    TestClock m_testClock;
    SystemClock m_systemClock;
};

void TestStopky::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_log = std::make_unique<StopkyLog>(m_dir->filePath(QStringLiteral("kolmary.log")), m_systemClock);
    m_beeper.beeps.clear();
    m_testClock.setTick(1'000'000);
}

QStringList TestStopky::readLog() const {
    QFile f(m_log->path());
    // A file that cannot be opened counts as a log without lines.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    // The split leaves an empty string after the last line end, which must not count as a line.
    lines.removeAll(QString());
    return lines;
}

// The stopwatch is given the fixture's clock, log and beeper, members that outlive a stopwatch
// local to a test. The factory makes real serial ports, so a path set by a test is really opened.
std::unique_ptr<TStopky> TestStopky::makeStopwatch(const Clock& clock) {
    auto s = std::make_unique<TStopky>(clock, *m_log, &m_beeper, SerialComPort::factory());
    s->setPauses(100, 20);
    return s;
}

void TestStopky::readings_data() {
    QTest::addColumn<double>("initialSeconds");
    QTest::addColumn<qint64>("afterMs");
    QTest::addColumn<qint64>("expectedMs");
    QTest::newRow("zero at once") << 0.0 << qint64(0) << qint64(0);
    QTest::newRow("12.34 s reads 12.3") << 0.0 << qint64(12340) << qint64(12300);
    // Readings are rounded to tenths of a second, and 12350 ms goes up to 12400. Below zero it
    // works alike: -30000 + 10040 = -19960 gives -20000.
    QTest::newRow("12.35 s rounds up") << 0.0 << qint64(12350) << qint64(12400);
    QTest::newRow("minus 30 s at once") << -30.0 << qint64(0) << qint64(-30000);
    QTest::newRow("minus 30 s counts down") << -30.0 << qint64(10040) << qint64(-20000);
    QTest::newRow("minus 30 s passes zero") << -30.0 << qint64(31000) << qint64(1000);
    QTest::newRow("plus ten minutes") << 600.0 << qint64(0) << qint64(600000);
}

void TestStopky::readings() {
    QFETCH(double, initialSeconds);
    QFETCH(qint64, afterMs);
    QFETCH(qint64, expectedMs);
    auto s = makeStopwatch(m_testClock);
    s->Start(seconds(initialSeconds));
    m_testClock.advanceMs(afterMs);
    // Compared in whole milliseconds, because most fractions of a day have no exact double.
    QCOMPARE(msOf(s->Elapsed()), expectedMs);
    s->Stop();
}

void TestStopky::lapRule_data() {
    QTest::addColumn<double>("initialSeconds");
    QTest::addColumn<qint64>("afterMs");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("20.1 s accepted") << 0.0 << qint64(20100) << true << true;
    // The limit itself is accepted; a tenth of a second less is not.
    QTest::newRow("20.0 s accepted") << 0.0 << qint64(20000) << true << true;
    QTest::newRow("19.9 s refused") << 0.0 << qint64(19900) << true << false;
    // The limit applies to the reading and not to the time since the start: -30 + 49.9 = 19.9 is
    // too early, though almost 50 s have passed.
    QTest::newRow("49.9 s after a -30 s start refused") << -30.0 << qint64(49900) << true << false;
    QTest::newRow("stopped refused") << 0.0 << qint64(60000) << false << false;
}

void TestStopky::lapRule() {
    QFETCH(double, initialSeconds);
    QFETCH(qint64, afterMs);
    QFETCH(bool, running);
    QFETCH(bool, accepted);
    auto s = makeStopwatch(m_testClock);
    QSignalSpy laps(s.get(), &TStopky::OnLap);
    s->Start(seconds(initialSeconds));
    if (!running)
        s->Stop();
    m_testClock.advanceMs(afterMs);
    s->DoLap();
    // A lap that is too early and one on a stopped watch are refused alike, with no signal and one
    // tone of 500 Hz for 200 ms.
    QCOMPARE(laps.size(), accepted ? 1 : 0);
    // The signal carries the reading as its first argument: with a start at 0 and 20100 ms gone
    // by, it is 20100.
    if (accepted)
        QCOMPARE(msOf(laps.at(0).at(0).toDouble()), qRound64(initialSeconds * 1000) + afterMs);
    else
        QCOMPARE(m_beeper.beeps, (QList<QPair<int, int>>{{500, 200}}));
    s->Stop();
}

void TestStopky::logFormatAndStartStop() {
    auto s = makeStopwatch(m_testClock);
    s->Stop(); // stopped: nothing happens, nothing is logged
    QCOMPARE(readLog(), QStringList());
    s->Start(0);
    QVERIFY(s->Running());
    QVERIFY(s->Timer().isActive());
    QCOMPARE(s->Timer().interval(), 100);
    s->Stop();
    QVERIFY(!s->Timer().isActive());
    const QStringList lines = readLog();
    // Date, time to the millisecond, a colon and a blank; what follows is captured as the message.
    const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: (.*)$"));
    QStringList messages;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = form.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        messages.append(m.captured(1));
    }
    // Just the two ends are compared, which leaves room for lines of the worker between them.
    QCOMPARE(messages.first(), QStringLiteral("*Stopwatch start*"));
    QCOMPARE(messages.last(), QStringLiteral("*Stopwatch stop*"));
    s->Stop();
    QCOMPARE(readLog().size(), lines.size());
}

void TestStopky::emptyPortEndsTheWorker() {
    auto s = makeStopwatch(m_testClock);
    QSignalSpy laps(s.get(), &TStopky::OnLap);
    s->SetPort(QString());
    // Starting from 60 s puts the reading past the 20 s limit, so the lap below is accepted at
    // once.
    s->Start(seconds(60));
    // The worker ends by itself some time after Start, so the test has to wait for it.
    QTRY_VERIFY(!s->HasWorker());
    QCOMPARE(logCount(QStringLiteral(": *Execute start*")), 1);
    QCOMPARE(logCount(QStringLiteral(": *Execute end*")), 1);
    s->DoLap(); // the lap button still works
    QCOMPARE(laps.size(), 1);
    QCOMPARE(s->PortStatus(), QString());
    s->Stop();
}

void TestStopky::ptyBytesBecomeLaps() {
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    auto s = makeStopwatch(m_systemClock);
    QSignalSpy laps(s.get(), &TStopky::OnLap);
    s->SetPort(pty.path);
    QVERIFY(s->HasWorker());
    QCOMPARE(logCount(QStringLiteral("*Execute start*")), 0); // waits until the stopwatch runs
    s->Start(seconds(60));
    QTRY_COMPARE(logCount(QStringLiteral(": *ComPort opened*")), 1);
    QCOMPARE(logCount(QLatin1Char('*') + pty.path + QLatin1Char('*')), 1);
    QTRY_COMPARE(s->PortStatus(), pty.path);
    // A read that times out is no lap.
    QTest::qWait(1200);
    QCOMPARE(laps.size(), 0);
    // A zero byte is an impulse too. The literal that knows its length is needed, because a plain
    // C string would end before the zero and send nothing.
    pty.send("\x00"_qba.left(1));
    QTRY_COMPARE(laps.size(), 1);
    pty.send("AB"); // two bytes together are two laps
    QTRY_COMPARE(laps.size(), 3);
    QTRY_COMPARE(logCount(QStringLiteral(": +Lap")), 3);
    s->Stop();
    // No waiting is needed here: when Stop returns, the worker has closed the port and ended, and
    // the stopwatch's own line comes last.
    const QStringList lines = readLog();
    QVERIFY(lines.at(lines.size() - 3).endsWith(QStringLiteral(": *ComPort closed*")));
    QVERIFY(lines.at(lines.size() - 2).endsWith(QStringLiteral(": *Execute end*")));
    QVERIFY(lines.last().endsWith(QStringLiteral(": *Stopwatch stop*")));
    QVERIFY(!s->HasWorker());
}

void TestStopky::ptyLapUnderTwentySecondsRefused() {
    Pty pty;
    auto s = makeStopwatch(m_systemClock);
    QSignalSpy laps(s.get(), &TStopky::OnLap);
    s->SetPort(pty.path);
    s->Start(0);
    QTRY_COMPARE(logCount(QStringLiteral(": *ComPort opened*")), 1);
    pty.send("x");
    // A refused impulse gives no signal, so the tone is what shows that the byte has been handled.
    QTRY_COMPARE(m_beeper.beeps.size(), 1);
    QCOMPARE(m_beeper.beeps.first(), qMakePair(500, 200));
    QCOMPARE(laps.size(), 0);
    s->Stop();
}

void TestStopky::ptyLapKeepsArrivalStampWhileWindowBusy() {
    Pty pty;
    auto s = makeStopwatch(m_systemClock);
    QSignalSpy laps(s.get(), &TStopky::OnLap);
    s->SetPort(pty.path);
    s->Start(seconds(60));
    QTRY_COMPARE(logCount(QStringLiteral(": *ComPort opened*")), 1);
    QTest::qWait(50);
    const double sentAt = s->Elapsed();
    pty.send("x");
    QThread::msleep(700); // the window is busy; the byte waits in the hand-over
    QTRY_COMPARE(laps.size(), 1);
    const qint64 late = msOf(laps.at(0).at(0).toDouble()) - msOf(sentAt);
    // A stamp taken when the window gets to the lap would be about 700 ms late. The 200 ms allowed
    // leave room for rounding to tenths and for the worker's read.
    QVERIFY2(late >= 0 && late <= 200, qPrintable(QString::number(late)));
    s->Stop();
}

void TestStopky::ptyVanishedDeviceIsReopened() {
    Pty pty;
    auto s = makeStopwatch(m_systemClock);
    s->SetPort(pty.path);
    s->Start(seconds(60));
    QTRY_COMPARE(logCount(QStringLiteral(": *ComPort opened*")), 1);
    pty.closeMaster();
    // Failed reads are logged; after more than ten the port is closed and opened again.
    QTRY_VERIFY_WITH_TIMEOUT(logCount(QStringLiteral(": *ComPort closed*")) >= 1, 15000);
    QVERIFY(logCount(QStringLiteral(": -ComPort Read error ")) >= 11);
    // A second line with the path shows that the worker went back to opening the port. With the
    // device gone, the status is empty.
    QTRY_COMPARE_WITH_TIMEOUT(logCount(QLatin1Char('*') + pty.path + QLatin1Char('*')), 2, 5000);
    QCOMPARE(s->PortStatus(), QString());
    s->Stop();
}

void TestStopky::unknownDeviceIsRetried() {
    auto s = makeStopwatch(m_systemClock);
    s->SetPort(m_dir->filePath(QStringLiteral("no-such-port")));
    s->Start(seconds(60));
    // A second error line proves that the worker does not give up after the first failed opening.
    QTRY_VERIFY(logCount(QStringLiteral(": -Chyba pri otvoreni portu (CreateFile)!")) >= 2);
    QCOMPARE(s->PortStatus(), QString());
    // A change of port is taken between two reads.
    Pty pty;
    s->SetPort(pty.path);
    QTRY_COMPARE(logCount(QStringLiteral(": *ComPort opened*")), 1);
    s->Stop();
}

void TestStopky::portIsOpenedExclusively() {
    Pty pty;
    SerialComPort first(m_systemClock);
    SerialComPort second(m_systemClock);
    // An empty string means success; otherwise open returns the error text, the same one the
    // worker logs.
    QCOMPARE(first.open(pty.path), QString());
    QVERIFY(first.isOpen());
    QCOMPARE(second.open(pty.path), QStringLiteral("-Chyba pri otvoreni portu (CreateFile)!"));
    QVERIFY(!second.isOpen());
    // A quiet line is no error: the read ends as ok, with no bytes.
    const ComPort::ReadResult timedOut = first.read();
    QVERIFY(timedOut.ok);
    QVERIFY(timedOut.bytes.isEmpty());
    first.close();
    QCOMPARE(second.open(pty.path), QString());
}

void TestStopky::toneNeverBlocks() {
    const QByteArray samples = Tone::samples(500, 200);
    // 200 ms is a fifth of a second, so there are SampleRate / 5 samples of two bytes.
    QCOMPARE(samples.size(), Tone::SampleRate / 5 * 2);
    // A period of 500 Hz lasts 1/500 s and its quarter 1/2000 s, which gives the sample index; it
    // is doubled to get the byte offset.
    const qint16 quarter = qFromLittleEndian<qint16>(samples.constData() + 2 * (Tone::SampleRate / 2000));
    QVERIFY(quarter > 11000); // a quarter period of 500 Hz is the crest
    Tone tone;
    QElapsedTimer timer;
    timer.start();
    tone.beep(5000, 200);
    tone.beep(500, 200);
    // Waiting for just one of the two 200 ms tones would already break this bound.
    QVERIFY(timer.elapsed() < 150);
}

QTEST_GUILESS_MAIN(TestStopky)
#include "tst_stopky.moc"
