/*
 * Exercises the FinishDesk functions on a small race of two competitors, with scripted answers in
 * place of dialogs. A test hands over the three texts of a grid row, and FinishDesk rewrites them
 * in place while changing the database through TDM. The tests therefore compare both sides: the
 * texts left in the row and the finishes stored in the results. A finish from an earlier row is
 * put in first where a case needs one, because changing, deleting or repeating a number depends on
 * what is already stored.
 */
#include "foundation/DateTime.h"
#include "foundation/KolmaryError.h"
#include "tests/timing/TimingFixture.h"
#include "timing/FinishDesk.h"

#include <QtTest>

// The rules of one row of the times grid, without a window: what the start prompt's answer starts
// at, what the entry of a row writes into it and into the results, and the deletion and duplication
// of a time.
class TestFinishDesk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls init and cleanup around every data row, not just around every function, so each
    // row starts with an empty results table and no leftover answers.
    void init();
    void cleanup();
    void startReading_data();
    void startReading();
    void enterRow_data();
    void enterRow();
    void multiLapShowsTheDifference_data();
    void multiLapShowsTheDifference();
    void deleteTime_data();
    void deleteTime();
    void duplicatedTime();

private:
    // Enters the finish of a number at a time text as an earlier row did.
    void entered(qint64 number, const QString& time);
    // "number time" of every results row, by start number.
    QStringList results() const;

    std::unique_ptr<TestEnv> m_env;
};

namespace {

const QString UnknownNumber = QStringLiteral("Štartovné číslo 999 neexistuje v štartovnej listine!");

} // namespace

void TestFinishDesk::init() {
    m_env = std::make_unique<TestEnv>();
    addTimedRace(*m_env->dm);
}

void TestFinishDesk::cleanup() {
    m_env.reset();
}

// The time is copied first because ParseFinishTime works on a modifiable text. A failed QVERIFY
// leaves only this helper, not the calling test, though the test is still recorded as failed.
void TestFinishDesk::entered(qint64 number, const QString& time) {
    QString text = time;
    double reading = 0;
    QVERIFY(m_env->dm->ParseFinishTime(text, reading));
    TStartVyslInfo info;
    QVERIFY(m_env->dm->FinishEntry(number, false, reading, info));
}

QStringList TestFinishDesk::results() const {
    TDM& dm = *m_env->dm;
    QStringList out;
    Dataset ds(dm.DB, QStringLiteral("QResults"));
    // The format nn means minutes. Fractions of a second are dropped, so 00:01:00,0 entered in a
    // row appears here as 00:01:00.
    ds.setFormats(&dm.formats());
    ds.setSql({QStringLiteral("SELECT start_cislo, cas_ciel FROM vysllist ORDER BY start_cislo")});
    ds.open();
    for (ds.first(); !ds.eof(); ds.next())
        out << QStringLiteral("%1 %2")
                   .arg(ds.asInt(QStringLiteral("start_cislo")))
                   .arg(dm.formats().formatDateTime(QStringLiteral("hh:nn:ss"),
                                                    ds.asDateTime(QStringLiteral("cas_ciel"))));
    return out;
}

void TestFinishDesk::startReading_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qint64>("readingMs");
    QTest::addColumn<QString>("refusal"); // empty: the answer starts the stopwatch
    // The answers are given at 10:35:00.
    QTest::newRow("+0:10:00 started ten minutes ago") << "+0:10:00" << qint64(600000) << "";
    // A plus sign gives time already elapsed and a minus sign time still to go, so the reading is
    // negative until the start.
    QTest::newRow("-0:00:30 starts in thirty seconds") << "-0:00:30" << qint64(-30000) << "";
    // Without a sign the answer is a time of day: 10:35:00 - 10:30:00 = 5 minutes = 300000 ms.
    QTest::newRow("10:30:00 is the time of day of the start") << "10:30:00" << qint64(300000) << "";
    // An unsigned zero is a case of its own. Taken as midnight it would give a reading of 10 hours
    // 35 minutes.
    QTest::newRow("0:00:00 starts now") << "0:00:00" << qint64(0) << "";
    QTest::newRow("a blank after the sign") << "+ 0:01:00" << qint64(60000) << "";
    QTest::newRow("no time") << "x:y" << qint64(0) << "\"x:y\" nie je platný čas";
    // The quotes in the message are empty because the sign is taken off before the rest is read as
    // a time.
    QTest::newRow("a sign alone") << "-" << qint64(0) << "\"\" nie je platný čas";
}

