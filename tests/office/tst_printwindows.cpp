// The printing entries of the windows: F9 and "P" of the entry dialog, the start-list tab's pop-up
// items, the main menu's receipt and tickets, and the diploma tab stepping through the results.
// Every job goes into a real PDF file.

#include "desk/ui/StartListTab.h"
#include "foundation/DateTime.h"
#include "office/ui/StartListD.h"
#include "platform/Tlaciaren.h"
#include "tests/desk/StartListFixture.h"
#include "tests/office/PrintSupport.h"
#include "tests/support/MainWindowFixture.h"
#include "widgets/DatasetGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

// The tests share one PDF printer and judge by its file: whether it exists tells if a job went
// out, and its text tells what was printed. A test that prints more than once removes the file or
// reads it anew between jobs.
class TestPrintWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void entryDialogPrintsFormAndReceipt();
    void startListPopupPrintsTheCurrentRow();
    void receiptCancelledRecordsNoFee_data();
    void receiptCancelledRecordsNoFee();
    void menuReceiptAsksThreeQuestions();
    void menuTicketsFollowTheTab();
    void diplomaTabStepsAndPrints();

private:
    // Handed to PagePrinter::install() by address, so it is a member and outlives the single test.
    TTlaciaren m_printer;
    QString pdf() const { return m_printer.pdfFile(); }
};

// Qt Test calls this before each test function and again before each data row. The printer is
// installed anew because receiptCancelledRecordsNoFee puts a local one in its place.
void TestPrintWindows::init() {
    PagePrinter::install(&m_printer);
    // The file is named after the test function, so the data rows of one test share it.
    m_printer.setPdfFile(QDir::temp().filePath(
        QStringLiteral("druk-%1.pdf").arg(QLatin1String(QTest::currentTestFunction()))));
    // A file left by an earlier run or data row would let the exists() checks pass with nothing
    // printed.
    QFile::remove(pdf());
}

void TestPrintWindows::entryDialogPrintsFormAndReceipt() {
    MainWindowFixture f;
    fillStartList(*f.env.dm);
    f.open(&TKolmary1Form::tsStartList);
    TDM& dm = *f.env.dm;
    QVERIFY(dm.Qstartlist.locate(QStringLiteral("start_cislo"), 12));
    TStartListDForm* d = f.w->entryForm();
    QVERIFY(d->sbPrihlaska->isEnabled());
    QCOMPARE(d->sbPrihlaska->toolTip(), QStringLiteral("Tlač prihlášky (F9)"));
    // The dialog is brought up by hand: the row goes into edit, load() fills the controls from it,
    // and show() returns at once, so the test needs no timer to reach the open dialog.
    dm.Qstartlist.edit();
    d->load();
    d->show();
    // A changed club goes onto the form: what is typed is printed.
    d->DBeKLUB->setText(QStringLiteral("Nový klub"));
    QTest::keyClick(d, Qt::Key_F9);
    QVERIFY2(QFile::exists(pdf()),
             qPrintable(f.env.prompts.texts(QStringLiteral("error")).join(QLatin1Char('\n'))));
    // The first page carries the club line twice, and both have to show the typed text, although
    // the row has not been posted yet.
    QCOMPARE(PdfPageText(PdfWords(pdf()), 0).count(QStringLiteral("Klub: Nový klub")), 2);

    // Removed so that the next exists() proves the receipt and not the form printed before it.
    QFile::remove(pdf());
    // The answers are used in the order of the questions: who issued the receipt, then who
    // approved it.
    f.env.prompts.inputs = {QStringLiteral("Mária"), QStringLiteral("Peter")};
    // A click on this button prints the receipt, while the F9 named in its tooltip printed the
    // form above.
    d->sbPrihlaska->click();
    QVERIFY(QFile::exists(pdf()));
    const QString text = PdfPageText(PdfWords(pdf()), 0);
    QVERIFY2(text.contains(QStringLiteral("Prijaté od: Ján ŠŤASTNÝ,")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("15,00 Eur")));
    QVERIFY(text.contains(QStringLiteral("Vyhotovil: Mária")));
    QCOMPARE(d->ReceiptSignatories.ApprovedBy, QStringLiteral("Peter"));
    d->reject();
}

