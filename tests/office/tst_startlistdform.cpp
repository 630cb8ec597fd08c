/*
 * Drives the start-list entry dialog and checks two sides of every edit: the text its controls
 * show and the value its row in Qstartlist holds. The usual path is an Entry with a new row, a
 * text put into a control, then controlLeft, which runs the dialog's handling for leaving that
 * control. Some tests send real keys or clicks instead, because focus or the active control is
 * what they examine. The two tests that call EditRecord queue their steps on a timer beforehand,
 * since that call returns only after the dialog has closed.
 */
#include "foundation/DateTime.h"
#include "foundation/FormatSettings.h"
#include "office/ui/StartListD.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// Qt Test runs the private slots in declaration order. A slot whose name ends in _data fills the
// table for the slot of the same name without the suffix, which then runs once per row, so such a
// pair must be renamed together.
class TestStartListDForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void townShortcut_data();
    void townShortcut();
    void firstName_data();
    void firstName();
    void club_data();
    void club();
    void surnameSex_data();
    void surnameSex();
    void historyCycling();
    void personalCodeAsDate_data();
    void personalCodeAsDate();
    void feeKey();
    void clickedButtonKeepsWhatWasTyped();
    void doubleClickDrawsStartNumber();
    void f3ByActiveControl_data();
    void f3ByActiveControl();
    void birthDateMask_data();
    void birthDateMask();
    void birthDateMaskFollowsTheLocale_data();
    void birthDateMaskFollowsTheLocale();
    void deleteKeyEmptiesRace();
    void refusedPostKeepsDialogOpen();
    void escDiscardsTheHistoryFill();
};

namespace {

// A dialog over a new start-list row (not shown; the handlers are called as the controls would).
struct Entry {
    // Declared before the dialog on purpose: members are destroyed in reverse order, so the dialog
    // goes first, while the data module it was built on still exists.
    TestEnv env;
    std::unique_ptr<TStartListDForm> d;
    Entry() {
        addRace(*env.dm, QStringLiteral("10KM"), QStringLiteral("Beh"),
                DateTime::fromDate(QDate(2024, 6, 2)));
        addCategory(*env.dm, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 0, 99);
        addCategory(*env.dm, QStringLiteral("10KM"), QStringLiteral("Z20"), QStringLiteral("F"), 0, 99);
        // The row is appended before the dialog is built, so the dialog starts over a row that is
        // still being inserted. Nothing reaches the startlist table until that row is posted.
        env.dm->Qstartlist.open();
        env.dm->Qstartlist.append();
        d = std::make_unique<TStartListDForm>(*env.dm);
    }
    // setText changes only the control, with no key events and no focus change. The controlLeft
    // call is what takes the text through the dialog's rules and into the row.
    void type(QLineEdit* e, const QString& text) {
        e->setText(text);
        d->controlLeft(e);
    }
    // Returns the formatted text, so dates compare as "15.3.2005". A null and an empty text
    // compare equal as QString; a test that must tell them apart asks the dataset's isNull.
    QString field(const char* name) const { return env.dm->Qstartlist.displayText(QLatin1String(name)); }
};

} // namespace

void TestStartListDForm::townShortcut_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("town");
    QTest::addColumn<QString>("postcode");
    QTest::newRow("BB") << "BB"
                        << "BANSKÁ BYSTRICA"
                        << "97401";
    // A known code replaces the old postcode even when it has none of its own: 12345 becomes empty
    // rather than staying beside a town it does not belong to.
    QTest::newRow("BA empties the postcode") << "BA"
                                             << "BRATISLAVA"
                                             << "";
    QTest::newRow("K") << "K"
                       << "KREMNICA"
                       << "96701";
    QTest::newRow("ZH") << "ZH"
                        << "ŽIAR NAD HRONOM"
                        << "96501";
    // The code has to match exactly. The trailing blank is not trimmed for the comparison and is
    // also kept in the stored town.
    QTest::newRow("code and a blank is no code") << "BB "
                                                 << "BB "
                                                 << "12345";
    QTest::newRow("other town stays") << "DETVA"
                                      << "DETVA"
                                      << "12345";
}

void TestStartListDForm::townShortcut() {
    QFETCH(QString, typed);
    QFETCH(QString, town);
    QFETCH(QString, postcode);
    Entry e;
    // The postcode is entered first because leaving the town may overwrite it. Starting from 12345
    // makes the three outcomes distinct: replaced (97401 for BB), emptied (BA) or untouched
    // (DETVA).
    e.type(e.d->DBePSC, QStringLiteral("12345"));
    e.type(e.d->DBeMESTO, typed);
    QCOMPARE(e.field("mesto"), town);
    QCOMPARE(e.field("psc"), postcode);
    QCOMPARE(e.d->DBeMESTO->text(), town);
    QCOMPARE(e.d->DBePSC->text(), postcode);
}

