/*
 * Checks what the start list desk does with the dataset Qstartlist: filtering, ordering, toggling
 * the DNS mark, changing a category, looking up history and deleting. Most tests fill a fresh
 * database with the fixture's five rows and call SetFilter, which both selects the rows and
 * determines the current row that the following action works on. Results are read from the
 * dataset, from the database, or through a second connection where the change has to be committed
 * already. Filter and ordering live in separate lines of the query, so one can change without the
 * other.
 */
#include "desk/StartListDesk.h"
#include "racedata/EventSchema.h"
#include "tests/desk/StartListFixture.h"

#include <QTest>

class TestStartListDesk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filter_data();
    void filter();
    void orderingKeepsFilter();
    void dnsNote_data();
    void dnsNote();
    void dnsToggleTwiceRestores();
    void dnsOnEmptyList();
    void categoryChangeIsCommitted();
    void historyLookUpWithApostrophe();
    void deleteAll_data();
    void deleteAll();
};

namespace {

// Collects the surnames of the rows the current filter lets through, read by row number.
QStringList surnames(TDM& dm) {
    QStringList out;
    Dataset& ds = dm.Qstartlist;
    for (int r = 0; r < ds.recordCount(); ++r)
        out.append(ds.valueAt(r, ds.fieldIndex(QStringLiteral("priezvisko"))).toString());
    // Sorting makes the comparison independent of the query's ordering. QString compares by
    // character code, so accented letters come after ASCII ones and Š before š; the expected lists
    // must be written in that order.
    out.sort();
    return out;
}

} // namespace

// QtTest needs this to carry the struct in a data column, and the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(StartListDesk::FilterTexts)

void TestStartListDesk::filter_data() {
    using F = StartListDesk::FilterTexts;
    QTest::addColumn<F>("texts");
    QTest::addColumn<QStringList>("found");
    const QStringList all = {QStringLiteral("HUBER"), QStringLiteral("NOVÁ"), QStringLiteral("O'BRIEN"),
                             QStringLiteral("ŠŤASTNÝ"), QStringLiteral("šimková")};
    QTest::newRow("all empty: no filter") << F{} << all;
    QTest::newRow("ASCII letters regardless of case")
        << filterOn(&StartListDesk::FilterTexts::priezvisko, QStringLiteral("hub"))
        << QStringList{QStringLiteral("HUBER")};
    // SQLite's LIKE ignores case for ASCII letters alone. "IM" would match "im", but Š and š are
    // different characters to it, so šimková is not found.
    QTest::newRow("accented upper prefix misses lower-case data")
        << filterOn(&StartListDesk::FilterTexts::priezvisko, QStringLiteral("ŠIM")) << QStringList{};
    QTest::newRow("accented upper prefix matches upper-case data")
        << filterOn(&StartListDesk::FilterTexts::priezvisko, QStringLiteral("ŠŤ"))
        << QStringList{QStringLiteral("ŠŤASTNÝ")};
    QTest::newRow("start number is a prefix of its digits")
        << filterOn(&StartListDesk::FilterTexts::startCislo, QStringLiteral("1"))
        << QStringList{QStringLiteral("ŠŤASTNÝ")};
    QTest::newRow("apostrophe is a plain letter")
        << filterOn(&StartListDesk::FilterTexts::priezvisko, QStringLiteral("O'B"))
        << QStringList{QStringLiteral("O'BRIEN")};
    // The typed text has to reach the query as a value. It then matches no club, and the row count
    // of 5 after the filter is cleared shows that nothing was deleted.
    QTest::newRow("quote and semicolon cannot break the statement")
        << filterOn(&StartListDesk::FilterTexts::klub, QStringLiteral("x'; DELETE FROM startlist; --"))
        << QStringList{};
    // Filters match from the start of the field; a leading % lifts that and finds Velb anywhere in
    // the club name.
    QTest::newRow("operator's % is a wildcard")
        << filterOn(&StartListDesk::FilterTexts::klub, QStringLiteral("%Velb"))
        << QStringList{QStringLiteral("O'BRIEN")};
    QTest::newRow("operator's _ is a wildcard")
        << filterOn(&StartListDesk::FilterTexts::priezvisko, QStringLiteral("HU_ER"))
        << QStringList{QStringLiteral("HUBER")};
    // The lambda is called on the spot because two fields have to be set. Race "10" alone matches
    // three rows; the category prefix narrows them to one.
    QTest::newRow("terms joined with AND") << [] {
        F f;
        f.kolmary = QStringLiteral("10");
        f.kategoria = QStringLiteral("Z");
        return f;
    }() << QStringList{QStringLiteral("NOVÁ")};
}

