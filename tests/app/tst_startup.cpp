// The look at the database file before the program makes any window, and the boxes of the start that
// follow from it, on real files: a sound database, a new one, random bytes, a text file, a truncated
// database, a damaged table, another program's database, a folder in its place and a database another
// connection holds locked. The file is only ever read.

#include "app/Startup.h"
#include "foundation/Backup.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QRandomGenerator>
#include <QtTest>
#include <sqlite3.h>

namespace {

// Prompts whose questions run code before they are answered, as a real box lets time pass.
class TimedPrompts : public ScriptedPrompts {
public:
    std::function<void()> beforeAnswer;
    bool question(const QString& caption, const QString& text, Icon icon, Default defaultButton) override {
        if (beforeAnswer)
            beforeAnswer();
        return ScriptedPrompts::question(caption, text, icon, defaultButton);
    }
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

// A data folder with the program's database holding one race and two registrations.
void programDatabase(TestEnv& env) {
    addRace(*env.dm, QStringLiteral("10KM"), QStringLiteral("Desiatka"));
    for (const char* surname : {"ADAM", "BELA"})
        insertRow(env.dm->DB, QStringLiteral("startlist"),
                  {{QStringLiteral("kolmary"), SqlValue::text(QStringLiteral("10KM"))},
                   {QStringLiteral("priezvisko"), SqlValue::text(QString::fromLatin1(surname))}});
    env.dm->CommitWork();
    env.dm->Shutdown();
}

// Puts a file of the kind in place of the database of the folder.
void makeFile(TestEnv& env, const QString& kind) {
    const QString file = env.path(QStringLiteral("Kolmary.sqlite"));
    if (kind == QLatin1String("missing"))
        return;
    if (kind == QLatin1String("empty")) {
        env.writeFile(QStringLiteral("Kolmary.sqlite"), {});
    } else if (kind == QLatin1String("random bytes")) {
        QByteArray bytes(65536, Qt::Uninitialized);
        QRandomGenerator generator(30);
        for (char& c : bytes)
            c = char(generator.bounded(256));
        env.writeFile(QStringLiteral("Kolmary.sqlite"), bytes);
    } else if (kind == QLatin1String("text")) {
        env.writeFile(QStringLiteral("Kolmary.sqlite"), "priezvisko;meno\r\nNovák;Ján\r\n");
    } else if (kind == QLatin1String("truncated")) {
        programDatabase(env);
        const QByteArray whole = fileBytes(file);
        env.writeFile(QStringLiteral("Kolmary.sqlite"), whole.left(whole.size() / 3));
    } else if (kind == QLatin1String("damaged table")) {
        programDatabase(env);
        damageTable(file, QStringLiteral("startlist"));
    } else if (kind == QLatin1String("foreign")) {
        env.dm->Shutdown();
        QFile::remove(file);
        sqlite3* db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        sqlite3_exec(db,
                     "CREATE TABLE faktury (cislo INTEGER, suma REAL); INSERT INTO faktury VALUES (1, 2.5)",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    } else if (kind == QLatin1String("folder")) {
        env.dm->Shutdown();
        QFile::remove(file);
        QDir().mkpath(file);
    } else if (kind == QLatin1String("sound")) {
        programDatabase(env);
    }
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void examine_data();
    void examine();
    void lockedFileWaitsOrEnds();
    void otherFolderOrEnd_data();
    void otherFolderOrEnd();
    void damagedFileOffersNewestSoundCopy();
    void damagedFileWithoutCopyIsReadOnly();
    void connectionThatFailedIsAskedAbout();
    void anotherProgramsDatabaseIsOnlyRead();
};

void TestStartup::examine_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("words");
    QTest::newRow("sound") << "sound" << int(Startup::State::Usable) << QString();
    QTest::newRow("missing") << "missing" << int(Startup::State::New) << QString();
    QTest::newRow("empty") << "empty" << int(Startup::State::New) << QString();
    QTest::newRow("random bytes") << "random bytes" << int(Startup::State::NotADatabase)
                                  << "nie je databáza programu Kolmary";
    QTest::newRow("text") << "text" << int(Startup::State::NotADatabase)
                          << "nie je databáza programu Kolmary";
    QTest::newRow("truncated") << "truncated" << int(Startup::State::Damaged) << "je poškodená";
    QTest::newRow("damaged table") << "damaged table" << int(Startup::State::Damaged) << "je poškodená";
    QTest::newRow("foreign") << "foreign" << int(Startup::State::Foreign) << "chýbajú v ňom tabuľky programu";
    QTest::newRow("folder") << "folder" << int(Startup::State::CannotOpen) << "je priečinok";
}

void TestStartup::examine() {
    QFETCH(QString, kind);
    QFETCH(int, state);
    QFETCH(QString, words);
    TestEnv env;
    makeFile(env, kind);
    env.dm.reset();
    const QString file = env.path(QStringLiteral("Kolmary.sqlite"));
    const QByteArray before = fileBytes(file);
    const Startup::Finding finding = Startup::Examine(file, 100);
    QCOMPARE(int(finding.state), state);
    QVERIFY2(finding.message.contains(words), qPrintable(finding.message));
    // The engine's own words stand only on the last line.
    if (finding.message.contains(QStringLiteral("Podrobnosti: ")))
        QVERIFY2(!finding.message.section(QStringLiteral("\nPodrobnosti: "), -1).contains(QLatin1Char('\n')),
                 qPrintable(finding.message));
    // Looked at, never written, never created, no journal left.
    QCOMPARE(fileBytes(file), before);
    QCOMPARE(QFileInfo::exists(file), kind != QLatin1String("missing"));
    QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
}

void TestStartup::lockedFileWaitsOrEnds() {
    for (const bool wait : {true, false}) {
        TestEnv env;
        makeFile(env, QStringLiteral("sound"));
        env.dm.reset();
        Locker locker(env.path(QStringLiteral("Kolmary.sqlite")));
        QVERIFY(locker.ok());
        TimedPrompts prompts;
        prompts.answers = {wait};
        // The other program lets go while the operator reads the box.
        prompts.beforeAnswer = [&] {
            locker.release();
        };
        const std::optional<QString> folder =
            Startup::PrepareDataFolder(env.dir.path(), prompts, env.clock, {100, 2000});
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown.first().caption, QStringLiteral("Databáza je zamknutá"));
        QVERIFY(prompts.shown.first().text.contains(QStringLiteral("dlho zamyká iný program")));
        QVERIFY(prompts.shown.first().text.endsWith(
            QStringLiteral("Počkať, kým ju uvoľní? Nie: program sa ukončí.")));
        QCOMPARE(prompts.shown.first().defaultButton, Prompts::Default::Yes);
        QCOMPARE(folder.has_value(), wait);
        if (wait)
            QCOMPARE(*folder, QDir(env.dir.path()).absolutePath());
    }
}

void TestStartup::otherFolderOrEnd_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::newRow("random bytes") << "random bytes"
                                  << "Súbor nie je databáza";
    QTest::newRow("text") << "text"
                          << "Súbor nie je databáza";
    QTest::newRow("foreign") << "foreign"
                             << "Databáza iného programu";
    QTest::newRow("folder") << "folder"
                            << "Databázu nie je možné použiť";
}

