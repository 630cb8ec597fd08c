#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// One plain-text e-mail, built byte by byte: the headers in ASCII (a subject or a name with other
// letters as UTF-8 encoded words), the body in UTF-8 with quoted-printable transfer encoding, so
// that no line is longer than 76 characters whatever the text. No header value can carry a line
// break: carriage returns, line feeds and other control characters become blanks.
namespace MailMessage {

struct Letter {
    QString fromName;
    QString fromAddress;
    QString toAddress;
    QString subject;
    QString body;
};

// A plain address as a mail server takes it: one at sign with text on both sides, no blank,
// control character, angle bracket, quote, comma, semicolon, colon or parenthesis.
bool IsPlainAddress(const QString& address);
// The header text "Subject: …" or "From: …" value of a free text: unchanged when it is short
// printable ASCII, otherwise encoded words of UTF-8 (=?UTF-8?B?…?=), each line at most 76
// characters. headerNameLength is the length of "Subject: " before it on the first line.
QByteArray EncodeHeaderText(const QString& text, int headerNameLength);
// The body as quoted-printable lines ending in CR LF.
QByteArray QuotedPrintable(const QString& text);
// The whole message with Date, From, To, Subject, Message-ID and the MIME headers; the message
// identifier is made unique here. Throws nothing; addresses are expected to be plain.
QByteArray Compose(const Letter& letter, const QDateTime& date);

} // namespace MailMessage
