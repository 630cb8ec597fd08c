// The registration desk's papers drawn into real PDF files and read back: texts and their places in
// millimetres, frames where they belong, money in whole cents and the amount in words.

#include "foundation/Clock.h"
#include "foundation/DateTime.h"
#include "foundation/KolmaryError.h"
#include "office/Diploma.h"
#include "office/Documents.h"
#include "platform/Tlaciaren.h"
#include "tests/desk/StartListFixture.h"
#include "tests/office/PrintSupport.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTest>
#include <cmath>

using namespace Documents;

// Prints receipts, registration forms, start-number tickets and diplomas into PDF files in a
// temporary environment, then checks the words by position and the lines by darkness in a picture
// of the page. The amount and VAT helpers are first tested alone, so a wrong receipt can be told
// from wrong arithmetic. Positions are millimetres from the top-left corner of the sheet, and
// repeated copies are checked by adding a fixed step. TestEnv supplies the settings, the data
// module and scripted answers to prompts. A test that prints several times reads the file again
// after each print, as old word lists describe the earlier document.
class TestDocuments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void amountInWords_data();
    void amountInWords();
    void vatSplitInWholeCents_data();
    void vatSplitInWholeCents();
    void receiptPrintsTheVatSplitAndTheWords_data();
    void receiptPrintsTheVatSplitAndTheWords();
    void signatoriesAreAskedOnceAndKept();
    void receiptOfARowFillsTheFeeAndAsksForAMissingNumber();
    void amountInWordsStaysOnTheReceipt_data();
    void amountInWordsStaysOnTheReceipt();
    void receiptBeyondTheLargestAmountIsRefused();
    void startNumberFollowsALongPurpose();
    void registrationFormTwicePerSheetMarksNewEntries();
    void ticketSheetsHold56AndSkipDns();
    void emptyStartListAndLongNamesPrintWithoutFault();
    void diplomaPlacesTheChosenElements();
    void diplomaRefusesAPositionThatIsNoWholeNumber();
    void unwritableFileIsAClearError();
};

// Only whole euros become words: 1450 cents give the word for 14, and 99 cents give an empty
// string, just as 0 does. Groups of three digits are joined without spaces, so 1250 is the words
// for one, thousand and two hundred and fifty in a row.
void TestDocuments::amountInWords_data() {
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("words");
    QTest::newRow("25") << qint64(2500) << QStringLiteral("dvadsatpat");
    QTest::newRow("100") << qint64(10000) << QStringLiteral("sto");
    QTest::newRow("250") << qint64(25000) << QStringLiteral("dvestopatdesiat");
    QTest::newRow("1250") << qint64(125000) << QStringLiteral("jednatisicdvestopatdesiat");
    QTest::newRow("21") << qint64(2100) << QStringLiteral("dvadsatjedna");
    QTest::newRow("19") << qint64(1900) << QStringLiteral("devatnast");
    QTest::newRow("1 001") << qint64(100100) << QStringLiteral("jednatisicjedna");
    QTest::newRow("1 000 000") << qint64(100000000) << QStringLiteral("jednamilionov");
    QTest::newRow("2 000 000") << qint64(200000000) << QStringLiteral("dvemilionov");
    QTest::newRow("0.99") << qint64(99) << QString();
    QTest::newRow("0") << qint64(0) << QString();
    QTest::newRow("14.50") << qint64(1450) << QStringLiteral("strnast");
}

void TestDocuments::amountInWords() {
    QFETCH(qint64, cents);
    QFETCH(QString, words);
    QCOMPARE(AmountInWords(cents), words);
}

// The amount includes the tax. The net is amount * 100 / (100 + rate), rounded to a whole cent
// with halves going to the even cent, and the tax is what remains, so the two parts add up to the
// amount. For 25.00 at 20 %: 2500 * 100 / 120 = 2083.33, so net 2083 and tax 417.
void TestDocuments::vatSplitInWholeCents_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<int>("vat");
    QTest::addColumn<qint64>("net");
    QTest::addColumn<qint64>("tax");
    QTest::newRow("25 at 20 %") << 25.0 << 20 << qint64(2083) << qint64(417);
    QTest::newRow("no VAT") << 25.0 << 0 << qint64(2500) << qint64(0);
    QTest::newRow("0.01 at 100 %: half a cent to the even 0") << 0.01 << 100 << qint64(0) << qint64(1);
    QTest::newRow("0.03 at 100 %: 1.5 cents to the even 2") << 0.03 << 100 << qint64(2) << qint64(1);
    QTest::newRow("0.10 at 20 %: decimal amounts stay exact") << 0.1 << 20 << qint64(8) << qint64(2);
    // 1230 * 100 / 123 is exactly 1000, so any rounding error brought in by the binary value of
    // 12.3 would show as a net of 999 or 1001.
    QTest::newRow("12.30 at 23 %") << 12.3 << 23 << qint64(1000) << qint64(230);
}