void TestStartListDesk::filter() {
    QFETCH(StartListDesk::FilterTexts, texts);
    QFETCH(QStringList, found);
    TestEnv env;
    fillStartList(*env.dm);
    StartListDesk::SetFilter(*env.dm, texts);
    QCOMPARE(surnames(*env.dm), found);
    // Filtering just reads, so it must not leave a transaction open behind it.
    QVERIFY(!env.dm->DB.inTransaction());
    // Clearing the edits again shows the whole list.
    StartListDesk::SetFilter(*env.dm, {});
    QCOMPARE(env.dm->Qstartlist.sqlLine(2), QString());
    QCOMPARE(env.dm->Qstartlist.recordCount(), 5);
}

void TestStartListDesk::orderingKeepsFilter() {
    TestEnv env;
    fillStartList(*env.dm);
    StartListDesk::SetFilter(*env.dm, filterOn(&StartListDesk::FilterTexts::kolmary, QStringLiteral("10")));
    StartListDesk::SetOrderLine(*env.dm,
                                StartListDesk::OrderingOfFilter(&StartListDesk::FilterTexts::kategoria));
    Dataset& ds = env.dm->Qstartlist;
    QCOMPARE(ds.sqlLine(3), QStringLiteral("ORDER BY KOLMARY, KATEGORIA"));
    // Still the three rows of race "10": setting the ordering reopened the query without losing
    // its condition.
    QCOMPARE(ds.recordCount(), 3);
    ds.last();
    QCOMPARE(ds.asString(QStringLiteral("kategoria")), QStringLiteral("Z20"));
    // A new filter keeps the ordering.
    StartListDesk::SetFilter(*env.dm, filterOn(&StartListDesk::FilterTexts::startCislo, QStringLiteral("%")));
    QCOMPARE(ds.sqlLine(3), QStringLiteral("ORDER BY KOLMARY, KATEGORIA"));
    // LIKE applied to NULL gives NULL rather than true, so even a bare % works as a test for a
    // number being present.
    QCOMPARE(ds.recordCount(), 3); // rows without a number do not match
    // The ordering comes without the words ORDER BY, which SetOrderLine puts in front. The surname
    // names its own collation, since SQLite would otherwise sort by bytes and put accented letters
    // after Z.
    QCOMPARE(StartListDesk::OrderingOfFilter(&StartListDesk::FilterTexts::klub),
             QStringLiteral("KLUB, PRIEZVISKO collate utf8, MENO, KOLMARY"));
}

// The mark is searched for anywhere in the note and with exact case. If found, it is taken out,
// together with a comma following it; if not, it goes to the front, with a comma when there is
// other text. So platba becomes DNS,platba and then platba again.
void TestStartListDesk::dnsNote_data() {
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("toggled");
    QTest::newRow("empty") << QString() << QStringLiteral("DNS");
    QTest::newRow("plain note gets the mark and a comma")
        << QStringLiteral("platba") << QStringLiteral("DNS,platba");
    QTest::newRow("mark and comma taken off") << QStringLiteral("DNS,platba") << QStringLiteral("platba");
    QTest::newRow("mark alone") << QStringLiteral("DNS") << QString();
    QTest::newRow("mid-text mark removed, text joined")
        << QStringLiteral("abDNScd") << QStringLiteral("abcd");
    QTest::newRow("lower-case is no mark") << QStringLiteral("dns") << QStringLiteral("DNS,dns");
}

void TestStartListDesk::dnsNote() {
    QFETCH(QString, note);
    QFETCH(QString, toggled);
    QCOMPARE(StartListDesk::ToggledDnsNote(note), toggled);
}

void TestStartListDesk::dnsToggleTwiceRestores() {
    TestEnv env;
    fillStartList(*env.dm);
    StartListDesk::SetFilter(*env.dm,
                             filterOn(&StartListDesk::FilterTexts::priezvisko, QStringLiteral("HUBER")));
    StartListDesk::ToggleDns(*env.dm);
    // Huber's note holds the mark in mid-text, so the first toggle removes it and leaves the
    // blanks from both sides. This is the state the next two toggles must return to: mark added at
    // the front, then taken off.
    QCOMPARE(env.dm->DB.scalar(QStringLiteral("select poznamka from startlist where priezvisko='HUBER'"))
                 .toString(),
             QStringLiteral("platba  neskôr"));
    StartListDesk::ToggleDns(*env.dm);
    StartListDesk::ToggleDns(*env.dm);
    QCOMPARE(env.dm->Qstartlist.asString(QStringLiteral("poznamka")), QStringLiteral("platba  neskôr"));
    // The edit has to be posted; a dataset left in edit mode would hold the change back.
    QCOMPARE(env.dm->Qstartlist.state(), Dataset::State::Browse);
}

// Without a current row there is nothing to toggle, and the edit must not create a row in the
// empty table.
void TestStartListDesk::dnsOnEmptyList() {
    TestEnv env;
    StartListDesk::SetFilter(*env.dm, {});
    StartListDesk::ToggleDns(*env.dm);
    QCOMPARE(env.dm->Qstartlist.recordCount(), 0);
    QCOMPARE(env.dm->DB.scalar(QStringLiteral("select count(*) from startlist")).toInt(), 0);
}

