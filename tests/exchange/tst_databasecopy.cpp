/*
 * Checks the offer to replace the local database with a newer copy found on a removable disk.
 * Folders in a temporary directory play the disks, FakeMedia hands them to OfferDatabaseCopies(),
 * and scripted prompts give the answers. The file times decide whether a question comes at all, so
 * disk() sets them explicitly. The contents are short words instead of real databases, which makes
 * it plain whose bytes ended up in the target. One test goes through the main window instead and
 * has to put the global media object back afterwards.
 */
#include "foundation/DatabaseCopy.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestDatabaseCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void offers_data();
    void offers();
    void windowOffersBeforeConnecting();
    void journalOfTheOldDatabaseGoesWithIt_data();
    void journalOfTheOldDatabaseGoesWithIt();
};

namespace {

// Returns whatever the test has put into the list, in that order, so the order of the questions is
// known.
struct FakeMedia : RemovableMedia {
    QStringList list;
    QStringList folders() const override { return list; }
};

// A disk folder with a database file of the content, modified at the time.
QString disk(const QTemporaryDir& root, const QString& name, const QByteArray& content,
             const QDateTime& time) {
    // An empty name gives the root folder itself. The tests use that to write the local database
    // with the same function as the copies.
    const QString folder = root.filePath(name);
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/Kolmary.sqlite"));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(content);
        // The bytes must reach the file before its time is set. Left in the buffer they would be
        // written on closing, and that would move the modification time to the present.
        f.flush();
        f.setFileTime(time, QFileDevice::FileModificationTime);
    }
    return folder;
}

// A file that cannot be opened yields the word missing, which tells it apart from an empty file
// and reads well in a failed comparison.
QByteArray content(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
}

} // namespace

void TestDatabaseCopy::offers_data() {
    QTest::addColumn<QStringList>(
        "disks"); // "name:content:days from the target's time", "-" for an empty disk
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("no removable disk") << QStringList{} << true << QList<bool>{} << 0 << QByteArray("local");
    QTest::newRow("disk without the file")
        << QStringList{QStringLiteral("-")} << true << QList<bool>{} << 0 << QByteArray("local");
    QTest::newRow("older copy: no question")
        << QStringList{QStringLiteral("a:old:-1")} << true << QList<bool>{} << 0 << QByteArray("local");
    QTest::newRow("newer copy, No") << QStringList{QStringLiteral("a:new:1")} << true << QList<bool>{false}
                                    << 1 << QByteArray("local");
    // Even with nothing to lose the question is asked; the copy is made because the answer is Yes.
    QTest::newRow("missing target counts as older")
        << QStringList{QStringLiteral("a:new:1")} << false << QList<bool>{true} << 1 << QByteArray("new");
    // The second disk is still offered after the first copy has been accepted, and its content
    // replaces that of the first.
    QTest::newRow("two newer disks, Yes to both: the second copy stays")
        << QStringList{QStringLiteral("a:first:1"), QStringLiteral("b:second:2")} << true
        << QList<bool>{true, true} << 2 << QByteArray("second");
}

