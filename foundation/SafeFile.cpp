#include "foundation/SafeFile.h"

#include "foundation/KolmaryError.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace SafeFile {

namespace {

// The new name of a file is on the disk only once its folder's entry is.
void syncFolderOf(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd); // a file system that cannot sync a folder has nothing more to write
    ::close(fd);
}

QString createError(const QString& path, const QString& reason) {
    return QStringLiteral("Súbor \"%1\" nie je možné vytvoriť: %2").arg(path, reason);
}

QString writeError(const QString& path, const QString& reason) {
    return QStringLiteral("Chyba pri zápise do súboru \"%1\": %2").arg(path, reason);
}

} // namespace

Writer::Writer(const QString& path)
    : m_file(path) {}

bool Writer::open() {
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return true;
    m_error = m_file.errorString();
    return false;
}

bool Writer::commit() {
    if (!m_file.isOpen()) {
        m_error = QStringLiteral("súbor nie je otvorený");
        return false;
    }
    // A write that failed on the way (a full disk under a PDF) fails the whole file.
    if (m_file.error() != QFileDevice::NoError || !m_file.flush()) {
        m_error = m_file.errorString();
        m_file.cancelWriting(); // the temporary file goes with the writer
        return false;
    }
    if (::fsync(m_file.handle()) != 0 && errno != EINVAL && errno != EROFS) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        m_file.cancelWriting();
        return false;
    }
    if (!m_file.commit()) {
        m_error = m_file.errorString();
        return false;
    }
    syncFolderOf(m_file.fileName());
    return true;
}

QString Writer::errorString() const {
    return m_error;
}

Output::Output(const QString& path)
    : m_path(path)
    , m_writer(path) {
    if (!m_writer.open())
        throw KolmaryError(createError(path, m_writer.errorString()));
}

void Output::commit(const QByteArray& bytes) {
    // One write on an unbuffered device: a disk that takes only part of the bytes is noticed here.
    if (m_writer.device()->write(bytes) != bytes.size())
        throw KolmaryError(writeError(m_path, m_writer.device()->errorString()));
    if (!m_writer.commit())
        throw KolmaryError(writeError(m_path, m_writer.errorString()));
}

void Write(const QString& path, const QByteArray& bytes) {
    Output(path).commit(bytes);
}

bool TryWrite(const QString& path, const QByteArray& bytes, QString* error) {
    try {
        Write(path, bytes);
        return true;
    } catch (const KolmaryError& e) {
        if (error)
            *error = e.message();
        return false;
    }
}

} // namespace SafeFile