void TestDocuments::vatSplitInWholeCents() {
    QFETCH(double, amount);
    QFETCH(int, vat);
    QFETCH(qint64, net);
    QFETCH(qint64, tax);
    // The double is turned into cents once, before the split, so the split starts from a whole
    // number.
    const VatSplit split = SplitVat(ToCents(amount), vat);
    QCOMPARE(split.net, net);
    QCOMPARE(split.vat, tax);
}

void TestDocuments::receiptPrintsTheVatSplitAndTheWords_data() {
    QTest::addColumn<int>("vat");
    QTest::newRow("VAT 0") << 0;
    QTest::newRow("VAT 20") << 20;
}

void TestDocuments::receiptPrintsTheVatSplitAndTheWords() {
    QFETCH(int, vat);
    // arg() replaces only the numbered marker %1. The percent sign in the key %DPH is not followed
    // by a digit and stays as it is.
    TestEnv env(
        QStringLiteral("[Nastavenia]\n%DPH=%1\nIssuerName=Bežecký klub Kolmary\nIssuerStreet=Hlavná 1\n"
                       "IssuerTown=040 01 Košice\nIssuerCompanyId=12345678\nIssuerVatId=SK2020123456\n")
            .arg(vat));
    QCOMPARE(env.dm->VatPercent, vat);
    TTlaciaren printer;
    printer.setPdfFile(env.path(QStringLiteral("pd.pdf")));
    Signatories signatories{QStringLiteral("Pokladník"), QStringLiteral("Vedúci")};
    // The fields are filled by position: payer, purpose, start number, note, amount in cents and
    // date. Swapping two of the texts would still compile and print them in each other's places.
    Receipt receipt{QStringLiteral("Ján Novák, Košice"),
                    QStringLiteral("štartovné 10KM / č."),
                    QStringLiteral("17"),
                    QStringLiteral("nová prihláška"),
                    2500,
                    QStringLiteral("1.6.2024")};
    QVERIFY(PrintReceipt(*env.dm, printer, signatories, receipt));
    // Both signatories were given, so the receipt must print without asking for either.
    QVERIFY(env.prompts.texts(QStringLiteral("input")).isEmpty());

    const QString pdf = env.path(QStringLiteral("pd.pdf"));
    QCOMPARE(PdfPageCount(pdf), 1);
    const QList<PdfWord> words = PdfWords(pdf);
    const QString text = PdfPageText(words, 0);
    // Each text at its place, in both copies (the second 140 mm lower).
    const auto at = [&](const QString& word, double xMm, double yMm, int copy) {
        // Counts the occurrences of the word and judges only the one whose index equals copy. The
        // counter moves on matching words alone, because the first half of the condition skips the
        // rest. A word that occurs twice within one copy would therefore put the second copy's
        // check on the wrong occurrence.
        int seen = 0;
        for (const PdfWord& w : words) {
            if (w.text != word || seen++ != copy)
                continue;
            const QPointF p = WordMm(w);
            // The box of a word starts at its text's left edge; its top is the font's ascent above
            // the baseline, which lies within a millimetre of the text's top.
            return std::abs(p.x() - xMm) < 0.5 && std::abs(p.y() - (yMm + copy * 140)) < 1.2;
        }
        return false;
    };
    for (int copy : {0, 1}) {
        QVERIFY2(at(QStringLiteral("Prijmovy"), 120, 22, copy), qPrintable(text));
        QVERIFY(at(QStringLiteral("Firma:"), 25, 23, copy));
        QVERIFY(at(QStringLiteral("Bežecký"), 40, 23, copy));
        QVERIFY(at(QStringLiteral("12345678"), 40, 38, copy));
        QVERIFY(at(QStringLiteral("SK2020123456"), 40, 43, copy));
        // The date follows a label, so either its own place or the label and date together in the
        // page text will do.
        QVERIFY(at(QStringLiteral("1.6.2024"), 110 + 15, 40, copy) ||
                text.contains(QStringLiteral("Zo dňa: 1.6.2024")));
        QVERIFY(at(QStringLiteral("Ján"), 42, 55, copy));
        QVERIFY(at(QStringLiteral("25,00"), 140, 65, copy));
        QVERIFY(at(QStringLiteral("Slovom:"), 110, 71, copy));
        QVERIFY(at(QStringLiteral("17"), 66, 74, copy));
        QVERIFY(at(QStringLiteral("Vyhotovil:"), 25, 85, copy));
        QVERIFY(at(QStringLiteral("Účtovací"), 110, 80, copy));
    }
    QVERIFY(text.contains(QStringLiteral("Slovom: dvadsatpat")));
    QVERIFY(text.contains(QStringLiteral("Vyhotovil: Pokladník")));
    QVERIFY(text.contains(QStringLiteral("Schválil: Vedúci")));
    QVERIFY(text.contains(QStringLiteral("nová prihláška")));
    // Each of the two copies carries the currency once at the total; a VAT split adds it at the
    // net and the tax as well. That makes 2 * 1 = 2 without VAT and 2 * 3 = 6 with it.
    if (vat == 0) {
        // Only the total: the net and VAT cells stay empty.
        QVERIFY(!text.contains(QStringLiteral("20,83")));
        QVERIFY(!text.contains(QStringLiteral("4,17")));
        QCOMPARE(text.count(QStringLiteral("Eur")), 2);
    } else {
        // The amounts stand in one column at 140 mm, with net at 55, tax at 60 and the total at 65
        // mm. The rate is in the tax line, further left at 118 mm.
        QVERIFY(at(QStringLiteral("20,83"), 140, 55, 0));
        QVERIFY(at(QStringLiteral("20"), 118, 60, 0));
        QVERIFY(at(QStringLiteral("4,17"), 140, 60, 0));
        QVERIFY(at(QStringLiteral("4,17"), 140, 60, 1));
        QCOMPARE(text.count(QStringLiteral("Eur")), 6);
    }

    // The frames: the outer one, the two issuer boxes and the rounded box, in both copies.
    const QList<QImage> pages = PdfPictures(pdf);
    // This has to come before the first pages[0]: if the pictures could not be made the list is
    // empty, and QCOMPARE leaves the test here instead of indexing into it.
    QCOMPARE(pages.size(), 1);
    // r is the top of a copy, so the bottom edge is looked for at 110 mm in the first and at 250
    // mm in the second. The heights for the side edges lie well between the corners, where only a
    // vertical line can be dark.
    for (int r : {0, 140}) {
        QVERIFY(DarkAt(pages[0], 20, r + 80));   // left edge of the outer frame
        QVERIFY(DarkAt(pages[0], 200, r + 80));  // its right edge
        QVERIFY(DarkAt(pages[0], 150, r + 110)); // its bottom
        QVERIFY(DarkAt(pages[0], 105, r + 35));  // the edge between the issuer boxes
        QVERIFY(DarkAt(pages[0], 60, r + 50));   // their bottom
        QVERIFY(DarkAt(pages[0], 150, r + 78));  // top of the rounded box
        QVERIFY(!DarkAt(pages[0], 105, r + 78)); // its rounded corner leaves the square corner empty
    }
    QVERIFY(!DarkAt(pages[0], 10, 130)); // nothing beside the receipts
}

