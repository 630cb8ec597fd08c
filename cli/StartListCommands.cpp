// Start-list files for scripts: the three exports for publishing and the delimited import.

#include "cli/Cli.h"
#include "desk/StartListExport.h"
#include "exchange/DelimitedImport.h"
#include "exchange/DelimitedReader.h"
#include "racedata/TDM.h"

// The csv format needs a file name from the caller, while xml and html choose their own file and
// return its name. The name of the written file is printed in each case, so a script can pick it
// up.
int runExportStartList(CliContext& context, const QStringList& args) {
    if (args.isEmpty())
        throw UsageError{QStringLiteral("chýba formát (csv, xml alebo html)")};
    const QString format = args.first();
    TDM& dm = context.dataModule();
    QString written;
    if (format == QLatin1String("csv")) {
        if (args.size() < 2)
            throw UsageError{QStringLiteral("formát csv potrebuje názov súboru")};
        // Counted by hand because the number of arguments allowed depends on the format: two for
        // csv, one for xml and html.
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
    const ParsedArguments parsed =
        parseArguments(args, {{QStringLiteral("delimiter")},
                              {QStringLiteral("utf8"), QStringLiteral("no-header")},
                              1,
                              {{QStringLiteral("delimiter"), QStringLiteral("znak")}}});
    // value(0) gives an empty text when no file was named, which is reported further down, after
    // the delimiter has been checked.
    const QString fileName = parsed.positionals.value(0);
    const bool utf8 = parsed.has(QStringLiteral("utf8"));
    const bool header = !parsed.has(QStringLiteral("no-header"));
    QChar delimiter = QLatin1Char(';');
    if (parsed.options.contains(QStringLiteral("delimiter"))) {
        QString value = parsed.options.value(QStringLiteral("delimiter"));
        // Both the word tab and the two typed characters \t become a single tab character. This
        // must come before the length check, which would refuse them with sizes 3 and 2.
        if (value == QLatin1String("tab") || value == QLatin1String("\\t"))
            value = QStringLiteral("\t");
        // An empty value is refused as well. The size counts UTF-16 units, so a character outside
        // the basic plane, such as an emoji, has size 2 and is refused.
        if (value.size() != 1)
            throw UsageError{QStringLiteral("oddeľovač musí byť jeden znak (alebo tab)")};
        delimiter = value.at(0);
    }
    if (fileName.isEmpty())
        throw UsageError{QStringLiteral("chýba názov súboru")};

    TDM& dm = context.dataModule();
    Dataset& target = dm.Qstartlist;
    if (!target.active())
        target.open();
    // The reader gets the data module's code page for files that are not UTF-8; --utf8 switches
    // Encoding to 1 below.
    DelimitedReader reader(context.prompts(), dm.codePage());
    reader.Dataset = &target;
    reader.FileName = fileName;
    reader.Delimiter = delimiter;
    reader.Encoding = utf8 ? 1 : 0;
    reader.HasHeader = header;
    QStringList names;
    // Has to run after the reader's settings and before the import, because AutoMapping matches
    // these names to the columns of the start list.
    reader.ReadHeader(names);
    try {
        DelimitedImport::Import(reader, DelimitedImport::AutoMapping(names, target));
    } catch (...) {
        // Store runs after a failed import too, and only then does the error go on to the caller.
        DelimitedImport::Store(dm, target);
        throw;
    }
    DelimitedImport::Store(dm, target);
    printOut(QStringLiteral("naimportovaných: %1\nchybných: %2\n").arg(reader.Imported).arg(reader.Errors));
    // Faulty rows are counted instead of thrown, so both totals are printed first; a single faulty
    // row is enough for exit code 1.
    if (reader.Errors > 0) {
        printErr(reader.ErrorText.trimmed() + QLatin1Char('\n'));
        return 1;
    }
    return 0;
}
