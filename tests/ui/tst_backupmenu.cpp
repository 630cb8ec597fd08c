// The copies of the database the main window takes (timed, before bulk changes) and the restore from
// its menu, answered through the prompt interface.

#include "foundation/Backup.h"
#include "tests/support/MainWindowFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

namespace {

// The rows carry no start number, so start_cislo is NULL, and the bulk numbering case depends on
// that. One commit covers the whole list of names.
void addRunners(TDM& dm, const QStringList& names) {
    for (const QString& name : names)
        insertRow(dm.DB, QStringLiteral("startlist"),
                  {{QStringLiteral("rok"), SqlValue::integer(2024)},
                   {QStringLiteral("kolmary"), SqlValue::text(QStringLiteral("10KM"))},
                   {QStringLiteral("kategoria"), SqlValue::text(QStringLiteral("M"))},
                   {QStringLiteral("priezvisko"), SqlValue::text(name)},
                   {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Ján"))},
                   {QStringLiteral("pohlavie"), SqlValue::text(QStringLiteral("M"))},
                   {QStringLiteral("d_narodenia"), SqlValue::dateTime(30000)}});
    dm.CommitWork();
}

qint64 rows(TDM& dm, const QString& sql) {
    return dm.DB.scalar(sql).toLongLong();
}

// Lists the copies that belong to the test database, newest first; the tests rely on that order
// when they take first and last.
QList<Backup::Entry> copies(const TestEnv& env) {
    return Backup::List(Backup::FolderOf(env.path(QStringLiteral("Kolmary.sqlite"))));
}

} // namespace

// A test builds its own MainWindowFixture, with its own database, clock and prompts. Answers to
// the boxes must be queued before an action is triggered, because the whole operation has run by
// the time trigger returns.
class TestBackupMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timedCopyAndRestoreFromMenu();
    void copyBeforeBulkChange_data();
    void copyBeforeBulkChange();
    void failedCopyGoesOnWithoutBox();
    void damagedDatabaseOffersNewestCopy();
};

void TestBackupMenu::timedCopyAndRestoreFromMenu() {
    MainWindowFixture f;
    TDM& dm = *f.env.dm;
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Desiatka"));
    addRunners(dm, {QStringLiteral("ADAM"), QStringLiteral("BELA"), QStringLiteral("CYRIL")});
    f.open(&TKolmary1Form::tsStartList);
    QSignalSpy done(f.w, &TKolmary1Form::backupFinished);

    // Nothing changed since the start: no copy.
    f.w->TakeTimedBackup();
    // The signal comes even when there was nothing to copy; its first argument is then empty. The
    // second argument carries the error text of a failed copy.
    QVERIFY(done.wait(20000));
    QCOMPARE(done.last().at(0).toString(), QString());
    // A fourth runner changes the database, so this time a copy is made, with 3 + 1 = 4 rows of
    // the start list.
    addRunners(dm, {QStringLiteral("DANO")});
    f.w->TakeTimedBackup();
    QVERIFY(done.wait(20000));
    QCOMPARE(done.last().at(1).toString(), QString());
    // The name holds the date and time of the fixture's clock to the second, here 1.6.2024
    // 10:00:00.
    QVERIFY(f.w->statusBar()->currentMessage().contains(QStringLiteral("Kolmary_20240601_100000.sqlite")));
    QCOMPARE(copies(f.env).size(), 1);
    QCOMPARE(copies(f.env).first().startList, 4);

    // The wrong change, then the copy is put back from the menu.
    dm.DB.exec(QStringLiteral("DELETE FROM startlist"));
    dm.CommitWork();
    // The rows were deleted with plain SQL past this dataset, so it must be read again to see the
    // empty table.
    dm.Qstartlist.refresh();
    QCOMPARE(dm.Qstartlist.recordCount(), 0);
    // Copies are named to the second. If the clock stood still, the copy taken by the restore
    // would get the name of the first one.
    f.env.clock.advanceMs(60000);
    // Choice 0 is the top of the list, the only copy so far; the queued yes answers the question
    // that follows.
    f.env.prompts.choices = {0};
    f.env.prompts.answers = {true};
    f.w->mnuObnovaZalohy->trigger();
    QCOMPARE(f.env.prompts.texts(QStringLiteral("choose")),
             QStringList(QStringLiteral("1.6.2024 10:00:00   štartovná listina 4, výsledky 0, história 0")));
    QVERIFY(f.env.prompts.texts(QStringLiteral("question"))
                .first()
                .contains(QStringLiteral("1.6.2024 10:00:00")));
    QCOMPARE(rows(dm, QStringLiteral("SELECT count(*) FROM startlist")), 4);
    // The restore swaps the file under a dataset that was open, so the dataset must be open again
    // afterwards, with the restored rows.
    QVERIFY(dm.Qstartlist.active());
    QCOMPARE(dm.Qstartlist.recordCount(), 4);
    // The replaced file was copied first.
    const QList<Backup::Entry> after = copies(f.env);
    QCOMPARE(after.size(), 2);
    // The newest copy holds the emptied start list, so the state before the restore can itself be
    // brought back.
    QCOMPARE(after.first().startList, 0);
    QVERIFY(f.env.prompts.texts(QStringLiteral("information"))
                .first()
                .contains(QFileInfo(after.first().file).fileName()));
    QVERIFY(f.env.prompts.texts(QStringLiteral("error")).isEmpty());
    // The program goes on writing into the restored file.
    addRunners(dm, {QStringLiteral("EMIL")});
    QCOMPARE(rows(dm, QStringLiteral("SELECT count(*) FROM startlist")), 5);

    // Cancelled at the list or at the question: nothing changes.
    f.env.prompts.clear();
    // The first run stops at the list and asks nothing, so the single no is left for the second
    // run, which picks the older copy.
    f.env.prompts.choices = {std::nullopt, 1};
    f.env.prompts.answers = {false};
    f.w->mnuObnovaZalohy->trigger();
    f.w->mnuObnovaZalohy->trigger();
    QCOMPARE(rows(dm, QStringLiteral("SELECT count(*) FROM startlist")), 5);
    // A cancelled restore takes no copy either.
    QCOMPARE(copies(f.env).size(), 2);
}

