// Both file parsers on thousands of random and mutated inputs (a fixed seed, so every run is the
// same): no crash, only sound rows, and imports of mutated registrations that store exactly their new
// rows and leave no open transaction. The libFuzzer targets of tests/fuzz run the same parsers for as
// long as one likes.

#include "exchange/PaymentsFile.h"
#include "exchange/RegistrationsImport.h"
#include "foundation/DateTime.h"
#include "tests/support/TestSupport.h"

#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTest>

class TestParserFuzz : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void registrations();
    void payments();
    void mutatedRegistrationsImport();
};

namespace {

QByteArray seedRegistrations() {
    QByteArray file;
    const QStringList races = {QStringLiteral("10KM"), QStringLiteral("5KM"), QStringLiteral("XX")};
    for (int i = 0; i < 6; ++i)
        file += RegistrationLine({QStringLiteral("Šťastný%1").arg(i), QStringLiteral("jÁN mARIA"),
                                  i % 2 ? QStringLiteral("M") : QStringLiteral("Z"),
                                  QStringLiteral("1985-06-1%1").arg(i), QStringLiteral("Hlavná 1"),
                                  QStringLiteral("Žilina"), QStringLiteral("010 01"), QStringLiteral("SVK"),
                                  QStringLiteral("0905"), QStringLiteral("a@b.sk"), QStringLiteral("ŠK"),
                                  races.at(i % 3), QStringLiteral("2024-05-20"),
                                  i % 3 ? QStringLiteral("20") : QString()}) +
                (i % 2 ? "\r\n" : "\n");
    return file;
}

QByteArray seedPayments(bool utf16) {
    const QString text =
        QStringLiteral("Dátum\tSuma\r\n3.6.2024\t15,00\tEUR\tŠťastný Ján\t\t\t\t\t\t\t\t\t\t0850615\t"
                       "štartovné\r\n\r\n4.6.2024\t40\tEUR\tNovák\t\t\t\t\t\t\t\t\t\t20050304\tx\n");
    if (!utf16)
        return text.toUtf8();
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE") + QByteArray(encoder(text));
}

// One random change of the kinds that break files: a byte flipped, bytes cut out, inserted or
// repeated, a line end added, the file truncated.
QByteArray mutate(QByteArray data, QRandomGenerator& rnd) {
    const int changes = 1 + int(rnd.bounded(6));
    for (int c = 0; c < changes; ++c) {
        const qsizetype at = data.isEmpty() ? 0 : qsizetype(rnd.bounded(quint32(data.size())));
        switch (rnd.bounded(7)) {
        case 0:
            if (!data.isEmpty())
                data[at] = char(rnd.bounded(256));
            break;
        case 1:
            data.remove(at, qsizetype(rnd.bounded(40)));
            break;
        case 2:
            data.insert(at, QByteArray(1 + int(rnd.bounded(8)), char(rnd.bounded(256))));
            break;
        case 3:
            data.insert(at, rnd.bounded(2) ? "\r" : "\n");
            break;
        case 4:
            data.truncate(at);
            break;
        case 5:
            data.insert(at, data.mid(at, qsizetype(rnd.bounded(300))));
            break;
        default:
            data.insert(at, "\xC3\x28\xE2\x82\xFF\xFE\xD8\x00");
            break;
        }
    }
    return data;
}

QByteArray randomBytes(QRandomGenerator& rnd) {
    QByteArray data(qsizetype(rnd.bounded(2000)), Qt::Uninitialized);
    for (char& c : data)
        c = char(rnd.bounded(256));
    return data;
}

} // namespace

void TestParserFuzz::registrations() {
    QRandomGenerator rnd(18);
    const QByteArray seed = seedRegistrations();
    QCOMPARE(ParseRegistrations(seed).rows.size(), 6);
    int rows = 0;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray data = i % 3 == 0 ? randomBytes(rnd) : mutate(seed, rnd);
        const RegistrationsParse parse = ParseRegistrations(data);
        rows += int(parse.rows.size());
        // Each line is either a row or a problem, never both; blank lines are neither.
        QVERIFY(parse.rows.size() + parse.problems.size() <= data.count('\n') + data.count('\r') + 1);
        for (const Registration& r : parse.rows) {
            QCOMPARE(ReadFileDate(r.birthDate), std::optional<double>(r.birthDateValue));
            QVERIFY(r.surname.toUtf8().size() <= 20 && r.race.toUtf8().size() <= 5);
        }
    }
    QVERIFY(rows > 1000); // the mutations leave most lines readable
    // A line far longer than its fields.
    const QByteArray huge = seed.left(279) + QByteArray(5000000, 'x') + "\n" + seed;
    QCOMPARE(ParseRegistrations(huge).rows.size(), 7);
}

void TestParserFuzz::payments() {
    QRandomGenerator rnd(53);
    const FormatSettings formats = FormatSettings::slovak();
    for (const bool utf16 : {false, true}) {
        const QByteArray seed = seedPayments(utf16);
        QCOMPARE(ParsePayments(seed, formats).rows.size(), 2);
        for (int i = 0; i < 2000; ++i) {
            const QByteArray data = i % 4 == 0 ? randomBytes(rnd) : mutate(seed, rnd);
            const PaymentsParse parse = ParsePayments(data, formats);
            for (const Payment& p : parse.rows) {
                QVERIFY(p.line >= 2);
                QVERIFY(formats.parseDate(p.date).has_value());
                for (const QString& field : p.listFields())
                    QVERIFY(!field.contains(QLatin1Char('\t')) && !field.contains(QLatin1Char('\n')) &&
                            !field.contains(QLatin1Char('\r')) &&
                            !field.contains(QChar::ReplacementCharacter));
            }
        }
    }
}

void TestParserFuzz::mutatedRegistrationsImport() {
    TestEnv env;
    TDM& dm = *env.dm;
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh"), DateTime::fromDate(QDate(2024, 6, 15)));
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M"), QStringLiteral("M"), 0, 99);
    addRace(dm, QStringLiteral("5KM"), QStringLiteral("Beh"), DateTime::fromDate(QDate(2024, 6, 15)));
    QRandomGenerator rnd(5);
    const QByteArray seed = seedRegistrations();
    int added = 0;
    for (int i = 0; i < 150; ++i) {
        const RegistrationsParse parse = ParseRegistrations(mutate(seed, rnd));
        const int before = dm.DB.scalar(QStringLiteral("SELECT count(*) FROM startlist")).toInt();
        const RegistrationsImport::Result r =
            RegistrationsImport::Import(dm, parse.rows, [](const QString&) {});
        QCOMPARE(r.added + r.existing + r.unknown, int(parse.rows.size()));
        QCOMPARE(dm.DB.scalar(QStringLiteral("SELECT count(*) FROM startlist")).toInt(), before + r.added);
        QVERIFY(!dm.DB.inTransaction());
        QVERIFY(!dm.Qstartlist.hasPendingUpdates());
        added += r.added;
    }
    // The first import brings the readable seed rows; later ones are mostly the same people again.
    QVERIFY(added >= 4);
}

QTEST_GUILESS_MAIN(TestParserFuzz)
#include "tst_parserfuzz.moc"
