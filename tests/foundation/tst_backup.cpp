// Copies of the database on a real file: taken while another connection writes finishes, rotated,
// refused into a folder that cannot be made, cut short by SIGKILL, and restored through kolmary-cli.

#include "foundation/Backup.h"
#include "racedata/EventSchema.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <sqlite3.h>
#include <thread>

namespace {

QStringList copiesIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("Kolmary_*.sqlite")}, QDir::Files, QDir::Name);
}

qint64 count(const QString& file, const QString& sql) {
    EventDatabase db(file);
    return db.scalar(sql).toLongLong();
}

// Fills the history so that a copy takes many steps.
void fillHistory(Database& db, int rows) {
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :rows) "
                           "INSERT INTO vyslhist (rok, priezvisko, meno, poznamka) "
                           "SELECT 2000 + i % 20, 'Pretekár ' || i, 'Ján', hex(randomblob(100)) FROM n"),
            {{QStringLiteral("rows"), SqlValue::integer(rows)}});
    db.commitWork();
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copyWhileAnotherConnectionWrites();
    void rotationKeepsTheCount_data();
    void rotationKeepsTheCount();
    void folderThatCannotBeMadeFails();
    void killedCopyLeavesNoCopy_data();
    void killedCopyLeavesNoCopy();
    void temporariesOfEarlierRunsAreRemoved();
    void restoreRoundTripThroughCli();
};

void TestBackup::copyWhileAnotherConnectionWrites() {
    TestEnv env;
    fillHistory(env.dm->DB, 20000);
    env.dm->Shutdown();
    const QString file = env.path(QStringLiteral("Kolmary.sqlite"));

    // Another connection enters one finish per commit until told to stop.
    std::atomic<bool> stop = false;
    std::atomic<int> committed = 0;
    std::thread writer([&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO vysllist (start_cislo, cas_ciel) VALUES (?, 2415018.6)", -1, &st,
                           nullptr);
        for (int n = 1; !stop; ++n) {
            sqlite3_bind_int(st, 1, n);
            if (sqlite3_step(st) != SQLITE_DONE)
                break;
            sqlite3_reset(st);
            committed = n;
            sqlite3_sleep(1);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    });
    while (committed < 20)
        QThread::msleep(1);
    const int before = committed;
    QString copy;
    QString error;
    try {
        Backup::Engine engine(file);
        copy = engine.take(env.clock.now(), 30);
    } catch (const KolmaryError& e) {
        error = e.message();
    }
    stop = true;
    writer.join();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(committed > before); // the writer went on during the copy
    QCOMPARE(Database(copy).scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
             QStringLiteral("ok"));
    // Every finish committed before the copy began is in it, and the copy is one moment of the file:
    // the finishes 1 to k without a gap.
    const qint64 rows = count(copy, QStringLiteral("SELECT count(*) FROM vysllist"));
    QVERIFY2(rows >= before,
             qPrintable(QStringLiteral("%1 rows, %2 committed before").arg(rows).arg(before)));
    QCOMPARE(count(copy, QStringLiteral("SELECT max(start_cislo) FROM vysllist")), rows);
    QCOMPARE(count(copy, QStringLiteral("SELECT count(*) FROM vyslhist")), 20000);
    QCOMPARE(copiesIn(Backup::FolderOf(file)).size(), 1);
}

void TestBackup::rotationKeepsTheCount_data() {
    QTest::addColumn<int>("keep");
    QTest::addColumn<int>("taken");
    QTest::newRow("more taken than kept") << 3 << 5;
    QTest::newRow("fewer taken") << 30 << 4;
    QTest::newRow("at least one stays") << 0 << 2;
}

void TestBackup::rotationKeepsTheCount() {
    QFETCH(int, keep);
    QFETCH(int, taken);
    TestEnv env;
    const QString file = env.path(QStringLiteral("Kolmary.sqlite"));
    env.dm->DB.connect();
    Backup::Engine engine(file);
    QStringList names;
    for (int i = 0; i < taken; ++i) {
        // Two copies within one second get names of their own.
        const QDateTime at = env.clock.now().addSecs(i / 2);
        names.append(QFileInfo(engine.take(at, keep)).fileName());
    }
    const QStringList expected = names.mid(taken - qBound(1, keep, taken));
    QCOMPARE(copiesIn(Backup::FolderOf(file)), expected);
    QCOMPARE(Backup::List(Backup::FolderOf(file)).size(), expected.size());
}