void TestDocuments::signatoriesAreAskedOnceAndKept() {
    TestEnv env;
    TTlaciaren printer;
    printer.setPdfFile(env.path(QStringLiteral("pd.pdf")));
    Signatories signatories;
    // The second signatory is left empty at first: it is asked again at the next receipt.
    env.prompts.inputs = {QStringLiteral("Mária"), QString(), QStringLiteral("Peter")};
    Receipt receipt{QStringLiteral("Eva"),     QStringLiteral("štartovné"), {}, {}, 1000,
                    QStringLiteral("1.6.2024")};
    QVERIFY(PrintReceipt(*env.dm, printer, signatories, receipt));
    QVERIFY(PrintReceipt(*env.dm, printer, signatories, receipt));
    QVERIFY(PrintReceipt(*env.dm, printer, signatories, receipt));
    QCOMPARE(env.prompts.texts(QStringLiteral("input")),
             (QStringList{QStringLiteral("Vyhotovil:"), QStringLiteral("Schvalil:"),
                          QStringLiteral("Schvalil:")}));
    QCOMPARE(env.prompts.shown.first().caption, QStringLiteral("PD"));
    QCOMPARE(signatories.IssuedBy, QStringLiteral("Mária"));
    QCOMPARE(signatories.ApprovedBy, QStringLiteral("Peter"));
    // The file holds the last print, so this also shows that a name entered at an earlier receipt
    // is carried to a later one.
    const QString text = PdfPageText(PdfWords(env.path(QStringLiteral("pd.pdf"))), 0);
    QVERIFY(text.contains(QStringLiteral("Schválil: Peter")));
    // Missing issuer settings leave their lines empty.
    QVERIFY(text.contains(QStringLiteral("Firma: ICO: IC DPH:")) || text.contains(QStringLiteral("Firma:")));
}

