// Start-list files for scripts: the three exports for publishing and the delimited import.

#include "app/TDM.h"
#include "cli/Cli.h"
#include "desk/StartListExport.h"
#include "exchange/DelimitedImport.h"
#include "exchange/DelimitedReader.h"

int runExportStartList(CliContext& context, const QStringList& args) {
    if (args.isEmpty())
        throw UsageError{QStringLiteral("chýba formát (csv, xml alebo html)")};
    const QString format = args.first();
    TDM& dm = context.dataModule();
    QString written;
    if (format == QLatin1String("csv")) {
        if (args.size() < 2)
            throw UsageError{QStringLiteral("formát csv potrebuje názov súboru")};
        if (args.size() > 2)
            throw UsageError{QStringLiteral("nečakaný argument \"%1\"").arg(args.at(2))};
        StartListExport::WriteCsv(dm, args.at(1), true);
        written = args.at(1);
    } else if (format == QLatin1String("xml") || format == QLatin1String("html")) {
        if (args.size() > 1)
            throw UsageError{
                QStringLiteral("formát %1 sa zapisuje do pevného súboru; nečakaný argument \"%2\"")
                    .arg(format, args.at(1))};
        written =
            format == QLatin1String("xml") ? StartListExport::WriteXml(dm) : StartListExport::WriteHtml(dm);
    } else {
        throw UsageError{QStringLiteral("neznámy formát \"%1\" (csv, xml alebo html)").arg(format)};
    }
    printOut(written + QLatin1Char('\n'));
    return 0;
}

int runImportStartList(CliContext& context, const QStringList& args) {
    QString fileName;
    QChar delimiter = QLatin1Char(';');
    bool utf8 = false;
    bool header = true;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--utf8")) {
            utf8 = true;
        } else if (arg == QLatin1String("--no-header")) {
            header = false;
        } else if (arg == QLatin1String("--delimiter") || arg.startsWith(QLatin1String("--delimiter="))) {
            QString value;
            if (arg.contains(QLatin1Char('='))) {
                value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            } else {
                if (i + 1 >= args.size())
                    throw UsageError{QStringLiteral("voľba --delimiter potrebuje znak")};
                value = args.at(++i);
            }
            if (value == QLatin1String("tab") || value == QLatin1String("\\t"))
                value = QStringLiteral("\t");
            if (value.size() != 1)
                throw UsageError{QStringLiteral("oddeľovač musí byť jeden znak (alebo tab)")};
            delimiter = value.at(0);
        } else if (arg.startsWith(QLatin1String("--"))) {
            throw UsageError{QStringLiteral("neznáma voľba %1").arg(arg)};
        } else if (fileName.isEmpty()) {
            fileName = arg;
        } else {
            throw UsageError{QStringLiteral("nečakaný argument \"%1\"").arg(arg)};
        }
    }
    if (fileName.isEmpty())
        throw UsageError{QStringLiteral("chýba názov súboru")};

    TDM& dm = context.dataModule();
    Dataset& target = dm.Qstartlist;
    if (!target.active())
        target.open();
    DelimitedReader reader(context.prompts(), dm.codePage());
    reader.Dataset = &target;
    reader.FileName = fileName;
    reader.Delimiter = delimiter;
    reader.Encoding = utf8 ? 1 : 0;
    reader.HasHeader = header;
    QStringList names;
    reader.ReadHeader(names);
    try {
        DelimitedImport::Import(reader, DelimitedImport::AutoMapping(names, target));
    } catch (...) {
        DelimitedImport::Store(dm, target);
        throw;
    }
    DelimitedImport::Store(dm, target);
    printOut(QStringLiteral("naimportovaných: %1\nchybných: %2\n").arg(reader.Imported).arg(reader.Errors));
    if (reader.Errors > 0) {
        printErr(reader.ErrorText.trimmed() + QLatin1Char('\n'));
        return 1;
    }
    return 0;
}
