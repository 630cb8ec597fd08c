#include "app/DateTime.h"
#include "tests/support/TestSupport.h"
#include "timing/TimesFiles.h"

#include <QtTest>

class TestTimesFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void finishTimeText_data();
    void finishTimeText();
    void autosaveName();
    void csvQuoting_data();
    void csvQuoting();
    void saveReplacesWholeFile();
    void parseReadsWhatWasWritten();
    void recoveryFileIsEightBytes();
    void recoveryFolderFromEnvironment();
    void startersAndDropStarted();
    void startersOfMassStart();
    void onCourse();
};

void TestTimesFiles::finishTimeText_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("12 min 34.3 s") << qint64(754300) << QStringLiteral("00:12:34,300");
    QTest::newRow("whole second") << qint64(20000) << QStringLiteral("00:00:20,0");
    QTest::newRow("hours") << qint64(3723900) << QStringLiteral("01:02:03,900");
}

void TestTimesFiles::finishTimeText() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(TimesFiles::FinishTimeText(DateTime::fromMs(ms), FormatSettings::slovak()), text);
}

void TestTimesFiles::autosaveName() {
    QCOMPARE(TimesFiles::AutosaveFileName(QDateTime(QDate(2024, 1, 20), QTime(10, 35, 59))),
             QStringLiteral("stopky_20240120_1035.csv"));
}

void TestTimesFiles::csvQuoting_data() {
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("title row, empty first cell")
        << QStringList{QString(), QStringLiteral("Čas"), QStringLiteral("Štart.číslo"),
                       QStringLiteral("Meno")}
        << QByteArray(",Čas,Štart.číslo,Meno\r\n");
    QTest::newRow("blank and parentheses quoted")
        << QStringList{QStringLiteral("1"), QStringLiteral("00:12:34,300"), QStringLiteral("12"),
                       QStringLiteral("Novák Ján (1./1.)")}
        << QByteArray("1,\"00:12:34,300\",12,\"Novák Ján (1./1.)\"\r\n");
    QTest::newRow("inner quotes doubled")
        << QStringList{QStringLiteral("a\"b"), QStringLiteral("tab\there"), QString(), QString()}
        << QByteArray("\"a\"\"b\",\"tab\there\",,\r\n");
}

void TestTimesFiles::csvQuoting() {
    QFETCH(QStringList, row);
    QFETCH(QByteArray, line);
    QCOMPARE(TimesFiles::GridToCsv({row}), line);
    QCOMPARE(TimesFiles::ParseCsv(line), (QList<QStringList>{row}));
}

void TestTimesFiles::saveReplacesWholeFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stopky_20240120_1035.csv"));
    QList<QStringList> rows{{QString(), QStringLiteral("Čas")}, {QStringLiteral("1"), QStringLiteral("x")}};
    QVERIFY(TimesFiles::SaveGrid(path, rows));
    rows.removeLast();
    QVERIFY(TimesFiles::SaveGrid(path, rows));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray(",Čas\r\n"));
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             QStringList{QStringLiteral("stopky_20240120_1035.csv")});
    QVERIFY(!TimesFiles::SaveGrid(dir.filePath(QStringLiteral("missing/x.csv")), rows));
}

void TestTimesFiles::parseReadsWhatWasWritten() {
    const QByteArray content = ",Čas,Štart.číslo,Meno\r\n\r\n1,\"00:00:21,0\",5,\"A, \"\"B\"\"\"\n";
    const QList<QStringList> rows = TimesFiles::ParseCsv(content);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(1), (QStringList{QStringLiteral("1"), QStringLiteral("00:00:21,0"), QStringLiteral("5"),
                                      QStringLiteral("A, \"B\"")}));
}

void TestTimesFiles::recoveryFileIsEightBytes() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stopky.tmp"));
    const double moment = DateTime::fromDateTime(QDateTime(QDate(2024, 6, 1), QTime(9, 59, 30)));
    QVERIFY(TimesFiles::WriteRecoveryFile(path, moment));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QCOMPARE(bytes.size(), 8);
    double fromBytes = 0;
    const quint64 bits = qFromLittleEndian<quint64>(bytes.constData());
    std::memcpy(&fromBytes, &bits, 8);
    QCOMPARE(fromBytes, moment);
    QCOMPARE(TimesFiles::ReadRecoveryFile(path), std::optional<double>(moment));
    QCOMPARE(TimesFiles::ReadRecoveryFile(dir.filePath(QStringLiteral("none"))), std::nullopt);
}

