// The real program started on a database file it cannot simply use, on a virtual X display (Xvfb): a
// file of random bytes, a text file, another program's database, a truncated database with a sound copy
// in zalohy, a damaged one without a copy, and one another program holds locked for 30 s. Each box is
// found by its window title, its text is read from the program's error output (where every box is
// written too) and it is answered by a real key (xdotool); the program then ends, or carries on with its main
// window, as chosen. It never crashes and never writes into a file that is not its sound database.

#include "app/Startup.h"
#include "foundation/Backup.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>
#include <sqlite3.h>

namespace {

// A command of the X tools on the display; its output, or nothing when it failed.
std::optional<QString> tool(const QString& display, const QString& program, const QStringList& args,
                            int timeoutMs = 5000) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A virtual X display of its own for the test.
class VirtualDisplay {
public:
    bool start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            m_problem = QStringLiteral("Xvfb is not installed");
            return false;
        }
        for (int n = 170; n < 260; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_name = QStringLiteral(":%1").arg(n);
            m_server.start(xvfb, {m_name, QStringLiteral("-screen"), QStringLiteral("0"),
                                  QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                  QStringLiteral("tcp")});
            if (!m_server.waitForStarted(5000))
                break;
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 10000 && m_server.state() == QProcess::Running) {
                if (tool(m_name, QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}))
                    return true;
                QThread::msleep(100);
            }
            m_server.kill();
            m_server.waitForFinished(2000);
        }
        m_problem =
            QStringLiteral("Xvfb did not start: ") + QString::fromUtf8(m_server.readAllStandardError());
        return false;
    }
    ~VirtualDisplay() {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(3000))
                m_server.kill();
            m_server.waitForFinished(2000);
        }
    }
    const QString& name() const { return m_name; }
    const QString& problem() const { return m_problem; }

private:
    QProcess m_server;
    QString m_name;
    QString m_problem;
};

// The program, kolmary beside the tests' folder, on a data folder.
class Program {
public:
    Program(const QString& display, const QString& dataDir)
        : m_display(display) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Leaks of the X libraries at the end are no matter here; a crash is.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../kolmary"),
                        {QStringLiteral("--data"), dataDir});
        m_process.waitForStarted(10000);
    }
    ~Program() { stop(); }

    bool running() { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }

    // The newest visible window of the program whose title matches; 0 when none came in time.
    QString window(const QString& title, int timeoutMs) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs && running()) {
            const std::optional<QString> found =
                tool(m_display, QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--pid"), QString::number(pid()), QStringLiteral("--name"), title});
            if (found && !found->trimmed().isEmpty())
                return found->trimmed().split(QLatin1Char('\n')).last();
            QCoreApplication::processEvents();
            QThread::msleep(200);
        }
        return {};
    }
    // The width of a window, from its geometry.
    int width(const QString& window) {
        const std::optional<QString> geometry =
            tool(m_display, QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window});
        static const QRegularExpression size(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
        const QRegularExpressionMatch m = size.match(geometry.value_or(QString()));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    bool keys(const QString& window, const QStringList& keys) {
        if (!tool(m_display, QStringLiteral("xdotool"),
                  {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}))
            return false;
        return tool(m_display, QStringLiteral("xdotool"),
                    QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")} +
                        keys)
            .has_value();
    }
    bool type(const QString& window, const QString& text) {
        return tool(m_display, QStringLiteral("xdotool"),
                    {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}) &&
               tool(m_display, QStringLiteral("xdotool"),
                    {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}, 30000);
    }
    // Whether the program has shown a box with this title whose text holds the words: every box's
    // title and text also go to the program's error output.
    bool said(const QString& title, const QString& words, int timeoutMs = 5000) {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            m_log += QString::fromUtf8(m_process.readAll());
            const qsizetype at = m_log.indexOf(QLatin1Char('[') + title + QStringLiteral("] "));
            if (at >= 0) {
                const qsizetype next = m_log.indexOf(QStringLiteral("\n["), at + 1);
                if (m_log.mid(at, next < 0 ? -1 : next - at).contains(words))
                    return true;
            }
            if (waited.elapsed() > timeoutMs)
                return false;
            m_process.waitForReadyRead(100);
        }
    }
    // Waits for the program to end on its own: its exit code, or -1 when it crashed or went on.
    int ended(int timeoutMs) {
        if (!m_process.waitForFinished(timeoutMs))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QString output() {
        m_log += QString::fromUtf8(m_process.readAll());
        return m_log;
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QString m_display;
    QProcess m_process;
    QString m_log;
};

// Another program that holds the database locked until it is released.
class Locker {
public:
    explicit Locker(const QString& file) {
        sqlite3_open(file.toUtf8().constData(), &m_db);
        m_ok = sqlite3_exec(m_db, "BEGIN EXCLUSIVE; UPDATE kolmary SET nazov = nazov", nullptr, nullptr,
                            nullptr) == SQLITE_OK;
    }
    ~Locker() { release(); }
    bool ok() const { return m_ok; }
    bool held() const { return m_db != nullptr; }
    void release() {
        if (!m_db)
            return;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    sqlite3* m_db = nullptr;
    bool m_ok = false;
};

// A data folder with the program's database: one race and two registrations.
void programDatabase(TestEnv& env) {
    addRace(*env.dm, QStringLiteral("10KM"), QStringLiteral("Desiatka"));
    for (const char* surname : {"ADAM", "BELA"})
        insertRow(env.dm->DB, QStringLiteral("startlist"),
                  {{QStringLiteral("kolmary"), SqlValue::text(QStringLiteral("10KM"))},
                   {QStringLiteral("priezvisko"), SqlValue::text(QString::fromLatin1(surname))}});
    env.dm->CommitWork();
    env.dm->Shutdown();
}

} // namespace

class TestProgramStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void badFile_data();
    void badFile();
    void lockedForLong_data();
    void lockedForLong();

private:
    std::unique_ptr<VirtualDisplay> m_display;
};

