/*
 * Tests the UDP link by which a server's stopwatch starts and laps the stopwatches of clients,
 * from the 30-byte message format up to whole windows and the command-line tool. The window tests
 * build one or more Pc objects, each with its own data folder and clock, and let them talk through
 * real sockets on 127.0.0.1. Clicks on the server turn into datagrams; a client's listener stamps
 * what it receives and the event loop then handles it, so client results are awaited with QTRY
 * macros. A client has to be listening before the server sends, because UDP repeats nothing. Time
 * moves by advanceMs, which is why exact readings can be compared.
 */
#include "foundation/DateTime.h"
#include "platform/UdpLink.h"
#include "tests/support/FreePort.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/timing/TimingFixture.h"
#include "timing/StopkyLink.h"
#include "timing/SystemClockSetter.h"
#include "timing/TimesFiles.h"
#include "timing/ui/MeranieTab.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QNetworkAddressEntry>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTableWidget>
#include <QUdpSocket>
#include <QtTest>
#include <atomic>
#include <thread>

using StopkyMessage::Command;

namespace {

// Keeps each beep as a (frequency, length) pair instead of sounding it. The tests tell two apart:
// (5000, 200) when a lap is taken and (500, 200) when a lap is refused.
struct RecordingBeeper : Beeper {
    void beep(int hz, int ms) override { beeps.append({hz, ms}); }
    QList<QPair<int, int>> beeps;
};

// Records the time the client would set; refuses like a program without the right when told to.
struct RecordingClockSetter : SystemClockSetter {
    // The time is recorded before the answer is given, so a refused attempt shows up in set as
    // well. The systemTime row without the right relies on this to check which time was tried.
    bool setLocalTime(const QDateTime& local) override {
        set.append(local);
        return allowed;
    }
    // Has to be changed before the server's Time message is handled; the answer is read at the
    // moment of the call.
    bool allowed = true;
    QList<QDateTime> set;
};

// Builds the wire layout by hand, apart from StopkyMessage::Format, so that the tests compare
// against an independent source. The word is padded to 10 bytes and the number right-aligned in
// 20: "Start" with 600000 gives 5 letters, 5 blanks, 14 blanks and 6 digits, 30 bytes in all. A
// word longer than 10 letters is not cut here and would make the message too long.
QByteArray message(const char* word, qint64 number) {
    return QByteArray(word).leftJustified(10, ' ') + QByteArray::number(number).rightJustified(20, ' ');
}

// A UDP port of 127.0.0.1 nobody uses at the moment.
quint16 freePort() {
    return FreeLoopbackPort(true);
}

// The same port serves both roles: a client listens on it and a server sends to it, so two Pc
// objects given the same text hear each other.
QString linkIni(quint16 port, const QString& address = QStringLiteral("127.0.0.1")) {
    return QStringLiteral("[Stopky]\nLinkAddress=%1\nLinkPort=%2\n").arg(address).arg(port);
}

// Datagrams no server sends: none of them may start, lap or set anything.
QList<std::pair<const char*, QByteArray>> hostileDatagrams() {
    // Each entry spoils one property of an otherwise plausible message, and its name is printed
    // when a check fails. In a valid message bytes 0 to 9 hold the word and bytes 10 to 29 the
    // number, with its last digit at index 29. So replace(27, 2, "1x") on a zero yields "1x0", and
    // blanking index 27 of 12345 yields "12 45". 2147483648 is one more than a signed 32-bit
    // number holds, and 86400000 is the count of milliseconds in a day, one past the last valid
    // time of day.
    QList<std::pair<const char*, QByteArray>> list{
        {"empty", QByteArray()},
        {"short", QByteArray("Start              0")},
        {"29 bytes", message("Start", 0).left(29)},
        {"31 bytes", message("Start", 0) + ' '},
        {"a message twice", message("Lap", 25000) + message("Lap", 25000)},
        {"letters in the number", message("Start", 0).replace(27, 2, "1x")},
        {"blank number", QByteArray("Start").leftJustified(30, ' ')},
        {"plus sign", message("Start", 0).replace(28, 2, "+5")},
        {"minus alone", message("Start", 0).replace(29, 1, "-")},
        {"blank inside the number", message("Lap", 12345).replace(27, 1, " ")},
        {"NUL in the number", message("Lap", 12345).replace(25, 1, QByteArray(1, '\0'))},
        {"beyond 64 bits", QByteArray("Start     99999999999999999999")},
        {"beyond 32 bits", message("Start", 2147483648LL)},
        {"negative time of day", message("Time", -1)},
        {"time of day past midnight", message("Time", 86400000)},
        {"start a day ahead", message("Start", -86400000)},
        {"negative lap", message("Lap", -1)},
        {"unknown word", message("Reset", 0)},
        {"lower-case word", message("start", 0)},
        {"upper-case word", message("LAP", 0)},
        {"word glued to its letters", message("Lapxx", 0)},
        {"Time without its blank", message("Timer", 0)},
        {"leading blank", QByteArray(" ") + message("Start", 0).left(29)},
    };
    // The fixed seed makes the random datagrams the same in each run, so a failure can be
    // repeated.
    QRandomGenerator random(16);
    for (int i = 0; i < 8; ++i) {
        // The first one has exactly 30 bytes, so its length alone cannot get it refused and its
        // content has to be judged. The others have 1 to 299 bytes.
        QByteArray bytes(i == 0 ? 30 : int(random.bounded(1, 300)), Qt::Uninitialized);
        for (char& c : bytes)
            c = char(random.bounded(256));
        list.append({"random bytes", bytes});
    }
    return list;
}

// One PC of the link: a data folder of its own with the race of two competitors, the main window
// with the race settings window, the real UDP link on 127.0.0.1 and a clock setter that only records.
struct Pc {
    // The transport and the clock setter are handed to the link before any role is chosen, so that
    // choosing the client role opens the loopback listener and a Time message reaches the recorder
    // instead of the real clock. The settings window is built on top of the main window and then
    // made known to it.
    explicit Pc(const QString& ini, QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(10, 0)))
        : env(ini, std::move(now)) {
        addTimedRace(*env.dm);
        FrameServices services;
        services.beeper = &beeper;
        form = std::make_unique<TKolmary1Form>(*env.dm, services);
        settings = std::make_unique<TKolmary2Form>(*env.dm, services, form.get());
        link().setTransport(&network);
        link().setClockSetter(&clockSetter);
        form->setSettingsForm(settings.get());
    }
    // The stopwatch is stopped while both windows still exist. The settings window goes before the
    // main window, since it was built with a pointer to it.
    ~Pc() {
        tab().StopStopwatch();
        settings.reset();
        form.reset();
    }
    // The link belongs to the settings window, so this reference is valid only as long as settings
    // is set.
    StopkyLink& link() const { return *settings->stopkyLink(); }
    TMeranieTab& tab() const { return *form->meranieTab(); }
    TStopky& stopwatch() const { return tab().Stopwatch(); }
    // Looks in the main window first and then in the settings window, so a test need not know
    // which of them holds a control. The result is null when neither has a child of that type and
    // object name; most callers use it without a check, so a renamed control ends the test hard.
    template <class T> T* ctl(const char* name) const {
        T* found = form->findChild<T*>(QLatin1String(name));
        return found ? found : settings->findChild<T*>(QLatin1String(name));
    }
    // Uses click() and not setChecked(), because a click on a button that is already checked still
    // emits clicked(). portInUseIsShownAndClientMayRetry needs that to try again.
    void choose(const char* role) const { ctl<QRadioButton>(role)->click(); }
    QStringList notices() const { return env.prompts.texts(QStringLiteral("information")); }
    QStringList errors() const { return env.prompts.texts(QStringLiteral("error")); }
    // The times of the grid's rows.
    QStringList times() const {
        // Row 0 is skipped and the time is taken from column 1. Rows without an item or with empty
        // text are left out, so the list holds just the laps taken, in grid order.
        QStringList out;
        const auto* grid = ctl<QTableWidget>("sgVysledky");
        for (int r = 1; r < grid->rowCount(); ++r)
            if (const QTableWidgetItem* item = grid->item(r, 1); item && !item->text().isEmpty())
                out.append(item->text());
        return out;
    }
    // Waits, with the interface thread busy, until the listener has stamped a message.
    bool stamped(int count = 1) const {
        // Sleeps without running the event loop, so a message that has arrived stays pending and
        // cannot be handled yet. That lets a test move the clock between the arrival of a message
        // and its handling. Gives up after 5 s and returns false.
        QElapsedTimer wait;
        wait.start();
        while (link().pendingMessages() < count && wait.elapsed() < 5000)
            QThread::msleep(2);
        return link().pendingMessages() >= count;
    }

