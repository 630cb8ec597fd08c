#include "foundation/DatabaseCopy.h"

#include "foundation/Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <cstdio>

namespace {

const RemovableMedia* g_media = nullptr;

// Whether the kernel marks the block device (or the disk of a partition) as removable.
bool removableDevice(const QByteArray& device) {
    if (!device.startsWith("/dev/"))
        return false;
    const QString name =
        QFileInfo(QString::fromLocal8Bit(device)).canonicalFilePath().section(QLatin1Char('/'), -1);
    const QString block = QStringLiteral("/sys/class/block/") + name;
    for (const QString& flag :
         {block + QStringLiteral("/removable"), block + QStringLiteral("/../removable")}) {
        QFile f(flag);
        if (f.open(QIODevice::ReadOnly))
            return f.readAll().trimmed() == "1";
    }
    return false;
}

} // namespace

QStringList SystemRemovableMedia::folders() const {
    QStringList out;
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo& v : volumes)
        if (v.isValid() && v.isReady() && removableDevice(v.device()))
            out.append(v.rootPath());
    std::sort(out.begin(), out.end());
    return out;
}

const RemovableMedia& CurrentRemovableMedia() {
    static const SystemRemovableMedia system;
    return g_media ? *g_media : system;
}

void SetRemovableMedia(const RemovableMedia* media) {
    g_media = media;
}

int OfferDatabaseCopies(const RemovableMedia& media, const QString& targetFile, Prompts& prompts) {
    int copies = 0;
    const QString name = QFileInfo(targetFile).fileName();
    const QStringList folders = media.folders();
    for (const QString& folder : folders) {
        const QFileInfo source(QDir(folder).filePath(name));
        const QFileInfo target(targetFile);
        if (!source.isFile())
            continue;
        if (target.exists() && source.lastModified() <= target.lastModified())
            continue;
        // Yes overwrites the database in the program's folder.
        if (!prompts.question(QStringLiteral("Import databázy"),
                              QStringLiteral("Kopírovať databázu z externého disku?"), Prompts::Icon::Warning,
                              Prompts::Default::No))
            continue;
        // A failed copy is not reported; the program goes on with the database in its folder.
        const QString temporary = targetFile + QStringLiteral(".copy");
        QFile::remove(temporary);
        if (QFile::copy(source.filePath(), temporary)) {
            // The copy keeps the time of its source, so that a newer disk after it still offers.
            QFile copied(temporary);
            if (copied.open(QIODevice::ReadWrite))
                copied.setFileTime(source.lastModified(), QFileDevice::FileModificationTime);
            copied.close();
            // One rename replaces the old database: it is never gone before the copy is in place.
            if (std::rename(QFile::encodeName(temporary).constData(),
                            QFile::encodeName(targetFile).constData()) == 0) {
                // A journal left by the old database would be rolled into the copy at the next
                // connect.
                for (const char* suffix : {"-journal", "-wal", "-shm"})
                    QFile::remove(targetFile + QLatin1String(suffix));
                ++copies;
            }
        }
        QFile::remove(temporary);
    }
    return copies;
}
