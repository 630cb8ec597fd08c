// Bank payments: the file uhrady.csv in UTF-16 and UTF-8, pairing by variable symbol, the manual
// pairing with its candidates and the amounts split in whole cents, on a real database file.

#include "exchange/PaymentsPairing.h"
#include "foundation/DateTime.h"
#include "foundation/Money.h"
#include "racedata/EventSchema.h"
#include "tests/support/TestSupport.h"

#include <QStringEncoder>
#include <QTest>

class TestPayments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void utf16AndUtf8GiveTheSameList();
    void linesThatCannotBeRead_data();
    void linesThatCannotBeRead();
    void money_data();
    void money();
    void symbolDates_data();
    void symbolDates();
    void pairingBySymbol();
    void manualPairingSplitsATransfer();
    void candidatesAreBoundValues();
    void narrowingRemovedAtTheEnd();
};

namespace {

// A bank line: day, amount, -, account, columns 5-13 empty, symbol, message.
QString bankLine(const QString& day, const QString& amount, const QString& account, const QString& symbol,
                 const QString& info) {
    QStringList c(15);
    c[0] = day;
    c[1] = amount;
    c[2] = QStringLiteral("EUR");
    c[3] = account;
    c[13] = symbol;
    c[14] = info;
    return c.join(QLatin1Char('\t'));
}

const QString Header =
    QStringLiteral("Dátum\tSuma\tMena\tNázov účtu\t5\t6\t7\t8\t9\t10\t11\t12\t13\tVS\tSpráva");

QByteArray utf16(const QString& text) {
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE") + QByteArray(encoder(text));
}

struct Env {
    TestEnv env;
    TDM& dm;
    PaymentPairing pairing;
    Env()
        : dm(*env.dm)
        , pairing(*env.dm) {
        addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh"), DateTime::fromDate(QDate(2024, 6, 15)));
        addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M"), QStringLiteral("M"), 0, 99);
        addCategory(dm, QStringLiteral("10KM"), QStringLiteral("Z"), QStringLiteral("F"), 0, 99);
    }
    void person(const QString& surname, const QString& first, const QDate& born, const QVariant& paid = {},
                const QDate& paidOn = {}) {
        dm.DB.exec(QStringLiteral(
                       "INSERT INTO startlist (rok, kolmary, kategoria, priezvisko, meno, pohlavie, "
                       "d_narodenia, uhrada, d_uhrady) VALUES (2024, '10KM', 'M', :p, :m, 'M', :d, :u, :du)"),
                   {{QStringLiteral("p"), SqlValue::text(surname)},
                    {QStringLiteral("m"), SqlValue::text(first)},
                    {QStringLiteral("d"), SqlValue::dateTime(DateTime::fromDate(born))},
                    {QStringLiteral("u"), SqlValue::fromVariant(paid)},
                    {QStringLiteral("du"),
                     paidOn.isValid() ? SqlValue::dateTime(DateTime::fromDate(paidOn)) : SqlValue::null()}});
        dm.CommitWork();
    }
    void load(const QStringList& lines) {
        env.writeFile(QStringLiteral("uhrady.csv"),
                      (QStringList{Header} + lines).join(QStringLiteral("\r\n")).toUtf8());
        QCOMPARE(pairing.Load(PaymentPairing::FilePath(dm)), QStringList());
    }
    QString paid(const QString& surname) {
        EventDatabase other(env.path(QStringLiteral("Kolmary.sqlite")));
        Statement st(other, QStringLiteral("SELECT uhrada, d_uhrady FROM startlist WHERE priezvisko = :p"));
        st.bind(QStringLiteral("p"), SqlValue::text(surname));
        QStringList out;
        while (st.step())
            out.append(st.isNull(0) ? QStringLiteral("-")
                                    : st.columnText(0) + QLatin1Char('@') +
                                          DateTime::toDate(DateTime::fromStoredNumber(st.columnDouble(1)))
                                              .toString(Qt::ISODate));
        return out.join(QLatin1Char(','));
    }
    QStringList symbols() const {
        QStringList out;
        for (const Payment& p : pairing.payments)
            out.append(p.vs);
        return out;
    }
    QStringList candidates() {
        QStringList out;
        Dataset& sl = dm.Qstartlist;
        for (sl.first(); !sl.eof(); sl.next())
            out.append(sl.asString(QStringLiteral("priezvisko")));
        out.sort();
        return out;
    }
    bool chooseCandidate(const QString& surname) {
        return dm.Qstartlist.locate(QStringLiteral("priezvisko"), surname);
    }
};

} // namespace