// A file that is no database of the program says so and asks for another data folder: No ends the
// program; Yes and a folder start it there; a cancelled folder dialog asks again. The file stays as it
// was.
void TestStartup::otherFolderOrEnd() {
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    TestEnv env;
    makeFile(env, kind);
    env.dm.reset();
    const QString file = env.path(QStringLiteral("Kolmary.sqlite"));
    const QByteArray before = fileBytes(file);

    ScriptedPrompts no;
    no.answers = {false};
    QVERIFY(!Startup::PrepareDataFolder(env.dir.path(), no, env.clock).has_value());
    QCOMPARE(no.shown.size(), 1);
    QCOMPARE(no.shown.first().caption, caption);
    QVERIFY(no.shown.first().text.endsWith(
        QStringLiteral("Vybrať iný priečinok s údajmi? Nie: program sa ukončí.")));

    QTemporaryDir other;
    ScriptedPrompts yes;
    yes.answers = {true, true};
    yes.files = {QString(), other.path()};
    const std::optional<QString> folder = Startup::PrepareDataFolder(env.dir.path(), yes, env.clock);
    QCOMPARE(folder, std::optional<QString>(QDir(other.path()).absolutePath()));
    QCOMPARE(yes.texts(QStringLiteral("question")).size(), 2);
    QCOMPARE(yes.shown.at(1).kind, QStringLiteral("folder"));
    QCOMPARE(yes.shown.at(1).initial, QDir(env.dir.path()).absolutePath());
    QCOMPARE(fileBytes(file), before);
}