void TestFinishDesk::startReading() {
    QFETCH(QString, answer);
    QFETCH(qint64, readingMs);
    QFETCH(QString, refusal);
    // The current time is passed in as a fixed value, so the expected readings do not depend on
    // the clock.
    const double now = DateTime::fromDateTime(QDateTime(QDate(2024, 6, 1), QTime(10, 35)));
    const FormatSettings formats = FormatSettings::slovak();
    QString refused;
    qint64 reading = 0;
    try {
        reading = DateTime::toMs(FinishDesk::StartReading(answer, now, formats));
    } catch (const KolmaryError& e) {
        // After a refusal the reading keeps its initial 0, which is the value the refused data
        // rows expect.
        refused = e.message();
    }
    QCOMPARE(refused, refusal);
    QCOMPARE(reading, readingMs);
}

void TestFinishDesk::enterRow_data() {
    QTest::addColumn<QString>("before"); // a finish entered earlier: "number time", or empty
    QTest::addColumn<QString>("row");    // time|number|name as the row holds them after the edit
    QTest::addColumn<QString>("former"); // the number before the edit
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QString>("shown"); // time|number|name afterwards, or "error: message"
    QTest::addColumn<QString>("asked"); // the question, or empty
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<qint64>("startOf12"); // ms of the start time of 12; -1: none
    const QString novak = QStringLiteral("Novák Ján (1./1.)");
    // The scripted answers for the question boxes: none for rows that must not ask, otherwise one
    // yes or one no.
    const QList<bool> none, yes{true}, no{false};
    QTest::newRow("a number typed") << ""
                                    << "00:01:00,0|12|"
                                    << "" << none << QStringLiteral("00:01:00,0|12|") + novak << ""
                                    << QStringList{QStringLiteral("12 00:01:00")} << qint64(-1);
    // Bare digits are read from the right as seconds, minutes and hours, so 10000 is 1:00:00, and
    // the time cell is rewritten in full form.
    QTest::newRow("the time normalised") << ""
                                         << "10000|12|"
                                         << "" << none << QStringLiteral("01:00:00|12|") + novak << ""
                                         << QStringList{QStringLiteral("12 01:00:00")} << qint64(-1);
    // The prefix s sends the time to the start list instead of the results: 12 gets a start of
    // 60500 ms and no finish is stored. The number cell keeps its prefix.
    QTest::newRow("s: a start time") << ""
                                     << "00:01:00,500|s12|"
                                     << "" << none << "00:01:00,500|s12|Novák Ján (0./0.)"
                                     << "" << QStringList{} << qint64(60500);
    QTest::newRow("-: a start time") << ""
                                     << "00:01:00,500|-12|"
                                     << "" << none << "00:01:00,500|-12|Novák Ján (0./0.)"
                                     << "" << QStringList{} << qint64(60500);
    // A refused finish does not throw. The time stays, the number cell is emptied, and the name
    // cell takes the rejected number with the reason.
    QTest::newRow("unknown number: refusal in the name, no number")
        << ""
        << "00:01:00,0|999|"
        << "" << none << QStringLiteral("00:01:00,0||999! (") + UnknownNumber + QStringLiteral(") (0./0.)")
        << "" << QStringList{} << qint64(-1);
    // For a start time the same unknown number throws instead, and the row's texts must stay as
    // they were.
    QTest::newRow("start time of an unknown number is an error")
        << ""
        << "00:01:00,0|s999|"
        << "" << none << QStringLiteral("error: ") + UnknownNumber << "" << QStringList{} << qint64(-1);
    // The cell still shows Novák from before the edit. After a yes the finish of 12 is removed, 13
    // is stored at the row's time, and the name is replaced by Kováč.
    QTest::newRow("12 changed to 13, confirmed")
        << "12 00:01:00,0" << QStringLiteral("00:01:00,0|13|") + novak << "12" << yes
        << "00:01:00,0|13|Kováč Ján (1./1.)"
        << "Zmena: Naozaj zmeniť štartovné číslo 12 na 13 ?\nZmazať staré a vložiť nové?"
        << QStringList{QStringLiteral("13 00:01:00")} << qint64(-1);
    // After a no the outcome is Kept: the number cell goes back to 12 and the results are not
    // touched.
    QTest::newRow("12 changed to 13, declined")
        << "12 00:01:00,0" << QStringLiteral("00:01:00,0|13|") + novak << "12" << no
        << QStringLiteral("kept: 00:01:00,0|12|") + novak
        << "Zmena: Naozaj zmeniť štartovné číslo 12 na 13 ?\nZmazať staré a vložiť nové?"
        << QStringList{QStringLiteral("12 00:01:00")} << qint64(-1);
    // Emptying the number of an entered row means deleting its finish. Only the number goes; the
    // time and the name remain in the row.
    QTest::newRow("12 deleted, confirmed: the name stays")
        << "12 00:01:00,0" << QStringLiteral("00:01:00,0||") + novak << "12" << yes
        << QStringLiteral("00:01:00,0||") + novak << "Zmazanie: Naozaj zmazať štartovné číslo 12?"
        << QStringList{} << qint64(-1);
    QTest::newRow("12 deleted, declined")
        << "12 00:01:00,0" << QStringLiteral("00:01:00,0||") + novak << "12" << no
        << QStringLiteral("kept: 00:01:00,0|12|") + novak << "Zmazanie: Naozaj zmazať štartovné číslo 12?"
        << QStringList{QStringLiteral("12 00:01:00")} << qint64(-1);
    // An unreadable time is neither an error nor Kept: nothing is asked, nothing is stored and the
    // texts stay as typed, so an unfinished edit is not lost.
    QTest::newRow("no time: the row is left alone") << ""
                                                    << "x|12|"
                                                    << "" << none << "x|12|"
                                                    << "" << QStringList{} << qint64(-1);
    QTest::newRow("no whole number: the row is left alone") << ""
                                                            << "00:01:00,0|12a|"
                                                            << "" << none << "00:01:00,0|12a|"
                                                            << "" << QStringList{} << qint64(-1);
    // The number equals the former one, so no question is asked. The finish already stored for 12
    // blocks the new time, and the results keep 00:01:00.
    QTest::newRow("a second time of 12 is refused")
        << "12 00:01:00,0"
        << "00:01:30,0|12|"
        << "12" << none
        << "00:01:30,0||12! (Pretekár so štartovným číslom 12 už je vo výsledkovej listine!) (0./0.)"
        << "" << QStringList{QStringLiteral("12 00:01:00")} << qint64(-1);
}

