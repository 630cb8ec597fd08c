#pragma once

#include "foundation/PagePrinter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class Dataset;
class Prompts;
class TDM;
struct FormatSettings;

// The papers of the registration desk, drawn in millimetres on the shared page printer: the
// registration form, the cash receipt and the sheets of start-number tickets. Money is counted in
// whole cents.
namespace Documents {

using Cents = qint64;

// An amount of the database (a decimal number of euros) in whole cents, rounded to the nearest cent.
Cents ToCents(double amount);
// Cents with two decimals and the locale's decimal separator ("20,83").
QString CentsText(Cents cents, const FormatSettings& formats);

// The price without VAT and the VAT of an amount that includes it: net = amount × 100 / (100 + v)
// rounded to whole cents, a half cent to the even cent; the VAT is the rest.
struct VatSplit {
    Cents net = 0;
    Cents vat = 0;
};
VatSplit SplitVat(Cents amount, int vatPercent);

// The whole euros of an amount in Slovak words without diacritics and without blanks
// ("dvadsatpat"); cents are left out, so less than one euro gives an empty text.
QString AmountInWords(Cents amount);
// The same in its groups of thousands, the largest first, each with its scale word
// ("dvemilionov", "tristotisic", "pat").
QStringList AmountInWordsParts(Cents amount);

// The largest amount a receipt takes: 999 999 999,99 €, the largest whose words are defined.
inline constexpr Cents MaxReceiptCents = Cents(99999999999);
// Refuses (KolmaryError) an amount beyond MaxReceiptCents either way.
void CheckReceiptAmount(Cents amount, const FormatSettings& formats);

// The registration form of the current start-list row, twice on the sheet. False when the print
// dialog was cancelled.
bool PrintRegistrationForm(TDM& dm, PagePrinter& printer);

// The two signatories of the receipts, asked once and kept for the run.
struct Signatories {
    QString IssuedBy;
    QString ApprovedBy;
};
// Asks for each signatory that is still empty ("Vyhotovil:", "Schvalil:"); an empty answer is asked
// again at the next receipt.
void AskSignatories(Prompts& prompts, Signatories& signatories);

struct Receipt {
    QString payer;
    QString purpose;
    QString startNumberText;
    QString noteText;
    Cents amount = 0;
    QString dateText;
    // The receipt of a row without a payment: the amount is the entry fee of feeDay, to be recorded
    // in the row once the receipt is printed (RecordFee).
    bool feeToRecord = false;
    double feeDay = 0;
};
// One receipt page (the receipt twice on the sheet), after asking for the missing signatories.
bool PrintReceipt(TDM& dm, PagePrinter& printer, Signatories& signatories, const Receipt& receipt);

// The receipt of the current start-list row: asks before printing a row without a start number
// (nullopt on No) and gives the receipt's texts; a row without a payment gets today's entry fee on
// the receipt. The row is not changed: a receipt whose print is cancelled records nothing.
std::optional<Receipt> EntryReceipt(TDM& dm);
// Once the receipt is printed: its entry fee and day into the current row (left in edit or insert
// state for its owner to post). Nothing for a row that had its payment already.
void RecordFee(TDM& dm, const Receipt& receipt);

// The amount typed into the receipt of the main menu ("25", "25,50"); KolmaryError when it is no
// number.
Cents ParseAmount(const QString& text, const FormatSettings& formats);

struct Ticket {
    qint64 startNumber = 0;
    QString note;
    QString firstName;
    QString surname;
};
// The tickets of the rows of a start-list dataset, first to last.
QList<Ticket> TicketsOf(const Dataset& startList);
// Whether a row gets a ticket: a start number other than 0 and no "DNS" (in capitals) in the note.
bool GetsTicket(const Ticket& ticket);
// Sheets of 4 × 14 tickets. False when the print dialog was cancelled.
bool PrintTickets(PagePrinter& printer, const QList<Ticket>& tickets);

} // namespace Documents