void TestStartListDesk::categoryChangeIsCommitted() {
    TestEnv env;
    fillStartList(*env.dm);
    // The same person in the other race too.
    addStartListRow(*env.dm, QStringLiteral("5KM"), QStringLiteral("M20"), 7, QVariant(),
                    QStringLiteral("O'BRIEN"), QStringLiteral("Pat"), QStringLiteral("M"),
                    QDate(1988, 12, 31), QStringLiteral("SVK"), QVariant(), QVariant(), QVariant());
    StartListDesk::SetFilter(*env.dm,
                             filterOn(&StartListDesk::FilterTexts::priezvisko, QStringLiteral("O'BRIEN")));
    // The current row is one of two entries of the same person in different races. The change has
    // to reach both, which the count of 2 confirms.
    StartListDesk::ChangeCategoryOfPerson(*env.dm, QStringLiteral("M40"));
    QVERIFY(!env.dm->DB.inTransaction());
    // Another connection sees the change: it is stored, not waiting for a later commit.
    EventDatabase other(env.path(QStringLiteral("Kolmary.sqlite")));
    QCOMPARE(other.scalar(QStringLiteral("select count(*) from startlist where kategoria='M40'")).toInt(), 2);
    // The open list must show the new category too, not the value read before the update.
    QCOMPARE(env.dm->Qstartlist.asString(QStringLiteral("kategoria")), QStringLiteral("M40"));
}

void TestStartListDesk::historyLookUpWithApostrophe() {
    TestEnv env;
    fillStartList(*env.dm);
    // The older year goes in first, so finding 2023 in the first row below shows that the newest
    // result comes first and not the insertion order.
    for (int year : {2022, 2023})
        env.dm->DB.exec(
            QStringLiteral("insert into vyslhist (rok, kolmary, priezvisko, meno) values (:r, '5KM', "
                           ":p, 'Pat')"),
            {{QStringLiteral("r"), SqlValue::integer(year)},
             {QStringLiteral("p"), SqlValue::text(QStringLiteral("O'BRIEN"))}});
    // Same surname, different first name: this row must stay out, leaving Pat's two. Written into
    // the SQL text, the apostrophe has to be doubled; the bound values above need no such care.
    env.dm->DB.exec(
        QStringLiteral("insert into vyslhist (rok, priezvisko, meno) values (2023, 'O''BRIEN', 'Ann')"));
    env.dm->CommitWork();
    StartListDesk::SetFilter(*env.dm,
                             filterOn(&StartListDesk::FilterTexts::priezvisko, QStringLiteral("O'")));
    StartListDesk::LookUpHistory(*env.dm);
    QVERIFY(env.dm->Qvyslhist.active());
    QCOMPARE(env.dm->Qvyslhist.recordCount(), 2);
    QCOMPARE(env.dm->Qvyslhist.asInt(QStringLiteral("rok")), 2023);
}

// Of the five rows, three belong to the past race "10", one to today's 5KM and one to a race that
// is not known. Without a filter the three go and two stay, and the message reports the rows held
// back. With the filter "10" the same three go, but nothing in the selection was held back, so the
// message reports success.
void TestStartListDesk::deleteAll_data() {
    QTest::addColumn<QString>("raceFilter");
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("message");
    QTest::newRow("race day and unknown races stay")
        << QString() << 2 << QStringLiteral("Štartovnú listinu je možné zmazať až po termíne pretekov!");
    QTest::newRow("filter on a past race deletes only its rows")
        << QStringLiteral("10") << 2 << QStringLiteral("Štartovná listina zmazaná.");
    QTest::newRow("only today's race: everything kept")
        << QStringLiteral("5") << 5
        << QStringLiteral("Štartovnú listinu je možné zmazať až po termíne pretekov!");
    QTest::newRow("nothing passes the filter: no message") << QStringLiteral("none") << 5 << QString();
}

void TestStartListDesk::deleteAll() {
    QFETCH(QString, raceFilter);
    QFETCH(int, left);
    QFETCH(QString, message);
    TestEnv env;
    fillStartList(*env.dm);
    // DeleteAll takes its selection from this filter. An empty text sets no condition and offers
    // the whole list.
    StartListDesk::SetFilter(*env.dm, filterOn(&StartListDesk::FilterTexts::kolmary, raceFilter));
    const auto result = StartListDesk::DeleteAll(*env.dm);
    QCOMPARE(StartListDesk::DeleteAllMessage(result), message);
    QVERIFY(!env.dm->DB.inTransaction());
    // A second connection sees committed data alone, so the count proves that the deletion was
    // stored.
    EventDatabase other(env.path(QStringLiteral("Kolmary.sqlite")));
    QCOMPARE(other.scalar(QStringLiteral("select count(*) from startlist")).toInt(), left);
    // Today's race must keep its row in all four cases, whether or not the filter includes it.
    QCOMPARE(other.scalar(QStringLiteral("select count(*) from startlist where kolmary='5KM'")).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestStartListDesk)
#include "tst_startlistdesk.moc"