void TestProgramStart::initTestCase() {
    m_display = std::make_unique<VirtualDisplay>();
    if (!m_display->start())
        QSKIP(
            qPrintable(QStringLiteral("No X server can start here (%1): the program's start on bad files is "
                                      "not tried.")
                           .arg(m_display->problem())));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool is missing (scripts/setup.sh installs it)");
}

void TestProgramStart::badFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QStringList>("answer");
    QTest::addColumn<bool>("carriesOn");
    QTest::newRow("random bytes: end")
        << "random bytes"
        << "Súbor nie je databáza"
        << "nie je databáza programu Kolmary" << QStringList{QStringLiteral("n")} << false;
    QTest::newRow("a text file: another data folder")
        << "text"
        << "Súbor nie je databáza"
        << "Vybrať iný priečinok s údajmi? Nie: program sa ukončí." << QStringList{QStringLiteral("Return")}
        << true;
    QTest::newRow("another program's database: end") << "foreign"
                                                     << "Databáza iného programu"
                                                     << "chýbajú v ňom tabuľky programu (kolmary, kategorie"
                                                     << QStringList{QStringLiteral("Escape")} << false;
    QTest::newRow("truncated, a sound copy: restore")
        << "truncated"
        << "Poškodená databáza"
        << "Obnoviť databázu z najnovšej dobrej zálohy?"
        << QStringList{QStringLiteral("Tab"), QStringLiteral("space")} << true;
    QTest::newRow("damaged, no copy: read only")
        << "damaged"
        << "Chyba"
        << "Program do nej nič nezapíše" << QStringList{QStringLiteral("Return")} << true;
}