void TestBackupMenu::copyBeforeBulkChange_data() {
    // Object name of what starts the operation. The prefix mnu marks a menu action of the main
    // window; anything else is a button in the settings.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("changed"); // counts what the operation changes
    QTest::newRow("start list Zmaž celú")
        << QStringLiteral("mnuSLZmazAll") << QStringLiteral("SELECT count(*) FROM startlist");
    QTest::newRow("results Zmaž celú")
        << QStringLiteral("mnuVLZmazAll") << QStringLiteral("SELECT count(*) FROM vysllist");
    // This counts the runners still without a number, so it falls from 3 as numbers are given.
    QTest::newRow("start numbers in bulk")
        << QStringLiteral("btnPridelStartCisla")
        << QStringLiteral("SELECT count(*) FROM startlist WHERE start_cislo IS NULL");
}

void TestBackupMenu::copyBeforeBulkChange() {
    QFETCH(QString, operation);
    QFETCH(QString, changed);
    MainWindowFixture f;
    TDM& dm = *f.env.dm;
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Desiatka"));
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M"), QStringLiteral("M"), 0, 120);
    addRunners(dm, {QStringLiteral("ADAM"), QStringLiteral("BELA"), QStringLiteral("CYRIL")});
    // Clearing the results needs a row to delete, or the count would stay the same and the check
    // that the operation ran would fail.
    insertRow(dm.DB, QStringLiteral("vysllist"), {{QStringLiteral("start_cislo"), SqlValue::integer(7)}});
    dm.CommitWork();
    const qint64 before = rows(dm, changed);
    // The settings are opened too, because the numbering button sits on one of their pages.
    f.open(&TKolmary1Form::tsStartList, MainWindow::Settings::With);
    // Questions without a queued answer get a yes, so the operation is not cancelled.
    f.env.prompts.defaultAnswer = true;
    if (operation.startsWith(QLatin1String("mnu"))) {
        f.w->findChild<QAction*>(operation)->trigger();
    } else {
        TKolmary2Form* form = f.window->settings();
        form->show();
        form->selectPage(TKolmary2Form::Page::StartNumbers);
        // The runners are stored with nothing about payment, so numbering must not be limited to
        // those who paid. A click toggles the box, hence the look at its present state.
        auto* paidOnly = control<QAbstractButton>(form, "cbUhrada");
        if (paidOnly->isChecked())
            paidOnly->click();
        control<QLineEdit>(form, "eSTC_OD1")->setText(QStringLiteral("1"));
        control<QAbstractButton>(form, operation.toLatin1().constData())->click();
    }
    QVERIFY(rows(dm, changed) != before); // the operation ran
    const QList<Backup::Entry> taken = copies(f.env);
    QCOMPARE(taken.size(), 1);
    // The copy is opened as a database and asked for the same count. Had it been taken after the
    // change, it would give the new count, for instance 0 in place of the 3 runners.
    QCOMPARE(Database(taken.first().file).scalar(changed).toLongLong(), before);
}