void TestDatabaseCopy::offers() {
    QFETCH(QStringList, disks);
    QFETCH(bool, targetExists);
    QFETCH(QList<bool>, answers);
    QFETCH(int, questions);
    QFETCH(QByteArray, result);
    QTemporaryDir root;
    // Ten days back leaves room for the offsets of the rows: the newest copy, at plus two days, is
    // still eight days old and not in the future.
    const QDateTime base = QDateTime::currentDateTime().addDays(-10);
    const QString target = root.filePath(QStringLiteral("Kolmary.sqlite"));
    if (targetExists)
        disk(root, QString(), "local", base);
    FakeMedia media;
    for (const QString& d : std::as_const(disks)) {
        if (d == QLatin1String("-")) {
            // The folder exists but holds no Kolmary.sqlite, like a stick with other things on it.
            QDir().mkpath(root.filePath(QStringLiteral("empty")));
            media.list.append(root.filePath(QStringLiteral("empty")));
            continue;
        }
        // For example a:new:1 becomes folder a with a database file containing new, dated one day
        // after the target.
        const QStringList parts = d.split(QLatin1Char(':'));
        media.list.append(disk(root, parts.at(0), parts.at(1).toUtf8(), base.addDays(parts.at(2).toInt())));
    }
    ScriptedPrompts prompts;
    prompts.answers = answers;
    OfferDatabaseCopies(media, target, prompts);
    // The expected list repeats the text once per question, so this compares the number of
    // questions as well as their wording.
    QCOMPARE(prompts.texts(QStringLiteral("question")),
             QStringList(questions, QStringLiteral("Kopírovať databázu z externého disku?")));
    for (const auto& shown : std::as_const(prompts.shown)) {
        QCOMPARE(shown.caption, QStringLiteral("Import databázy"));
        QCOMPARE(shown.defaultButton, Prompts::Default::No); // Enter keeps the database in the folder
    }
    // With no target and no question the file must not appear from nowhere. The row without a
    // target has one question, so its result column applies.
    QCOMPARE(content(target), targetExists || questions > 0 ? result : QByteArray("missing"));
}

void TestDatabaseCopy::journalOfTheOldDatabaseGoesWithIt_data() {
    QTest::addColumn<bool>("copy");
    QTest::newRow("copied: the old journal would spoil the copy") << true;
    QTest::newRow("declined: the old database keeps its journal") << false;
}

void TestDatabaseCopy::journalOfTheOldDatabaseGoesWithIt() {
    QFETCH(bool, copy);
    QTemporaryDir root;
    const QDateTime base = QDateTime::currentDateTime().addDays(-10);
    const QString target = root.filePath(QStringLiteral("Kolmary.sqlite"));
    disk(root, QString(), "local", base);
    // SQLite looks for a rollback journal under the database name plus -journal and would play it
    // back into whatever database now has that name.
    QFile journal(target + QStringLiteral("-journal"));
    QVERIFY(journal.open(QIODevice::WriteOnly));
    journal.write("hot");
    // Closed before the offer, so that no open handle of the test gets in the way of deleting the
    // journal.
    journal.close();
    FakeMedia media;
    media.list.append(disk(root, QStringLiteral("a"), "new", base.addDays(1)));
    ScriptedPrompts prompts;
    prompts.answers = {copy};
    OfferDatabaseCopies(media, target, prompts);
    QCOMPARE(content(target), copy ? QByteArray("new") : QByteArray("local"));
    // The journal belongs to the old content: it goes when the copy is accepted and stays when it
    // is declined.
    QCOMPARE(QFile::exists(journal.fileName()), !copy);
}

void TestDatabaseCopy::windowOffersBeforeConnecting() {
    TestEnv env;
    // Shut down first, then the file is deleted. With no local database the copy on the stick
    // counts as newer whatever its time.
    env.dm->Shutdown();
    QFile::remove(env.path(QStringLiteral("Kolmary.sqlite")));
    QTemporaryDir stick;
    FakeMedia media;
    media.list = {disk(stick, QStringLiteral("usb"), "copy", QDateTime::currentDateTime())};
    // Remembered so that the global setting can be restored. FakeMedia lives on this stack, and a
    // pointer to it must not outlast the test.
    const RemovableMedia& before = CurrentRemovableMedia();
    SetRemovableMedia(&media);
    env.prompts.answers = {true};
    // Building the window is enough to bring up the question. The media are restored right after
    // it and before the first check, because a failed QCOMPARE returns from the function at once.
    const MainWindow w(*env.dm);
    SetRemovableMedia(&before);
    QCOMPARE(env.prompts.texts(QStringLiteral("question")).size(), 1);
    QCOMPARE(content(env.path(QStringLiteral("Kolmary.sqlite"))), QByteArray("copy"));
}

QTEST_MAIN(TestDatabaseCopy)
#include "tst_databasecopy.moc"
