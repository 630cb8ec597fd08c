// libFuzzer target: the delimited-text import on any bytes, into the start list of a real database
// through its record rules. The first byte chooses the encoding, the delimiter and whether there is a
// header line. Every line after the header is either imported or counted as an error; the preview's
// reading of the first lines never fails on the text.

#include "exchange/DelimitedReader.h"
#include "foundation/Clock.h"
#include "racedata/TDM.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct Folder {
    Folder() {
        dm = std::make_unique<TDM>(dir.path(), prompts, clock, FormatSettings::slovak());
        dm->DB.connect();
        dm->DB.exec(QStringLiteral("INSERT INTO kolmary (kolmary, nazov) VALUES ('10KM', 'Beh')"));
        dm->DB.exec(
            QStringLiteral("INSERT INTO kategorie (kolmary, kategoria, pohlavie, vek_od, vek_do) VALUES "
                           "('10KM', 'M', 'M', 0, 150), ('10KM', 'Z', 'F', 0, 150)"));
        dm->CommitWork();
        dm->Qstartlist.open();
    }
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    SystemClock clock;
    std::unique_ptr<TDM> dm;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    if (size == 0)
        return 0;
    const uint8_t choice = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString file = folder.dir.filePath(QStringLiteral("import.csv"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        out.write(bytes);
    }
    folder.prompts.clear();
    DelimitedReader reader(folder.prompts);
    reader.FileName = file;
    reader.Encoding = choice & 1;
    reader.Delimiter = QLatin1Char("\t;,|"[(choice >> 1) & 3]);
    reader.HasHeader = (choice & 8) == 0;
    reader.Dataset = &folder.dm->Qstartlist;
    QStringList preview;
    reader.ReadHeader(preview);
    reader.ReadLineFields(2, preview);
    // The lines of the file as the reader counts them: up to each LF, and a last one without it.
    const qsizetype lines = bytes.count('\n') + (bytes.isEmpty() || bytes.endsWith('\n') ? 0 : 1);
    const qsizetype rows = lines - (reader.HasHeader && lines > 0 ? 1 : 0);
    reader.Import();
    if (reader.Imported + reader.Errors != rows)
        std::abort();
    folder.dm->Qstartlist.cancelUpdates();
    return 0;
}