    // Members are destroyed in reverse order, so the environment, beeper, clock setter and
    // transport must stay declared before the two windows, which are given pointers or references
    // to them.
    TestEnv env;
    RecordingBeeper beeper;
    RecordingClockSetter clockSetter;
    UdpLinkTransport network{QHostAddress(QHostAddress::LocalHost)};
    std::unique_ptr<TKolmary1Form> form;
    std::unique_ptr<TKolmary2Form> settings;
};

// Stands in for the network where the real one cannot show it: a listener that ends by itself.
struct EndingTransport : LinkTransport {
    struct Listener : LinkListener {};
    // An empty text stands for a send without an error.
    QString send(const QString&, quint16, const QByteArray&) override { return {}; }
    // Keeps the callback so that the test can end the listener whenever it likes, and reports
    // success with a listener and an empty error. A second call replaces the callback of the
    // first.
    Listening listen(quint16, const Clock&, Arrived, Ended whenEnded) override {
        ended = std::move(whenEnded);
        return {std::make_unique<Listener>(), {}};
    }
    Ended ended;
};

} // namespace

// QtTest runs each private slot as a test, except init, which it calls before every test, and the
// slots ending in _data, which supply the rows for the test of the same name. A test with rows
// runs once per row with new objects, so no state passes from one row to the next.
class TestLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void formatAndParse_data();
    void formatAndParse();
    void parseRefusesWhatNoServerSends();
    void clockTarget_data();
    void clockTarget();
    void settings_data();
    void settings();
    void targets_data();
    void targets();
    void roleControls();
    void serverSends_data();
    void serverSends();
    void clientFollowsStartAndLaps();
    void runningClientIgnoresStartAndRefusesEarlyLap();
    void twoClientsOfOnePcFollowOneServer();
    void systemTime_data();
    void systemTime();
    void leavingAndChoosingClientAgainAtOnce();
    void portInUseIsShownAndClientMayRetry();
    void listenerEndedShowsItsError();
    void sendFailureCompletesStartLapAndStop();
    void hostileDatagramsChangeNothing();
    void onlyTheLocalNetworkIsHeard_data();
    void cliSends_data();
    void cliSends();
    void cliListens();
    void onlyTheLocalNetworkIsHeard();

private:
    // The datagrams a spy socket receives, exactly count of them; then nothing more comes.
    static QList<QByteArray> receive(QUdpSocket& spy, int count);
    // Holds the folder that TEMP points to for as long as the current test runs; the next init
    // replaces it, which deletes the old folder with what it contains.
    std::unique_ptr<QTemporaryDir> m_temp;
};

// Runs before each row too, not just once per test function, so a recovery file left by one row
// cannot make the stopwatch of the next one resume.
void TestLink::init() {
    // Every test has its own recovery file.
    m_temp = std::make_unique<QTemporaryDir>();
    qputenv("TEMP", QFile::encodeName(m_temp->path()));
}

// Waits up to 3 s at a time until count datagrams are there, then listens another 50 ms for extra
// ones. A missing datagram gives a shorter list and a surplus one a longer list, so comparing with
// the expected list catches both. With count 0 only the 50 ms wait is left, which is how a test
// shows that nothing was sent.
QList<QByteArray> TestLink::receive(QUdpSocket& spy, int count) {
    QList<QByteArray> got;
    while (got.size() < count && spy.waitForReadyRead(3000))
        while (spy.hasPendingDatagrams())
            got.append(spy.receiveDatagram().data());
    if (spy.waitForReadyRead(50))
        while (spy.hasPendingDatagrams())
            got.append(spy.receiveDatagram().data());
    return got;
}