void TestPrintWindows::startListPopupPrintsTheCurrentRow() {
    MainWindowFixture f;
    f.env.writeFile(QStringLiteral("kolmary.ini"), "[Startovne]\nSkupina1=10KM\nPoplatok1=18\n");
    // The settings file is written before reopen(), so the data module comes up with the fee of 18
    // for 10KM. The start list is filled afterwards, through the module that reopen() returns.
    TDM& dm = f.env.reopen();
    fillStartList(dm);
    f.open(&TKolmary1Form::tsStartList);
    StartListTab* tab = f.w->startListTab();
    for (QAction* a : {tab->mnuStartListTlac1, tab->mnuStartListTlacP, tab->mnuStartListTlacPD})
        QVERIFY(a->isEnabled());
    QVERIFY(tab->btnStartListTlac->isEnabled());
    QCOMPARE(tab->mnuStartListTlacP->shortcut(), QKeySequence(Qt::Key_F9));

    // Found by surname, since this row has no start number; that also brings up the question
    // tested below.
    QVERIFY(dm.Qstartlist.locate(QStringLiteral("priezvisko"), QStringLiteral("NOVÁ")));
    tab->mnuStartListTlacP->trigger();
    QVERIFY(PdfPageText(PdfWords(pdf()), 0).contains(QStringLiteral("Meno: Eva NOVÁ")));

    // No number: asked first; No prints nothing.
    QFile::remove(pdf());
    f.env.prompts.answers = {false};
    tab->mnuStartListTlacPD->trigger();
    QVERIFY(!QFile::exists(pdf()));
    QCOMPARE(f.env.prompts.texts(QStringLiteral("question")),
             QStringList{QStringLiteral("Nepridelené štartovné číslo! Tlačiť?")});
    // Yes: the unpaid row gets today's fee, recorded at once, and the receipt shows it.
    f.env.prompts.answers = {true};
    f.env.prompts.inputs = {QStringLiteral("Mária"), QStringLiteral("Peter")};
    tab->mnuStartListTlacPD->trigger();
    // From the pop-up menu no dialog is open to save the row later, so the command has to post the
    // fee itself.
    QVERIFY(!dm.Qstartlist.editing());
    QCOMPARE(dm.DB.scalar(QStringLiteral("SELECT uhrada FROM startlist WHERE priezvisko='NOVÁ'")).toDouble(),
             18.0);
    const QString text = PdfPageText(PdfWords(pdf()), 0);
    QVERIFY2(text.contains(QStringLiteral("18,00 Eur")) && text.contains(QStringLiteral("Slovom: osemnast")),
             qPrintable(text));
    // The signatories are kept by the entry dialog for the next receipt.
    QCOMPARE(f.w->entryForm()->ReceiptSignatories.IssuedBy, QStringLiteral("Mária"));
}

namespace {

// The program's printer whose print dialog the operator leaves with Cancel.
class CancelledPrinter : public TTlaciaren {
public:
    // Returning false is how a printer reports Cancel. The call is counted so that a test can tell
    // a cancelled job from one that never got as far as the printer.
    bool StartDocument(const QString&, Orientation) override {
        ++asked;
        return false;
    }
    int asked = 0;
};

} // namespace

// Both ways to a receipt run through the same test body; they differ in who saves the row, the
// menu command itself or the dialog's OK.
void TestPrintWindows::receiptCancelledRecordsNoFee_data() {
    QTest::addColumn<bool>("fromDialog");
    QTest::newRow("from the start list's pop-up menu") << false;
    QTest::newRow("from the entry dialog's \"P\"") << true;
}

