// A finish entry killed at any moment loses nothing it reported as committed and leaves a database
// that opens: a child process enters finishes and is killed with SIGKILL at random moments.

#include "foundation/DateTime.h"
#include "racedata/EventSchema.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

namespace {

QString childPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/finishchild");
}

// The finish reading the child enters for a start number.
qint64 readingMs(qint64 number) {
    return 30 * 60 * 1000 + number * 100;
}

// More numbers than the killed runs can enter on a fast disk.
constexpr int Competitors = 3000;
constexpr int Kills = 24;

} // namespace

class TestCrashRecovery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void killedFinishEntries();

private:
    // Checks the database after a run of the child: integrity, a fresh open, every reported number.
    // At most one entry more than reported may have been committed: the one the kill cut off
    // between its commit and its report.
    void verify(TestEnv& env, const QList<qint64>& reported, bool exact);
};

void TestCrashRecovery::initTestCase() {
    QVERIFY2(QFile::exists(childPath()),
             qPrintable(QStringLiteral("finishchild is not built: ") + childPath()));
}

void TestCrashRecovery::verify(TestEnv& env, const QList<qint64>& reported, bool exact) {
    {
        EventDatabase db(env.path(QStringLiteral("Kolmary.sqlite")));
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }
    TDM& dm = env.reopen();
    dm.Qvysllist.open();
    const int rows = dm.Qvysllist.recordCount();
    QVERIFY2(rows == reported.size() || (!exact && rows == reported.size() + 1),
             qPrintable(QStringLiteral("%1 rows, %2 reported").arg(rows).arg(reported.size())));
    for (qint64 n : reported) {
        QVERIFY2(dm.Qvysllist.locate(QStringLiteral("start_cislo"), n),
                 qPrintable(QStringLiteral("reported finish %1 is missing").arg(n)));
        QCOMPARE(DateTime::toMs(dm.Qvysllist.asDateTime(QStringLiteral("cas_ciel"))), readingMs(n));
        QCOMPARE(DateTime::toMs(dm.Qvysllist.asDateTime(QStringLiteral("cas"))), readingMs(n));
    }
    dm.Shutdown();
}

void TestCrashRecovery::killedFinishEntries() {
    TestEnv env;
    addRace(*env.dm, QStringLiteral("10KM"), QStringLiteral("Desiatka"));
    addCategory(*env.dm, QStringLiteral("10KM"), QStringLiteral("M"), QStringLiteral("M"), 0, 120);
    for (int n = 1; n <= Competitors; ++n)
        insertRow(env.dm->DB, QStringLiteral("startlist"),
                  {{QStringLiteral("rok"), SqlValue::integer(2024)},
                   {QStringLiteral("kolmary"), SqlValue::text(QStringLiteral("10KM"))},
                   {QStringLiteral("kategoria"), SqlValue::text(QStringLiteral("M"))},
                   {QStringLiteral("start_cislo"), SqlValue::integer(n)},
                   {QStringLiteral("priezvisko"), SqlValue::text(QStringLiteral("Pretekár %1").arg(n))},
                   {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Ján"))},
                   {QStringLiteral("pohlavie"), SqlValue::text(QStringLiteral("M"))}});
    env.dm->CommitWork();
    env.dm->Shutdown();

    QRandomGenerator rng(20240601);
    QList<qint64> reported;
    qint64 next = 1;
    int kills = 0;
    while (kills < Kills) {
        QProcess child;
        child.start(childPath(), {env.dir.path(), QString::number(next), QString::number(Competitors)});
        QVERIFY(child.waitForStarted());
        // Killed once the lists are open, while it enters finishes.
        QByteArray out;
        while (!out.contains("READY\n") && child.waitForReadyRead(30000))
            out += child.readAllStandardOutput();
        QVERIFY2(out.contains("READY\n"), child.readAllStandardError().constData());
        QThread::msleep(rng.bounded(2, 80));
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        out += child.readAllStandardOutput();
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        ++kills;

        for (const QByteArray& line : out.split('\n')) {
            if (!line.startsWith("OK "))
                continue;
            const qint64 n = line.mid(3).toLongLong();
            QCOMPARE(n, next); // in order, none skipped
            reported.append(n);
            ++next;
        }
        QVERIFY(next <= Competitors);
        verify(env, reported, false);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(!reported.isEmpty());

    // A run that is not killed repeats the entry a kill may have cut off after its commit, finds its
    // row and goes on: every number then has exactly one row.
    const qint64 last = next + 9;
    QProcess child;
    child.start(childPath(), {env.dir.path(), QString::number(next), QString::number(last)});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
    for (qint64 n = next; n <= last; ++n)
        reported.append(n);
    verify(env, reported, true);
}

QTEST_GUILESS_MAIN(TestCrashRecovery)
#include "tst_crashrecovery.moc"