void TestLink::formatAndParse_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("command");
    QTest::newRow("Hello") << "Hello" << qint64(0) << QByteArray("Hello                        0")
                           << int(Command::Hello);
    // Numbers are milliseconds: 10 min * 60 * 1000 = 600000. A start with a negative number is a
    // countdown, so -30000 means the start comes in 30 s.
    QTest::newRow("Start at +0:10:00")
        << "Start" << qint64(600000) << QByteArray("Start                   600000") << int(Command::Start);
    QTest::newRow("Start counting down")
        << "Start" << qint64(-30000) << QByteArray("Start                   -30000") << int(Command::Start);
    QTest::newRow("Time 10:00:00.000")
        << "Time" << qint64(36000000) << QByteArray("Time                  36000000") << int(Command::Time);
    QTest::newRow("Lap at 00:15:00.3")
        << "Lap" << qint64(900300) << QByteArray("Lap                     900300") << int(Command::Lap);
    QTest::newRow("Stop") << "Stop" << qint64(0) << QByteArray("Stop                         0")
                          << int(Command::Stop);
    // The word has 11 letters and the field 10, so Format drops the last "e". Parse must still
    // read "Startovani" as Start, although "Lapxx" and "Timer" are among the words it has to
    // refuse; a change to the word check has to keep both.
    QTest::newRow("a long word is cut to ten")
        << "Startovanie" << qint64(7) << QByteArray("Startovani                   7") << int(Command::Start);
}

// Checks both directions on the same bytes: Format must produce them exactly, and Parse must get
// the command and the number back from them.
void TestLink::formatAndParse() {
    QFETCH(QString, word);
    QFETCH(qint64, number);
    QFETCH(QByteArray, bytes);
    QFETCH(int, command);
    QCOMPARE(StopkyMessage::Format(word, number), bytes);
    const std::optional<StopkyMessage::Message> parsed = StopkyMessage::Parse(bytes);
    QVERIFY(parsed);
    QCOMPARE(int(parsed->command), command);
    QCOMPARE(parsed->number, number);
}

void TestLink::parseRefusesWhatNoServerSends() {
    for (const auto& [name, bytes] : hostileDatagrams())
        QVERIFY2(!StopkyMessage::Parse(bytes), name);
}

void TestLink::clockTarget_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QDateTime>("target");
    // The message carries a time of day without a date, so the client has to pick the date itself.
    // The rows ask for the date that puts the target closest to the client's own clock.
    const QDate day(2024, 6, 3);
    QTest::newRow("10:00:00.000 of the own date")
        << QDateTime(day, QTime(9, 59, 58, 500)) << qint64(36000000) << QDateTime(day, QTime(10, 0));
    QTest::newRow("a clock an hour fast")
        << QDateTime(day, QTime(11, 0)) << qint64(36000000) << QDateTime(day, QTime(10, 0));
    // At 00:00:00.200 a server time of 23:59:59.900 would lie almost a day ahead on the client's
    // own date, but just 0.3 s back on the day before, so the day before is taken.
    QTest::newRow("a client a moment past midnight")
        << QDateTime(day, QTime(0, 0, 0, 200)) << qint64(86399900)
        << QDateTime(day.addDays(-1), QTime(23, 59, 59, 900));
    // The mirror case: at 23:59:59.900 a time of 100 ms after midnight is 0.2 s ahead if it
    // belongs to the next day.
    QTest::newRow("a client a moment before midnight")
        << QDateTime(day, QTime(23, 59, 59, 900)) << qint64(100)
        << QDateTime(day.addDays(1), QTime(0, 0, 0, 100));
}

void TestLink::clockTarget() {
    QFETCH(QDateTime, now);
    QFETCH(qint64, ms);
    QFETCH(QDateTime, target);
    QCOMPARE(StopkyMessage::ClockTarget(now, ms), target);
}

void TestLink::settings_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("no settings") << QString() << "255.255.255.255" << 45263;
    QTest::newRow("a directed broadcast and a port")
        << "[Stopky]\nLinkAddress=192.168.1.255\nLinkPort=50000\n"
        << "192.168.1.255" << 50000;
    // 70000 exceeds 65535, the highest port number. Only the port falls back to its default; the
    // address from the same section is still used.
    QTest::newRow("a port out of range keeps the default")
        << "[Stopky]\nLinkAddress=127.0.0.1\nLinkPort=70000\n"
        << "127.0.0.1" << 45263;
    QTest::newRow("no number keeps the default") << "[Stopky]\nLinkPort=x\n"
                                                 << "255.255.255.255" << 45263;
}

void TestLink::settings() {
    QFETCH(QString, ini);
    QFETCH(QString, address);
    QFETCH(int, port);
    TestEnv env(ini);
    const LinkSettings s = LinkSettings::Read(env.dm->Settings);
    QCOMPARE(s.address, address);
    QCOMPARE(int(s.port), port);
}

void TestLink::targets_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("targets");
    QTest::newRow("the broadcast address") << "255.255.255.255" << SplitList("255.255.255.255:45263");
    // An address without a port of its own gets the port of the settings, here the default 45263.
    // Blanks after the comma are dropped.
    QTest::newRow("two PCs") << "192.168.1.21, 192.168.1.22"
                             << SplitList("192.168.1.21:45263|192.168.1.22:45263");
    // The comma at the end makes an empty last entry, which must not become a target.
    QTest::newRow("two copies on this PC")
        << "127.0.0.1:47001,127.0.0.1:47002," << SplitList("127.0.0.1:47001|127.0.0.1:47002");
    // When the part after the colon is no valid port, the whole entry stays the address and the
    // default port is added, hence the two colons in the expected text. Such an address then fails
    // when sending instead of quietly reaching a wrong port.
    QTest::newRow("a port out of range is no port")
        << "127.0.0.1:70000" << SplitList("127.0.0.1:70000:45263");
}