void TestTimesFiles::recoveryFolderFromEnvironment() {
    const QByteArray temp = qgetenv("TEMP");
    qputenv("TEMP", "/some/where");
    QCOMPARE(TimesFiles::RecoveryFilePath(), QStringLiteral("/some/where/stopky.tmp"));
    qputenv("TEMP", temp);
}

namespace {
void starter(TDM& dm, int stc, const QString& surname, const QVariant& start, const QString& note = {}) {
    dm.DB.exec(
        QStringLiteral("INSERT INTO startlist (kolmary, kategoria, start_cislo, priezvisko, meno, klub, "
                       "cas_start, poznamka) VALUES ('10KM', 'M20', :n, :p, 'Ján', 'ŠK', :c, :note)"),
        {{QStringLiteral("n"), SqlValue::integer(stc)},
         {QStringLiteral("p"), SqlValue::text(surname)},
         {QStringLiteral("c"), start.isNull() ? SqlValue() : SqlValue::dateTime(start.toDouble())},
         {QStringLiteral("note"), note.isEmpty() ? SqlValue() : SqlValue::text(note)}});
    dm.CommitWork();
}
double sec(int s) {
    return DateTime::fromMs(qint64(s) * 1000);
}
} // namespace

void TestTimesFiles::startersAndDropStarted() {
    TestEnv env;
    starter(*env.dm, 1, QStringLiteral("Prvý"), sec(0));
    starter(*env.dm, 2, QStringLiteral("Druhý"), sec(30));
    starter(*env.dm, 3, QStringLiteral("Tretí"), sec(60));
    TPretekari list;
    QCOMPARE(LoadStarters(*env.dm, list, sec(10)), 2);
    QCOMPARE(list.first().StartCislo, 2);
    QCOMPARE(list.first().Meno, QStringLiteral("Druhý Ján"));
    QCOMPARE(list.first().Kategoria, QStringLiteral("M20"));
    QVERIFY(!DropStarted(list, sec(29)));
    QVERIFY(DropStarted(list, sec(30)));
    QCOMPARE(list.size(), 1);
    QVERIFY(DropStarted(list, sec(100)));
    QVERIFY(list.isEmpty());
}

void TestTimesFiles::startersOfMassStart() {
    TestEnv env;
    starter(*env.dm, 1, QStringLiteral("Prvý"), QVariant());
    starter(*env.dm, 2, QStringLiteral("Druhý"), QVariant());
    TPretekari list;
    QCOMPARE(LoadStarters(*env.dm, list, -sec(30)), 2);
    QCOMPARE(list.first().CasStart, 0.0);
    QCOMPARE(LoadStarters(*env.dm, list, sec(0)), 0);
}

void TestTimesFiles::onCourse() {
    TestEnv env;
    starter(*env.dm, 1, QStringLiteral("Prvý"), sec(0));
    starter(*env.dm, 2, QStringLiteral("Druhý"), sec(30));
    starter(*env.dm, 3, QStringLiteral("Chorý"), sec(0), QStringLiteral("DNS"));
    starter(*env.dm, 4, QStringLiteral("Bez času"), QVariant());
    QList<qint64> numbers;
    for (const NaTratiRow& r : OnCourse(*env.dm, sec(10)))
        numbers.append(r.StartCislo);
    QCOMPARE(numbers, (QList<qint64>{4, 1}));
    TStartVyslInfo info;
    QVERIFY(env.dm->FinishEntry(1, false, sec(100), info));
    numbers.clear();
    for (const NaTratiRow& r : OnCourse(*env.dm, sec(40)))
        numbers.append(r.StartCislo);
    QCOMPARE(numbers, (QList<qint64>{4, 2}));
}

QTEST_GUILESS_MAIN(TestTimesFiles)
#include "tst_timesfiles.moc"
