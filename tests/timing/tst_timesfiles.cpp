/*
 * Checks the texts and files that keep finish times: the time format, the name and CSV content of
 * the saved grid, and the small recovery file that holds one moment. Sample rows go both ways,
 * through GridToCsv and back through ParseCsv. Tests that write files do so in temporary folders,
 * while the recovery path is checked as text alone.
 */
#include "foundation/DateTime.h"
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
};

void TestTimesFiles::finishTimeText_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    // 754300 ms is 754 s and 300 ms, that is 12 min 34 s, with the milliseconds after a decimal
    // comma.
    QTest::newRow("12 min 34.3 s") << qint64(754300) << QStringLiteral("00:12:34,300");
    // A whole second ends in a single 0, not in three.
    QTest::newRow("whole second") << qint64(20000) << QStringLiteral("00:00:20,0");
    QTest::newRow("hours") << qint64(3723900) << QStringLiteral("01:02:03,900");
}

void TestTimesFiles::finishTimeText() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(TimesFiles::FinishTimeText(DateTime::fromMs(ms), FormatSettings::slovak()), text);
}

void TestTimesFiles::autosaveName() {
    // Seconds are cut off, not rounded: 10:35:59 gives 1035, so saves within one minute get the
    // same name.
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
    // Without quotes the comma in the time would split the cell in two. The name holds no comma
    // and is quoted all the same.
    QTest::newRow("blank and parentheses quoted")
        << QStringList{QStringLiteral("1"), QStringLiteral("00:12:34,300"), QStringLiteral("12"),
                       QStringLiteral("Novák Ján (1./1.)")}
        << QByteArray("1,\"00:12:34,300\",12,\"Novák Ján (1./1.)\"\r\n");
    // Four cells need three separators, so the two empty cells at the end leave the line ending in
    // two commas.
    QTest::newRow("inner quotes doubled")
        << QStringList{QStringLiteral("a\"b"), QStringLiteral("tab\there"), QString(), QString()}
        << QByteArray("\"a\"\"b\",\"tab\there\",,\r\n");
}

void TestTimesFiles::csvQuoting() {
    QFETCH(QStringList, row);
    QFETCH(QByteArray, line);
    QCOMPARE(TimesFiles::GridToCsv({row}), line);
    // Reading the line back must give the same cells, so quoting loses nothing.
    QCOMPARE(TimesFiles::ParseCsv(line), (QList<QStringList>{row}));
}

void TestTimesFiles::saveReplacesWholeFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stopky_20240120_1035.csv"));
    QList<QStringList> rows{{QString(), QStringLiteral("Čas")}, {QStringLiteral("1"), QStringLiteral("x")}};
    QVERIFY(TimesFiles::SaveGrid(path, rows));
    // The second grid is shorter, so a tail left over from the first save would show in the bytes.
    rows.removeLast();
    QVERIFY(TimesFiles::SaveGrid(path, rows));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray(",Čas\r\n"));
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             QStringList{QStringLiteral("stopky_20240120_1035.csv")});
    // A missing folder is not created; the save reports failure.
    QVERIFY(!TimesFiles::SaveGrid(dir.filePath(QStringLiteral("missing/x.csv")), rows));
}

void TestTimesFiles::parseReadsWhatWasWritten() {
    // The blank line gives no row, and the last line ends in a bare line feed. Each doubled quote
    // inside the last cell stands for one quote.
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
    // Decoding as little-endian pins the byte order of the file whatever the machine; memcpy then
    // takes the 64 bits as a double, unchanged.
    const quint64 bits = qFromLittleEndian<quint64>(bytes.constData());
    std::memcpy(&fromBytes, &bits, 8);
    QCOMPARE(fromBytes, moment);
    QCOMPARE(TimesFiles::ReadRecoveryFile(path), std::optional<double>(moment));
    // A missing file gives no value, which the caller can tell from a stored moment.
    QCOMPARE(TimesFiles::ReadRecoveryFile(dir.filePath(QStringLiteral("none"))), std::nullopt);
}

void TestTimesFiles::recoveryFolderFromEnvironment() {
    // The variable belongs to the whole process, so its value is kept to be set again after the
    // check.
    const QByteArray temp = qgetenv("TEMP");
    qputenv("TEMP", "/some/where");
    QCOMPARE(TimesFiles::RecoveryFilePath(), QStringLiteral("/some/where/stopky.tmp"));
    qputenv("TEMP", temp);
}

QTEST_GUILESS_MAIN(TestTimesFiles)
#include "tst_timesfiles.moc"