void TestLink::targets() {
    QFETCH(QString, address);
    QFETCH(QStringList, targets);
    // Default settings, without an ini file: the expected ports depend on 45263 being the default
    // of LinkSettings.
    LinkSettings settings;
    settings.address = address;
    QStringList got;
    for (const LinkSettings::Target& t : settings.Targets())
        got.append(t.address + QLatin1Char(':') + QString::number(t.port));
    QCOMPARE(got, targets);
}

void TestLink::roleControls() {
    Pc pc(linkIni(freePort()));
    auto* group = pc.ctl<QGroupBox>("gbStopky");
    QVERIFY(group);
    QStringList roles;
    for (const char* name : {"rbStopkySam", "rbStopkyServer", "rbStopkyKlient"}) {
        auto* rb = pc.ctl<QRadioButton>(name);
        QVERIFY2(rb && group->isAncestorOf(rb), name);
        // Text and state are joined into one string, "+" for checked and "-" for not, so a single
        // comparison covers the captions, the order and the role a new window starts with.
        roles << rb->text() + (rb->isChecked() ? QStringLiteral("+") : QStringLiteral("-"));
    }
    QCOMPARE(roles, SplitList("Samostatný+|Server-|Klient-"));
    auto* systemTime = pc.ctl<QCheckBox>("cbSystemTime");
    QVERIFY(systemTime && group->isAncestorOf(systemTime));
    QCOMPARE(systemTime->text(), QString::fromUtf8("+Čas"));
    QVERIFY(!systemTime->isChecked());
    QCOMPARE(systemTime->toolTip(), QString::fromUtf8("Server odošle systémový čas klientom"));

    // The role is never stored: the settings file stays as it was, a new window begins standalone.
    const QByteArray ini = fileBytes(pc.env.path(QStringLiteral("kolmary.ini")));
    // Choosing the client role opens the port at once, without the event loop, so Listening can be
    // checked on the next line. The ini file was read before this click and is compared after a
    // second window has been built.
    pc.choose("rbStopkyKlient");
    QVERIFY(pc.link().Listening());
    TKolmary2Form again(*pc.env.dm);
    QVERIFY(again.findChild<QRadioButton*>(QStringLiteral("rbStopkySam"))->isChecked());
    QCOMPARE(again.stopkyLink()->role(), StopkyLink::Role::Standalone);
    QCOMPARE(fileBytes(pc.env.path(QStringLiteral("kolmary.ini"))), ini);
}

void TestLink::serverSends_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<QStringList>("notices");
    QTest::newRow("server chosen") << "server" << QList<QByteArray>{message("Hello", 0)}
                                   << QStringList{QStringLiteral("Server echo")};
    QTest::newRow("server chosen with +Čas at 10:00:00.000")
        << "server+time" << QList<QByteArray>{message("Time", 36000000)}
        << QStringList{QStringLiteral("Server time")};
    // Choosing the server role already sends a Hello, so the rows that start the stopwatch expect
    // it ahead of their own messages.
    QTest::newRow("Štart button") << "start" << QList<QByteArray>{message("Hello", 0), message("Start", 0)}
                                  << QStringList{QStringLiteral("Server echo")};
    QTest::newRow("start at +0:10:00")
        << "+0:10:00" << QList<QByteArray>{message("Hello", 0), message("Start", 600000)}
        << QStringList{QStringLiteral("Server echo")};
    QTest::newRow("start in 30 s") << "-0:00:30"
                                   << QList<QByteArray>{message("Hello", 0), message("Start", -30000)}
                                   << QStringList{QStringLiteral("Server echo")};
    // The start at +0:15:00 sends 900000, and 300 ms later the lap sends 900300. The second start
    // comes while the stopwatch runs and adds no datagram.
    QTest::newRow("lap at 00:15:00.3, a second start is not sent")
        << "lap" << QList<QByteArray>{message("Hello", 0), message("Start", 900000), message("Lap", 900300)}
        << QStringList{QStringLiteral("Server echo")};
    QTest::newRow("stop, and a stop on a stopped stopwatch")
        << "stop"
        << QList<QByteArray>{message("Hello", 0), message("Start", 0), message("Stop", 0), message("Stop", 0)}
        << QStringList{QStringLiteral("Server echo")};
    QTest::newRow("standalone sends nothing") << "standalone" << QList<QByteArray>{} << QStringList{};
}

void TestLink::serverSends() {
    QFETCH(QString, action);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(QStringList, notices);
    // The spy takes the place of a client: the system picks its port and the server is then
    // configured to send there. It is bound first, so nothing the server sends gets lost;
    // datagrams wait in the socket until receive reads them.
    QUdpSocket spy;
    QVERIFY(spy.bind(QHostAddress(QHostAddress::LocalHost), 0));
    Pc server(linkIni(spy.localPort()));
    // The box has to be checked before the role is chosen, because choosing the server role is
    // what sends either Hello or Time.
    if (action == QLatin1String("server+time"))
        server.ctl<QCheckBox>("cbSystemTime")->setChecked(true);
    if (action != QLatin1String("standalone"))
        server.choose("rbStopkyServer");
    if (action == QLatin1String("start") || action == QLatin1String("stop") ||
        action == QLatin1String("standalone"))
        server.ctl<QPushButton>("btnStart")->click();
    if (action.startsWith(QLatin1Char('+')) || action.startsWith(QLatin1Char('-'))) {
        // The answer is queued before the prompt opens; the action's name is itself the text typed
        // in, such as "-0:00:30".
        server.env.prompts.inputs = {action};
        server.tab().StartWithPrompt();
    }
    if (action == QLatin1String("lap")) {
        server.env.prompts.inputs = {QStringLiteral("+0:15:00")};
        server.tab().StartWithPrompt();
        server.env.clock.advanceMs(300);
        server.stopwatch().DoLap();
        server.tab().StartAt(0); // already running: nothing more is sent
    }
    if (action == QLatin1String("stop")) {
        // Both stops must send a message, although the second finds the stopwatch already stopped.
        server.tab().StopStopwatch();
        server.tab().StopStopwatch();
    }
    QCOMPARE(receive(spy, int(sent.size())), sent);
    QCOMPARE(server.notices(), notices);
    QCOMPARE(server.errors(), QStringList());
}

