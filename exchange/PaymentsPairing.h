#pragma once

#include "exchange/PaymentsFile.h"

#include <optional>

class TDM;

// Pairing bank payments with start-list rows, without a window. A payment is spent on start-list
// rows until nothing of it remains: automatically by the variable symbol (the competitor's birth
// date), or by hand among the candidates whose surname or birth date the payer wrote. Each paired
// row gets the amount and the day of payment and is stored at once. Amounts are whole cents.
//
// The pairing works on the start list Qstartlist, narrowing it by its filter line: Begin() closes
// it, End() removes the narrowing and leaves it closed for its owner to open again.
class PaymentPairing {
public:
    explicit PaymentPairing(TDM& dm);

    // uhrady.csv of the data folder.
    static QString FilePath(const TDM& dm);
    // Reads a bank file into the list (in place of the one before). A missing file throws
    // "Súbor s úhradami "…" neexistuje!" and leaves the list as it was. Returns the lines that
    // could not be read.
    QStringList Load(const QString& path);
    // The message of the lines that could not be read; empty when there are none.
    static QString ProblemsMessage(const QStringList& problems);

    QList<Payment> payments;
    // The payment being spent (an index into payments; -1: none) and what is left of it.
    int chosen = -1;
    qint64 remaining = 0;
    void Choose(int index);

    // Values of the chosen payment: the account name and the message in upper case; the variable
    // symbol as a number (0 when it is none); the amount.
    QString PaymentText() const;
    qint64 SymbolNumber() const;
    qint64 Amount() const;
    // The birth date a variable symbol stands for: yymmdd or yyyymmdd, any leading zeros; a year
    // below 30 is 20xx, one from 30 to 99 is 19xx. nullopt when it is no date.
    static std::optional<double> SymbolDate(qint64 symbol);

    void Begin();
    void End();

    struct VsResult {
        int paired = 0;
        int ambiguous = 0;
        // Messages of rows the record rules refused; their payments stay in the list.
        QStringList errors;
    };
    // Every payment, the last first: when its symbol is a birth date that exactly one start-list
    // row has and the amount lies from 5 to 15, the payment is paired and its amount applied to that
    // row. A row that holds a different payment already keeps it: the payment still counts as paired
    // (it belongs to that registration) and stays in the list.
    VsResult PairByVs();
    // "Zpárovaných … úhrad, nejednoznačné … úhrady".
    static QString VsSummary(const VsResult& result);

    // Narrows the start list to the candidates of the chosen payment and sets remaining to its
    // amount; false when no payment is chosen.
    bool PrepareManual();
    // Whether the current start-list row may take the chosen payment: its surname or its birth date
    // (yymmdd) occurs in the payment text, or its birth date is the one of the variable symbol.
    bool Accepts() const;
    // Applies an amount of the chosen payment to the current start-list row and stores it. The same
    // payment again (same amount, same day) is written again; a row with a different payment is
    // left alone and false returned. What was applied is taken from remaining; a payment used up
    // leaves the list.
    bool Apply(qint64 cents);

private:
    void narrow(const QString& condition);

    TDM& m_dm;
};
