// kolmary-cli newsletter: the recipients of the newsletter listed, exported or sent.

#include "cli/Cli.h"
#include "exchange/Newsletter.h"
#include "foundation/KolmaryError.h"
#include "racedata/TDM.h"

#include <QFile>

namespace {

// The password of the mail server: from KOLMARY_SMTP_PASSWORD, else typed on the terminal without
// echo. Nothing when neither is there.
std::optional<QString> Password(const SmtpSettings& settings) {
    return TerminalPassword(
        "KOLMARY_SMTP_PASSWORD",
        QStringLiteral("Heslo používateľa %1 na serveri %2: ").arg(settings.user, settings.host));
}

} // namespace

// Builds the recipients once, then lists, exports and sends in that order, so the switches can be
// combined. The addresses printed by --list are the same list that --send writes to.
int runNewsletter(CliContext& context, const QStringList& args) {
    QStringList rest;
    bool list = false;
    bool send = false;
    const QStringList valued = {QStringLiteral("--recipients"), QStringLiteral("--export"),
                                QStringLiteral("--subject"), QStringLiteral("--text-file")};
    // Takes out the two switches that have no value and leaves the rest to parseOptions. In
    // "--subject --list" the second word is moved along as the subject, so list stays false.
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--list")) {
            list = true;
        } else if (arg == QLatin1String("--send")) {
            send = true;
        } else {
            rest.append(arg);
            // The value of an option stays with it, even when it looks like a switch.
            if (valued.contains(arg) && i + 1 < args.size())
                rest.append(args.at(++i));
        }
    }
    const QHash<QString, QString> options =
        parseOptions(rest, {QStringLiteral("recipients"), QStringLiteral("export"), QStringLiteral("subject"),
                            QStringLiteral("text-file")});
    const auto which = Newsletter::RecipientsByName(options.value(QStringLiteral("recipients")));
    if (!which)
        throw UsageError{QStringLiteral("--recipients potrebuje vsetci, neprihlaseni alebo prihlaseni")};
    const bool exporting = options.contains(QStringLiteral("export"));
    if (!list && !exporting && !send)
        throw UsageError{QStringLiteral("chýba --list, --export alebo --send")};
    // The comparison works both ways: --send without a subject or a text file is refused, and so
    // is either of them without --send.
    if (send != options.contains(QStringLiteral("subject")) ||
        send != options.contains(QStringLiteral("text-file")))
        throw UsageError{QStringLiteral("--send potrebuje --subject a --text-file (a tie len s --send)")};

    TDM& dm = context.dataModule();
    Newsletter::BuildRecipients(dm, *which);
    const QStringList recipients = Newsletter::Addresses(dm);
    if (list) {
        QString out;
        for (const QString& address : recipients)
            out += address + QLatin1Char('\n');
        printOut(out);
    }
    if (exporting)
        Newsletter::ExportAddresses(dm, options.value(QStringLiteral("export")));
    // The commit stands before the early return, so a run that only lists or exports commits too,
    // and before the sending, so no work on the database waits for the mail server.
    dm.CommitWork();
    if (!send)
        return 0;

    // Opened after the list and the export are done, so a missing text file stops only the
    // sending.
    QFile file(options.value(QStringLiteral("text-file")));
    if (!file.open(QIODevice::ReadOnly))
        throw KolmaryError(
            QStringLiteral("Súbor s textom správy \"%1\" sa nedá otvoriť.").arg(file.fileName()));
    const MailMessage::Letter letter{Newsletter::SenderName,
                                     Newsletter::SenderAddress(dm),
                                     {},
                                     options.value(QStringLiteral("subject")),
                                     QString::fromUtf8(file.readAll())};
    const SmtpSettings settings = Newsletter::ReadSmtpSettings(dm);
    // Faulty settings end the command before anybody is asked for a password.
    const QString problem = Newsletter::CheckSettings(settings, letter.fromAddress);
    if (!problem.isEmpty())
        throw KolmaryError(problem);
    QString password;
    // A server without a user name needs no password, and with no recipients there is nothing to
    // log in for; in both cases the password stays empty.
    if (!settings.user.isEmpty() && !recipients.isEmpty()) {
        const auto typed = Password(settings);
        if (!typed)
            throw KolmaryError(QStringLiteral("Chýba heslo pre server %1: zadajte ho v premennej prostredia "
                                              "KOLMARY_SMTP_PASSWORD alebo na termináli.")
                                   .arg(settings.host));
        password = *typed;
    }
    Newsletter::Outcome outcome;
    // With no recipients no sender is made, and the untouched outcome goes on to the report below.
    if (!recipients.isEmpty()) {
        Newsletter::Callbacks callbacks;
        callbacks.refused = [](int code, const QString& address) {
            printErr(Newsletter::RefusedMessage(code) + QStringLiteral(" (") + address +
                     QStringLiteral(")\n"));
        };
        // Send wants a flag to watch for a cancel; here it is constant, as the command offers no
        // way to cancel.
        const std::atomic_bool cancel = false;
        const std::unique_ptr<MailSender> sender = MakeSmtpSender();
        outcome = Newsletter::Send(*sender, settings, password, letter, recipients, callbacks, cancel);
    }
    if (!outcome.error.isEmpty())
        printErr(outcome.error + QLatin1Char('\n'));
    // A run that broke off halfway prints both: after 40 letters and then an error, the error goes
    // to stderr and the 40 to stdout. An error before the first letter prints the error alone.
    if (outcome.error.isEmpty() || outcome.sent > 0)
        printOut(Newsletter::SentMessage(outcome.sent) + QLatin1Char('\n'));
    // One refused address is enough for a 1, even when the other letters were sent.
    return outcome.error.isEmpty() && outcome.refused == 0 ? 0 : 1;
}
