/*
 * Picks newsletter recipients from the race database, reads the letter template and the mail
 * server settings, and sends one mail per address. BuildRecipients leaves its result open in the
 * shared dm.Query, and Addresses and ExportAddresses read from there, so it has to run first and
 * nothing else may reuse the query in between. Send works without the database: it gets settings,
 * letter and address list as values, checks them, opens the connection once and reports through
 * callbacks and an Outcome. The message functions turn results into the Slovak texts for the user.
 */
#include "exchange/Newsletter.h"

#include "foundation/CsvExport.h"
#include "foundation/TextCodec.h"
#include "racedata/TDM.h"

#include <QFile>

namespace Newsletter {

namespace {

const QString SettingsSection = QStringLiteral("Newsletter");

} // namespace

// The comparison is exact, letter case included. An unknown name gives no group at all, so a
// mistyped one can't fall back to a wider set of recipients.
std::optional<Recipients> RecipientsByName(const QString& name) {
    if (name == QLatin1String("vsetci"))
        return Recipients::All;
    if (name == QLatin1String("neprihlaseni"))
        return Recipients::NotRegistered;
    if (name == QLatin1String("prihlaseni"))
        return Recipients::Registered;
    return std::nullopt;
}

// Sets the condition only while the history is closed; an open one keeps the filter it has. With
// SeasonYear 2025 the line becomes "where rok>=2024".
void PrepareHistory(TDM& dm) {
    if (!dm.Qvyslhist.active())
        dm.Qvyslhist.setSqlLine(2, QStringLiteral("where rok>=%1").arg(dm.SeasonYear - 1));
}

int BuildRecipients(TDM& dm, Recipients which) {
    Dataset& q = dm.Query;
    q.close();
    // The query is shared, and the Registered case sets no parameter of its own, so a
    // newsletter_rok from an earlier run must not linger.
    q.clearParams();
    // The history condition is the newsletter's own, the last two seasons, whatever filter or
    // look-up the history view carries at the moment.
    QStringList sql = {
        QStringLiteral("select distinct email, email as priezvisko"),
        QStringLiteral("from vyslhist h"),
        QStringLiteral("where rok>=:newsletter_rok"),
        QStringLiteral(" and email like '%@%.__%' and stat in ('','SVK','CZE')"),
        // No address that could break out of its header or name several recipients.
        QStringLiteral(" and email not glob ('*[' || char(9,10,13,32,34,40,41,44,58,59,60,62) || ']*')"),
    };
    switch (which) {
    case Recipients::All:
        q.setParam(QStringLiteral("newsletter_rok"), SqlValue::integer(dm.SeasonYear - 1));
        break;
    case Recipients::NotRegistered:
        q.setParam(QStringLiteral("newsletter_rok"), SqlValue::integer(dm.SeasonYear - 1));
        // Extends the fourth line, so the address check after it still joins on with its own
        // "and". A person counts as registered by the same e-mail or by the same name, surname and
        // birth date, which also leaves out somebody who entered under another address.
        sql[3] += QStringLiteral(" and not exists(select * from startlist where email=h.email or "
                                 "(meno=h.meno and priezvisko=h.priezvisko and d_narodenia=h.d_narodenia))");
        break;
    case Recipients::Registered:
        // Replacing these two lines swaps the table and drops the year condition together with its
        // parameter. The e-mail, country and character conditions after them still apply, as they
        // use column names without the alias h.
        sql[1] = QStringLiteral("from startlist");
        sql[2] = QStringLiteral("where email is not null");
        break;
    }
    q.setSql(sql);
    q.open();
    q.last();
    return q.recordCount();
}

// A closed query gives an empty list, the same as a query without rows.
QStringList Addresses(TDM& dm) {
    QStringList list;
    Dataset& q = dm.Query;
    if (!q.active())
        return list;
    for (int row = 0; row < q.recordCount(); ++row) {
        const QString address = q.valueAt(row, q.fieldIndex(QStringLiteral("email"))).toString();
        if (!address.isEmpty())
            list.append(address);
    }
    return list;
}

void ExportAddresses(TDM& dm, const QString& fileName) {
    ExportCsv(dm.Query, {QStringLiteral("email")}, fileName);
}

// A setting of blanks becomes empty here, which CheckSettings then rejects as no plain address.
QString SenderAddress(const TDM& dm) {
    return dm.SiteSetting(QStringLiteral("SenderAddress")).trimmed();
}

QString SenderLine(const TDM& dm) {
    return QStringLiteral("%1 <%2>").arg(SenderName, SenderAddress(dm));
}

// No value means the file is missing or can't be opened; an empty file still gives a template,
// with empty subject and text.
std::optional<Template> LoadTemplate(const QString& fileName, const QString& codePage) {
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    bytes.replace("\r\n", "\n");
    QList<QByteArray> lines = bytes.split('\n');
    // A file ending in a line break splits into one empty piece too many: "A\r\nB\r\n" gives A, B
    // and an empty one. Only that last piece goes, so other blank lines at the end stay in the
    // text.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    Template t;
    QStringList text;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = AnsiToUtf8(lines.at(i), codePage);
        if (i == 0)
            t.subject = line;
        else
            text.append(line);
    }
    t.text = text.join(QLatin1Char('\n'));
    return t;
}

