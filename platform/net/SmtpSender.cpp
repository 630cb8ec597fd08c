/*
 * Sends mails through one libcurl easy handle that lives as long as its object, so that the
 * options and the connection of one call serve the next. open() must come first: it clears the
 * handle, sets the address, timeouts, encryption and log-in, and runs a command without a mail to
 * prove that they work. send() then adds only what differs per mail and uploads the text from
 * memory. Both hand libcurl's code to one function that turns it into a MailResult. Options stay
 * on the handle after a call, so pointers to locals are detached once the transfer is over.
 */
#include "platform/net/SmtpSender.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace {

CURL* handle(void* p) {
    return static_cast<CURL*>(p);
}

// A reading position in a mail that is borrowed, not copied: the bytes must outlive the transfer.
struct Upload {
    const QByteArray* data = nullptr;
    qsizetype offset = 0;
};

// libcurl calls this until the mail is through. Each call copies at most the buffer's size and
// moves the offset on; when nothing is left it returns 0, which libcurl takes as the end of the
// data.
size_t readUpload(char* buffer, size_t size, size_t count, void* userData) {
    auto* upload = static_cast<Upload*>(userData);
    const qsizetype left = upload->data->size() - upload->offset;
    const qsizetype n = std::min<qsizetype>(left, qsizetype(size * count));
    std::memcpy(buffer, upload->data->constData() + upload->offset, size_t(n));
    upload->offset += n;
    return size_t(n);
}

// What the server says back to a command is not the program's output.
size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Must run before the next transfer on the handle, because the reply code belongs to the latest
// one. The error buffer has to be a valid, possibly empty, string.
MailResult resultOf(CURL* curl, CURLcode code, const char* errorBuffer) {
    MailResult r;
    if (code == CURLE_OK)
        return r;
    long reply = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
    r.replyCode = int(reply);
    // libcurl's message for this very failure is preferred; the general text of the code stands in
    // when the buffer was left empty.
    r.detail = QString::fromUtf8(*errorBuffer ? errorBuffer : curl_easy_strerror(code));
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
        r.kind = MailResult::Kind::Unreachable;
        break;
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        r.kind = MailResult::Kind::SecurityFailed;
        break;
    case CURLE_LOGIN_DENIED:
        r.kind = MailResult::Kind::LoginDenied;
        break;
    default:
        // Several refusals share a libcurl code, so the reply and the message decide. A 550 with
        // "MAIL failed" concerns the sender, a 550 to another command is Refused, and a broken
        // transfer without such a reply counts as Unreachable.
        if (reply >= 400 && std::strncmp(errorBuffer, "MAIL failed", 11) == 0)
            r.kind = MailResult::Kind::SenderRefused;
        else if (reply >= 400)
            r.kind = MailResult::Kind::Refused;
        else if (code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR)
            r.kind = MailResult::Kind::Unreachable;
        else
            r.kind = MailResult::Kind::Failed;
        break;
    }
    return r;
}

} // namespace

std::unique_ptr<MailSender> MakeSmtpSender() {
    return std::make_unique<SmtpSender>();
}

SmtpSender::SmtpSender() {
    // The library's global set-up is not safe in several threads at once: once for the program.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // May yield null; open() reports that, and m_open then stays false, which keeps send() off the
    // null handle.
    m_curl = curl_easy_init();
}

SmtpSender::~SmtpSender() {
    if (m_curl)
        curl_easy_cleanup(handle(m_curl));
}

MailResult SmtpSender::open(const SmtpSettings& settings, const QString& password) {
    CURL* curl = handle(m_curl);
    if (!curl)
        return {MailResult::Kind::Failed, 0, QStringLiteral("curl_easy_init")};
    // Drops the options of an earlier open() or send(), such as the upload mode, but keeps live
    // connections.
    curl_easy_reset(curl);
    const bool tls = settings.security == SmtpSettings::Security::Tls;
    QString host = settings.host;
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(tls ? QStringLiteral("smtps") : QStringLiteral("smtp"), host)
                               .arg(settings.port)
                               .toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(m_timeoutSeconds));
    // A server that stops answering in the middle of a mail ends the run rather than the window.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Together with the limit of 1 byte per second, a transfer that stands still for this long
    // fails as a timeout, which resultOf reports as Unreachable.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(m_timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(m_timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Demands encryption: a server that does not offer STARTTLS makes the transfer fail instead of
    // going on in plain text.
    if (settings.security == SmtpSettings::Security::StartTls)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    // Without a user name no credentials are set and no log-in is attempted.
    if (!settings.user.isEmpty()) {
        const QByteArray user = settings.user.toUtf8();
        QByteArray secret = password.toUtf8();
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, secret.constData()); // the library keeps a copy
        secret.fill('\0');
    }
    // The greeting, the encryption and the log-in happen here, before the first recipient; NOOP
    // only asks the server whether it listens.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "NOOP");
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    const CURLcode code = curl_easy_perform(curl);
    // Back to the default, or send() would issue NOOP again in place of its mail.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    MailResult result = resultOf(curl, code, errorBuffer);
    if (!result.ok() && result.kind == MailResult::Kind::Refused) {
        // The server answers, but not to NOOP: it listens, which is all that was asked.
        result = {};
    }
    // A later open() that fails in the transfer closes send() again, even if an earlier one had
    // succeeded.
    m_open = result.ok();
    return result;
}

MailResult SmtpSender::send(const QString& fromAddress, const QString& toAddress, const QByteArray& message) {
    CURL* curl = handle(m_curl);
    if (!m_open)
        return {MailResult::Kind::Failed, 0, QStringLiteral("no connection")};
    const QByteArray from = '<' + fromAddress.toUtf8() + '>';
    // The angle brackets are the address form of the SMTP envelope. The list is ours to free.
    curl_slist* recipients = curl_slist_append(nullptr, ('<' + toAddress.toUtf8() + '>').constData());
    Upload upload{&message, 0};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    // The size in bytes, not characters; libcurl can announce it to the server before the text.
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    const CURLcode code = curl_easy_perform(curl);
    MailResult result = resultOf(curl, code, errorBuffer);
    // libcurl keeps only the pointer to the list, so the handle has to let go of it before it is
    // freed below.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(recipients);
    return result;
}