void TestFinishDesk::enterRow() {
    QFETCH(QString, before);
    QFETCH(QString, row);
    QFETCH(QString, former);
    QFETCH(QList<bool>, answers);
    QFETCH(QString, shown);
    QFETCH(QString, asked);
    QFETCH(QStringList, stored);
    QFETCH(qint64, startOf12);
    // The earlier finish is split at its first blank: "12 00:01:00,0" gives the number 12 and the
    // time 00:01:00,0.
    if (!before.isEmpty())
        entered(before.section(QLatin1Char(' '), 0, 0).toLongLong(), before.section(QLatin1Char(' '), 1));
    m_env->prompts.answers = answers;
    const QStringList cells = row.split(QLatin1Char('|'));
    FinishDesk::RowTexts texts{cells.at(0), cells.at(1), cells.at(2)};
    QString outcome;
    try {
        if (FinishDesk::EnterRow(*m_env->dm, texts, former, false) == FinishDesk::RowOutcome::Kept)
            outcome = QStringLiteral("kept: ");
        outcome += QStringList{texts.time, texts.number, texts.name}.join(QLatin1Char('|'));
    } catch (const KolmaryError& e) {
        outcome = QStringLiteral("error: ") + e.message();
        // An exception must not leave a half-changed row, so all three texts are compared with the
        // input.
        QCOMPARE(QStringList({texts.time, texts.number, texts.name}), cells);
    }
    QCOMPARE(outcome, shown);
    QStringList questions;
    for (const ScriptedPrompts::Shown& box : std::as_const(m_env->prompts.shown)) {
        QCOMPARE(box.kind, QStringLiteral("question"));
        QCOMPARE(box.defaultButton, Prompts::Default::No); // a hasty Enter deletes nothing
        questions << box.caption + QStringLiteral(": ") + box.text;
    }
    QCOMPARE(questions.join(QLatin1Char('\n')), asked);
    QCOMPARE(results(), stored);
    // The start time is read straight from the start list, where null means none and is mapped to
    // -1; a 0 would be a real start at the stopwatch's zero.
    const QVariant start =
        m_env->dm->DB.scalar(QStringLiteral("SELECT cas_start FROM startlist WHERE start_cislo=12"));
    QCOMPARE(start.isNull() ? -1 : DateTime::toMs(DateTime::fromStoredNumber(start.toDouble())), startOf12);
}