void TestPayments::utf16AndUtf8GiveTheSameList() {
    const QString text =
        QStringList{Header,
                    bankLine(QStringLiteral("3.6.2024"), QStringLiteral("15,00"),
                             QStringLiteral("Šťastný Ján"), QStringLiteral("0850615"),
                             QStringLiteral("štartovné")),
                    QString(),
                    bankLine(QStringLiteral("04.06.2024"), QStringLiteral("40"),
                             QStringLiteral("Nováková Eva"), QString(), QStringLiteral("2x"))}
            .join(QStringLiteral("\r\n"));
    const FormatSettings formats = FormatSettings::slovak();
    const PaymentsParse fromUtf8 = ParsePayments(text.toUtf8(), formats);
    QCOMPARE(fromUtf8.problems, QStringList());
    QStringList lines;
    for (const Payment& p : fromUtf8.rows)
        lines.append(p.listFields().join(QLatin1Char('|')) + QStringLiteral("|%1").arg(p.cents));
    QCOMPARE(lines, (QStringList{QStringLiteral("3.6.2024|Šťastný Ján|15,00|0850615|štartovné|1500"),
                                 QStringLiteral("04.06.2024|Nováková Eva|40||2x|4000")}));
    QCOMPARE(fromUtf8.rows.first().dateValue, DateTime::fromDate(QDate(2024, 6, 3)));

    // UTF-16 with its mark, lines ended by a bare CR or LF.
    QString crOnly = text;
    crOnly.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    for (const QByteArray& bytes :
         {utf16(text), utf16(crOnly), utf16(text.split(QStringLiteral("\r\n")).join(QLatin1Char('\n')))}) {
        const PaymentsParse fromUtf16 = ParsePayments(bytes, formats);
        QCOMPARE(fromUtf16.problems, QStringList());
        QCOMPARE(fromUtf16.rows.size(), fromUtf8.rows.size());
        for (int i = 0; i < fromUtf8.rows.size(); ++i) {
            QCOMPARE(fromUtf16.rows.at(i).listFields(), fromUtf8.rows.at(i).listFields());
            QCOMPARE(fromUtf16.rows.at(i).line, fromUtf8.rows.at(i).line);
        }
    }
    // A header alone, or nothing at all, is an empty list.
    QVERIFY(ParsePayments(Header.toUtf8(), formats).rows.isEmpty());
    QVERIFY(ParsePayments(QByteArray(), formats).rows.isEmpty());
}