void TestDocuments::receiptOfARowFillsTheFeeAndAsksForAMissingNumber() {
    // The fee is found through the race: group 1 is 10KM, and its fee of 18 becomes the 1800 cents
    // expected below.
    TestEnv env(QStringLiteral("[Startovne]\nSkupina1=10KM\nPoplatok1=18\n"));
    TDM& dm = *env.dm;
    fillStartList(dm);
    // NOVÁ Eva registered today, without number and payment.
    dm.DB.exec(QStringLiteral("UPDATE startlist SET d_zapisu=%1 WHERE priezvisko='NOVÁ'")
                   .arg(DateTime::fromDate(QDate(2024, 6, 1)) + DateTime::JulianOffset, 0, 'f', 6));
    dm.CommitWork();
    StartListDesk::SetFilterLine(dm, QString());
    QVERIFY(dm.Qstartlist.locate(QStringLiteral("priezvisko"), QStringLiteral("NOVÁ")));

    // With No as the answer, EntryReceipt gives no receipt and must leave the row untouched. No is
    // also the default button, so a hasty Enter prints nothing.
    env.prompts.answers = {false};
    QVERIFY(!EntryReceipt(dm));
    QCOMPARE(env.prompts.texts(QStringLiteral("question")),
             QStringList{QStringLiteral("Nepridelené štartovné číslo! Tlačiť?")});
    QCOMPARE(env.prompts.shown.last().caption, QStringLiteral("Tlač"));
    QCOMPARE(env.prompts.shown.last().defaultButton, Prompts::Default::No);
    QVERIFY(!dm.Qstartlist.editing());

    env.prompts.answers = {true};
    const std::optional<Receipt> receipt = EntryReceipt(dm);
    QVERIFY(receipt);
    // The town is empty in this row; the separator after the name stays.
    QCOMPARE(receipt->payer, QStringLiteral("Eva NOVÁ, "));
    QCOMPARE(receipt->purpose, QStringLiteral("štartovné 10KM / č."));
    // The note appears because the registration date set above equals the environment's today,
    // 1.6.2024, which is also the date of the receipt.
    QCOMPARE(receipt->noteText, QStringLiteral("nová prihláška"));
    QCOMPARE(receipt->startNumberText, QString());
    QCOMPARE(receipt->amount, Cents(1800));
    QCOMPARE(receipt->dateText, QStringLiteral("1.6.2024"));
    // The fee is on the receipt only: the row is recorded once the receipt is out.
    QVERIFY(receipt->feeToRecord);
    QVERIFY(!dm.Qstartlist.editing());
    QVERIFY(dm.Qstartlist.isNull(QStringLiteral("uhrada")));
    // RecordFee puts the row into edit mode and fills in the fee and the payment date, but does
    // not post it. Saving or dropping the change is left to the caller.
    RecordFee(dm, *receipt);
    QVERIFY(dm.Qstartlist.editing());
    QCOMPARE(dm.Qstartlist.asFloat(QStringLiteral("uhrada")), 18.0);
    QCOMPARE(dm.Qstartlist.asDateTime(QStringLiteral("d_uhrady")), DateTime::fromDate(QDate(2024, 6, 1)));
    // Drops the recorded fee, so that the next locate does not start from a row in edit mode and
    // the last check on editing() tells only about the paid row.
    dm.Qstartlist.cancel();

    // A paid row keeps its amount and an old registration gets no note.
    QVERIFY(dm.Qstartlist.locate(QStringLiteral("priezvisko"), QStringLiteral("HUBER")));
    const std::optional<Receipt> paid = EntryReceipt(dm);
    QVERIFY(paid);
    QCOMPARE(paid->amount, Cents(2000));
    QCOMPARE(paid->noteText, QString());
    QVERIFY(!paid->feeToRecord);
    // Without a fee to record the call does nothing, so a caller may make it after any receipt
    // without first checking whether the row was paid.
    RecordFee(dm, *paid);
    QVERIFY(!dm.Qstartlist.editing());
}

// The amounts grow up to the largest one that has words, since the longest texts are the hardest
// to fit into the box. The cents of 378 878,78 leave no trace in the words, which are those for
// 378, thousand and 878.
void TestDocuments::amountInWordsStaysOnTheReceipt_data() {
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("words");
    // The words written out by hand, group by group.
    QTest::newRow("25") << qint64(2500) << QStringLiteral("dvadsatpat");
    QTest::newRow("77 777") << qint64(7777700)
                            << QStringLiteral("sedemdesiatsedemtisicsedemstosedemdesiatsedem");
    QTest::newRow("378 878,78") << qint64(37887878)
                                << QStringLiteral("tristosedemdesiatosemtisicosemstosedemdesiatosem");
    QTest::newRow("777 777 777,77 (the longest words)")
        << qint64(77777777777)
        << QStringLiteral(
               "sedemstosedemdesiatsedemmilionovsedemstosedemdesiatsedemtisicsedemstosedemdesiatsedem");
    QTest::newRow("999 999 999,99 (the largest amount)")
        << qint64(99999999999)
        << QStringLiteral(
               "devatstodevatdesiatdevatmilionovdevatstodevatdesiatdevattisicdevatstodevatdesiatdevat");
}