void TestLink::clientFollowsStartAndLaps() {
    const QString ini = linkIni(freePort());
    Pc server(ini);
    // The client's wall clock is two minutes behind the server's. Nothing below may depend on
    // that, since start and lap are measured on each PC's own ticks.
    Pc client(ini, QDateTime(QDate(2024, 6, 1), QTime(9, 58)));
    client.choose("rbStopkyKlient");
    server.choose("rbStopkyServer");
    QTRY_COMPARE(client.notices(), SplitList("Klient start|Klient echo"));
    QCOMPARE(server.notices(), QStringList{QStringLiteral("Server echo")});

    // The server starts at 0: the client at 0.010 s of its own clock.
    server.ctl<QPushButton>("btnStart")->click();
    QTRY_VERIFY(client.stopwatch().Running());
    QVERIFY(client.ctl<QPushButton>("btnLap")->isEnabled());
    const qint64 at = client.env.clock.tickMs();
    // The client starts at 10 ms and readings are rounded to tenths: 10 + 39 = 49 ms still reads
    // 0, while 10 + 40 = 50 ms reads 100 ms.
    QCOMPARE(DateTime::toMs(client.stopwatch().ReadingAt(at + 39)), qint64(0));
    QCOMPARE(DateTime::toMs(client.stopwatch().ReadingAt(at + 40)), qint64(100));

    // A server lap at 25 s: the client takes its lap at its own reading when the message came,
    // although its window was busy for 0.7 s more before it got to it.
    server.env.clock.advanceMs(25000);
    client.env.clock.advanceMs(25000);
    server.stopwatch().DoLap();
    QCOMPARE(server.times(), QStringList{QStringLiteral("00:00:25,0")});
    // Must come before the clock moves on and before any QTRY macro. The stamp is taken at 25010
    // ms, which rounds to 25,0; a client that read its stopwatch when handling the message would
    // show 25,7.
    QVERIFY(client.stamped());
    client.env.clock.advanceMs(700);
    QTRY_COMPARE(client.times(), QStringList{QStringLiteral("00:00:25,0")});
    QVERIFY(client.beeper.beeps.contains(QPair<int, int>(5000, 200)));

    // The server stops; the client's stopwatch runs on.
    QSignalSpy stopped(&client.link(), &StopkyLink::remoteStop);
    server.tab().StopStopwatch();
    QTRY_COMPARE(stopped.count(), 1);
    QVERIFY(client.stopwatch().Running());
    QCOMPARE(server.errors() + client.errors(), QStringList());
}

void TestLink::runningClientIgnoresStartAndRefusesEarlyLap() {
    const QString ini = linkIni(freePort());
    Pc server(ini);
    Pc client(ini);
    client.choose("rbStopkyKlient");
    server.choose("rbStopkyServer");
    // Waits until the Hello has been handled as well, so nothing from the role change is still
    // under way when the client's operator starts.
    QTRY_COMPARE(client.notices().size(), 2);
    // The client's operator started on his own; the server's start at +0:01:00 is ignored.
    client.ctl<QPushButton>("btnStart")->click();
    QSignalSpy started(&client.link(), &StopkyLink::remoteStart);
    server.env.prompts.inputs = {QStringLiteral("+0:01:00")};
    server.tab().StartWithPrompt();
    QTRY_COMPARE(started.count(), 1);
    // The signal shows that the start message arrived; had it been obeyed, the client would read
    // 60000 ms instead of 0.
    QCOMPARE(DateTime::toMs(client.stopwatch().Elapsed()), qint64(0));

    // The server's lap at 1:00 comes in the client's first 20 s: refused with the low beep.
    client.env.clock.advanceMs(19900);
    server.stopwatch().DoLap();
    QTRY_VERIFY(client.beeper.beeps.contains(QPair<int, int>(500, 200)));
    QCOMPARE(client.times(), QStringList());
    // From 20 s on the client takes it.
    client.env.clock.advanceMs(300);
    server.stopwatch().DoLap();
    // The client records its own 20.2 s and not the 1:00 the server sent: the message says when to
    // take a lap, not which time to write.
    QTRY_COMPARE(client.times(), QStringList{QStringLiteral("00:00:20,200")});
    QCOMPARE(server.times().size(), 2);
}

void TestLink::twoClientsOfOnePcFollowOneServer() {
    // Copies of the program on one PC listen on ports of their own; the server names both.
    const quint16 first = freePort();
    quint16 second = freePort();
    // A port that is free when asked for is not reserved, so the second call may return the same
    // one. Two clients on one port would defeat the test.
    while (second == first)
        second = freePort();
    Pc server(QStringLiteral("[Stopky]\nLinkAddress=127.0.0.1:%1, 127.0.0.1:%2\n").arg(first).arg(second));
    Pc one(linkIni(first));
    Pc two(linkIni(second));
    one.choose("rbStopkyKlient");
    two.choose("rbStopkyKlient");
    server.choose("rbStopkyServer");
    QTRY_COMPARE(one.notices(), SplitList("Klient start|Klient echo"));
    QTRY_COMPARE(two.notices(), SplitList("Klient start|Klient echo"));
    server.ctl<QPushButton>("btnStart")->click();
    QTRY_VERIFY(one.stopwatch().Running() && two.stopwatch().Running());
    // Each Pc has a clock of its own, so all three have to be moved by the same amount. The
    // clients stand at 42010 ms, which rounds to 42,0.
    for (Pc* pc : {&server, &one, &two})
        pc->env.clock.advanceMs(42000);
    server.stopwatch().DoLap();
    QTRY_COMPARE(one.times(), QStringList{QStringLiteral("00:00:42,0")});
    QTRY_COMPARE(two.times(), QStringList{QStringLiteral("00:00:42,0")});
    QCOMPARE(server.errors() + one.errors() + two.errors(), QStringList());
}