void TestStartListDForm::firstName_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("ASCII first letter capitalised") << "jana"
                                                    << "Jana";
    // Only a plain ASCII first letter is raised. A general Unicode upper-casing would turn this
    // into "Čaba" and fail the row.
    QTest::newRow("accented first letter stays") << "čaba"
                                                 << "čaba";
    QTest::newRow("already capital") << "Eva"
                                     << "Eva";
}

void TestStartListDForm::firstName() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    Entry e;
    e.type(e.d->DBeMENO, typed);
    QCOMPARE(e.field("meno"), stored);
    QCOMPARE(e.d->DBeMENO->text(), stored);
}

void TestStartListDForm::club_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("VB is the home club") << "VB"
                                         << "TJ Velbora";
    // The club code is case-sensitive, so "vb" is kept as an ordinary club name.
    QTest::newRow("lower-case vb stays") << "vb"
                                         << "vb";
}

void TestStartListDForm::club() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    Entry e;
    e.type(e.d->DBeKLUB, typed);
    QCOMPARE(e.field("klub"), stored);
}

void TestStartListDForm::surnameSex_data() {
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("sex");
    QTest::newRow("OVÁ without history is a woman") << "NOVÁKOVÁ"
                                                    << "F";
    // Entry sets no sex, so the expected "M" is what a new row starts with. The two "change
    // nothing" rows rely on that default.
    QTest::newRow("other endings change nothing") << "NOVÁK"
                                                  << "M";
    QTest::newRow("OVA without the accent changes nothing") << "NOVAKOVA"
                                                            << "M";
}

// No vyslhist rows are inserted here, so the surname ending alone decides. When history is found
// its sex wins, as historyCycling shows.
void TestStartListDForm::surnameSex() {
    QFETCH(QString, surname);
    QFETCH(QString, sex);
    Entry e;
    e.type(e.d->DBePRIEZVISKO, surname);
    QCOMPARE(e.field("pohlavie"), sex);
    QCOMPARE(e.d->DBcbPOHLAVIE->currentText(), sex);
}

void TestStartListDForm::historyCycling() {
    Entry e;
    // The years go in out of order so that the expected newest-first order cannot come from
    // insertion order. The place is year - 2018, giving 5 for 2023, 4 for 2022 and 3 for 2021, so
    // each info line identifies its own record.
    for (int year : {2021, 2023, 2022})
        e.env.dm->DB.exec(
            QStringLiteral("insert into vyslhist (rok, kolmary, priezvisko, meno, pohlavie, klub, "
                           "poradie_cel) values (:r, '10KM', 'KRÁLOVÁ', 'Eva', 'M', :k, :p)"),
            {{QStringLiteral("r"), SqlValue::integer(year)},
             {QStringLiteral("k"), SqlValue::text(QStringLiteral("Klub %1").arg(year))},
             {QStringLiteral("p"), SqlValue::integer(year - 2018)}});
    e.env.dm->CommitWork();
    // The first name is left before the surname because leaving the surname starts the search. A
    // single "e" is enough to find the records of "Eva".
    e.type(e.d->DBeMENO, QStringLiteral("e"));
    e.type(e.d->DBePRIEZVISKO, QStringLiteral("KRÁLOVÁ"));
    QCOMPARE(e.d->lInfo->text(), QStringLiteral("2023, 10KM, 5.miesto (1 z 3)"));
    QCOMPARE(e.field("klub"), QStringLiteral("Klub 2023"));
    QCOMPARE(e.field("pohlavie"), QStringLiteral("M")); // the history fill, not the OVÁ guess
    // After the last record comes one step with an empty info line, and only then does the cycle
    // return to the newest. Three records therefore take four presses to come round.
    const QStringList steps = {QStringLiteral("2022, 10KM, 4.miesto (2 z 3)"),
                               QStringLiteral("2021, 10KM, 3.miesto (3 z 3)"), QString(),
                               QStringLiteral("2023, 10KM, 5.miesto (1 z 3)")};
    for (const QString& step : steps) {
        // The dialog is not shown in this test, so the key is sent to the dialog itself instead of
        // a focused control.
        QTest::keyClick(e.d.get(), Qt::Key_F3);
        QCOMPARE(e.d->lInfo->text(), step);
    }
    // Coming round to the first record fills its club again, not just the info line.
    QCOMPARE(e.d->DBeKLUB->text(), QStringLiteral("Klub 2023"));
}