void TestBackupMenu::failedCopyGoesOnWithoutBox() {
    MainWindowFixture f;
    TDM& dm = *f.env.dm;
    insertRow(dm.DB, QStringLiteral("vysllist"), {{QStringLiteral("start_cislo"), SqlValue::integer(7)}});
    dm.CommitWork();
    // A file stands where the folder of copies should be made.
    f.env.writeFile(QStringLiteral("zalohy"), "x");
    f.open(&TKolmary1Form::tsVyslList);
    f.env.prompts.answers = {true};
    f.w->mnuVLZmazAll->trigger();
    // The row is gone although no copy could be made: a failed copy is reported but does not hold
    // the operation up.
    QCOMPARE(rows(dm, QStringLiteral("SELECT count(*) FROM vysllist")), 0);
    QCOMPARE(f.env.prompts.texts(QStringLiteral("error")), QStringList());
    QVERIFY2(f.w->statusBar()->currentMessage().startsWith(QStringLiteral("Záloha databázy zlyhala")),
             qPrintable(f.w->statusBar()->currentMessage()));
    QVERIFY(QString::fromUtf8(fileBytes(f.env.path(QStringLiteral("kolmary.log"))))
                .contains(QStringLiteral("Záloha databázy zlyhala")));

    // The timed copy fails the same way, and is told the same way.
    QSignalSpy done(f.w, &TKolmary1Form::backupFinished);
    // The message of the bulk change begins with the same words. Left standing, it would let the
    // check below pass without a word from the timed copy.
    f.w->statusBar()->clearMessage();
    f.w->TakeTimedBackup();
    QVERIFY(done.wait(20000));
    QVERIFY(!done.last().at(1).toString().isEmpty());
    QVERIFY(f.w->statusBar()->currentMessage().startsWith(QStringLiteral("Záloha databázy zlyhala")));
    QCOMPARE(f.env.prompts.texts(QStringLiteral("error")), QStringList());
}

void TestBackupMenu::damagedDatabaseOffersNewestCopy() {
    MainWindowFixture f;
    addRace(*f.env.dm, QStringLiteral("10KM"), QStringLiteral("Desiatka"));
    addRunners(*f.env.dm, {QStringLiteral("ADAM"), QStringLiteral("BELA")});
    const QString file = f.env.path(QStringLiteral("Kolmary.sqlite"));
    // The sound copy, with two runners, has to exist before the damage, as it is the one to be
    // offered.
    Backup::Engine(file).take(f.env.clock.now(), 30);
    // The database is shut down before its file is damaged and opened anew afterwards, so the
    // damage is met when connecting, and damaged() tells of it.
    f.env.dm->Shutdown();
    QVERIFY(damageTable(file, QStringLiteral("startlist")));
    // One minute on, the damaged file is kept under the name for 10:01:00, apart from the sound
    // copy of 10:00:00.
    f.env.clock.advanceMs(60000);
    f.env.reopen();
    f.env.dm->DB.connect();
    QVERIFY(f.env.dm->DB.damaged());
    f.open();
    f.env.prompts.answers = {true};
    f.w->OfferRestoreOfDamaged();
    const QStringList asked = f.env.prompts.texts(QStringLiteral("question"));
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.first().contains(QStringLiteral("je poškodená")));
    // The question gives the row counts of the copy on offer, here the two runners.
    QVERIFY(asked.first().contains(QStringLiteral("štartovná listina 2")));
    QVERIFY(!f.env.dm->DB.damaged());
    QCOMPARE(rows(*f.env.dm, QStringLiteral("SELECT count(*) FROM startlist")), 2);
    // The damaged file is kept among the copies, as it was, and is no sound copy to offer.
    const QList<Backup::Entry> kept = copies(f.env);
    QCOMPARE(kept.size(), 2);
    QCOMPARE(QFileInfo(kept.first().file).fileName(), QStringLiteral("Kolmary_20240601_100100.sqlite"));
    // The newest entry is the damaged file itself, so the search has to pass over it and return
    // the older copy.
    QCOMPARE(Backup::NewestSound(Backup::FolderOf(file))->file, kept.last().file);
}

QTEST_MAIN(TestBackupMenu)
#include "tst_backupmenu.moc"