void TestBackup::folderThatCannotBeMadeFails() {
    TestEnv env;
    env.dm->DB.connect();
    // A file where the folder of copies should be: no copy, a clear error, the database untouched.
    env.writeFile(QStringLiteral("zalohy"), "x");
    Backup::Engine engine(env.path(QStringLiteral("Kolmary.sqlite")));
    try {
        engine.take(env.clock.now(), 30);
        QFAIL("a copy into a folder that cannot be made succeeded");
    } catch (const KolmaryError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("zalohy")), qPrintable(e.message()));
    }
    QCOMPARE(fileBytes(env.path(QStringLiteral("zalohy"))), QByteArray("x"));
    insertRow(env.dm->DB, QStringLiteral("startlist"),
              {{QStringLiteral("priezvisko"), SqlValue::text(QStringLiteral("A"))}});
    env.dm->CommitWork();
}

void TestBackup::killedCopyLeavesNoCopy_data() {
    QTest::addColumn<bool>("named");
    QTest::newRow("into the folder of copies") << false;
    QTest::newRow("into a named file") << true;
}

// A copy killed in the middle leaves only its temporary file, never a file with a copy's name; the
// next copy (of a program started later) is taken as if nothing had happened and removes the
// temporary file left behind.
void TestBackup::killedCopyLeavesNoCopy() {
    QFETCH(bool, named);
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Kolmary.sqlite"));
    {
        // About 40 MB: the copy runs long enough to be killed in the middle.
        EventDatabase db(file);
        db.execScript(
            QStringLiteral("CREATE TABLE big (x BLOB);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                           "INSERT INTO big SELECT randomblob(4000) FROM n;"));
    }
    const QString target = dir.filePath(QStringLiteral("kopia.sqlite"));
    const QString folder = named ? dir.path() : Backup::FolderOf(file);
    QStringList args{QStringLiteral("--db"), file, QStringLiteral("backup")};
    if (named)
        args.append(target);
    QProcess child;
    child.start(cliPath(), args);
    QVERIFY(child.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty() &&
           waited.elapsed() < 20000)
        QThread::usleep(200);
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(!QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
    QCOMPARE(copiesIn(Backup::FolderOf(file)), QStringList());
    QVERIFY(!QFile::exists(target));
    QVERIFY(!Backup::NewestSound(Backup::FolderOf(file)));

    // The next copy is taken as if nothing had happened, and the temporary file is gone.
    const CliRun again = runCli(dir.path(), args);
    QCOMPARE(again.exitCode, 0);
    if (named) {
        QCOMPARE(again.out.trimmed(), target);
        QCOMPARE(count(target, QStringLiteral("SELECT count(*) FROM big")), 10000);
    } else {
        QCOMPARE(copiesIn(folder).size(), 1);
        QCOMPARE(again.out.trimmed(), QDir(folder).filePath(copiesIn(folder).first()));
    }
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files), QStringList());
}

// Temporary files of copies last written before this program started are no one's: the next copy
// removes them (also those of a restore cut short beside the database), while one written since (a
// copy another program is taking now) and other files stay.
void TestBackup::temporariesOfEarlierRunsAreRemoved() {
    TestEnv env;
    env.dm->DB.connect();
    env.dm->Shutdown();
    const QString file = env.path(QStringLiteral("Kolmary.sqlite"));
    const QString folder = Backup::FolderOf(file);
    QVERIFY(QDir().mkpath(folder));
    const QDateTime earlier = QDateTime::currentDateTime().addSecs(-600);
    auto make = [](const QString& name, const QDateTime& time) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, 'x'));
        f.flush();
        if (time.isValid())
            QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
    };
    const QString left = QDir(folder).filePath(QStringLiteral("Kolmary_20240101_120000.sqlite.4242.tmp"));
    const QString leftSecond =
        QDir(folder).filePath(QStringLiteral("Kolmary_20240101_120500_2.sqlite.17.tmp"));
    const QString current = QDir(folder).filePath(QStringLiteral("Kolmary_20240601_095959.sqlite.99.tmp"));
    const QString foreign = QDir(folder).filePath(QStringLiteral("poznamky.tmp"));
    const QString restoring = file + QStringLiteral(".obnova.tmp");
    make(left, earlier);
    make(leftSecond, earlier);
    make(current, {});
    make(foreign, earlier);
    make(restoring, earlier);
    Backup::Engine(file).take(env.clock.now(), 30);
    QVERIFY(!QFile::exists(left));
    QVERIFY(!QFile::exists(leftSecond));
    QVERIFY(!QFile::exists(restoring));
    QVERIFY(QFile::exists(current));
    QVERIFY(QFile::exists(foreign));

    // A named target: its own temporaries go, those of other names stay.
    const QString target = env.path(QStringLiteral("kopia.sqlite"));
    const QString leftNamed = target + QStringLiteral(".31337.tmp");
    const QString otherNamed = env.path(QStringLiteral("ina.sqlite.31337.tmp"));
    make(leftNamed, earlier);
    make(otherNamed, earlier);
    Backup::Engine(file).copyTo(target);
    QVERIFY(QFile::exists(target));
    QVERIFY(!QFile::exists(leftNamed));
    QVERIFY(QFile::exists(otherNamed));
}