void TestStartListDForm::personalCodeAsDate_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("birth");
    QTest::newRow("2005 date") << "20050315"
                               << "15.3.2005";
    // Eight digits that form a real date are not enough: the year must also lie in the accepted
    // range. The rows show 2005 inside it, and 1999 and 2100 outside.
    QTest::newRow("1999 is no code date") << "19990315"
                                          << "";
    QTest::newRow("21000101 is outside") << "21000101"
                                         << "";
}

void TestStartListDForm::personalCodeAsDate() {
    QFETCH(QString, code);
    QFETCH(QString, birth);
    Entry e;
    e.type(e.d->DBeOSOBNE_CISLO, code);
    e.d->sbHladajClick();
    QCOMPARE(e.field("d_narodenia"), birth);
    // With no history inserted, a birth date taken from the code must not be reported as a found
    // record.
    QCOMPARE(e.d->lInfo->text(), QString());
}

// The small buttons take no focus: the text typed in the field the operator stands in counts.
void TestStartListDForm::clickedButtonKeepsWhatWasTyped() {
    Entry e;
    e.d->show();
    // Keyboard focus needs an active window. The focusWidget comparison below stops the test early
    // if focus did not arrive, instead of letting the click check something else.
    QApplication::setActiveWindow(e.d.get());
    e.d->DBePRIEZVISKO->setFocus();
    QCOMPARE(QApplication::focusWidget(), e.d->DBePRIEZVISKO);
    // Real key events, with no controlLeft call afterwards: the click on the button alone must
    // bring the text, by now in capitals, into the row.
    typeKeys(e.d->DBePRIEZVISKO, QStringLiteral("novák"));
    QTest::mouseClick(e.d->sbHladaj, Qt::LeftButton);
    QCOMPARE(e.d->DBePRIEZVISKO->text(), QStringLiteral("NOVÁK"));
    QCOMPARE(e.field("priezvisko"), QStringLiteral("NOVÁK"));
}

void TestStartListDForm::doubleClickDrawsStartNumber() {
    Entry e;
    // The race is put into the row before the number is requested. No other start-list row exists,
    // so the first number drawn is 1.
    e.d->DBlcbKOLMARY->setEditText(QStringLiteral("10KM"));
    e.d->controlLeft(e.d->DBlcbKOLMARY);
    QTest::mouseDClick(e.d->DBeSTART_CISLO, Qt::LeftButton);
    QCOMPARE(e.field("start_cislo"), QStringLiteral("1"));
    QCOMPARE(e.d->DBeSTART_CISLO->text(), QStringLiteral("1"));
}

void TestStartListDForm::f3ByActiveControl_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("start number: the next free number") << "DBeSTART_CISLO"
                                                        << "start_cislo"
                                                        << "1";
    QTest::newRow("payment: the race's fee") << "DBeUHRADA"
                                             << "uhrada"
                                             << "23";
    // F3 is pressed in the town but the club is checked, because the history search fills other
    // fields than the one it was started from.
    QTest::newRow("elsewhere: the history search") << "DBeMESTO"
                                                   << "klub"
                                                   << "TJ Štart";
}

// F3 works on the control the operator stands in, pressed as a key.
void TestStartListDForm::f3ByActiveControl() {
    QFETCH(QString, control);
    QFETCH(QString, field);
    QFETCH(QString, value);
    Entry e;
    e.env.dm->DB.exec(QStringLiteral("insert into vyslhist (rok, kolmary, priezvisko, meno, pohlavie, klub) "
                                     "values (2023, '10KM', 'HORVÁTH', 'Ján', 'M', 'TJ Štart')"));
    e.env.dm->CommitWork();
    e.d->DBlcbKOLMARY->setEditText(QStringLiteral("10KM"));
    e.d->controlLeft(e.d->DBlcbKOLMARY);
    // Set without controlLeft on purpose: leaving the surname would already fill the club from
    // history, and the last data row would then pass without F3 doing anything.
    e.d->DBePRIEZVISKO->setText(QStringLiteral("HORVÁTH"));
    e.d->show();
    QApplication::setActiveWindow(e.d.get());
    // Looks the control up by its object name, so the names in the data table must equal those set
    // in the dialog.
    auto* edit = e.d->findChild<QLineEdit*>(control);
    QVERIFY(edit);
    edit->setFocus();
    QCOMPARE(QApplication::focusWidget(), edit);
    QTest::keyClick(edit, Qt::Key_F3);
    // The byte array from toLatin1 is a temporary that lives until the end of the full expression,
    // so the pointer stays valid throughout the field call.
    QCOMPARE(e.field(field.toLatin1().constData()), value);
}