SmtpSettings ReadSmtpSettings(const TDM& dm) {
    SmtpSettings s;
    s.host = dm.ReadSetting(SettingsSection, QStringLiteral("SmtpHost")).trimmed();
    s.port = dm.Settings.readInt(SettingsSection, QStringLiteral("SmtpPort"), 587);
    // A port outside 1 to 65535 falls back to the default, so 0 or 70000 becomes 587.
    if (s.port < 1 || s.port > 65535)
        s.port = 587;
    s.user = dm.ReadSetting(SettingsSection, QStringLiteral("SmtpUser")).trimmed();
    const QString security =
        dm.ReadSetting(SettingsSection, QStringLiteral("SmtpSecurity")).trimmed().toLower();
    // Any other text, empty or misspelt included, keeps the StartTls default, so encryption is
    // switched off only by an explicit "none".
    if (security == QLatin1String("tls"))
        s.security = SmtpSettings::Security::Tls;
    else if (security == QLatin1String("none"))
        s.security = SmtpSettings::Security::None;
    return s;
}

// An empty result means the settings can be used; otherwise it is the message to show. Only the
// form is checked here, without contacting the server.
QString CheckSettings(const SmtpSettings& settings, const QString& senderAddress) {
    if (!MailMessage::IsPlainAddress(senderAddress))
        return QStringLiteral(
            "Adresa odosielateľa chýba alebo nie je platná. Zapíšte ju ako SenderAddress do "
            "časti [Nastavenia] súboru kolmary.ini.");
    if (settings.host.isEmpty() || settings.host.contains(QLatin1Char('/')) ||
        settings.host.contains(QLatin1Char('@')) || settings.host.contains(QLatin1Char(' ')))
        return QStringLiteral("Server na odosielanie e-mailov nie je nastavený. Zapíšte ho ako SmtpHost do "
                              "časti [Newsletter] súboru kolmary.ini.");
    // Without encryption a password would cross the network readable by anybody on the way: only
    // a relay on this computer may take a log-in so.
    const bool local = settings.host == QLatin1String("127.0.0.1") || settings.host == QLatin1String("::1") ||
                       settings.host == QLatin1String("localhost");
    if (settings.security == SmtpSettings::Security::None && !settings.user.isEmpty() && !local)
        return QStringLiteral("Prihlásenie na server %1 bez šifrovania by poslalo heslo nezabezpečene. "
                              "Nastavte SmtpSecurity na starttls alebo tls, alebo nechajte SmtpUser prázdne.")
            .arg(settings.host);
    return {};
}