void TestDocuments::amountInWordsStaysOnTheReceipt() {
    QFETCH(qint64, cents);
    QFETCH(QString, words);
    QCOMPARE(AmountInWords(cents), words);
    // The parts are the places where the text may be broken; joined with nothing between them they
    // must give the whole again, so no letter is lost or added at a break.
    QCOMPARE(AmountInWordsParts(cents).join(QString()), words);
    TestEnv env(QStringLiteral("[Nastavenia]\n%DPH=20\n"));
    TTlaciaren printer;
    const QString pdf = env.path(QStringLiteral("pd.pdf"));
    printer.setPdfFile(pdf);
    Signatories signatories{QStringLiteral("Mária"), QStringLiteral("Peter")};
    Receipt receipt{QStringLiteral("Ján Novák"), QStringLiteral("štartovné"), {}, {}, cents,
                    QStringLiteral("1.6.2024")};
    QVERIFY(PrintReceipt(*env.dm, printer, signatories, receipt));
    // The words in the right half of each receipt, between its edges (110 to 200 mm), above the
    // accounting box (78 mm below the receipt's top), all of them.
    const QList<PdfWord> pdfWords = PdfWords(pdf);
    for (const int r : {0, 140}) {
        QString read;
        for (const PdfWord& w : pdfWords) {
            const QPointF at = WordMm(w);
            // Keeps the words whose top lies 69 to 76 mm below the top of the copy, for the second
            // copy 209 to 216 mm. The total at 65 mm and the accounting heading at 80 mm stay out,
            // and the left bound drops the texts of the other half.
            if (at.x() < 109 || at.y() < r + 69 || at.y() > r + 76)
                continue;
            QVERIFY2(at.x() + PointsToMm(w.box.width()) < 199.5, qPrintable(w.text));
            QVERIFY2(PointsToMm(w.box.bottom()) < r + 78.2, qPrintable(w.text));
            // Joined without spaces, so a text broken over several lines reads the same as one on
            // a single line.
            read += w.text;
        }
        QCOMPARE(read, QStringLiteral("Slovom:") + words);
    }
}

void TestDocuments::receiptBeyondTheLargestAmountIsRefused() {
    TestEnv env;
    TTlaciaren printer;
    const QString pdf = env.path(QStringLiteral("pd.pdf"));
    printer.setPdfFile(pdf);
    Signatories signatories{QStringLiteral("Mária"), QStringLiteral("Peter")};
    Receipt receipt{QStringLiteral("Ján"), QStringLiteral("štartovné"), {}, {},
                    MaxReceiptCents + 1,   QStringLiteral("1.6.2024")};
    try {
        PrintReceipt(*env.dm, printer, signatories, receipt);
        QFAIL("an amount without words was printed");
    } catch (const KolmaryError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("najviac 999999999,99 €")), qPrintable(e.message()));
    }
    // The refusal has to come before the printer opens the file, or an empty or half-drawn receipt
    // would be left behind.
    QVERIFY(!QFile::exists(pdf));
}

void TestDocuments::startNumberFollowsALongPurpose() {
    TestEnv env;
    TTlaciaren printer;
    const QString pdf = env.path(QStringLiteral("pd.pdf"));
    printer.setPdfFile(pdf);
    Signatories signatories{QStringLiteral("Mária"), QStringLiteral("Peter")};
    // A race code of five wide letters: the purpose reaches past 66 mm, where the number would stand.
    Receipt receipt{
        QStringLiteral("Ján"),     QStringLiteral("štartovné WWWWW / č."), QStringLiteral("12345"), {}, 2500,
        QStringLiteral("1.6.2024")};
    QVERIFY(PrintReceipt(*env.dm, printer, signatories, receipt));
    const QList<PdfWord> words = PdfWords(pdf);
    // Both words are looked up on page 0 and the first match is taken, which is the upper receipt.
    const PdfWord mark = PdfFind(words, QStringLiteral("č."), 0);
    const PdfWord number = PdfFind(words, QStringLiteral("12345"), 0);
    QVERIFY(!mark.text.isEmpty() && !number.text.isEmpty());
    QVERIFY2(mark.box.right() < number.box.left(),
             qPrintable(QStringLiteral("%1 %2").arg(mark.box.right()).arg(number.box.left())));
    // The number may move to the right, but it has to end before 105 mm, where the right half of
    // the receipt begins.
    QVERIFY(WordMm(number).x() + PointsToMm(number.box.width()) < 105);
    // The usual purpose leaves the number at 66 mm.
    receipt.purpose = QStringLiteral("štartovné 10KM / č.");
    QVERIFY(PrintReceipt(*env.dm, printer, signatories, receipt));
    const PdfWord usual = PdfFind(PdfWords(pdf), QStringLiteral("12345"), 0);
    QVERIFY(std::abs(WordMm(usual).x() - 66) < 0.5);
}