void TestLink::systemTime_data() {
    QTest::addColumn<QDateTime>("serverNow");
    QTest::addColumn<QDateTime>("clientNow");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QDateTime>("set");
    QTest::addColumn<QString>("notice");
    const QDate day(2024, 6, 3);
    // The server's date is two days behind the client's. Only the time of day travels, so the
    // client must keep its own date and set 10:00 on 3 June.
    QTest::newRow("10:00:00.000 on the client's own date")
        << QDateTime(QDate(2024, 6, 1), QTime(10, 0)) << QDateTime(day, QTime(9, 59, 58, 500)) << true
        << QDateTime(day, QTime(10, 0)) << QString::fromUtf8("Klient systémový čas nastavený!");
    QTest::newRow("without the right to set the clock")
        << QDateTime(day, QTime(10, 0)) << QDateTime(day, QTime(10, 0, 3)) << false
        << QDateTime(day, QTime(10, 0)) << QString::fromUtf8("Klient systémový čas (Run as Administrator)!");
    QTest::newRow("a client a moment past midnight stays on the server's date")
        << QDateTime(day.addDays(-1), QTime(23, 59, 59, 900)) << QDateTime(day, QTime(0, 0, 0, 200)) << true
        << QDateTime(day.addDays(-1), QTime(23, 59, 59, 900))
        << QString::fromUtf8("Klient systémový čas nastavený!");
}

void TestLink::systemTime() {
    QFETCH(QDateTime, serverNow);
    QFETCH(QDateTime, clientNow);
    QFETCH(bool, allowed);
    QFETCH(QDateTime, set);
    QFETCH(QString, notice);
    const QString ini = linkIni(freePort());
    Pc server(ini, serverNow);
    Pc client(ini, clientNow);
    // Set before the server is chosen, since that choice sends the Time message at once.
    client.clockSetter.allowed = allowed;
    client.choose("rbStopkyKlient");
    server.ctl<QCheckBox>("cbSystemTime")->setChecked(true);
    server.choose("rbStopkyServer");
    QTRY_COMPARE(client.notices(), (QStringList{QStringLiteral("Klient start"), notice}));
    // Exactly one entry: the clock is set once, or tried once where the right is missing. The
    // server must leave its own clock alone.
    QCOMPARE(client.clockSetter.set, QList<QDateTime>{set});
    QCOMPARE(server.notices(), QStringList{QStringLiteral("Server time")});
    QVERIFY(server.clockSetter.set.isEmpty());
}

void TestLink::leavingAndChoosingClientAgainAtOnce() {
    const QString ini = linkIni(freePort());
    Pc server(ini);
    Pc client(ini);
    client.choose("rbStopkyKlient");
    // No event loop runs between these clicks, so leaving the role has to release the port at
    // once; otherwise the listener opened two lines below would find it taken.
    client.choose("rbStopkySam");
    QVERIFY(!client.link().Listening());
    client.choose("rbStopkyKlient");
    QCOMPARE(client.notices(), SplitList("Klient start|Klient stop|Klient start"));
    QCOMPARE(client.errors(), QStringList());
    // The new listener is the one that hears the server.
    server.choose("rbStopkyServer");
    server.ctl<QPushButton>("btnStart")->click();
    QTRY_VERIFY(client.stopwatch().Running());
    // Server, then client again: the roles change at once as well.
    client.choose("rbStopkyServer");
    client.choose("rbStopkyKlient");
    // The first three notices were checked above. The server's Hello went out before its Start and
    // the client already runs, so "Klient echo" is in the list by now. The others come directly
    // from the two clicks, with the client's stop reported before the server's greeting.
    QCOMPARE(client.notices().mid(3), SplitList("Klient echo|Klient stop|Server echo|Klient start"));
}

void TestLink::portInUseIsShownAndClientMayRetry() {
    QUdpSocket other; // another program holds the port, and shares it with nobody
    QVERIFY(other.bind(QHostAddress(QHostAddress::LocalHost), 0, QAbstractSocket::DontShareAddress));
    Pc client(linkIni(other.localPort()));
    client.choose("rbStopkyKlient");
    QCOMPARE(client.notices(), QStringList());
    QCOMPARE(client.errors().size(), 1);
    // Only the beginning is compared, up to the details; what follows them is the cause and is not
    // checked here.
    QVERIFY2(client.errors().first().startsWith(
                 QStringLiteral("Stopky klienta nemôžu počúvať na porte %1.\nPodrobnosti: ")
                     .arg(other.localPort())),
             qPrintable(client.errors().first()));
    // The role stays chosen although nothing listens. The retry below is therefore a click on a
    // checked button, which changes no state, so the window has to react to the click and not to a
    // toggle.
    QVERIFY(client.ctl<QRadioButton>("rbStopkyKlient")->isChecked());
    // Once the port is free, a click on the chosen client role listens.
    other.close();
    client.choose("rbStopkyKlient");
    QVERIFY(client.link().Listening());
    QCOMPARE(client.notices(), QStringList{QStringLiteral("Klient start")});
}

void TestLink::listenerEndedShowsItsError() {
    TestEnv env;
    // Declared before the link, so it is destroyed after it; the link keeps using the pointer it
    // is given.
    EndingTransport transport;
    StopkyLink link(env.clock, env.prompts, LinkSettings{});
    link.setTransport(&transport);
    link.SetRole(StopkyLink::Role::Client, false);
    QVERIFY(link.Listening());
    // The callback is called from another thread, as a real listener might do. The link has to
    // pass it on to the interface thread, so the change is awaited with QTRY_VERIFY and not
    // checked right after the join.
    std::thread([&] { transport.ended(QStringLiteral("Sieť zmizla")); }).join();
    QTRY_VERIFY(!link.Listening());
    QCOMPARE(env.prompts.texts(QStringLiteral("error")),
             QStringList{QStringLiteral(
                 "Stopky klienta prestali počúvať na porte 45263.\nPodrobnosti: Sieť zmizla")});
    // The role remains Client after the loss, which is why choosing the same role once more has to
    // open a new listener.
    QCOMPARE(link.role(), StopkyLink::Role::Client);
    // Choosing it again listens anew.
    link.SetRole(StopkyLink::Role::Client, false);
    QVERIFY(link.Listening());
}