void TestStartListDForm::birthDateMaskFollowsTheLocale_data() {
    QTest::addColumn<QString>("shortDate");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("shown");
    QTest::newRow("day first") << "d.m.yyyy" << QChar(QLatin1Char('.')) << "15. 03. 1985";
    QTest::newRow("month first") << "m/d/yyyy" << QChar(QLatin1Char('/')) << "03/ 15/ 1985";
    QTest::newRow("year first") << "yyyy-mm-dd" << QChar(QLatin1Char('-')) << "1985- 03- 15";
}

// What the mask shows is read back as the same date by the locale's own conversion.
void TestStartListDForm::birthDateMaskFollowsTheLocale() {
    QFETCH(QString, shortDate);
    QFETCH(QChar, separator);
    QFETCH(QString, shown);
    // Starts from the Slovak settings and changes only the date order and separator, so a failing
    // row points to one of those two.
    FormatSettings formats = FormatSettings::slovak();
    formats.shortDateFormat = shortDate;
    formats.dateSeparator = separator;
    const double date = DateTime::fromDate(QDate(1985, 3, 15));
    QCOMPARE(TStartListDForm::BirthDateShown(formats, date), shown);
    QLineEdit edit;
    // The mask is set before the text so that the text has to pass through it. Getting the same
    // text back proves that BirthDateMask and BirthDateShown agree on every position, including
    // the blank after each separator.
    edit.setInputMask(TStartListDForm::BirthDateMask(formats));
    edit.setText(shown);
    QCOMPARE(edit.text(), shown);
    QCOMPARE(formats.parseDate(edit.text()), std::optional<double>(date));
}

void TestStartListDForm::birthDateMask_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("refused");
    QTest::newRow("digits fill the places") << ""
                                            << "15031985"
                                            << "15.3.1985" << false;
    QTest::newRow("an emptied mask clears the date") << "01. 02. 1990"
                                                     << ""
                                                     << "" << false;
    // Digits go into the places from the left, so "1985" is read as day 19, month 85 with no year.
    // That is no date, and the field stays empty.
    QTest::newRow("digits fill the day and month first: 19. 85. is refused") << ""
                                                                             << "1985"
                                                                             << "" << true;
}

// The birth date is typed into fixed places; the separators of the mask alone are no date.
void TestStartListDForm::birthDateMask() {
    QFETCH(QString, before);
    QFETCH(QString, keys);
    QFETCH(QString, stored);
    QFETCH(bool, refused);
    Entry e;
    if (!before.isEmpty())
        e.type(e.d->DBeD_NARODENIA, before);
    e.d->show();
    QLineEdit* edit = e.d->DBeD_NARODENIA;
    edit->setFocus();
    edit->selectAll();
    // Deleting the selection leaves only the mask's separators. The cursor then goes home so that
    // the first digit typed lands in the first day place.
    QTest::keyClick(edit, Qt::Key_Delete);
    edit->home(false);
    QTest::keyClicks(edit, keys);
    e.d->controlLeft(edit);
    // Exactly one message is expected on refusal, so a second prompt for the same input would fail
    // as well.
    QCOMPARE(e.env.prompts.texts(QStringLiteral("error")).size(), refused ? 1 : 0);
    QCOMPARE(e.field("d_narodenia"), stored);
    // The text expected below is fixed because only the "digits fill the places" row gets this
    // far; another row that stores a date would need its own shown text.
    if (!refused && !stored.isEmpty()) {
        // Shown again in its places when the row is loaded.
        e.d->load();
        QCOMPARE(edit->text(), QStringLiteral("15. 03. 1985"));
    }
}

void TestStartListDForm::feeKey() {
    Entry e;
    e.d->DBlcbKOLMARY->setEditText(QStringLiteral("10KM"));
    e.d->controlLeft(e.d->DBlcbKOLMARY);
    e.type(e.d->DBeUHRADA, QStringLiteral("5"));
    QCOMPARE(e.field("d_uhrady"), QStringLiteral("1.6.2024")); // amount typed: the payment day is today
    // An amount is already present, so the fee button must leave the 5 alone.
    e.d->sbGetUHRADAClick();
    QCOMPARE(e.field("uhrada"), QStringLiteral("5"));
    // Both fields are emptied so that the day and the amount found after the next click must come
    // from it and not from the amount typed earlier.
    e.type(e.d->DBeUHRADA, QString());
    e.type(e.d->DBeD_UHRADY, QString());
    e.d->sbGetUHRADAClick();
    QCOMPARE(e.field("d_uhrady"), QStringLiteral("1.6.2024"));
    QCOMPARE(e.field("uhrada"), QStringLiteral("23"));
    QCOMPARE(e.d->DBeUHRADA->text(), QStringLiteral("23"));
}

