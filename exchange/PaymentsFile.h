#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct FormatSettings;

// The bank's statement export, uhrady.csv: tab-separated text in UTF-16 little-endian when it begins
// with the byte-order mark FF FE, otherwise UTF-8. The first line is a header; lines end with CR,
// LF or both, and empty lines are skipped. Columns used (from 1): 1 the day of payment (the short
// date of the locale), 2 the amount (a decimal number of the locale), 4 the name of the payer's
// account, 14 the variable symbol, 15 the payer's message.
struct Payment {
    int line = 0; // the line of the file, from 1
    QString date;
    QString account;
    QString amount;
    QString vs;
    QString info;

    double dateValue = 0;
    qint64 cents = 0; // 0 when the amount is not a number
    // What is left of the amount to be spent on start-list rows.
    qint64 remainingCents = 0;

    // The fields in the order of the list: day, account, amount, symbol, message.
    QStringList listFields() const { return {date, account, amount, vs, info}; }
};

struct PaymentsParse {
    QList<Payment> rows;
    // One text per line that cannot be read ("riadok 3: ..."), in the order of the file.
    QStringList problems;
};

// Reads the payments from the bytes of the file. A line whose text is not in the file's encoding or
// whose day of payment is no date of the short date form is left out and reported. Never throws.
PaymentsParse ParsePayments(const QByteArray& bytes, const FormatSettings& formats);