void TestLink::sendFailureCompletesStartLapAndStop() {
    // The address cannot be parsed, so every send fails at once and no network is needed. The port
    // only appears in the error text.
    Pc server(linkIni(45263, QStringLiteral("not-an-address")));
    server.choose("rbStopkyServer");
    const QString failure = QString::fromUtf8("Správu \"%1\" pre stopky klientov sa nepodarilo odoslať na "
                                              "not-an-address, port 45263.\nPodrobnosti: \"not-an-address\" "
                                              "nie je adresa IPv4.");
    QCOMPARE(server.errors(), QStringList{failure.arg(QStringLiteral("Hello"))});
    QCOMPARE(server.notices(), QStringList());

    // The start is complete (the lists loaded, the recovery file written) before the error shows.
    server.env.prompts.clear();
    server.ctl<QPushButton>("btnStart")->click();
    QVERIFY(server.stopwatch().Running());
    QVERIFY(QFile::exists(TimesFiles::RecoveryFilePath()));
    // Both competitors of the race are counted as on the track once the start is through, although
    // the message failed.
    QCOMPARE(server.ctl<QLabel>("lNaTrati")->text(), QStringLiteral("2"));
    QCOMPARE(server.errors(), QStringList{failure.arg(QStringLiteral("Start"))});

    // The lap's row is added and saved and the beep sounds.
    server.env.prompts.clear();
    server.env.clock.advanceMs(30000);
    server.stopwatch().DoLap();
    QCOMPARE(server.times(), QStringList{QStringLiteral("00:00:30,0")});
    // Looks into the file on disk and not just the grid: a failed send must not keep the lap from
    // being saved.
    QVERIFY(fileBytes(server.env.path(server.tab().CsvName())).contains("00:00:30,0"));
    QVERIFY(server.beeper.beeps.contains(QPair<int, int>(5000, 200)));
    QCOMPARE(server.errors(), QStringList{failure.arg(QStringLiteral("Lap"))});

    // The stop deletes the recovery file, so the next run does not resume a stopped stopwatch.
    server.env.prompts.clear();
    server.tab().StopStopwatch();
    QVERIFY(!server.stopwatch().Running());
    QVERIFY(!QFile::exists(TimesFiles::RecoveryFilePath()));
    QCOMPARE(server.errors(), QStringList{failure.arg(QStringLiteral("Stop"))});
}

void TestLink::hostileDatagramsChangeNothing() {
    const quint16 port = freePort();
    Pc client(linkIni(port));
    client.choose("rbStopkyKlient");
    QUdpSocket peer;
    const auto sendAll = [&](const QList<QByteArray>& datagrams) {
        for (const QByteArray& d : datagrams)
            QCOMPARE(peer.writeDatagram(d, QHostAddress(QHostAddress::LocalHost), port), d.size());
    };
    QList<QByteArray> hostile;
    for (const auto& entry : hostileDatagrams())
        hostile.append(entry.second);

    // A stopped client: nothing starts, no clock is set. A greeting sent last shows all came through.
    sendAll(hostile + QList<QByteArray>{message("Hello", 0)});
    QTRY_COMPARE(client.notices(), SplitList("Klient start|Klient echo"));
    QVERIFY(!client.stopwatch().Running());
    QVERIFY(client.clockSetter.set.isEmpty());

    // A running client past 20 s: no lap is taken.
    sendAll({message("Start", 0)});
    QTRY_VERIFY(client.stopwatch().Running());
    // The client has to be past its first 20 s, otherwise a lap wrongly accepted from the bad
    // datagrams would be refused as too early and the test would pass for the wrong reason.
    client.env.clock.advanceMs(30000);
    sendAll(hostile + QList<QByteArray>{message("Hello", 0)});
    // The third notice is the echo of the second Hello. It was sent last, so once it shows, the
    // bad datagrams before it have been dealt with.
    QTRY_COMPARE(client.notices().size(), 3);
    QCOMPARE(client.times(), QStringList());
    QVERIFY(client.clockSetter.set.isEmpty());
    QCOMPARE(client.errors(), QStringList());
    // The listener still hears its server.
    sendAll({message("Lap", 30000)});
    QTRY_COMPARE(client.times(), QStringList{QStringLiteral("00:00:30,0")});
}

void TestLink::onlyTheLocalNetworkIsHeard_data() {
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("heard");
    // Loopback senders are accepted although neither network in the test's list contains them.
    QTest::newRow("this PC") << "127.0.0.1" << true;
    QTest::newRow("this PC over IPv6") << "::1" << true;
    QTest::newRow("a PC of the finish line") << "192.168.1.20" << true;
    // A socket that takes both IPv4 and IPv6 may report an IPv4 sender in this mapped form, so it
    // has to be matched as 192.168.1.20.
    QTest::newRow("the same PC, IPv4 mapped into IPv6") << "::ffff:192.168.1.20" << true;
    QTest::newRow("a PC of the second card's network") << "10.1.255.254" << true;
    QTest::newRow("the next network") << "192.168.2.20" << false;
    QTest::newRow("a host of the internet") << "203.0.113.9" << false;
    QTest::newRow("a host of the internet over IPv6") << "2001:db8::9" << false;
}