void TestStartListDForm::deleteKeyEmptiesRace() {
    Entry e;
    e.d->DBlcbKOLMARY->setEditText(QStringLiteral("10KM"));
    e.d->controlLeft(e.d->DBlcbKOLMARY);
    // Confirms that the race was stored, so the null found below is the work of the Delete key and
    // not the state of a new row.
    QCOMPARE(e.field("kolmary"), QStringLiteral("10KM"));
    QTest::keyClick(e.d->DBlcbKOLMARY, Qt::Key_Delete);
    QVERIFY(e.env.dm->Qstartlist.isNull(QStringLiteral("kolmary")));
    QCOMPARE(e.d->DBlcbKOLMARY->currentText(), QString());
}

void TestStartListDForm::refusedPostKeepsDialogOpen() {
    Entry e;
    // Drops the row the dialog was built over and appends another, so EditRecord has to work on
    // the row that is current when it is called.
    e.env.dm->Qstartlist.cancel();
    e.env.dm->Qstartlist.append();
    bool stillOpen = false;
    // Must be queued before EditRecord: the steps run once its event loop is going. Capturing by
    // reference works because the locals outlive that call.
    QTimer::singleShot(0, [&] {
        e.d->DBlcbKOLMARY->setEditText(QStringLiteral("NOPE"));
        e.d->controlLeft(e.d->DBlcbKOLMARY);
        e.type(e.d->DBePRIEZVISKO, QStringLiteral("NOVÁK"));
        e.d->btnOK->click();
        // click() returns after the OK handling is done, so this sees whether the refused post
        // closed the dialog. Escape has to stay the last step, as it is what lets EditRecord
        // return.
        stillOpen = e.d->isVisible();
        QCOMPARE(e.d->DBePRIEZVISKO->text(), QStringLiteral("NOVÁK"));
        QTest::keyClick(e.d.get(), Qt::Key_Escape);
    });
    QVERIFY(!e.d->EditRecord());
    QVERIFY(stillOpen);
    // Compares the whole list, so the unknown race must cause this one message and no other.
    QCOMPARE(e.env.prompts.texts(QStringLiteral("error")),
             QStringList{QStringLiteral("Kolmary \"NOPE\" neexistujú!")});
    // Cancelling must also end the pending insert: the dataset is back in browsing and the table
    // has no row.
    QCOMPARE(e.env.dm->Qstartlist.state(), Dataset::State::Browse);
    QCOMPARE(e.env.dm->DB.scalar(QStringLiteral("select count(*) from startlist")).toInt(), 0);
}

void TestStartListDForm::escDiscardsTheHistoryFill() {
    Entry e;
    e.env.dm->DB.exec(QStringLiteral("insert into vyslhist (rok, kolmary, priezvisko, meno, pohlavie, klub) "
                                     "values (2023, '10KM', 'HORVÁTH', 'Ján', 'M', 'TJ Štart')"));
    e.env.dm->CommitWork();
    QString filledClub;
    QTimer::singleShot(0, [&] {
        e.type(e.d->DBePRIEZVISKO, QStringLiteral("HORVÁTH"));
        // The club is read before Escape, while the fill is still in the dialog. Checking it
        // afterwards proves there was something to discard; without that, the empty list would say
        // little.
        filledClub = e.d->DBeKLUB->text();
        QTest::keyClick(e.d.get(), Qt::Key_Escape);
    });
    QVERIFY(!e.d->EditRecord());
    QCOMPARE(filledClub, QStringLiteral("TJ Štart"));
    QCOMPARE(e.env.dm->Qstartlist.state(), Dataset::State::Browse);
    QCOMPARE(e.env.dm->Qstartlist.recordCount(), 0);
    QCOMPARE(e.env.dm->DB.scalar(QStringLiteral("select count(*) from startlist")).toInt(), 0);
}

// QTEST_MAIN creates the QApplication that the widgets need. The .moc include is required because
// a Q_OBJECT class is declared in this source file, and it must follow that class.
QTEST_MAIN(TestStartListDForm)
#include "tst_startlistdform.moc"
