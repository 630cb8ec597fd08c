#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// The one way a file is written whole: the bytes go to a temporary file beside the target, every
// write and the flush are checked, the data is synced to the disk, and only then does the temporary
// file take the target's name (and the folder's entry is synced as well). A failure at any step
// leaves the file of that name as it was and the temporary file removed; a crash leaves either the
// old file or the new one, never a torn one.
namespace SafeFile {

// Throws KolmaryError naming the file: "Súbor "…" nie je možné vytvoriť: …" when the temporary file
// cannot be made, "Chyba pri zápise do súboru "…": …" when a write, the flush, the sync or the rename
// fails.
void Write(const QString& path, const QByteArray& bytes);
// The same without an exception: false and the reason in error.
bool TryWrite(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// A file written piece by piece through a device (a PDF page by page): open(), the writes through
// device(), then commit(). Destroyed without a commit, it leaves the target untouched.
class Writer {
public:
    explicit Writer(const QString& path);
    bool open();
    QIODevice* device() { return &m_file; }
    // Checks the writes so far and the flush, syncs, renames and syncs the folder.
    bool commit();
    QString errorString() const;

private:
    QSaveFile m_file;
    QString m_error;
};

// A file made before its bytes are: the constructor throws "…nie je možné vytvoriť…" at once (before
// the work that makes the bytes), commit() writes them whole or throws "Chyba pri zápise…".
class Output {
public:
    explicit Output(const QString& path);
    void commit(const QByteArray& bytes);
    QString fileName() const { return m_path; }

private:
    QString m_path;
    Writer m_writer;
};

} // namespace SafeFile