void TestPayments::linesThatCannotBeRead_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<int>("rows");
    const QByteArray header = Header.toUtf8() + "\r\n";
    const QByteArray good = bankLine(QStringLiteral("3.6.2024"), QStringLiteral("15"), QStringLiteral("A"),
                                     QStringLiteral("850615"), QString())
                                .toUtf8();
    QTest::newRow("31 February") << header + good + "\r\n" +
                                        bankLine(QStringLiteral("31.2.2024"), QStringLiteral("15"),
                                                 QStringLiteral("B"), QString(), QString())
                                            .toUtf8()
                                 << QStringList{QStringLiteral(
                                        "riadok 3: dátum úhrady \"31.2.2024\" nie je platný dátum")}
                                 << 1;
    QTest::newRow("day in another form")
        << header + "2024-06-03\t15\r\n" + good
        << QStringList{QStringLiteral("riadok 2: dátum úhrady \"2024-06-03\" nie je "
                                      "platný dátum")}
        << 1;
    QTest::newRow("invalid UTF-8") << header + "3.6.2024\t15\tEUR\tNov\xE1k\r\n" + good
                                   << QStringList{QStringLiteral("riadok 2: text nie je v kódovaní UTF-8")}
                                   << 1;
    QTest::newRow("UTF-16 without its mark") << QByteArray(utf16(QString::fromUtf8(header + good)).mid(2))
                                             << QStringList{QStringLiteral("*UTF-8")} << 0;
    QTest::newRow("UTF-16 cut in a character")
        << utf16(QString::fromUtf8(header + good)).chopped(1)
        << QStringList{QStringLiteral("riadok 2: text nie je v kódovaní UTF-16")} << 0;
    QTest::newRow("lone surrogate") << utf16(QString::fromUtf8(header) + QChar(0xD800) +
                                             QString::fromUtf8(good))
                                    << QStringList{QStringLiteral("riadok 2: text nie je v kódovaní UTF-16")}
                                    << 0;
    QTest::newRow("short lines and an amount that is no number") << header + "3.6.2024\r\n4.6.2024\tdesať\r\n"
                                                                 << QStringList() << 2;
    QTest::newRow("a huge line") << header + good + QByteArray(3000000, 'y') + "\r\n" + good << QStringList()
                                 << 2;
}

void TestPayments::linesThatCannotBeRead() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, problems);
    QFETCH(int, rows);
    const PaymentsParse parse = ParsePayments(file, FormatSettings::slovak());
    if (problems.size() == 1 && problems.first().startsWith(QLatin1Char('*'))) {
        // Lines of garbage, however they happen to be cut: each one reported, none in the list.
        QVERIFY(!parse.problems.isEmpty());
        for (const QString& problem : parse.problems)
            QVERIFY2(problem.endsWith(QStringLiteral("text nie je v kódovaní ") + problems.first().mid(1)),
                     qPrintable(problem));
    } else {
        QCOMPARE(parse.problems, problems);
    }
    QCOMPARE(parse.rows.size(), rows);
    for (const Payment& p : parse.rows)
        QVERIFY(p.dateValue > 0);
}

void TestPayments::money_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("cents"); // -1: not an amount
    QTest::addColumn<QString>("formatted");
    QTest::newRow("whole") << QStringLiteral("40") << qint64(4000) << QStringLiteral("40");
    QTest::newRow("comma") << QStringLiteral(" 12,5 ") << qint64(1250) << QStringLiteral("12,50");
    QTest::newRow("full stop") << QStringLiteral("0.05") << qint64(5) << QStringLiteral("0,05");
    QTest::newRow("no euros") << QStringLiteral(",3") << qint64(30) << QStringLiteral("0,30");
    QTest::newRow("negative") << QStringLiteral("-7,25") << qint64(-725) << QStringLiteral("-7,25");
    QTest::newRow("a part of a cent") << QStringLiteral("1,005") << qint64(-1) << QString();
    // As banks write incoming amounts: a plus sign, and decimals beyond the cents that are zeros.
    QTest::newRow("plus sign") << QStringLiteral("+15,00") << qint64(1500) << QStringLiteral("15");
    QTest::newRow("three decimals, the third 0")
        << QStringLiteral("15,000") << qint64(1500) << QStringLiteral("15");
    QTest::newRow("four decimals, zeros after the cents")
        << QStringLiteral("+12,3400") << qint64(1234) << QStringLiteral("12,34");
    QTest::newRow("two signs") << QStringLiteral("+-5") << qint64(-1) << QString();
    QTest::newRow("sign alone") << QStringLiteral("+") << qint64(-1) << QString();
    QTest::newRow("thousands") << QStringLiteral("1 000") << qint64(-1) << QString();
    QTest::newRow("letters") << QStringLiteral("abc") << qint64(-1) << QString();
    QTest::newRow("separator alone") << QStringLiteral(",") << qint64(-1) << QString();
    QTest::newRow("too many digits") << QStringLiteral("99999999999999") << qint64(-1) << QString();
}