void TestPrintWindows::receiptCancelledRecordsNoFee() {
    QFETCH(bool, fromDialog);
    MainWindowFixture f;
    f.env.writeFile(QStringLiteral("kolmary.ini"), "[Startovne]\nSkupina1=5KM\nPoplatok1=18\n");
    TDM& dm = f.env.reopen();
    fillStartList(dm);
    // Clears the fee of number 3, who runs in 5KM, the race the settings above charge 18 for. It
    // is committed before the window opens, so the tab loads the unpaid row.
    dm.DB.exec(QStringLiteral("UPDATE startlist SET uhrada=NULL WHERE start_cislo=3"));
    dm.CommitWork();
    f.open(&TKolmary1Form::tsStartList);
    StartListTab* tab = f.w->startListTab();
    TStartListDForm* d = f.w->entryForm();
    QVERIFY(dm.Qstartlist.locate(QStringLiteral("start_cislo"), 3));
    // Fee and day of payment in one text. In SQL a NULL operand makes the whole concatenation
    // NULL, so each column is replaced by a dash first: an unpaid row reads -@-.
    const auto paid = [&] {
        return dm.DB
            .scalar(QStringLiteral("SELECT coalesce(uhrada, '-') || '@' || coalesce(d_uhrady, '-') FROM "
                                   "startlist WHERE start_cislo=3"))
            .toString();
    };
    // The same command by either way; the dialog's way needs the row in edit and loaded
    // beforehand.
    const auto receipt = [&] {
        if (fromDialog)
            d->sbPrihlaska->click();
        else
            tab->mnuStartListTlacPD->trigger();
    };
    if (fromDialog) {
        dm.Qstartlist.edit();
        d->load();
        d->show();
    }
    f.env.prompts.inputs = {QStringLiteral("Mária"), QStringLiteral("Peter")};

    // Cancelled in the print dialog: no receipt, so no fee and no day of payment.
    CancelledPrinter cancelled;
    PagePrinter::install(&cancelled);
    receipt();
    // Shows that the job did reach the print dialog. Without this, a command that stopped earlier
    // would also leave the fee empty and pass.
    QCOMPARE(cancelled.asked, 1);
    if (fromDialog) {
        QCOMPARE(d->DBeUHRADA->text(), QString());
        // OK saves what the dialog holds, so the check below also covers a fee that had slipped
        // into the row unseen.
        d->btnOK->click();
    }
    QVERIFY(!dm.Qstartlist.editing());
    QCOMPARE(paid(), QStringLiteral("-@-"));

    // Printed (into a PDF file): the fee of the day is recorded with it.
    PagePrinter::install(&m_printer);
    if (fromDialog) {
        // OK ended the edit and closed the dialog, so the row is found, put into edit and loaded
        // again for the second try.
        QVERIFY(dm.Qstartlist.locate(QStringLiteral("start_cislo"), 3));
        dm.Qstartlist.edit();
        d->load();
        d->show();
    }
    receipt();
    QVERIFY2(QFile::exists(pdf()),
             qPrintable(f.env.prompts.texts(QStringLiteral("error")).join(QLatin1Char('|'))));
    QVERIFY(PdfPageText(PdfWords(pdf()), 0).contains(QStringLiteral("18,00 Eur")));
    if (fromDialog) {
        // The fee shows in the open dialog after printing, and OK then stores it with the rest of
        // the row.
        QCOMPARE(d->DBeUHRADA->text(), QStringLiteral("18"));
        d->btnOK->click();
    }
    QVERIFY(!dm.Qstartlist.editing());
    QCOMPARE(dm.DB.scalar(QStringLiteral("SELECT uhrada FROM startlist WHERE start_cislo=3")).toDouble(),
             18.0);
    // The day of payment is stored together with the fee; both were empty after the cancelled try.
    QVERIFY(!dm.DB.scalar(QStringLiteral("SELECT d_uhrady FROM startlist WHERE start_cislo=3")).isNull());
}