QString FailureMessage(const MailResult& result, const SmtpSettings& settings) {
    const QString server = QStringLiteral("%1:%2").arg(settings.host).arg(settings.port);
    QString text;
    switch (result.kind) {
    case MailResult::Kind::Unreachable:
        text = QStringLiteral("Server na odosielanie e-mailov %1 nie je dostupný. Skontrolujte pripojenie "
                              "a SmtpHost a SmtpPort v časti [Newsletter] súboru kolmary.ini.")
                   .arg(server);
        break;
    case MailResult::Kind::SecurityFailed:
        text = QStringLiteral("Zabezpečené spojenie so serverom %1 sa nepodarilo nadviazať (SmtpSecurity v "
                              "časti [Newsletter] súboru kolmary.ini).")
                   .arg(server);
        break;
    case MailResult::Kind::LoginDenied:
        // Both values go in with one arg call, so a "%1" or "%2" inside the user name is not taken
        // for a placeholder.
        text = QStringLiteral("Server %1 odmietol prihlásenie používateľa %2: nesprávne meno alebo heslo.")
                   .arg(server, settings.user);
        break;
    case MailResult::Kind::SenderRefused:
        text = QStringLiteral("Server %1 odmietol adresu odosielateľa (SenderAddress) s kódom %2.")
                   .arg(server)
                   .arg(result.replyCode);
        break;
    default:
        text = QStringLiteral("Odosielanie e-mailov cez server %1 zlyhalo.").arg(server);
        break;
    }
    // The detail is appended after the placeholders are filled, so percent signs in the server's
    // words stay as they are.
    if (!result.detail.isEmpty())
        text += QStringLiteral("\nPodrobnosti: ") + result.detail;
    return text;
}

QString RefusedMessage(int code) {
    return QStringLiteral("Chyba č.%1 pri posielaní e-mailu!").arg(code);
}

QString SentMessage(int sent) {
    return QStringLiteral("Odoslaných %1 e-mailov").arg(sent);
}

// Runs in the caller's thread, callbacks included, and returns only when the run ends; cancel may
// be set from another thread. Settings are checked before the connection is opened, so a rejected
// configuration never gets the password handed over. On an error or a cancel the outcome still
// holds the counts reached so far.
Outcome Send(MailSender& sender, const SmtpSettings& settings, const QString& password,
             const MailMessage::Letter& letter, const QStringList& recipients, const Callbacks& callbacks,
             const std::atomic_bool& cancel) {
    Outcome outcome;
    const QString problem = CheckSettings(settings, letter.fromAddress);
    if (!problem.isEmpty()) {
        outcome.error = problem;
        return outcome;
    }
    const MailResult opened = sender.open(settings, password);
    if (!opened.ok()) {
        outcome.error = FailureMessage(opened, settings);
        outcome.loginDenied = opened.kind == MailResult::Kind::LoginDenied;
        return outcome;
    }
    MailMessage::Letter mail = letter;
    const int total = int(recipients.size());
    for (int i = 0; i < total; ++i) {
        // Checked between mails only: a mail already being sent is finished first, and those sent
        // before stay counted.
        if (cancel.load()) {
            outcome.cancelled = true;
            break;
        }
        const QString& address = recipients.at(i);
        if (!MailMessage::IsPlainAddress(address)) {
            ++outcome.refused;
            // Code 0 marks an address turned down here, without asking the server.
            if (callbacks.refused)
                callbacks.refused(0, address);
        } else {
            // Each recipient gets a message composed anew, with only their own address in To and
            // its own Message-ID and date.
            mail.toAddress = address;
            const MailResult result = sender.send(letter.fromAddress, address,
                                                  MailMessage::Compose(mail, QDateTime::currentDateTime()));
            if (result.ok()) {
                ++outcome.sent;
            } else if (result.kind == MailResult::Kind::Refused) {
                // A refusal concerns this recipient alone, so the run goes on with the next one.
                ++outcome.refused;
                if (callbacks.refused)
                    callbacks.refused(result.replyCode, address);
            } else {
                // The connection is gone, or the server will take no mail from this sender at all.
                outcome.error = FailureMessage(result, settings);
                // Leaves the loop before the progress call. If the third of five mails fails this
                // way, the last progress reported is 2 of 5, and the remaining two are not tried.
                outcome.loginDenied = result.kind == MailResult::Kind::LoginDenied;
                break;
            }
        }
        // Refused addresses advance the progress too, so it counts recipients handled, not mails
        // sent.
        if (callbacks.progress)
            callbacks.progress(i + 1, total);
    }
    return outcome;
}

} // namespace Newsletter