void TestLink::onlyTheLocalNetworkIsHeard() {
    QFETCH(QString, sender);
    QFETCH(bool, heard);
    // Two cards: the finish line's 192.168.1.0/24 and 10.1.0.0/16; an entry without a mask says nothing.
    QList<QNetworkAddressEntry> networks;
    for (const auto& [ip, prefix] :
         {std::pair{"192.168.1.5", 24}, std::pair{"10.1.0.7", 16}, std::pair{"0.0.0.0", -1}}) {
        QNetworkAddressEntry entry;
        entry.setIp(QHostAddress(QLatin1String(ip)));
        // A prefix of -1 leaves the entry without a mask. It must match nobody; treated as a
        // prefix of 0 it would let in every IPv4 sender.
        entry.setPrefixLength(prefix);
        networks.append(entry);
    }
    QCOMPARE(UdpLinkTransport::FromLocalNetwork(QHostAddress(sender), networks), heard);
}

// The exit codes expected are 0 for a message sent, 2 for arguments refused before anything is
// sent, and 1 for a send that fails.
void TestLink::cliSends_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("a start at +0:10:00")
        << SplitList("link-send|Start|600000") << "127.0.0.1" << 0 << message("Start", 600000);
    QTest::newRow("a start in 30 s") << SplitList("link-send|Start|-30000") << "127.0.0.1" << 0
                                     << message("Start", -30000);
    QTest::newRow("a lap") << SplitList("link-send|Lap|900300") << "127.0.0.1" << 0 << message("Lap", 900300);
    QTest::newRow("hello") << SplitList("link-send|Hello") << "127.0.0.1" << 0 << message("Hello", 0);
    QTest::newRow("stop") << SplitList("link-send|Stop") << "127.0.0.1" << 0 << message("Stop", 0);
    QTest::newRow("an unknown word") << SplitList("link-send|Reset") << "127.0.0.1" << 2 << QByteArray();
    QTest::newRow("a lap without its reading")
        << SplitList("link-send|Lap") << "127.0.0.1" << 2 << QByteArray();
    QTest::newRow("a reading that is no number")
        << SplitList("link-send|Start|1x") << "127.0.0.1" << 2 << QByteArray();
    // One more than 2147483647, the largest signed 32-bit number, which is also the limit for a
    // received message.
    QTest::newRow("a reading beyond the field")
        << SplitList("link-send|Start|2147483648") << "127.0.0.1" << 2 << QByteArray();
    QTest::newRow("hello with a number")
        << SplitList("link-send|Hello|5") << "127.0.0.1" << 2 << QByteArray();
    // What every client refuses is not sent: a lap before the start, a start a day or more ahead.
    QTest::newRow("a lap before the start")
        << SplitList("link-send|Lap|-5") << "127.0.0.1" << 2 << QByteArray();
    QTest::newRow("a start a day ahead")
        << SplitList("link-send|Start|-86400000") << "127.0.0.1" << 2 << QByteArray();
    // The lower edge: a lap at 0 is still sent, whereas -5 is refused.
    QTest::newRow("a lap at the start")
        << SplitList("link-send|Lap|0") << "127.0.0.1" << 0 << message("Lap", 0);
    QTest::newRow("an address that is none")
        << SplitList("link-send|Stop") << "not-an-address" << 1 << QByteArray();
}

void TestLink::cliSends() {
    QFETCH(QStringList, args);
    QFETCH(QString, address);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, sent);
    QUdpSocket spy;
    QVERIFY(spy.bind(QHostAddress(QHostAddress::LocalHost), 0));
    TestEnv env(linkIni(spy.localPort(), address));
    const CliRun run = runCliOnDb(env.dir.path(), args);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
    // For a refused command the expected count is 0, so receive just listens for 50 ms to show
    // that nothing came.
    QCOMPARE(receive(spy, sent.isEmpty() ? 0 : 1),
             sent.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{sent});
    if (exitCode == 0)
        QCOMPARE(run.out, QString::fromLatin1(sent) + QLatin1Char('\n'));
}

void TestLink::cliListens() {
    // A server sends junk and a lap until the listening tool has ended; it prints the lap only.
    const quint16 port = freePort();
    TestEnv env(linkIni(port));
    std::atomic_bool done = false;
    // The sender needs its own thread because runCliOnDb returns only when the tool has ended. It
    // cannot know when the tool begins to listen, and datagrams sent before that are lost, so it
    // repeats the whole set every 50 ms. The socket is created inside the thread that uses it.
    std::thread server([&] {
        QUdpSocket socket;
        while (!done) {
            for (const auto& entry : hostileDatagrams())
                socket.writeDatagram(entry.second, QHostAddress(QHostAddress::LocalHost), port);
            socket.writeDatagram(message("Lap", 30000), QHostAddress(QHostAddress::LocalHost), port);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // The tool ends after one valid message; the junk before it must not count. The 20 s are an
    // upper bound in case nothing valid is heard.
    const CliRun run = runCliOnDb(env.dir.path(), SplitList("link-listen|--count|1|--seconds|20"));
    done = true;
    // The join comes before the checks on purpose: a failed QVERIFY2 returns from the function,
    // and destroying a thread that is still joinable ends the whole program.
    server.join();
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, QString::fromLatin1(message("Lap", 30000)) + QLatin1Char('\n'));

    // A port another program holds is an error.
    QUdpSocket other;
    // Binding without sharing makes the tool's own bind to this port fail, so it has to end with
    // code 1 and the same opening words the window shows in portInUseIsShownAndClientMayRetry.
    QVERIFY(other.bind(QHostAddress(QHostAddress::LocalHost), 0, QAbstractSocket::DontShareAddress));
    TestEnv held(linkIni(other.localPort()));
    const CliRun refused = runCliOnDb(held.dir.path(), SplitList("link-listen|--seconds|1"));
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.startsWith(
                 QStringLiteral("Stopky klienta nemôžu počúvať na porte %1.").arg(other.localPort())),
             qPrintable(refused.err));
    // Said in Slovak, with what to do.
    QVERIFY2(
        refused.err.contains(QStringLiteral("Podrobnosti: Port %1 už používa iný program; zatvorte ho alebo "
                                            "nastavte iný LinkPort.")
                                 .arg(other.localPort())),
        qPrintable(refused.err));
}

// The test class is declared in a source file, so the moc output included below is needed for its
// slots to be found.
QTEST_MAIN(TestLink)
#include "tst_link.moc"