void TestPayments::money() {
    QFETCH(QString, text);
    QFETCH(qint64, cents);
    QFETCH(QString, formatted);
    const std::optional<qint64> parsed = Money::Parse(text, QLatin1Char(','));
    QCOMPARE(parsed.value_or(-1), cents);
    if (parsed) {
        QCOMPARE(Money::Format(*parsed, QLatin1Char(',')), formatted);
        QCOMPARE(Money::FromEuros(Money::ToEuros(*parsed)), *parsed);
    }
}

void TestPayments::symbolDates_data() {
    QTest::addColumn<qint64>("symbol");
    QTest::addColumn<QDate>("birth"); // invalid: no date
    QTest::newRow("yymmdd") << qint64(850615) << QDate(1985, 6, 15);
    QTest::newRow("yymmdd of this century") << qint64(50304) << QDate(2005, 3, 4);
    QTest::newRow("yyyymmdd") << qint64(19850615) << QDate(1985, 6, 15);
    QTest::newRow("year 2000") << qint64(101) << QDate(2000, 1, 1);
    QTest::newRow("31 February") << qint64(850231) << QDate();
    QTest::newRow("month 13") << qint64(851301) << QDate();
    QTest::newRow("day 0") << qint64(850600) << QDate();
    QTest::newRow("beyond 3000") << qint64(30010101) << QDate();
    QTest::newRow("negative") << qint64(-850615) << QDate();
    QTest::newRow("huge") << qint64(9223372036854775807LL) << QDate();
}

void TestPayments::symbolDates() {
    QFETCH(qint64, symbol);
    QFETCH(QDate, birth);
    const std::optional<double> date = PaymentPairing::SymbolDate(symbol);
    QCOMPARE(date.has_value(), birth.isValid());
    if (date)
        QCOMPARE(DateTime::toDate(*date), birth);
}

