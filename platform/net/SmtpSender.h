#pragma once

#include "exchange/MailSender.h"

#include <QByteArray>

// Mail over SMTP with libcurl: one handle for the whole run, so that its connection (secured with
// STARTTLS or TLS and the system's certificate checks, logged in once) carries every mail. A
// connection the server closes after a refused recipient is opened again for the next mail.
class SmtpSender : public MailSender {
public:
    SmtpSender();
    ~SmtpSender() override;
    SmtpSender(const SmtpSender&) = delete;
    SmtpSender& operator=(const SmtpSender&) = delete;

    MailResult open(const SmtpSettings& settings, const QString& password) override;
    MailResult send(const QString& fromAddress, const QString& toAddress, const QByteArray& message) override;
    // Seconds to wait for a connection or for a silent server (30 unless set).
    void setTimeout(int seconds) { m_timeoutSeconds = seconds; }

private:
    void* m_curl = nullptr;
    int m_timeoutSeconds = 30;
    bool m_open = false;
};