void TestPrintWindows::menuReceiptAsksThreeQuestions() {
    MainWindowFixture f;
    // The test adds no registrations: this receipt takes payer, purpose and amount from the boxes,
    // so the command works without a current row.
    f.open(&TKolmary1Form::tsStartList);
    QAction* receipt = control<QAction>(f.w, "mnuPrijmovyDoklad");
    QVERIFY(receipt->isEnabled());
    // Cancel in the second box ends the command.
    f.env.prompts.inputs = {QStringLiteral("Ján"), std::nullopt};
    receipt->trigger();
    // Two boxes on record mean that the third, for the amount, was not asked after Cancel.
    QCOMPARE(f.env.prompts.texts(QStringLiteral("input")),
             (QStringList{QStringLiteral("Prijaté od:"), QStringLiteral("Účel:")}));
    QCOMPARE(f.env.prompts.shown.at(1).initial, QStringLiteral("štartovné"));
    QVERIFY(!QFile::exists(pdf()));
    // An amount that is no number: an error and nothing printed.
    f.env.prompts.clear();
    // Three answers are enough here: the amount is refused before the signatories are asked.
    f.env.prompts.inputs = {QStringLiteral("Ján"), QStringLiteral("štartovné"), QStringLiteral("dvadsať")};
    receipt->trigger();
    QCOMPARE(f.env.prompts.texts(QStringLiteral("error")),
             QStringList{QStringLiteral("\"dvadsať\" nie je platné číslo.")});
    QVERIFY(!QFile::exists(pdf()));
    // 25,50 from Ján: the signatories are asked after the three boxes.
    f.env.prompts.clear();
    f.env.prompts.inputs = {QStringLiteral("Ján Novák"), QStringLiteral("štartovné"), QStringLiteral("25,50"),
                            QStringLiteral("Mária"), QStringLiteral("Peter")};
    receipt->trigger();
    QCOMPARE(f.env.prompts.texts(QStringLiteral("input")).size(), 5);
    const QString text = PdfPageText(PdfWords(pdf()), 0);
    QVERIFY2(text.contains(QStringLiteral("Prijaté od: Ján Novák")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("25,50 Eur")));
    // The amount in words is checked for its whole euros: the 25 of 25,50 is spelled without
    // accents.
    QVERIFY(text.contains(QStringLiteral("Slovom: dvadsatpat")));
    QVERIFY(text.contains(QStringLiteral("Zo dňa: 1.6.2024")));
}

void TestPrintWindows::menuTicketsFollowTheTab() {
    MainWindowFixture f;
    fillStartList(*f.env.dm);
    f.open(&TKolmary1Form::tsStartList);
    // The tab filtered on race 5: only O'BRIEN.
    StartListDesk::SetFilter(*f.env.dm, filterOn(&StartListDesk::FilterTexts::kolmary, QStringLiteral("5")));
    control<QAction>(f.w, "mnuListky")->trigger();
    const QString text = PdfPageText(PdfWords(pdf()), 0);
    // The whole page is compared, not searched, so a ticket of another race would fail the test.
    QCOMPARE(text, QStringLiteral("3 Pat O'BRIEN"));
}