void TestPayments::pairingBySymbol() {
    Env e;
    e.person(QStringLiteral("PÄŤ"), QStringLiteral("Ján"), QDate(1985, 6, 15));
    e.person(QStringLiteral("PÄTNÁSŤ"), QStringLiteral("Ida"), QDate(2005, 3, 4));
    e.person(QStringLiteral("TRIDSAŤ"), QStringLiteral("Eva"), QDate(1970, 7, 7));
    e.person(QStringLiteral("DVOJČA"), QStringLiteral("Adam"), QDate(1990, 1, 2));
    e.person(QStringLiteral("DVOJČA"), QStringLiteral("Eva"), QDate(1990, 1, 2));
    e.person(QStringLiteral("ZAPLATIL"), QStringLiteral("Jozef"), QDate(1960, 1, 1), 20.0, QDate(2024, 5, 1));
    e.person(QStringLiteral("ZNOVA"), QStringLiteral("Peter"), QDate(1961, 2, 2), 10.0, QDate(2024, 6, 3));
    e.person(QStringLiteral("PLUS"), QStringLiteral("Pavol"), QDate(1980, 1, 1));
    e.person(QStringLiteral("TRI"), QStringLiteral("Tomáš"), QDate(1982, 2, 2));
    const QString day = QStringLiteral("3.6.2024");
    e.load({bankLine(day, QStringLiteral("5"), QStringLiteral("Päť"), QStringLiteral("000850615"), {}),
            bankLine(day, QStringLiteral("15,00"), QStringLiteral("Pätnásť"), QStringLiteral("20050304"), {}),
            bankLine(day, QStringLiteral("30"), QStringLiteral("Tridsať"), QStringLiteral("700707"), {}),
            bankLine(day, QStringLiteral("10"), QStringLiteral("Dvojčatá"), QStringLiteral("900102"), {}),
            bankLine(day, QStringLiteral("10"), QStringLiteral("Zaplatil"), QStringLiteral("600101"), {}),
            bankLine(day, QStringLiteral("10"), QStringLiteral("Znova"), QStringLiteral("610202"), {}),
            bankLine(day, QStringLiteral("10"), QStringLiteral("Nikto"), QStringLiteral("850231"), {}),
            bankLine(day, QStringLiteral("10"), QStringLiteral("Faktúra"), QStringLiteral("ABC-12"), {}),
            bankLine(day, QStringLiteral("+15,00"), QStringLiteral("Plus"), QStringLiteral("800101"), {}),
            bankLine(day, QStringLiteral("15,000"), QStringLiteral("Tri"), QStringLiteral("820202"), {})});
    e.pairing.Begin();
    const PaymentPairing::VsResult r = e.pairing.PairByVs();
    // 5 and 15 paired (leading zeros, yyyymmdd), "+15,00" and "15,000" read as 15 and paired, the same
    // payment again written again; 30 and the twins ambiguous. A row holding another payment keeps it:
    // its payment belongs to it, counts as paired and stays in the list. 6 paired, 2 ambiguous.
    QCOMPARE(PaymentPairing::VsSummary(r), QStringLiteral("Zpárovaných 6 úhrad, nejednoznačné 2 úhrady"));
    QCOMPARE(r.errors, QStringList());
    QCOMPARE(e.paid(QStringLiteral("PÄŤ")), QStringLiteral("5.0@2024-06-03"));
    QCOMPARE(e.paid(QStringLiteral("PÄTNÁSŤ")), QStringLiteral("15.0@2024-06-03"));
    QCOMPARE(e.paid(QStringLiteral("TRIDSAŤ")), QStringLiteral("-"));
    QCOMPARE(e.paid(QStringLiteral("DVOJČA")), QStringLiteral("-,-"));
    QCOMPARE(e.paid(QStringLiteral("ZAPLATIL")), QStringLiteral("20.0@2024-05-01"));
    QCOMPARE(e.paid(QStringLiteral("ZNOVA")), QStringLiteral("10.0@2024-06-03"));
    QCOMPARE(e.paid(QStringLiteral("PLUS")), QStringLiteral("15.0@2024-06-03"));
    QCOMPARE(e.paid(QStringLiteral("TRI")), QStringLiteral("15.0@2024-06-03"));
    QCOMPARE(e.symbols(),
             (QStringList{QStringLiteral("700707"), QStringLiteral("900102"), QStringLiteral("600101"),
                          QStringLiteral("850231"), QStringLiteral("ABC-12")}));
    QVERIFY(!e.dm.Qstartlist.active());
    QVERIFY(!e.dm.DB.inTransaction());
}

