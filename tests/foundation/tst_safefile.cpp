/*
 * Checks that a file written through SafeFile is either replaced whole or left with its old bytes,
 * and that nothing else stays in its folder. The first two tests share check(), which runs once
 * for each row of ways_data() and sends the bytes through writeBy(), so that the three ways of
 * writing meet the same expectations. A full disk is imitated by a process limit on file size,
 * held only while the write runs. The last two tests cover a missing folder and a writer dropped
 * before its commit.
 */
#include "foundation/KolmaryError.h"
#include "foundation/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

// The disk takes no more than limit bytes of a file, as a full disk would refuse the rest; even root
// is held to it, unlike to file permissions.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        // Without this the signal sent for a write past the limit would end the test process;
        // ignored, it lets the write fail with an error.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit small = m_saved;
        // Only the soft limit is lowered; the hard one stays, so the destructor may raise the
        // limit again without special rights.
        small.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
};

enum class Way { Write, TryWrite, Writer };

// Writes bytes by one of the ways; the error text, empty on success.
QString writeBy(Way way, const QString& path, const QByteArray& bytes) {
    switch (way) {
    case Way::Write:
        try {
            SafeFile::Write(path, bytes);
        } catch (const KolmaryError& e) {
            return e.message();
        }
        return {};
    case Way::TryWrite: {
        QString error;
        return SafeFile::TryWrite(path, bytes, &error) ? QString() : error;
    }
    case Way::Writer: {
        // Piece by piece, as a PDF is written.
        SafeFile::Writer writer(path);
        if (!writer.open())
            return writer.errorString();
        // The results of the single writes are not looked at: a failed piece has to show in
        // commit().
        for (qsizetype at = 0; at < bytes.size(); at += 7)
            writer.device()->write(bytes.mid(at, 7));
        return writer.commit() ? QString() : writer.errorString();
    }
    }
    return {};
}

} // namespace

class TestSafeFile : public QObject {
    Q_OBJECT
private slots:
    void replacesTheFileWhole() { check(false); }
    void replacesTheFileWhole_data() { ways_data(); }
    void aFullDiskLeavesTheOldFile() { check(true); }
    void aFullDiskLeavesTheOldFile_data() { ways_data(); }
    void aMissingFolderIsNamed();
    void aWriterNotCommittedChangesNothing();

private:
    // Kept out of the slots, or Qt Test would run them as tests of their own.
    static void ways_data();
    void check(bool fullDisk);
};

void TestSafeFile::ways_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("Write") << int(Way::Write);
    QTest::newRow("TryWrite") << int(Way::TryWrite);
    QTest::newRow("Writer") << int(Way::Writer);
}

void TestSafeFile::check(bool fullDisk) {
    QFETCH(int, way);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vysledky.txt"));
    const QByteArray older = QByteArray("older line\r\n").repeated(10);
    put(path, older);
    const QByteArray newer = QByteArray("a newer, longer line\r\n").repeated(50);
    QString error;
    {
        // The old file has 120 bytes and the new one 1100, so 300 lets the old size through and
        // stops the new one midway. The inner block lifts the limit before the checks, since it
        // holds for the whole process.
        const FileSizeLimit limit(fullDisk ? 300 : RLIM_INFINITY);
        error = writeBy(Way(way), path, newer);
    }
    QCOMPARE(bytesOf(path), fullDisk ? older : newer);
    QCOMPARE(error.isEmpty(), !fullDisk);
    // For the Writer only a text that is not empty is asked for; the other two must name the path.
    if (fullDisk && Way(way) != Way::Writer)
        QVERIFY2(error.startsWith(QStringLiteral("Chyba pri zápise do súboru \"%1\"").arg(path)),
                 qPrintable(error));
    // No temporary file stays beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("vysledky.txt")});
}

void TestSafeFile::aMissingFolderIsNamed() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nie/je/vysledky.txt"));
    try {
        SafeFile::Write(path, "x");
        QFAIL("no error");
    } catch (const KolmaryError& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Súbor \"%1\" nie je možné vytvoriť: ").arg(path)),
                 qPrintable(e.message()));
    }
    QVERIFY(!QFile::exists(path));
}

void TestSafeFile::aWriterNotCommittedChangesNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("listky.pdf"));
    put(path, "old");
    {
        // The block ends the writer's life without commit(), so its destructor has run before the
        // folder is looked at.
        SafeFile::Writer writer(path);
        QVERIFY(writer.open());
        writer.device()->write("half of a new file");
    }
    QCOMPARE(bytesOf(path), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("listky.pdf")});
}

QTEST_MAIN(TestSafeFile)
#include "tst_safefile.moc"
