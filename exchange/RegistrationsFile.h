#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The registrations file of the club's web site, prihlasky.txt: no header, one registration per line
// (lines end with CR, LF or CR LF) in fields of fixed byte positions, text in UTF-8. Each field is
// cut out by its bytes and trimmed of bytes below 33 at both ends; a short line has empty trailing
// fields.
struct Registration {
    int line = 0; // the line of the file, from 1
    QString surname;
    QString firstName;
    QString sex;
    QString birthDate; // yyyy-mm-dd
    QString street;
    QString town;
    QString postcode;
    QString country;
    QString phone;
    QString email;
    QString club;
    QString race;
    QString registered; // the day of the registration, yyyy-mm-dd
    QString amount;     // the amount paid

    double birthDateValue = 0;
    double registeredValue = 0;
    // The amount in cents; none when the field is empty or zero.
    std::optional<qint64> amountCents;

    // The fourteen fields in the order of the file.
    QStringList fields() const;
};

struct RegistrationsParse {
    QList<Registration> rows;
    // One text per line that cannot be read ("riadok 3: ..."), in the order of the file.
    QStringList problems;
    // One text per line that was read with a change the operator should know of: a character the
    // server cut in two at the end of a field ("riadok 5: ...").
    QStringList notices;
};

// Reads the registrations from the bytes of the file. A line whose text is not UTF-8, or whose birth
// date, registration day or amount cannot be read, is left out and reported in problems; blank lines
// are skipped. The server cuts each field after its bytes: a letter of several bytes cut in two at the
// end of a field (its last bytes then begin the next field) is dropped from both fields, and the line
// is kept with a notice. Never throws.
RegistrationsParse ParseRegistrations(const QByteArray& bytes);

// One line of the file (without its line end) from the fourteen fields in file order: each field's
// UTF-8 bytes padded with blanks to its width, or cut at the last whole character that fits. For
// tools that write such files, and for the tests.
QByteArray RegistrationLine(const QStringList& fields);

// A date of the file: year in characters 1-4, month in 6-7, day in 9-10, each a decimal number;
// nullopt when a part is no number or the day does not exist.
std::optional<double> ReadFileDate(const QString& text);

// Upper case for the first character and for every character after a blank, lower case for all the
// others (letters after a hyphen too): "jÁN mARIA" gives "Ján Maria".
QString CapitaliseWords(const QString& text);