void TestPrintWindows::diplomaTabStepsAndPrints() {
    MainWindowFixture f;
    f.env.writeFile(
        QStringLiteral("kolmary.ini"),
        "[Diplom]\n1.rocnik=1985\nMeno=40,80\nRocnik=20,20\nUmiestnenie=40,120\nKategoria=40,100\n");
    TDM& dm = f.env.reopen();
    // The overall place is the category place plus 10, so the runners stand 1st and 2nd in M20 but
    // 11th and 12th overall, and a diploma with the wrong kind of placing shows up.
    for (int i = 1; i <= 2; ++i)
        insertRow(dm.DB, QStringLiteral("vysllist"),
                  {{QStringLiteral("rok"), SqlValue::integer(2024)},
                   {QStringLiteral("kolmary"), SqlValue::text(QStringLiteral("10KM"))},
                   {QStringLiteral("kategoria"), SqlValue::text(QStringLiteral("M20"))},
                   {QStringLiteral("start_cislo"), SqlValue::integer(i)},
                   {QStringLiteral("priezvisko"), SqlValue::text(QStringLiteral("Bežec%1").arg(i))},
                   {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Jano"))},
                   {QStringLiteral("cas"), SqlValue::dateTime(DateTime::fromTime(0, 40 + i, 0))},
                   {QStringLiteral("poradie_kat"), SqlValue::integer(i)},
                   {QStringLiteral("poradie_cel"), SqlValue::integer(i + 10)}});
    dm.CommitWork();
    f.open(&TKolmary1Form::tsVyslList, MainWindow::Settings::With);
    QVERIFY(dm.Qvysllist.active());
    dm.Qvysllist.first();
    TKolmary2Form* s = f.window->settings();
    s->selectPage(TKolmary2Form::Page::Diploma);
    s->show();
    auto* lMeno = control<QLabel>(s, "lMeno");
    auto* btnPrior = control<QPushButton>(s, "btnPrior");
    auto* btnNext = control<QPushButton>(s, "btnNext");
    auto* btnTlac = control<QPushButton>(s, "btnTlac");
    // The first year counts as number 1: 2024 - 1985 + 1 = 40.
    QCOMPARE(control<QLineEdit>(s, "eROCNIK")->text(), QStringLiteral("40"));
    QCOMPARE(lMeno->text(), QStringLiteral("Jano Bežec1"));
    QCOMPARE(control<QLabel>(s, "lUmKat")->text(), QStringLiteral("1."));
    QCOMPARE(control<QLabel>(s, "lUmCel")->text(), QStringLiteral("11."));
    // On the first result there is nothing to step back to.
    QVERIFY(!btnPrior->isEnabled());
    QVERIFY(btnNext->isEnabled());
    QCOMPARE(btnTlac->text(), QStringLiteral("&Tlač"));

    btnTlac->click();
    QVERIFY(QFile::exists(pdf()));
    QString text = PdfPageText(PdfWords(pdf()), 0);
    QVERIFY2(text.contains(QStringLiteral("Jano Bežec1")) && text.contains(QStringLiteral("1. miesto")) &&
                 text.contains(QStringLiteral("40.")) && text.contains(QStringLiteral("kategória M20")),
             qPrintable(text));
    // One diploma per press, then the next competitor.
    QCOMPARE(lMeno->text(), QStringLiteral("Jano Bežec2"));
    QVERIFY(btnPrior->isEnabled());
    // Without the category: the overall placing.
    control<QCheckBox>(s, "cbKat")->setChecked(false);
    // Writes to the same PDF file, so the text is read again below. With the category off, the
    // second runner gets place 2 + 10 = 12.
    btnTlac->click();
    text = PdfPageText(PdfWords(pdf()), 0);
    QVERIFY2(text.contains(QStringLiteral("Jano Bežec2")) && text.contains(QStringLiteral("12. miesto")),
             qPrintable(text));
    QVERIFY(!btnNext->isEnabled()); // past the last competitor
    btnPrior->click();
    QCOMPARE(lMeno->text(), QStringLiteral("Jano Bežec1"));

    // A position that is no whole number: a Slovak error naming the key, nothing printed.
    QFile::remove(pdf());
    // The digit 8 followed by the letter O, which looks like the 80 from the settings but does not
    // parse as a number.
    control<QLineEdit>(s, "eMenoY")->setText(QStringLiteral("8O"));
    btnTlac->click();
    QVERIFY(!QFile::exists(pdf()));
    const QStringList errors = f.env.prompts.texts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("\"Meno\"")), qPrintable(errors.first()));
    // The step to the next competitor follows a printed diploma, so a failed one stays on the same
    // name.
    QCOMPARE(lMeno->text(), QStringLiteral("Jano Bežec1"));
    s->hide();
}

// Supplies main() with a QApplication, which the windows need. The moc file is included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestPrintWindows)
#include "tst_printwindows.moc"
