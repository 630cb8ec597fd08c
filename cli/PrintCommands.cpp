// kolmary-cli print: the printed documents of the race office into PDF files, drawn exactly as the
// printer gets them.

#include "cli/Cli.h"
#include "desk/StartListDesk.h"
#include "foundation/Clock.h"
#include "foundation/DateTime.h"
#include "office/Diploma.h"
#include "office/Documents.h"
#include "office/StartListPrint.h"
#include "office/reports/StartListReport.h"
#include "platform/Tlaciaren.h"
#include "racedata/TDM.h"

namespace {

// Takes the number off the front of the caller's list, so that only options are left for
// parseOptions. A first word beginning with "--" means the number was left out: "form --pdf a.pdf"
// is told that it is missing, while "0", "-5" and "abc" are told that it must be a positive whole
// number.
qint64 startNumberArgument(QStringList& args) {
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
        throw UsageError{QStringLiteral("chýba štartovné číslo")};
    bool ok = false;
    const qint64 number = args.takeFirst().toLongLong(&ok);
    if (!ok || number <= 0)
        throw UsageError{QStringLiteral("štartovné číslo musí byť kladné celé číslo")};
    return number;
}

// The whole start list in start-number order, on the competitor's row.
void locateCompetitor(TDM& dm, qint64 startNumber) {
    // The filter is cleared first because locate searches the rows the dataset holds, and a filter
    // left on could hide the competitor. The documents printed afterwards are given no number;
    // they rely on the row found here.
    StartListDesk::SetFilterLine(dm, QString());
    StartListDesk::SetOrderLine(dm, QStringLiteral("start_cislo"));
    if (!dm.Qstartlist.locate(QStringLiteral("start_cislo"), startNumber))
        throw KolmaryError(
            QStringLiteral("Štartovné číslo %1 nie je v štartovnej listine.").arg(startNumber));
}

} // namespace

// Reads the document's name, then the start number where the document belongs to one competitor,
// then the options, and prints into the PDF file. Its path is the only thing written to stdout,
// and only when the document's branch has run to its end.
int runPrint(CliContext& context, const QStringList& arguments) {
    QStringList args = arguments;
    if (args.isEmpty())
        throw UsageError{QStringLiteral("chýba dokument (form, receipt, tickets, startlist alebo diploma)")};
    const QString document = args.takeFirst();
    qint64 startNumber = 0;
    if (document == QLatin1String("form") || document == QLatin1String("receipt") ||
        document == QLatin1String("diploma"))
        startNumber = startNumberArgument(args);
    // The list of allowed options grows with the document, so --issued-by is declared for a
    // receipt but not for tickets.
    QStringList names{QStringLiteral("pdf")};
    if (document == QLatin1String("receipt"))
        names << QStringLiteral("issued-by") << QStringLiteral("approved-by");
    const bool startList = document == QLatin1String("startlist");
    // Flags have no value, so they are taken out of the arguments before parseOptions sees them; a
    // repeated flag goes out whole. Only the start list looks for them.
    QStringList flags;
    if (startList) {
        names << QStringLiteral("order") << QStringLiteral("range");
        // Flags without a value.
        for (const QString& flag : {QStringLiteral("--present"), QStringLiteral("--page-per-group")})
            if (args.removeAll(flag) > 0)
                flags << flag;
    }
    const QHash<QString, QString> options = parseOptions(args, names);
    const QString pdf = options.value(QStringLiteral("pdf"));
    if (pdf.isEmpty())
        throw UsageError{QStringLiteral("chýba --pdf SÚBOR")};

    TDM& dm = context.dataModule();
    TTlaciaren printer;
    // Used by every document but the start list, whose report is handed the path itself.
    printer.setPdfFile(pdf);

    if (document == QLatin1String("form")) {
        locateCompetitor(dm, startNumber);
        Documents::PrintRegistrationForm(dm, printer);
    } else if (document == QLatin1String("receipt")) {
        locateCompetitor(dm, startNumber);
        Documents::Signatories signatories{options.value(QStringLiteral("issued-by")),
                                           options.value(QStringLiteral("approved-by"))};
        const std::optional<Documents::Receipt> receipt = Documents::EntryReceipt(dm);
        // Without a receipt the command ends with 1, with nothing printed and no fee recorded.
        if (!receipt)
            return 1;
        // The fee of an unpaid row is recorded once the receipt is written, as the start-list tab
        // records it.
        if (Documents::PrintReceipt(dm, printer, signatories, *receipt) && receipt->feeToRecord) {
            Documents::RecordFee(dm, *receipt);
            dm.Qstartlist.post();
        }
    } else if (document == QLatin1String("tickets")) {
        // The same filter and order as for one competitor, so the tickets cover the whole start
        // list by start number.
        StartListDesk::SetFilterLine(dm, QString());
        StartListDesk::SetOrderLine(dm, QStringLiteral("start_cislo"));
        Documents::PrintTickets(printer, Documents::TicketsOf(dm.Qstartlist));
    } else if (startList) {
        StartListPrint::Options print;
        print.range = StartListPrint::Range::All;
        const QString order = options.value(QStringLiteral("order"), QStringLiteral("priezvisko"));
        const QHash<QString, StartListPrint::Order> orders{
            {QStringLiteral("priezvisko"), StartListPrint::Order::Priezvisko},
            {QStringLiteral("stc"), StartListPrint::Order::StartCislo},
            {QStringLiteral("kategoria"), StartListPrint::Order::Kategoria},
            {QStringLiteral("cas"), StartListPrint::Order::CasStartu},
            {QStringLiteral("klub"), StartListPrint::Order::Klub}};
        // Checked before the lookup, because QHash gives a default value for an unknown key and a
        // mistyped order would pass unnoticed.
        if (!orders.contains(order))
            throw UsageError{QStringLiteral("--order je priezvisko, stc, kategoria, cas alebo klub")};
        print.order = orders.value(order);
        const QString range = options.value(QStringLiteral("range"), QStringLiteral("all"));
        // The range is already set to all above, so that word needs no step of its own; anything
        // but the two words is refused.
        if (range == QLatin1String("today"))
            print.range = StartListPrint::Range::Today;
        else if (range != QLatin1String("all"))
            throw UsageError{QStringLiteral("--range je all alebo today")};
        print.prezentovani = flags.contains(QStringLiteral("--present"));
        print.groupNewPage = flags.contains(QStringLiteral("--page-per-group"));
        StartListReport::WritePdf(dm, print, pdf);
    } else if (document == QLatin1String("diploma")) {
        dm.Qvysllist.close();
        dm.Qvysllist.setSqlLine(2, QString());
        dm.Qvysllist.open();
        // A diploma needs a row in the results; being on the start list is not enough.
        if (!dm.Qvysllist.locate(QStringLiteral("start_cislo"), startNumber))
            throw KolmaryError(
                QStringLiteral("Štartovné číslo %1 nie je vo výsledkovej listine.").arg(startNumber));
        const Diploma::Layout layout = Diploma::LayoutFromSettings(dm, printer.defaultFontName());
        // The competitor comes from the row just found, and the date is the current day of the
        // data module's clock in the program's own date format.
        Diploma::Print(printer, layout, Diploma::CompetitorOf(dm.Qvysllist),
                       dm.formats().formatDate(DateTime::fromDate(dm.clock().now().date())));
    } else {
        // The name is not checked earlier, so an unknown document given without --pdf is first
        // told about the missing file.
        throw UsageError{QStringLiteral("neznámy dokument \"%1\"").arg(document)};
    }
    printOut(pdf + QLatin1Char('\n'));
    return 0;
}
