/*
 * Checks ProgramArguments in three areas: parsing the command line, the version and help texts,
 * and the choice of the default data folder. Parsing and the folder choice are table-driven: Qt
 * Test runs the slot once for each row of its _data partner, and QFETCH reads the cells by column
 * name, so names and types must agree in both. The folder test plays the home folder with a
 * temporary directory.
 */
#include "app/ProgramArguments.h"

#include "KolmaryVersion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The list holds no program name in front, so Parse is given only the words that would follow it.
QStringList args(std::initializer_list<const char*> words) {
    QStringList list;
    for (const char* word : words)
        list.append(QString::fromUtf8(word));
    return list;
}

QString text(const char* s) {
    return QString::fromUtf8(s);
}

} // namespace

class TestProgramArguments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void versionAndHelp();
    void defaultDataFolder_data();
    void defaultDataFolder();
};

void TestProgramArguments::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("dataDir");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("version");
    QTest::addColumn<bool>("refused");
    QTest::newRow("nothing") << QStringList() << QString() << false << false << false;
    QTest::newRow("--data DIR") << args({"--data", "/tmp/x"}) << text("/tmp/x") << false << false << false;
    QTest::newRow("--data=DIR") << args({"--data=/tmp/y"}) << text("/tmp/y") << false << false << false;
    // An option at the end with no word after it and, in the next row, an empty value after the
    // equals sign both count as a missing folder.
    QTest::newRow("--data without a folder") << args({"--data"}) << QString() << false << false << true;
    QTest::newRow("--data= empty") << args({"--data="}) << QString() << false << false << true;
    QTest::newRow("-h") << args({"-h"}) << QString() << true << false << false;
    QTest::newRow("--version") << args({"--version"}) << QString() << false << true << false;
    // The word after --data is taken as its value and parsing goes on, so one result carries both
    // the folder and the version flag.
    QTest::newRow("-v with --data") << args({"--data", "d", "-v"}) << text("d") << false << true << false;
    QTest::newRow("unknown option") << args({"--datta", "d"}) << QString() << false << false << true;
    QTest::newRow("a stray word") << args({"Kolmary.sqlite"}) << QString() << false << false << true;
}

void TestProgramArguments::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, dataDir);
    QFETCH(bool, help);
    QFETCH(bool, version);
    QFETCH(bool, refused);
    const ProgramArguments::Parsed parsed = ProgramArguments::Parse(arguments);
    QCOMPARE(parsed.error.isEmpty(), !refused);
    // A refused row ends here, so its folder and flag cells are never compared.
    if (refused)
        return;
    QCOMPARE(parsed.dataDir, dataDir);
    QCOMPARE(parsed.help, help);
    QCOMPARE(parsed.version, version);
}

void TestProgramArguments::versionAndHelp() {
    QCOMPARE(ProgramArguments::VersionText(),
             QStringLiteral("Kolmary %1\n").arg(QLatin1String(KolmaryVersion)));
    QVERIFY(QByteArray(KolmaryVersion).count('.') == 2);
    const QString help = ProgramArguments::HelpText();
    for (const char* option : {"--data", "--help", "--version"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
}

void TestProgramArguments::defaultDataFolder_data() {
    QTest::addColumn<QString>("current"); // relative to the home folder; "." is the home folder
    QTest::addColumn<bool>("database");   // the current folder holds Kolmary.sqlite
    QTest::addColumn<QString>("chosen");
    // The chosen folder is relative to home too: home without a database gives home/Kolmary, and
    // the next row shows that a database there keeps home itself.
    QTest::newRow("started from the menu: the home folder") << text(".") << false << text("Kolmary");
    QTest::newRow("the home folder holding a database") << text(".") << true << text(".");
    QTest::newRow("another folder") << text("races") << false << text("races");
    QTest::newRow("another folder with a database") << text("races") << true << text("races");
}

void TestProgramArguments::defaultDataFolder() {
    QFETCH(QString, current);
    QFETCH(bool, database);
    QFETCH(QString, chosen);
    QTemporaryDir home;
    QDir(home.path()).mkpath(current);
    const QString currentPath = QDir(home.path()).filePath(current);
    // An empty file is enough here; it is closed at the end of this block, before the folder is
    // chosen.
    if (database) {
        QFile file(QDir(currentPath).filePath(QStringLiteral("Kolmary.sqlite")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The home folder given with a trailing slash is the same folder.
    const QString got = ProgramArguments::DefaultDataFolder(currentPath, home.path() + QLatin1Char('/'));
    // Only paths are compared, and cleaning makes "home/." equal to "home"; the chosen folder need
    // not exist.
    QCOMPARE(QDir::cleanPath(got), QDir::cleanPath(QDir(home.path()).filePath(chosen)));
}

QTEST_GUILESS_MAIN(TestProgramArguments)
#include "tst_programarguments.moc"