void TestProgramStart::badFile() {
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, words);
    QFETCH(QStringList, answer);
    QFETCH(bool, carriesOn);
    TestEnv env;
    const QString file = env.path(QStringLiteral("Kolmary.sqlite"));
    if (kind == QLatin1String("random bytes")) {
        env.dm->Shutdown();
        QByteArray bytes(65536, Qt::Uninitialized);
        QRandomGenerator generator(30);
        for (char& c : bytes)
            c = char(generator.bounded(256));
        env.writeFile(QStringLiteral("Kolmary.sqlite"), bytes);
    } else if (kind == QLatin1String("text")) {
        env.dm->Shutdown();
        env.writeFile(QStringLiteral("Kolmary.sqlite"), "priezvisko;meno\r\nNovák;Ján\r\n");
    } else if (kind == QLatin1String("foreign")) {
        env.dm->Shutdown();
        QFile::remove(file);
        sqlite3* db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        sqlite3_exec(db, "CREATE TABLE faktury (cislo INTEGER, suma REAL)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    } else if (kind == QLatin1String("truncated")) {
        programDatabase(env);
        Backup::Engine(file).take(env.clock.now(), 30);
        const QByteArray whole = fileBytes(file);
        env.writeFile(QStringLiteral("Kolmary.sqlite"), whole.left(whole.size() / 3));
    } else if (kind == QLatin1String("damaged")) {
        programDatabase(env);
        QVERIFY(damageTable(file, QStringLiteral("startlist")));
    }
    env.dm.reset();
    const QByteArray before = fileBytes(file);
    TestEnv other;
    programDatabase(other);

    Program program(m_display->name(), env.dir.path());
    const QString box = program.window(QStringLiteral("^") + title + QStringLiteral("$"), 60000);
    QVERIFY2(!box.isEmpty(),
             qPrintable(QStringLiteral("no box \"%1\"; the program said: %2").arg(title, program.output())));
    // No main window behind the box.
    QVERIFY(program.window(QStringLiteral("^Kolmary$"), 1).isEmpty());
    QVERIFY2(program.said(title, words), qPrintable(program.output()));
    QVERIFY(program.keys(box, answer));

    if (kind == QLatin1String("text")) {
        // The folder dialog: another data folder is typed in.
        const QString dialog = program.window(QStringLiteral("^Priečinok s údajmi programu Kolmary$"), 30000);
        QVERIFY2(!dialog.isEmpty(), "no folder dialog");
        QVERIFY(program.type(dialog, other.dir.path()));
        QVERIFY(program.keys(dialog, {QStringLiteral("Return")}));
    } else if (kind == QLatin1String("truncated")) {
        const QString restored = program.window(QStringLiteral("^Obnova zo zálohy$"), 30000);
        QVERIFY2(!restored.isEmpty(), "no notice of the restore");
        QVERIFY(program.said(QStringLiteral("Obnova zo zálohy"),
                             QStringLiteral("Databáza je obnovená zo zálohy")));
        QVERIFY(program.keys(restored, {QStringLiteral("Return")}));
    }

    if (carriesOn) {
        const QString main = program.window(QStringLiteral("^Kolmary$"), 60000);
        QVERIFY2(!main.isEmpty(), qPrintable(program.output()));
        QVERIFY(program.width(main) >= 600);
        QTest::qWait(1000);
        QVERIFY2(program.running(), qPrintable(program.output()));
        program.stop();
    } else {
        QCOMPARE(program.ended(30000), 1);
    }
    if (kind == QLatin1String("truncated")) {
        // The sound copy is in place; the truncated file is kept among the copies.
        QCOMPARE(int(Startup::Examine(file, 100).state), int(Startup::State::Usable));
        QVERIFY(Backup::List(Backup::FolderOf(file)).size() == 2);
    } else {
        QCOMPARE(fileBytes(file), before);
    }
}

void TestProgramStart::lockedForLong_data() {
    QTest::addColumn<bool>("wait");
    QTest::newRow("wait for it") << true;
    QTest::newRow("end") << false;
}

// Another program holds the database locked for 30 s: the program asks whether to wait; waiting, it
// asks again as long as the lock lasts and starts once the lock is gone; No ends it.
void TestProgramStart::lockedForLong() {
    QFETCH(bool, wait);
    TestEnv env;
    programDatabase(env);
    env.dm.reset();
    Locker locker(env.path(QStringLiteral("Kolmary.sqlite")));
    QVERIFY(locker.ok());
    QElapsedTimer locked;
    locked.start();
    Program program(m_display->name(), env.dir.path());
    int asked = 0;
    QString main;
    // The lock lasts 30 s, and at least until the program has asked about it.
    while (locked.elapsed() < 150000 && program.running()) {
        if (locker.held() && locked.elapsed() >= 30000 && asked > 0)
            locker.release();
        const QString box = program.window(QStringLiteral("^Databáza je zamknutá$"), 500);
        if (!box.isEmpty()) {
            ++asked;
            QVERIFY2(program.said(QStringLiteral("Databáza je zamknutá"),
                                  QStringLiteral("dlho zamyká iný program")),
                     qPrintable(program.output()));
            QVERIFY(program.keys(box, {wait ? QStringLiteral("Return") : QStringLiteral("n")}));
            if (!wait)
                break;
            QTest::qWait(1000);
            continue;
        }
        main = program.window(QStringLiteral("^Kolmary$"), 1);
        if (!main.isEmpty())
            break;
    }
    QVERIFY(asked >= 1);
    if (wait) {
        QVERIFY2(!main.isEmpty(), qPrintable(program.output()));
        QVERIFY(locked.elapsed() >= 30000);
        QVERIFY(program.width(main) >= 600);
        QVERIFY(program.running());
        program.stop();
    } else {
        QCOMPARE(program.ended(30000), 1);
        // It ended on the answer, not by waiting for the lock to go.
        QVERIFY(locker.held());
    }
}

QTEST_GUILESS_MAIN(TestProgramStart)
#include "tst_programstart.moc"