void TestDocuments::registrationFormTwicePerSheetMarksNewEntries() {
    TestEnv env;
    TDM& dm = *env.dm;
    fillStartList(dm);
    // Number 12 is registered and paid today, number 3 was registered on 20.5.2024. The two rows
    // differ in what makes an entry new, so the mark can be checked both present and absent.
    dm.DB.exec(QStringLiteral("UPDATE startlist SET d_zapisu=%1, d_uhrady=%1 WHERE start_cislo=12")
                   .arg(DateTime::fromDate(QDate(2024, 6, 1)) + DateTime::JulianOffset, 0, 'f', 6));
    dm.DB.exec(QStringLiteral("UPDATE startlist SET d_zapisu=%1 WHERE start_cislo=3")
                   .arg(DateTime::fromDate(QDate(2024, 5, 20)) + DateTime::JulianOffset, 0, 'f', 6));
    dm.CommitWork();
    StartListDesk::SetFilterLine(dm, QString());
    TTlaciaren printer;
    const QString pdf = env.path(QStringLiteral("prihlaska.pdf"));
    printer.setPdfFile(pdf);

    QVERIFY(dm.Qstartlist.locate(QStringLiteral("start_cislo"), 12));
    QVERIFY(PrintRegistrationForm(dm, printer));
    QList<PdfWord> words = PdfWords(pdf);
    QString text = PdfPageText(words, 0);
    // Each text is expected exactly twice because the sheet carries two equal forms; a count of
    // one would mean that the second is incomplete.
    QCOMPARE(text.count(QStringLiteral("Prihláška na kolmary - NOVÁ")), 2);
    QCOMPARE(text.count(QStringLiteral("Kolmary / Kategória: 10KM / M20")), 2);
    QCOMPARE(text.count(QStringLiteral("Štartovné číslo: 12")), 2);
    QCOMPARE(text.count(QStringLiteral("Meno: Ján ŠŤASTNÝ")), 2);
    QCOMPARE(text.count(QStringLiteral("Úhrada: 15,00 € zo dňa 1.6.2024")), 2);
    QCOMPARE(text.count(QStringLiteral("Prihláška zo dňa: 1.6.2024")), 2);
    QCOMPARE(text.count(QStringLiteral("Osobné číslo: 1234")), 2);
    int copy = 0;
    for (const PdfWord& w : words) {
        if (w.text != QStringLiteral("Štartovné"))
            continue;
        QVERIFY(std::abs(WordMm(w).x() - 35) < 0.5);
        // The second form is 70 mm below the first, so the label is expected at 34 and then at 104
        // mm. The check relies on the words coming in order from top to bottom.
        QVERIFY(std::abs(WordMm(w).y() - (34 + 70 * copy)) < 1.2);
        ++copy;
    }
    QCOMPARE(copy, 2);
    QVERIFY(std::abs(WordMm(PdfFind(words, QStringLiteral("Poznámka:"))).x() - 130) < 0.5);
    const QList<QImage> pages = PdfPictures(pdf);
    // Left edge of the upper form, right edge of the lower one and the lower one's bottom at 130
    // mm.
    QVERIFY(DarkAt(pages[0], 10, 40) && DarkAt(pages[0], 200, 110) && DarkAt(pages[0], 100, 130));
    // The upper form ends at 130 - 70 = 60 mm, so 63 mm lies in the gap before the next one.
    QVERIFY(!DarkAt(pages[0], 100, 63));

    // An older registration: no mark; no personal code: no line.
    QVERIFY(dm.Qstartlist.locate(QStringLiteral("start_cislo"), 3));
    QVERIFY(PrintRegistrationForm(dm, printer));
    text = PdfPageText(PdfWords(pdf), 0);
    QVERIFY(!text.contains(QStringLiteral("NOVÁ")));
    QVERIFY(!text.contains(QStringLiteral("Osobné")));
    QCOMPARE(text.count(QStringLiteral("Prihláška zo dňa: 20.5.2024")), 2);
}

void TestDocuments::ticketSheetsHold56AndSkipDns() {
    TestEnv env;
    TTlaciaren printer;
    const QString pdf = env.path(QStringLiteral("listky.pdf"));
    printer.setPdfFile(pdf);
    QList<Ticket> tickets;
    // Three tickets that must not be printed: one without a number and two whose note contains
    // DNS, alone or inside a longer text. The match is by letter case, so number 5 below, with a
    // small dns, still gets its ticket. That leaves 57 to print, one more than a sheet holds.
    tickets.append({0, {}, QStringLiteral("Bez"), QStringLiteral("Čísla")});
    tickets.append(
        {900, QStringLiteral("platba DNS neskôr"), QStringLiteral("Ne"), QStringLiteral("Štartuje")});
    tickets.append({901, QStringLiteral("DNS"), QStringLiteral("Ne"), QStringLiteral("Štartuje")});
    for (int i = 1; i <= 57; ++i)
        tickets.append({i, i == 5 ? QStringLiteral("dns?") : QString(), QStringLiteral("Meno%1").arg(i),
                        QStringLiteral("Priezvisko%1").arg(i)});
    QVERIFY(PrintTickets(printer, tickets));
    QCOMPARE(PdfPageCount(pdf), 2);
    const QList<PdfWord> words = PdfWords(pdf);
    QVERIFY(PdfFind(words, QStringLiteral("900")).text.isEmpty());
    QVERIFY(PdfFind(words, QStringLiteral("901")).text.isEmpty());
    QVERIFY(PdfFind(words, QStringLiteral("Čísla")).text.isEmpty());
    QVERIFY(!PdfFind(words, QStringLiteral("5"), 0).text.isEmpty()); // a lower-case dns gets its ticket
    // Ticket c at column c mod 4, line c div 4: number at (x + 15, y + 3), name at (x + 3, y + 12).
    const auto place = [&](const QString& word, int page, double xMm, double yMm) {
        const PdfWord w = PdfFind(words, word, page);
        return !w.text.isEmpty() && std::abs(WordMm(w).x() - xMm) < 0.5 &&
               std::abs(WordMm(w).y() - yMm) < 1.2;
    };
    QVERIFY(place(QStringLiteral("1"), 0, 22, 8));
    QVERIFY(place(QStringLiteral("Meno1"), 0, 10, 17));
    QVERIFY(place(QStringLiteral("4"), 0, 3 * 48 + 22, 8));
    QVERIFY(place(QStringLiteral("5"), 0, 22, 28));
    QVERIFY(place(QStringLiteral("56"), 0, 3 * 48 + 22, 13 * 20 + 8));
    // The 57th at the top-left of a new sheet.
    QVERIFY(place(QStringLiteral("57"), 1, 22, 8));
    QVERIFY(place(QStringLiteral("Meno57"), 1, 10, 17));
    QVERIFY(!PdfFind(words, QStringLiteral("Priezvisko57"), 1).text.isEmpty());
    const QList<QImage> pages = PdfPictures(pdf);
    QCOMPARE(pages.size(), 2);
    // The grid starts 7 mm from the left and 5 mm from the top, with tickets 48 by 20 mm. Four
    // columns end at 7 + 4 * 48 = 199 mm and fourteen lines at 5 + 14 * 20 = 285 mm.
    QVERIFY(DarkAt(pages[0], 7, 15) && DarkAt(pages[0], 199, 15) && DarkAt(pages[0], 30, 285));
    QVERIFY(DarkAt(pages[1], 7, 15) && DarkAt(pages[1], 55, 15));
    // 103 mm is the right edge of a ticket in the second column; it would be drawn if empty places
    // got frames too.
    QVERIFY(!DarkAt(pages[1], 103, 15)); // one ticket only on the second sheet
}

