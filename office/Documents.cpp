/*
 * Prints the registration form, the cash receipt and the start tickets at fixed millimetre
 * positions, and holds the money arithmetic they need. A receipt for the entry fee runs through
 * EntryReceipt, PrintReceipt and RecordFee in that order; the first only reads the row, and the
 * fee is to be written to it only after printing succeeded. Amounts are handled as whole cents,
 * converted from the euro values of the dataset on reading and back on writing. Tickets take their
 * own path: TicketsOf copies the start list, and PrintTickets filters the copy and lays it out.
 */
#include "office/Documents.h"

#include "foundation/Clock.h"
#include "foundation/Dataset.h"
#include "foundation/DateTime.h"
#include "foundation/FormatSettings.h"
#include "foundation/Money.h"
#include "foundation/Prompts.h"
#include "foundation/Rounding.h"
#include "racedata/TDM.h"

#include <algorithm>
#include <cmath>

namespace Documents {

namespace {

// Today in the form of the date-time values.
double today(const TDM& dm) {
    return DateTime::fromDate(dm.clock().now().date());
}

// Whether a row's registration date is today or later.
bool registeredToday(const TDM& dm, const Dataset& row) {
    // floor drops the time of day, so 45000.75 counts as day 45000; a row without a date does not
    // count as new.
    return !row.isNull(QStringLiteral("d_zapisu")) &&
           std::floor(row.asDateTime(QStringLiteral("d_zapisu"))) >= today(dm);
}

// Words exist for 0 to 19 and the whole tens from 20 to 90; 40 gives tens[40 / 10 - 2], the third
// entry. Zero is an empty word, so that callers can append it without a test, and other numbers
// give a question mark.
QString number(qint64 k) {
    static const char* const small[] = {"",        "jedna",    "dve",       "tri",      "styri",
                                        "pat",     "sest",     "sedem",     "osem",     "devat",
                                        "desat",   "jedenast", "dvanast",   "trinast",  "strnast",
                                        "patnast", "sestnast", "sedemnast", "osemnast", "devatnast"};
    static const char* const tens[] = {"dvadsat",    "tridsat",     "styridsat",  "patdesiat",
                                       "sestdesiat", "sedemdesiat", "osemdesiat", "devatdesiat"};
    if (k >= 0 && k < 20)
        return QString::fromLatin1(small[k]);
    if (k >= 20 && k <= 90 && k % 10 == 0)
        return QString::fromLatin1(tens[k / 10 - 2]);
    return QStringLiteral("?");
}

// The words of 1 to 999.
QString hundreds(qint64 g) {
    QString words;
    const qint64 h = g / 100;
    if (h == 1)
        words = QStringLiteral("sto");
    else if (h > 1)
        words = number(h) + QStringLiteral("sto");
    const qint64 t = g % 100;
    // Below 20 the word is taken whole: 215 ends in number(15), while 240 ends in number(40) and
    // the empty word for zero.
    if (t < 20)
        words += number(t);
    else
        words += number(t / 10 * 10) + number(t % 10);
    return words;
}

} // namespace

Cents ToCents(double amount) {
    return Money::FromEuros(amount);
}

QString CentsText(Cents cents, const FormatSettings& formats) {
    // The sign is written apart, because -5 / 100 is 0 and would lose its minus: -5 cents with a
    // decimal comma gives "-0,05".
    const Cents whole = (cents < 0 ? -cents : cents) / 100;
    const Cents rest = (cents < 0 ? -cents : cents) % 100;
    return (cents < 0 ? QStringLiteral("-") : QString()) + QString::number(whole) + formats.decimalSeparator +
           QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
}

VatSplit SplitVat(Cents amount, int vatPercent) {
    // At -100 the divisor below would be zero, and beyond it negative; the whole amount then
    // counts as net.
    if (vatPercent <= -100)
        return {amount, 0};
    // net = amount × 100 / (100 + v) in cents, the half to the even cent.
    const qint64 net = Rounding::HalfEven(Rounding::Wide(amount) * 100, 100 + vatPercent);
    // The VAT is the remainder and not a second rounding, so both parts add up to the amount: 1000
    // cents at 23 % give 813 net and 187 VAT.
    return {net, amount - net};
}

// Splits the whole euros into groups of three digits from the right and puts each group's words in
// front of the earlier ones. 1234500 cents are 12345 euros: first 345, then 12 with its scale,
// giving "dvanasttisic" and "tristostyridsatpat". Cents are dropped, and an amount below one euro,
// negative ones included, gives an empty list.
QStringList AmountInWordsParts(Cents amount) {
    qint64 n = amount / 100; // toward zero
    QStringList parts;
    static const char* const scale[] = {"", "tisic", "milionov"};
    int i = 0;
    while (n > 0) {
        const qint64 g = n % 1000;
        n /= 1000;
        // An empty group adds no words, but i still moves on: 2000000 euros give just
        // "dvemilionov".
        if (g > 0)
            parts.prepend(hundreds(g) + QString::fromLatin1(i < 3 ? scale[i] : "?"));
        ++i;
    }
    return parts;
}

QString AmountInWords(Cents amount) {
    return AmountInWordsParts(amount).join(QString());
}

// Prints the current row of the start list, twice on one sheet. False means nothing was printed:
// there is no current row, or the printer did not start the document.
bool PrintRegistrationForm(TDM& dm, PagePrinter& printer) {
    const Dataset& row = dm.Qstartlist;
    if (!row.active() || row.recNo() < 0)
        return false;
    const QString marker = registeredToday(dm, row) ? QStringLiteral("- NOVÁ") : QString();
    const QString surname = row.asString(QStringLiteral("priezvisko"));
    if (!printer.StartDocument(QStringLiteral("Prihlaska ") + surname, PagePrinter::Orientation::Portrait))
        return false;
    printer.setFontName(PagePrinter::DocumentFamily());
    const FormatSettings& formats = dm.formats();
    const auto date = [&](const char* field) {
        const QString name = QString::fromLatin1(field);
        return row.isNull(name) ? QString() : formats.formatDate(row.asDateTime(name));
    };
    const QString payment =
        row.isNull(QStringLiteral("uhrada"))
            ? QString()
            : CentsText(ToCents(row.asFloat(QStringLiteral("uhrada"))), formats) + QStringLiteral(" €");
    const QString personalCode = row.asString(QStringLiteral("osobne_cislo")).trimmed();
    // Numeric codes are printed from the parsed number: "0042" comes out as 42 and "000" not at
    // all.
    bool isNumber = false;
    const qint64 personalNumber = personalCode.toLongLong(&isNumber);
    for (const int f : {0, 70}) {
        printer.FrameMm(10, f + 16, 200, f + 60, 1);
        printer.TextMm(35, f + 20, QStringLiteral("Prihláška na kolmary %1").arg(marker), 14,
                       PagePrinter::Bold);
        printer.TextMm(
            35, f + 28,
            QStringLiteral("Kolmary / Kategória: %1 / %2")
                .arg(row.asString(QStringLiteral("kolmary")), row.asString(QStringLiteral("kategoria"))),
            10, PagePrinter::Regular);
        printer.TextMm(35, f + 34,
                       QStringLiteral("Štartovné číslo: %1").arg(row.asInt(QStringLiteral("start_cislo"))),
                       12, PagePrinter::Bold);
        printer.TextInMm(35, f + 40, 93,
                         QStringLiteral("Meno: %1 %2").arg(row.asString(QStringLiteral("meno")), surname), 11,
                         PagePrinter::Regular);
        printer.TextInMm(35, f + 46, 93, QStringLiteral("Klub: %1").arg(row.asString(QStringLiteral("klub"))),
                         10, PagePrinter::Regular);
        printer.TextInMm(130, f + 34, 68,
                         QStringLiteral("Úhrada: %1 zo dňa %2").arg(payment, date("d_uhrady")), 11,
                         PagePrinter::Regular);
        printer.TextInMm(130, f + 40, 68,
                         QStringLiteral("Poznámka: %1").arg(row.asString(QStringLiteral("poznamka"))), 10,
                         PagePrinter::Regular);
        printer.TextMm(130, f + 46, QStringLiteral("Prihláška zo dňa: %1").arg(date("d_zapisu")), 10,
                       PagePrinter::Regular);
        // A code of letters (not a number) is printed as it stands.
        if (!personalCode.isEmpty() && (!isNumber || personalNumber != 0))
            printer.TextMm(35, f + 52,
                           QStringLiteral("Osobné číslo: %1")
                               .arg(isNumber ? QString::number(personalNumber) : personalCode),
                           10, PagePrinter::Regular);
    }
    printer.EndDocument();
    return true;
}

// Only empty names are asked for, so a caller that keeps the same object is not asked again for a
// name once given. A prompt that returns no value leaves the name empty, and the next receipt asks
// again.
void AskSignatories(Prompts& prompts, Signatories& signatories) {
    if (signatories.IssuedBy.isEmpty())
        signatories.IssuedBy =
            prompts.input(QStringLiteral("PD"), QStringLiteral("Vyhotovil:")).value_or(QString());
    if (signatories.ApprovedBy.isEmpty())
        signatories.ApprovedBy =
            prompts.input(QStringLiteral("PD"), QStringLiteral("Schvalil:")).value_or(QString());
}

void CheckReceiptAmount(Cents amount, const FormatSettings& formats) {
    if (amount > MaxReceiptCents || amount < -MaxReceiptCents)
        throw KolmaryError(
            QStringLiteral("Suma %1 € je na príjmový doklad príliš veľká: doklad berie najviac "
                           "%2 €, ktoré ešte vypíše slovom.")
                .arg(CentsText(amount, formats), CentsText(MaxReceiptCents, formats)));
}

namespace {

// "Slovom: " and the words of the amount in the receipt's right half (x 110 to 199 mm): at 10 points
// when they fit on the line, else at the largest size down to 8 points that fits, else on two lines
// of 8 points broken after a scale word ("milionov", "tisic") between the total above and the
// accounting box below.
void amountInWordsLine(PagePrinter& printer, int r, Cents amount) {
    constexpr int Left = 110;
    constexpr int Width = 89;
    const QString label = QStringLiteral("Slovom: ");
    const QStringList parts = AmountInWordsParts(amount);
    const QString whole = label + parts.join(QString());
    for (int size = 10; size >= 8; --size) {
        if (printer.TextWidthMm(whole, size, PagePrinter::Regular) <= Width) {
            printer.TextMm(Left, r + 71, whole, size, PagePrinter::Regular);
            return;
        }
    }
    // Breaks are tried from the front, after the millions before the thousands, and the first that
    // lets both lines fit is taken. An amount with a single part skips the loop.
    for (qsizetype k = 1; k < parts.size(); ++k) {
        const QString first = label + parts.mid(0, k).join(QString());
        const QString second = parts.mid(k).join(QString());
        if (printer.TextWidthMm(first, 8, PagePrinter::Regular) <= Width &&
            printer.TextWidthMm(second, 8, PagePrinter::Regular) <= Width) {
            printer.TextMm(Left, r + 70, first, 8, PagePrinter::Regular);
            printer.TextMm(Left, r + 74, second, 8, PagePrinter::Regular);
            return;
        }
    }
    printer.TextInMm(Left, r + 71, Width, whole, 8, PagePrinter::Regular);
}

} // namespace

// Prints the receipt twice on one sheet. The amount is checked first, so one that is too large
// fails before the signatories are asked for; their answers stay in signatories even when the
// document is not started and false is returned. The row is left alone: a fee still to be recorded
// is the caller's part, through RecordFee after a true result.
bool PrintReceipt(TDM& dm, PagePrinter& printer, Signatories& signatories, const Receipt& receipt) {
    const FormatSettings& formats = dm.formats();
    CheckReceiptAmount(receipt.amount, formats);
    AskSignatories(dm.prompts(), signatories);
    if (!printer.StartDocument(QStringLiteral("Prijmovy doklad"), PagePrinter::Orientation::Portrait))
        return false;
    // Laid out for the widths of Arial.
    printer.setFontName(PagePrinter::DocumentFamily());
    const int v = dm.VatPercent;
    const VatSplit split = SplitVat(receipt.amount, v);
    const auto eur = [&](Cents cents) {
        return CentsText(cents, formats) + QStringLiteral(" Eur");
    };
    const auto text = [&](int x, int y, const QString& t, int size = 10, int style = PagePrinter::Regular) {
        printer.TextMm(x, y, t, size, style);
    };
    // A text of the left half ends before the boxes of its right half (x 105 mm).
    const auto left = [&](int x, int y, const QString& t, int size = 10, int style = PagePrinter::Regular) {
        printer.TextInMm(x, y, 104 - x, t, size, style);
    };
    // The start number follows the purpose: at 66 mm, or after a longer purpose; a purpose too long
    // for both is cut.
    const QString purpose = QStringLiteral("Účel: ") + receipt.purpose;
    // Measured at the 13 point bold in which the number is printed below, plus 1 mm of gap; the
    // measuring and the printing must change together.
    const double numberWidth = receipt.startNumberText.isEmpty()
                                   ? 0
                                   : printer.TextWidthMm(receipt.startNumberText, 13, PagePrinter::Bold) + 1;
    // The room between 25 and 104 mm less the number: a number 20 mm wide reserves 21 and leaves
    // 58 for the purpose.
    const int purposeWidth = int(std::floor(104 - 25 - numberWidth));
    const double purposeEnd = 25 + std::min<double>(purposeWidth, printer.TextWidthMm(purpose, 10, 0));
    // With that number, a purpose of 30 mm ends at 55 and the number stays at 66; one of 50 mm
    // ends at 75 and moves it to 76. A purpose cut at 58 mm puts it at 84, so it still ends at
    // 104.
    const int numberX = std::max(66, int(std::ceil(purposeEnd + 1)));
    const QString todayText = formats.formatDate(today(dm));
    // The second copy is the same drawing 140 mm lower, so vertical positions in the loop must
    // include r.
    for (const int r : {0, 140}) {
        printer.FrameMm(20, r + 20, 200, r + 110, 2);
        printer.FrameMm(20, r + 20, 105, r + 50, 1);
        printer.FrameMm(105, r + 20, 200, r + 50, 1);
        text(120, r + 22, QStringLiteral("Prijmovy pokladnicny doklad"), 12);
        text(25, r + 23, QStringLiteral("Firma:"));
        left(40, r + 23, dm.SiteSetting(QStringLiteral("IssuerName")));
        left(40, r + 28, dm.SiteSetting(QStringLiteral("IssuerStreet")));
        left(40, r + 33, dm.SiteSetting(QStringLiteral("IssuerTown")));
        text(25, r + 38, QStringLiteral("ICO:"));
        left(40, r + 38, dm.SiteSetting(QStringLiteral("IssuerCompanyId")));
        text(25, r + 43, QStringLiteral("IC DPH:"));
        left(40, r + 43, dm.SiteSetting(QStringLiteral("IssuerVatId")));
        text(110, r + 30, QStringLiteral("Číslo:"));
        printer.TextInMm(110, r + 40, 89, QStringLiteral("Zo dňa: ") + receipt.dateText, 10,
                         PagePrinter::Regular);
        text(25, r + 55, QStringLiteral("Prijaté od:"));
        printer.TextInMm(42, r + 55, 62, receipt.payer, 10, PagePrinter::Bold);
        text(25, r + 60, QStringLiteral("ICO (č.OP):"));
        text(65, r + 60, QStringLiteral("DIC:"));
        text(65, r + 65, QStringLiteral("IC DPH:"));
        text(110, r + 55, QStringLiteral("Cena bez DPH:"));
        text(110, r + 60, QStringLiteral("DPH      %:"));
        text(110, r + 65, QStringLiteral("Cena s DPH:"), 12);
        if (v != 0) {
            text(140, r + 55, eur(split.net));
            text(118, r + 60, QString::number(v));
            text(140, r + 60, eur(split.vat));
        }
        text(140, r + 65, eur(receipt.amount), 12);
        amountInWordsLine(printer, r, receipt.amount);
        printer.TextInMm(25, r + 75, purposeWidth, purpose, 10, PagePrinter::Regular);
        text(numberX, r + 74, receipt.startNumberText, 13, PagePrinter::Bold);
        left(66, r + 79, receipt.noteText, 9);
        left(25, r + 85, QStringLiteral("Vyhotovil: ") + signatories.IssuedBy);
        left(25, r + 90, QStringLiteral("Schválil: ") + signatories.ApprovedBy);
        text(25, r + 95, QStringLiteral("Podpis príjemcu:"));
        text(25, r + 102, QStringLiteral("Zaúčtované v denníku pod por. č.:"));
        printer.RoundFrameMm(105, r + 78, 199, r + 109, 10, 10);
        text(110, r + 80, QStringLiteral("Účtovací predpis:"));
        text(110, r + 85, QStringLiteral("Dal účet"), 9);
        text(150, r + 85, QStringLiteral("Suma"), 9);
        text(110, r + 102, QStringLiteral("Dátum ") + todayText);
        text(150, r + 102, QStringLiteral("Podpis"));
    }
    printer.EndDocument();
    return true;
}

// Builds the receipt for the current row without changing it. No value comes back when there is no
// current row or when the user declines to print without a start number.
std::optional<Receipt> EntryReceipt(TDM& dm) {
    Dataset& row = dm.Qstartlist;
    if (!row.active() || row.recNo() < 0)
        return std::nullopt;
    if (row.isNull(QStringLiteral("start_cislo")) &&
        !dm.prompts().question(QStringLiteral("Tlač"), QStringLiteral("Nepridelené štartovné číslo! Tlačiť?"),
                               Prompts::Icon::Question, Prompts::Default::No))
        return std::nullopt;
    Receipt receipt;
    // No payment recorded: the entry fee of today, paid today; for every row, the first of the list
    // and a new one included. It is recorded once the receipt is out (RecordFee).
    if (row.isNull(QStringLiteral("uhrada"))) {
        receipt.feeToRecord = true;
        // The day is kept in the receipt, so the fee, the printed date and the date written by
        // RecordFee agree even when printing runs past midnight.
        receipt.feeDay = today(dm);
        receipt.amount =
            ToCents(double(dm.EntryFee(row.asString(QStringLiteral("kolmary")), receipt.feeDay)));
    } else {
        receipt.amount = ToCents(row.asFloat(QStringLiteral("uhrada")));
    }
    receipt.payer = QStringLiteral("%1 %2, %3")
                        .arg(row.asString(QStringLiteral("meno")), row.asString(QStringLiteral("priezvisko")),
                             row.asString(QStringLiteral("mesto")));
    receipt.purpose = QStringLiteral("štartovné %1 / č.").arg(row.asString(QStringLiteral("kolmary")));
    receipt.startNumberText = row.asString(QStringLiteral("start_cislo"));
    receipt.noteText = registeredToday(dm, row) ? QStringLiteral("nová prihláška") : QString();
    receipt.dateText = receipt.feeToRecord ? dm.formats().formatDate(receipt.feeDay)
                       : row.isNull(QStringLiteral("d_uhrady"))
                           ? QString()
                           : dm.formats().formatDate(row.asDateTime(QStringLiteral("d_uhrady")));
    return receipt;
}

// Writes the printed fee to the current row, so the start list must still stand on the row
// EntryReceipt read. It does nothing for a payment that was already recorded, and it does not post
// the edit.
void RecordFee(TDM& dm, const Receipt& receipt) {
    Dataset& row = dm.Qstartlist;
    if (!receipt.feeToRecord || !row.active() || row.recNo() < 0)
        return;
    if (!row.editing())
        row.edit();
    row.setValue(QStringLiteral("uhrada"), Money::ToEuros(receipt.amount));
    row.setDateTime(QStringLiteral("d_uhrady"), receipt.feeDay);
}

Cents ParseAmount(const QString& text, const FormatSettings& formats) {
    const std::optional<qint64> cents = Money::Parse(text, formats.decimalSeparator);
    if (!cents)
        throw KolmaryError(QStringLiteral("\"%1\" nie je platné číslo.").arg(text));
    return *cents;
}

QList<Ticket> TicketsOf(const Dataset& startList) {
    QList<Ticket> tickets;
    if (!startList.active())
        return tickets;
    // The field positions are looked up once, and the rows are read by index, so the list's
    // current row does not move.
    const int number = startList.fieldIndex(QStringLiteral("start_cislo"));
    const int note = startList.fieldIndex(QStringLiteral("poznamka"));
    const int first = startList.fieldIndex(QStringLiteral("meno"));
    const int last = startList.fieldIndex(QStringLiteral("priezvisko"));
    // A null start number becomes 0 here, which GetsTicket later turns away.
    for (int i = 0; i < startList.recordCount(); ++i)
        tickets.append({startList.valueAt(i, number).toLongLong(), startList.valueAt(i, note).toString(),
                        startList.valueAt(i, first).toString(), startList.valueAt(i, last).toString()});
    return tickets;
}

bool GetsTicket(const Ticket& ticket) {
    // DNS is found anywhere in the note but only in capitals: "DNS - chorý" gets no ticket, "dns"
    // does.
    return ticket.startNumber != 0 && !ticket.note.contains(QLatin1String("DNS"), Qt::CaseSensitive);
}

// Returns true even when no ticket qualified; the document is then started and ended without any
// drawing.
bool PrintTickets(PagePrinter& printer, const QList<Ticket>& tickets) {
    if (!printer.StartDocument(QStringLiteral("Listky"), PagePrinter::Orientation::Portrait))
        return false;
    printer.setFontName(PagePrinter::DocumentFamily());
    // Counts the tickets drawn on the sheet, not the list entries, so skipped ones leave no gap.
    int c = 0;
    for (const Ticket& ticket : tickets) {
        if (!GetsTicket(ticket))
            continue;
        // A full sheet: the next ticket starts a new one (no empty sheet after the last ticket).
        if (c == 56) {
            printer.NewPage();
            c = 0;
        }
        // Four columns of 48 mm and fourteen rows of 20 mm make the 56 of a sheet. Counting from
        // 0, c = 5 lies in column 1, row 1, at x 55 and y 25; the last, c = 55, at x 151 and y
        // 265.
        const int x = c % 4 * 48 + 7;
        const int y = c / 4 * 20 + 5;
        printer.FrameMm(x, y, x + 48, y + 20, 1);
        printer.TextMm(x + 15, y + 3, QString::number(ticket.startNumber), 14, PagePrinter::Regular);
        printer.TextInMm(x + 3, y + 12, 44, ticket.firstName + QLatin1Char(' ') + ticket.surname, 10,
                         PagePrinter::Regular);
        ++c;
    }
    printer.EndDocument();
    return true;
}

} // namespace Documents
