#pragma once

#include "exchange/MailMessage.h"
#include "exchange/MailSender.h"

#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

class TDM;

// The newsletter without its window: who gets it, its template newsletter.txt, the export of the
// addresses and the sending of one e-mail per recipient.
namespace Newsletter {

// The name in the From line of every e-mail.
inline const QString SenderName = QStringLiteral("TJ Velbora");
inline const QString TemplateFileName = QStringLiteral("newsletter.txt");
inline const QString ExportFileName = QStringLiteral("emaily.csv");

enum class Recipients {
    All,           // "Všetci": past competitors of the last two seasons
    NotRegistered, // "Neprihlásení": those of them not in the start list
    Registered,    // "Prihlásení": the competitors in the start list
};
// The choice by its command-line name: vsetci, neprihlaseni, prihlaseni.
std::optional<Recipients> RecipientsByName(const QString& name);

// The history view shows the last two seasons when nothing has opened it yet.
void PrepareHistory(TDM& dm);
// Sets the data module's Query to the distinct addresses of the recipients (columns email and
// priezvisko, the address again) and opens it; gives their number. Only addresses with an at sign,
// a full stop after it and two characters after the full stop, of competitors whose country is
// empty, SVK or CZE; an address with a blank, a line break, an angle bracket, a quote, a comma, a
// semicolon, a colon or a parenthesis is none.
int BuildRecipients(TDM& dm, Recipients which);
// The addresses of the open recipient list, first to last, empty ones left out.
QStringList Addresses(TDM& dm);
// Writes the column email of the recipient list to the file (CSV of the data module).
void ExportAddresses(TDM& dm, const QString& fileName);

// "TJ Velbora <address>".
QString SenderLine(const TDM& dm);
// SenderAddress of the settings.
QString SenderAddress(const TDM& dm);

struct Template {
    QString subject;
    QString text;
};
// newsletter.txt in 8-bit code page: the first line is the subject, the others the text. Nothing
// when the file does not exist.
std::optional<Template> LoadTemplate(const QString& fileName, const QString& codePage);

// Section [Newsletter] of the settings file; a port that is no port and an unknown security give
// their defaults.
SmtpSettings ReadSmtpSettings(const TDM& dm);
// Why the settings cannot work, as a Slovak message; empty when they can.
QString CheckSettings(const SmtpSettings& settings, const QString& senderAddress);

// What one run of sending did.
struct Outcome {
    int sent = 0;
    int refused = 0;
    bool cancelled = false;
    // The failure that stopped the run (nothing was sent when it happened at the log-in); empty
    // when the run went to its end or was cancelled.
    QString error;
    bool loginDenied = false;
};

struct Callbacks {
    // After each recipient: how many are done of how many.
    std::function<void(int done, int total)> progress;
    // A recipient the server refused, with the server's reply code (or 0 when it gave none).
    std::function<void(int code, const QString& address)> refused;
};

// Sends the letter (its To address taken from each recipient in turn) through one connection:
// one e-mail per recipient with only that address in To. A refused recipient is reported and the
// others follow; a server that cannot be reached or refuses the log-in ends the run before any
// mail. `cancel` is read between two mails. The callbacks run in the caller's thread, so this may
// run in a thread of its own; it does not touch the database.
Outcome Send(MailSender& sender, const SmtpSettings& settings, const QString& password,
             const MailMessage::Letter& letter, const QStringList& recipients, const Callbacks& callbacks,
             const std::atomic_bool& cancel);

// The message of a failure that ends the run.
QString FailureMessage(const MailResult& result, const SmtpSettings& settings);
// The box of one refused recipient.
QString RefusedMessage(int code);
// The final box.
QString SentMessage(int sent);

} // namespace Newsletter