void TestBackup::restoreRoundTripThroughCli() {
    TestEnv env(QStringLiteral("[Zalohy]\nPocet=5\n"));
    const QString file = env.path(QStringLiteral("Kolmary.sqlite"));
    for (const char* name : {"ADAM", "BELA", "CYRIL"})
        insertRow(env.dm->DB, QStringLiteral("startlist"),
                  {{QStringLiteral("priezvisko"), SqlValue::text(QString::fromLatin1(name))}});
    env.dm->CommitWork();
    env.dm->Shutdown();

    const CliRun backup = runCliOnDb(env.dir.path(), {QStringLiteral("backup")});
    QCOMPARE(backup.exitCode, 0);
    const QString copy = backup.out.trimmed();
    QVERIFY2(QFileInfo(copy).fileName().startsWith(QStringLiteral("Kolmary_")), qPrintable(copy));
    // A copy into a named file, which must not exist yet.
    QCOMPARE(runCliOnDb(env.dir.path(), {QStringLiteral("backup"), env.path(QStringLiteral("kopia.sqlite"))})
                 .exitCode,
             0);
    QCOMPARE(
        count(env.path(QStringLiteral("kopia.sqlite")), QStringLiteral("SELECT count(*) FROM startlist")), 3);
    QCOMPARE(runCliOnDb(env.dir.path(), {QStringLiteral("backup"), env.path(QStringLiteral("kopia.sqlite"))})
                 .exitCode,
             1);

    // The wrong bulk change.
    {
        EventDatabase db(file);
        db.exec(QStringLiteral("INSERT INTO startlist (priezvisko) VALUES ('DANO')"));
        db.exec(QStringLiteral("DELETE FROM startlist WHERE priezvisko <> 'DANO'"));
        db.commitWork();
    }

    // Refused while another program holds the database.
    {
        EventDatabase holder(file);
        holder.beginWrite();
        holder.exec(QStringLiteral("UPDATE startlist SET meno = 'X'"));
        const CliRun refused = runCliOnDb(env.dir.path(), {QStringLiteral("restore"), copy});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("používa iný program")), qPrintable(refused.err));
        holder.rollback();
    }
    QCOMPARE(count(file, QStringLiteral("SELECT count(*) FROM startlist")), 1);

    const CliRun restore = runCliOnDb(env.dir.path(), {QStringLiteral("restore"), copy});
    QCOMPARE(restore.exitCode, 0);
    QCOMPARE(Database(file)
                 .scalar(QStringLiteral("SELECT group_concat(priezvisko, ',') FROM startlist"))
                 .toString(),
             QStringLiteral("ADAM,BELA,CYRIL"));
    // The file that was replaced is the newest copy.
    const QList<Backup::Entry> copies = Backup::List(Backup::FolderOf(file));
    QCOMPARE(copies.size(), 2);
    QCOMPARE(copies.first().startList, 1);
    QVERIFY2(restore.out.contains(QFileInfo(copies.first().file).fileName()), qPrintable(restore.out));
    QCOMPARE(copies.last().file, copy);
    QCOMPARE(runCliOnDb(env.dir.path(), {QStringLiteral("restore"), env.path(QStringLiteral("nie.sqlite"))})
                 .exitCode,
             1);
}

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