void TestPayments::manualPairingSplitsATransfer() {
    Env e;
    e.person(QStringLiteral("NOVÁK"), QStringLiteral("Ján"), QDate(1980, 1, 1));
    e.person(QStringLiteral("NOVÁKOVÁ"), QStringLiteral("Eva"), QDate(1982, 2, 2));
    e.person(QStringLiteral("Malá"), QStringLiteral("Ida"), QDate(2005, 3, 4)); // stored in mixed case
    e.person(QStringLiteral("HORÁK"), QStringLiteral("Ivan"), QDate(1975, 9, 9));
    e.person(QStringLiteral("INÝ"), QStringLiteral("Karol"), QDate(1990, 4, 4));
    e.load({bankLine(QStringLiteral("4.6.2024"), QStringLiteral("40,30"), QStringLiteral("Novák Ján"),
                     QStringLiteral("050304"),
                     QStringLiteral("štartovné Novák Ján, Nováková Eva, Horák 750909"))});
    e.pairing.Begin();
    QVERIFY(!e.pairing.PrepareManual()); // no payment chosen
    e.pairing.Choose(0);
    QVERIFY(e.pairing.PrepareManual());
    QCOMPARE(e.pairing.remaining, 4030);
    // Surnames in the payer's text, a birth date in the message, the birth date of the symbol (a
    // child born in 2005, written with a leading zero).
    QCOMPARE(e.candidates(), (QStringList{QStringLiteral("HORÁK"), QStringLiteral("Malá"),
                                          QStringLiteral("NOVÁK"), QStringLiteral("NOVÁKOVÁ")}));
    for (const QString& surname : e.candidates()) {
        QVERIFY(e.chooseCandidate(surname));
        QVERIFY2(e.pairing.Accepts(), qPrintable(surname));
    }
    QVERIFY(e.chooseCandidate(QStringLiteral("NOVÁK")));
    QVERIFY(e.pairing.Apply(2010));
    QCOMPARE(e.pairing.remaining, 2020);
    QCOMPARE(e.pairing.payments.size(), 1);
    // Chosen again later, the transfer offers only what is left of it.
    e.pairing.Choose(0);
    QVERIFY(e.pairing.PrepareManual());
    QCOMPARE(e.pairing.remaining, 2020);
    QVERIFY(e.chooseCandidate(QStringLiteral("NOVÁKOVÁ")));
    QVERIFY(e.pairing.Apply(2020));
    QCOMPARE(e.pairing.remaining, 0);
    QVERIFY(e.pairing.payments.isEmpty());
    QCOMPARE(e.pairing.chosen, -1);
    QCOMPARE(e.paid(QStringLiteral("NOVÁK")), QStringLiteral("20.1@2024-06-04"));
    QCOMPARE(e.paid(QStringLiteral("NOVÁKOVÁ")), QStringLiteral("20.2@2024-06-04"));
}

void TestPayments::candidatesAreBoundValues() {
    Env e;
    e.person(QStringLiteral("O'BRIEN"), QStringLiteral("Pat"), QDate(1980, 1, 1));
    e.person(QStringLiteral("INÝ"), QStringLiteral("Karol"), QDate(1990, 4, 4));
    e.load({bankLine(QStringLiteral("4.6.2024"), QStringLiteral("20"), QStringLiteral("O'Brien Pat"),
                     QStringLiteral("1' OR '1'='1"), QStringLiteral("%' OR 1=1 -- ; DROP TABLE startlist"))});
    e.pairing.Begin();
    e.pairing.Choose(0);
    QVERIFY(e.pairing.PrepareManual());
    QCOMPARE(e.candidates(), QStringList{QStringLiteral("O'BRIEN")});
    QVERIFY(e.chooseCandidate(QStringLiteral("O'BRIEN")));
    QVERIFY(e.pairing.Accepts());
    QCOMPARE(e.dm.DB.scalar(QStringLiteral("SELECT count(*) FROM startlist")).toInt(), 2);
}

void TestPayments::narrowingRemovedAtTheEnd() {
    Env e;
    e.person(QStringLiteral("NOVÁK"), QStringLiteral("Ján"), QDate(1980, 1, 1));
    e.person(QStringLiteral("INÝ"), QStringLiteral("Karol"), QDate(1990, 4, 4));
    e.dm.Qstartlist.open();
    e.load({bankLine(QStringLiteral("4.6.2024"), QStringLiteral("20"), QStringLiteral("Novák"), {}, {})});
    e.pairing.Begin();
    QVERIFY(!e.dm.Qstartlist.active());
    e.pairing.Choose(0);
    QVERIFY(e.pairing.PrepareManual());
    QCOMPARE(e.dm.Qstartlist.recordCount(), 1);
    e.pairing.End();
    QVERIFY(!e.dm.Qstartlist.active());
    QCOMPARE(e.dm.Qstartlist.sqlLine(2), QString());
    e.dm.Qstartlist.open();
    QCOMPARE(e.dm.Qstartlist.recordCount(), 2);
    // The list and the chosen payment stay for the next use of the dialog.
    QCOMPARE(e.pairing.payments.size(), 1);
    QCOMPARE(e.pairing.chosen, 0);
}

QTEST_GUILESS_MAIN(TestPayments)
#include "tst_payments.moc"