void TestFinishDesk::multiLapShowsTheDifference_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kept");
    // 2:05 - 1:00 = 1:05 slower, shown with a plus. The results keep 00:01:00, and the name ends
    // in (0./0.) as in the other rows that stored no finish.
    QTest::newRow("a slower lap: +, the better time stays") << "00:01:00,0"
                                                            << "00:02:05,0"
                                                            << "Novák Ján (+0:01:05) (0./0.)"
                                                            << "12 00:01:00";
    // 1:00 - 2:05 = 1:05 faster, shown with a minus, and the new time replaces the stored one.
    QTest::newRow("a faster lap: -, the faster time is kept") << "00:02:05,0"
                                                              << "00:01:00,0"
                                                              << "Novák Ján (-0:01:05) (1./1.)"
                                                              << "12 00:01:00";
}

void TestFinishDesk::multiLapShowsTheDifference() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, name);
    QFETCH(QString, kept);
    TDM& dm = *m_env->dm;
    FinishDesk::RowTexts lap1{first, QStringLiteral("12"), {}};
    QCOMPARE(FinishDesk::EnterRow(dm, lap1, {}, true), FinishDesk::RowOutcome::Entered);
    FinishDesk::RowTexts lap2{second, QStringLiteral("12"), {}};
    // With the last argument true a second time of 12 is accepted where the plain entry refuses
    // it. The outcome is Entered even when the slower time is not stored.
    QCOMPARE(FinishDesk::EnterRow(dm, lap2, {}, true), FinishDesk::RowOutcome::Entered);
    QCOMPARE(lap2.name, name);
    QCOMPARE(lap2.number, QStringLiteral("12"));
    QCOMPARE(results(), QStringList{kept});
    QVERIFY(m_env->prompts.shown.isEmpty());
}

void TestFinishDesk::deleteTime_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("after");
    // Deletion goes in two steps: the first takes the finish from the results and clears number
    // and name, and the bare time that remains is removed by the next one, as in the following
    // row.
    QTest::newRow("an entered finish goes, the time stays") << "00:01:00,0|12|Novák Ján (1./1.)"
                                                            << "00:01:00,0||";
    QTest::newRow("a time without a number goes") << "00:01:00,0||"
                                                  << "||";
    // Without a readable time the row is only emptied; the finish of 12 stays in the results
    // although the row names that number.
    QTest::newRow("a row whose time is no time is emptied") << "x|12|Novák Ján (1./1.)"
                                                            << "||";
}

void TestFinishDesk::deleteTime() {
    QFETCH(QString, row);
    QFETCH(QString, after);
    // Number 12 has a stored finish in every data row, so the results show whether the deletion
    // reached them or only changed the texts.
    entered(12, QStringLiteral("00:01:00,0"));
    const QStringList cells = row.split(QLatin1Char('|'));
    FinishDesk::RowTexts texts{cells.at(0), cells.at(1), cells.at(2)};
    FinishDesk::DeleteTime(*m_env->dm, texts);
    QCOMPARE(QStringList({texts.time, texts.number, texts.name}).join(QLatin1Char('|')), after);
    // Only a row with its finish entered takes the finish from the results.
    QCOMPARE(results().isEmpty(), cells.at(1) == QStringLiteral("12") && cells.at(0) != QStringLiteral("x"));
}

void TestFinishDesk::duplicatedTime() {
    const FormatSettings formats = FormatSettings::slovak();
    // The copy lies a tenth of a second after the original: 300 ms become 400 ms.
    QCOMPARE(FinishDesk::DuplicatedTime(QStringLiteral("00:01:00,300"), formats),
             std::optional<QString>(QStringLiteral("00:01:00,400")));
    // The added tenth carries through seconds and minutes into the hour, and a whole second is
    // written with the fraction ,0.
    QCOMPARE(FinishDesk::DuplicatedTime(QStringLiteral("00:59:59,900"), formats),
             std::optional<QString>(QStringLiteral("01:00:00,0")));
    // An unreadable time gives no value instead of an exception.
    QCOMPARE(FinishDesk::DuplicatedTime(QStringLiteral("x"), formats), std::nullopt);
}

// No window is needed here, as the questions are answered from the script in TestEnv, so an
// application without a GUI is enough.
QTEST_GUILESS_MAIN(TestFinishDesk)
#include "tst_finishdesk.moc"
