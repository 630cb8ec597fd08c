#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// Where the newsletter's mail goes: an SMTP server of section [Newsletter] of the settings file.
struct SmtpSettings {
    enum class Security { StartTls, Tls, None };
    QString host;
    int port = 587;
    QString user; // empty: no log-in (a relay of the club's own network)
    Security security = Security::StartTls;
};

// The outcome of one step of a mail server's conversation.
struct MailResult {
    enum class Kind {
        Ok,
        Refused,        // the server refused this recipient (or this message): replyCode says why
        SenderRefused,  // the server refused the sender's address
        Unreachable,    // no connection (host unknown, refused, timed out, dropped)
        SecurityFailed, // the encrypted connection could not be made or its certificate is not trusted
        LoginDenied,    // the server refused the log-in
        Failed,         // anything else
    };
    Kind kind = Kind::Ok;
    int replyCode = 0; // the server's reply code, when it answered
    QString detail;    // the mail library's own words, for the last line of a message
    bool ok() const { return kind == Kind::Ok; }
};

// One connection to a mail server, used for a whole run of mails. The program's own speaks SMTP
// (platform/net/SmtpSender); the newsletter only sees this interface. It is made in one thread and
// may then be used by one other thread at a time.
class MailSender {
public:
    virtual ~MailSender() = default;
    // Connects, secures the connection and logs in (when a user is set); the password is only
    // handed to the server. Later sends reuse the connection.
    virtual MailResult open(const SmtpSettings& settings, const QString& password) = 0;
    // Sends one message (headers and body, lines ending in CR LF) from the sender to one
    // recipient. Lines beginning with a full stop are stuffed by the sender.
    virtual MailResult send(const QString& fromAddress, const QString& toAddress,
                            const QByteArray& message) = 0;
};

// The program's SMTP sender. It is made by the platform layer (platform/net, library platformnet).
std::unique_ptr<MailSender> MakeSmtpSender();