void TestStartup::damagedFileOffersNewestSoundCopy() {
    TestEnv env;
    makeFile(env, QStringLiteral("sound"));
    const QString file = env.path(QStringLiteral("Kolmary.sqlite"));
    Backup::Engine(file).take(env.clock.now(), 30);
    QVERIFY(damageTable(file, QStringLiteral("startlist")));
    const QByteArray damaged = fileBytes(file);
    env.clock.advanceMs(60000);
    env.dm.reset();

    // No: the damaged file is read, never written, and the program starts on it.
    ScriptedPrompts no;
    QCOMPARE(Startup::PrepareDataFolder(env.dir.path(), no, env.clock),
             std::optional<QString>(QDir(env.dir.path()).absolutePath()));
    QCOMPARE(no.texts(QStringLiteral("question")).size(), 1);
    QCOMPARE(no.shown.first().defaultButton, Prompts::Default::No);
    QCOMPARE(fileBytes(file), damaged);

    TimedPrompts yes;
    yes.answers = {true};
    QVERIFY(Startup::PrepareDataFolder(env.dir.path(), yes, env.clock).has_value());
    const QStringList asked = yes.texts(QStringLiteral("question"));
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.first().contains(QStringLiteral("je poškodená")));
    QVERIFY(asked.first().contains(QStringLiteral("štartovná listina 2")));
    QCOMPARE(yes.shown.last().kind, QStringLiteral("information"));
    QVERIFY(yes.shown.last().text.startsWith(QStringLiteral("Databáza je obnovená zo zálohy")));
    QCOMPARE(int(Startup::Examine(file, 100).state), int(Startup::State::Usable));
    // The damaged file is kept among the copies, as it was, and is no sound copy to offer.
    const QList<Backup::Entry> kept = Backup::List(Backup::FolderOf(file));
    QCOMPARE(kept.size(), 2);
    QCOMPARE(fileBytes(kept.first().file), damaged);
    QCOMPARE(Backup::NewestSound(Backup::FolderOf(file))->file, kept.last().file);
}

void TestStartup::damagedFileWithoutCopyIsReadOnly() {
    TestEnv env;
    makeFile(env, QStringLiteral("damaged table"));
    env.dm.reset();
    const QString file = env.path(QStringLiteral("Kolmary.sqlite"));
    const QByteArray damaged = fileBytes(file);
    ScriptedPrompts prompts;
    QVERIFY(Startup::PrepareDataFolder(env.dir.path(), prompts, env.clock).has_value());
    QCOMPARE(prompts.texts(QStringLiteral("question")), QStringList());
    QCOMPARE(prompts.texts(QStringLiteral("error")).size(), 1);
    QVERIFY(prompts.texts(QStringLiteral("error")).first().contains(QStringLiteral("nič nezapíše")));
    QCOMPARE(fileBytes(file), damaged);
}

// A connection that failed although the file looked usable (a disk error, a copy brought in its place
// meanwhile) is asked about as a file that cannot be used.
void TestStartup::connectionThatFailedIsAskedAbout() {
    TestEnv env;
    makeFile(env, QStringLiteral("sound"));
    env.dm.reset();
    ScriptedPrompts prompts;
    prompts.answers = {false};
    QVERIFY(!Startup::PrepareDataFolder(env.dir.path(), prompts, env.clock, {},
                                        QStringLiteral("Chyba pri čítaní alebo zápise súboru databázy."))
                 .has_value());
    QCOMPARE(prompts.shown.size(), 1);
    QVERIFY(prompts.shown.first().text.startsWith(QStringLiteral("Chyba pri čítaní alebo zápise súboru")));
}

// The program's own connection to another program's database only reads: a write is refused with a
// Slovak sentence, and a read of a table it lacks says what the file is, the engine's words on the
// last line alone.
void TestStartup::anotherProgramsDatabaseIsOnlyRead() {
    TestEnv env;
    makeFile(env, QStringLiteral("foreign"));
    env.dm.reset();
    const QString file = env.path(QStringLiteral("Kolmary.sqlite"));
    const QByteArray before = fileBytes(file);
    TDM& dm = env.reopen();
    dm.DB.connect();
    QVERIFY(dm.DB.foreign());
    try {
        dm.DB.exec(QStringLiteral("INSERT INTO faktury VALUES (2, 3.5)"));
        QFAIL("a write into another program's database");
    } catch (const DatabaseError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("nie je databáza programu Kolmary")),
                 qPrintable(e.message()));
    }
    try {
        dm.Qvysllist.open();
        QFAIL("a table the file lacks was read");
    } catch (const DatabaseError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("chýbajú v ňom tabuľky programu")),
                 qPrintable(e.message()));
        QVERIFY2(e.message().endsWith(QStringLiteral("\nPodrobnosti: no such table: vysllist")),
                 qPrintable(e.message()));
    }
    dm.Shutdown();
    QCOMPARE(fileBytes(file), before);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