void TestDocuments::emptyStartListAndLongNamesPrintWithoutFault() {
    TestEnv env;
    TTlaciaren printer;
    const QString pdf = env.path(QStringLiteral("prazdne.pdf"));
    printer.setPdfFile(pdf);
    // An empty list still succeeds and gives one blank page, not a file without pages.
    QVERIFY(PrintTickets(printer, {}));
    QCOMPARE(PdfPageCount(pdf), 1);
    const QString longName = QString(120, QLatin1Char('W'));
    QVERIFY(PrintTickets(printer, {{7, {}, longName, longName}}));
    const QList<PdfWord> words = PdfWords(pdf);
    QVERIFY(PdfPageText(words, 0).contains(QStringLiteral("7")));
    // The name is cut at the ticket's edge.
    for (const PdfWord& w : words)
        if (w.text.startsWith(QStringLiteral("WWW")))
            QVERIFY2(WordMm(w).x() + PointsToMm(w.box.width()) < 55, qPrintable(w.text));
    // A form with nothing to print: no current row.
    QVERIFY(!PrintRegistrationForm(*env.dm, printer));
}

void TestDocuments::diplomaPlacesTheChosenElements() {
    TestEnv env;
    TTlaciaren printer;
    const QString pdf = env.path(QStringLiteral("diplom.pdf"));
    printer.setPdfFile(pdf);
    // Set to another font than the layout's, so the check after printing can tell that Print puts
    // the printer's own font back. The portrait orientation is checked for the same reason, as the
    // diploma itself is landscape.
    printer.setFontName(QStringLiteral("DejaVu Serif"));
    Diploma::Layout layout;
    layout.rocnikX = QStringLiteral("20");
    layout.rocnikY = QStringLiteral("30");
    layout.menoX = QStringLiteral("60");
    layout.menoY = QStringLiteral("90");
    layout.menoSize = QStringLiteral("28");
    layout.casX = QStringLiteral("60");
    layout.casY = QStringLiteral("150");
    layout.umX = QStringLiteral("60");
    layout.umY = QStringLiteral("120");
    layout.umSize = QStringLiteral("24");
    layout.katX = QStringLiteral("60");
    layout.katY = QString(); // no Y: the category is skipped although ticked
    layout.datumX = QStringLiteral("200");
    layout.datumY = QStringLiteral("180");
    layout.datum = true;
    layout.edition = QStringLiteral("40");
    layout.fontName = QStringLiteral("DejaVu Sans");
    // The two placings differ, 3. in the category and 12. overall, so the printed text shows which
    // one was chosen.
    const Diploma::Competitor c{QStringLiteral("2024"),    QStringLiteral("Ján ŠŤASTNÝ"),
                                QStringLiteral("0:41:23"), QStringLiteral("3."),
                                QStringLiteral("12."),     QStringLiteral("M20")};
    QVERIFY(Diploma::Print(printer, layout, c, QStringLiteral("1.6.2024")));
    QCOMPARE(printer.fontName(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(printer.orientation(), PagePrinter::Orientation::Portrait);
    const QList<PdfWord> words = PdfWords(pdf);
    const QString text = PdfPageText(words, 0);
    // Without a category position the overall placing; no time unless ticked.
    QVERIFY2(text.contains(QStringLiteral("12. miesto")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("kategória")));
    QVERIFY(!text.contains(QStringLiteral("0:41:23")));
    const auto place = [&](const QString& word, double xMm, double yMm) {
        const PdfWord w = PdfFind(words, word);
        return !w.text.isEmpty() && std::abs(WordMm(w).x() - xMm) < 0.5 && std::abs(WordMm(w).y() - yMm) < 2;
    };
    QVERIFY(place(QStringLiteral("Ján"), 60, 90));
    QVERIFY(place(QStringLiteral("40."), 20, 30));
    // The year belongs to the same element as the edition and stands 8 mm below it, at 30 + 8 =
    // 38.
    QVERIFY(place(QStringLiteral("2024"), 20, 38));
    QVERIFY(place(QStringLiteral("1.6.2024"), 200, 180)); // landscape: 297 mm across
    QVERIFY(PdfPictures(pdf).first().width() > PdfPictures(pdf).first().height());

    // With the category placed and ticked: the category placing; an empty edition prints the year only.
    layout.katY = QStringLiteral("105");
    layout.cas = true;
    layout.edition.clear();
    QVERIFY(Diploma::Print(printer, layout, c, QStringLiteral("1.6.2024")));
    const QString second = PdfPageText(PdfWords(pdf), 0);
    QVERIFY(second.contains(QStringLiteral("3. miesto")));
    QVERIFY(second.contains(QStringLiteral("kategória M20")));
    QVERIFY(second.contains(QStringLiteral("0:41:23")));
    QVERIFY(!second.contains(QStringLiteral("40.")));
    QVERIFY(second.contains(QStringLiteral("2024")));
}

void TestDocuments::diplomaRefusesAPositionThatIsNoWholeNumber() {
    TestEnv env;
    TTlaciaren printer;
    const QString pdf = env.path(QStringLiteral("diplom.pdf"));
    printer.setPdfFile(pdf);
    // The layout's own defaults have the name and the placing switched on, so both need a usable
    // position; the name gets a good one, and only the placing can be refused.
    Diploma::Layout layout;
    layout.menoX = QStringLiteral("60");
    layout.menoY = QStringLiteral("90");
    layout.menoSize = QStringLiteral("28");
    layout.umX = QStringLiteral("6O"); // a letter O
    layout.umY = QStringLiteral("120");
    layout.umSize = QStringLiteral("24");
    try {
        Diploma::Print(printer, layout, {}, {});
        QFAIL("a position that is no number was printed");
    } catch (const KolmaryError& e) {
        // The message has to name the setting and repeat the text found there, so that the user
        // can find the wrong value in the settings file.
        QVERIFY2(e.message().contains(QStringLiteral("Umiestnenie")) &&
                     e.message().contains(QStringLiteral("6O")),
                 qPrintable(e.message()));
    }
    QVERIFY(!QFile::exists(pdf));
    // Not needed when its element is not printed.
    layout.um = false;
    QVERIFY(Diploma::Print(printer, layout, {}, {}));
    QVERIFY(QFile::exists(pdf));

    // The layout of the settings file.
    env.writeFile(
        QStringLiteral("kolmary.ini"),
        "[Diplom]\n1.rocnik=1985\nMeno=50,80,30\nUmiestnenie=50,100\nRocnik=20,20\nFont=DejaVu Sans\n");
    const Diploma::Layout read = Diploma::LayoutFromSettings(env.reopen(), QStringLiteral("X"));
    // The edition is counted from the year of the first one, which itself counts as 1: 2024 - 1985
    // + 1 = 40.
    QCOMPARE(read.edition, QStringLiteral("40"));
    QCOMPARE(read.menoSize, QStringLiteral("30"));
    // Umiestnenie gives only two numbers, so the size keeps its default of 24, while the third
    // number of Meno replaces the size of the name.
    QCOMPARE(read.umSize, QStringLiteral("24"));
    QCOMPARE(read.umX, QStringLiteral("50"));
    QCOMPARE(read.fontName, QStringLiteral("DejaVu Sans"));
    // A key missing from the file leaves its position empty, which means that the element is not
    // printed.
    QCOMPARE(read.katX, QString());
}

void TestDocuments::unwritableFileIsAClearError() {
    TestEnv env;
    TTlaciaren printer;
    // The directories in this path do not exist, so opening the file fails. The message gives the
    // file name alone, without its path.
    printer.setPdfFile(env.path(QStringLiteral("chyba/neexistuje/listky.pdf")));
    try {
        PrintTickets(printer, {{1, {}, QStringLiteral("A"), QStringLiteral("B")}});
        QFAIL("no error");
    } catch (const KolmaryError& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Súbor \"listky.pdf\" nie je možné zapísať")),
                 qPrintable(e.message()));
    }
    // No printer installed: a clear message instead of a crash.
    PagePrinter::install(nullptr);
    try {
        PagePrinter::shared();
        QFAIL("no error");
    } catch (const KolmaryError& e) {
        QCOMPARE(e.message(), QStringLiteral("Tlačiareň nie je k dispozícii."));
    }
}

// QTEST_MAIN creates the application object before the first slot runs, and Qt's fonts, which the
// printed texts need, work only once a GUI application exists.
QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"
