// The results' files put on the club's web server with libcurl: SFTP (the server's key checked against
// ~/.ssh/known_hosts), FTP over TLS and HTTP PUT with the WebDAV MOVE. Each file goes up under a
// temporary name in the target folder and is renamed there.

#include "foundation/WebUploader.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>
#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

struct Body {
    const QByteArray* data = nullptr;
    qsizetype offset = 0;
};

size_t readBody(char* buffer, size_t size, size_t count, void* userData) {
    auto* body = static_cast<Body*>(userData);
    const qsizetype n = std::min<qsizetype>(body->data->size() - body->offset, qsizetype(size * count));
    std::memcpy(buffer, body->data->constData() + body->offset, size_t(n));
    body->offset += n;
    return size_t(n);
}

// A request sent again (after the server asked for a log-in) starts its body anew.
int seekBody(void* userData, curl_off_t offset, int origin) {
    auto* body = static_cast<Body*>(userData);
    if (origin != SEEK_SET || offset < 0 || offset > body->data->size())
        return CURL_SEEKFUNC_FAIL;
    body->offset = qsizetype(offset);
    return CURL_SEEKFUNC_OK;
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

int progress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic_bool*>(cancel)->load() ? 1 : 0;
}

// What the SSH server's key was found to be.
struct HostKeyCheck {
    bool changed = false;
    bool unknown = false;
    QString fingerprint;
};

// Only a key that ~/.ssh/known_hosts holds for this server is accepted. Another key (a changed or a
// forged server) and a server that is not there at all are refused: nothing is added to the file
// behind the operator's back.
int checkHostKey(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match, void* data) {
    auto* check = static_cast<HostKeyCheck*>(data);
    const QByteArray raw =
        found->len ? QByteArray(found->key, qsizetype(found->len)) : QByteArray::fromBase64(found->key);
    QByteArray digest = QCryptographicHash::hash(raw, QCryptographicHash::Sha256).toBase64();
    while (digest.endsWith('='))
        digest.chop(1);
    check->fingerprint = QStringLiteral("SHA256:") + QString::fromLatin1(digest);
    if (match == CURLKHMATCH_OK)
        return CURLKHSTAT_FINE;
    if (match == CURLKHMATCH_MISMATCH)
        check->changed = true;
    else
        check->unknown = true;
    return CURLKHSTAT_REJECT;
}

enum class Protocol { Sftp, Ftps, Http };

Protocol protocolOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("sftp"))
        return Protocol::Sftp;
    if (scheme == QLatin1String("ftps"))
        return Protocol::Ftps;
    return Protocol::Http;
}

// A name in an SFTP command: the folder's path (a path under the home folder keeps its "~/") and the
// file, in double quotes. The settings refuse a path with a quote or a backslash.
QByteArray sftpPath(const QUrl& folder, const QString& name) {
    QString path = folder.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1String("/~/")))
        path = path.mid(1);
    return '"' + (path + name).toUtf8() + '"';
}

class CurlUploader : public WebUploader {
public:
    CurlUploader() {
        // The library's global set-up is not safe in several threads at once: once for the program.
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        m_curl = curl_easy_init();
    }
    ~CurlUploader() override {
        if (m_curl)
            curl_easy_cleanup(m_curl);
    }
    CurlUploader(const CurlUploader&) = delete;
    CurlUploader& operator=(const CurlUploader&) = delete;

    void cancel() override { m_cancel = true; }

    UploadResult put(const UploadTarget& target, const QString& password, const QString& name,
                     const QByteArray& bytes) override {
        if (!m_curl)
            return {UploadResult::Kind::Failed, 0, QStringLiteral("curl_easy_init"), {}};
        if (m_cancel)
            return {UploadResult::Kind::Cancelled, 0, {}, {}};
        // A name of its own for each upload: two publishers never write into the same temporary file.
        const QString temporary = QLatin1Char('.') + name + QLatin1Char('.') +
                                  QString::number(QRandomGenerator::global()->generate64(), 16) +
                                  QStringLiteral(".tmp");
        switch (protocolOf(target.folder)) {
        case Protocol::Http:
            return putHttp(target, password, name, temporary, bytes);
        case Protocol::Sftp:
            return putSftp(target, password, name, temporary, bytes);
        case Protocol::Ftps:
            return putFtps(target, password, name, temporary, bytes);
        }
        return {UploadResult::Kind::Failed, 0, {}, {}};
    }

private:
    // The address of a file of the folder (or of the folder itself), without user name: that goes
    // to the library on its own.
    static QByteArray addressOf(const UploadTarget& target, const QString& name) {
        QUrl url = target.folder;
        url.setUserInfo(QString());
        if (protocolOf(url) == Protocol::Ftps && url.port(21) != 990)
            url.setScheme(QStringLiteral("ftp")); // FTP made secure with AUTH TLS (explicit), below
        return url.toEncoded() + QUrl::toPercentEncoding(name);
    }

    void prepare(const UploadTarget& target, const QString& password, const QByteArray& address) {
        CURL* curl = m_curl;
        curl_easy_reset(curl); // the connection stays for the next request
        m_error[0] = '\0';
        m_hostKey = {};
        m_address = address;
        curl_easy_setopt(curl, CURLOPT_URL, m_address.constData());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_error);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_cancel);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(target.timeoutSeconds));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(target.timeoutSeconds));
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(target.timeoutSeconds));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // ~/.netrc may hold the user's password for this server; the settings file never does.
        curl_easy_setopt(curl, CURLOPT_NETRC, long(CURL_NETRC_OPTIONAL));
        m_user = target.folder.userName(QUrl::FullyDecoded).toUtf8();
        if (!m_user.isEmpty())
            curl_easy_setopt(curl, CURLOPT_USERNAME, m_user.constData());
        if (!password.isEmpty()) {
            QByteArray secret = password.toUtf8();
            curl_easy_setopt(curl, CURLOPT_PASSWORD, secret.constData()); // the library keeps a copy
            secret.fill('\0');
        }
        switch (protocolOf(target.folder)) {
        case Protocol::Sftp: {
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "sftp");
            m_knownHosts = target.knownHosts.toLocal8Bit();
            curl_easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS, m_knownHosts.constData());
            curl_easy_setopt(curl, CURLOPT_SSH_KEYFUNCTION, checkHostKey);
            curl_easy_setopt(curl, CURLOPT_SSH_KEYDATA, &m_hostKey);
            long methods = CURLSSH_AUTH_PUBLICKEY | CURLSSH_AUTH_PASSWORD;
            if (qEnvironmentVariableIsSet("SSH_AUTH_SOCK"))
                methods |= CURLSSH_AUTH_AGENT;
            if (!password.isEmpty())
                methods |= CURLSSH_AUTH_KEYBOARD;
            curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, methods);
            if (!target.keyFile.isEmpty()) {
                m_keyFile = target.keyFile.toLocal8Bit();
                // Without the public half beside it, the library derives it from the private key.
                const QString pub = target.keyFile + QStringLiteral(".pub");
                m_publicKeyFile = QFileInfo(pub).isFile() ? pub.toLocal8Bit() : QByteArray("");
                curl_easy_setopt(curl, CURLOPT_SSH_PRIVATE_KEYFILE, m_keyFile.constData());
                curl_easy_setopt(curl, CURLOPT_SSH_PUBLIC_KEYFILE, m_publicKeyFile.constData());
            }
            curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
            break;
        }
        case Protocol::Ftps:
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
            curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
            curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
            break;
        case Protocol::Http:
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR,
                             target.folder.scheme().toLower() == QLatin1String("http") ? "http" : "https");
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_ANY));
            break;
        }
    }

    void setBody(Body& body) {
        curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, readBody);
        curl_easy_setopt(m_curl, CURLOPT_READDATA, &body);
        curl_easy_setopt(m_curl, CURLOPT_SEEKFUNCTION, seekBody);
        curl_easy_setopt(m_curl, CURLOPT_SEEKDATA, &body);
        curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(body.data->size()));
    }

    // Runs the prepared request; the outcome with the server's reply code.
    UploadResult perform() {
        const CURLcode code = curl_easy_perform(m_curl);
        long reply = 0;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &reply);
        UploadResult r;
        r.replyCode = int(reply);
        r.fingerprint = m_hostKey.fingerprint;
        if (code == CURLE_OK)
            return r;
        r.detail = QString::fromUtf8(m_error[0] ? m_error : curl_easy_strerror(code));
        if (m_hostKey.changed)
            r.kind = UploadResult::Kind::HostKeyChanged;
        else if (m_hostKey.unknown)
            r.kind = UploadResult::Kind::HostKeyUnknown;
        else
            r.kind = kindOf(code, reply);
        return r;
    }

    static UploadResult::Kind kindOf(CURLcode code, long reply) {
        switch (code) {
        case CURLE_ABORTED_BY_CALLBACK:
            return UploadResult::Kind::Cancelled;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_FTP_ACCEPT_TIMEOUT:
            return UploadResult::Kind::Unreachable;
        case CURLE_LOGIN_DENIED:
            return UploadResult::Kind::LoginDenied;
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
            return UploadResult::Kind::SecurityFailed;
        case CURLE_REMOTE_DISK_FULL:
            return UploadResult::Kind::DiskFull;
        case CURLE_UPLOAD_FAILED:
            // FTP: 452 and 552 are the server's "no room".
            return reply == 452 || reply == 552 ? UploadResult::Kind::DiskFull : UploadResult::Kind::Refused;
        case CURLE_QUOTE_ERROR:
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_REMOTE_FILE_NOT_FOUND:
            return UploadResult::Kind::Refused;
        default:
            return UploadResult::Kind::Failed;
        }
    }

    // An HTTP reply that is no success as an outcome.
    static UploadResult httpOutcome(UploadResult r) {
        if (!r.ok() || (r.replyCode >= 200 && r.replyCode < 300))
            return r;
        r.kind = r.replyCode == 401                         ? UploadResult::Kind::LoginDenied
                 : r.replyCode == 507 || r.replyCode == 413 ? UploadResult::Kind::DiskFull
                                                            : UploadResult::Kind::Refused;
        r.detail = QStringLiteral("HTTP %1").arg(r.replyCode);
        return r;
    }

    UploadResult putHttp(const UploadTarget& target, const QString& password, const QString& name,
                         const QString& temporary, const QByteArray& bytes) {
        // No "Expect: 100-continue": the body follows the request at once.
        curl_slist* noExpect = curl_slist_append(nullptr, "Expect:");
        prepare(target, password, addressOf(target, temporary));
        Body body{&bytes, 0};
        setBody(body);
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, noExpect);
        UploadResult r = httpOutcome(perform());
        curl_slist_free_all(noExpect);
        if (!r.ok())
            return r;
        // WebDAV MOVE: the temporary file takes the file's name in one step on the server.
        prepare(target, password, addressOf(target, temporary));
        const QByteArray destination = "Destination: " + addressOf(target, name);
        curl_slist* headers = curl_slist_append(nullptr, destination.constData());
        headers = curl_slist_append(headers, "Overwrite: T");
        curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, "MOVE");
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers);
        r = httpOutcome(perform());
        curl_slist_free_all(headers);
        if (!r.ok() && r.kind != UploadResult::Kind::Cancelled) {
            // The temporary file is not left behind when the server can still be reached.
            prepare(target, password, addressOf(target, temporary));
            curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, "DELETE");
            perform();
        }
        return r;
    }

    // Commands sent to the SFTP or FTP server without a transfer.
    UploadResult commands(const UploadTarget& target, const QString& password,
                          const QList<QByteArray>& list) {
        prepare(target, password, addressOf(target, QString()));
        curl_slist* quote = nullptr;
        for (const QByteArray& command : list)
            quote = curl_slist_append(quote, command.constData());
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(m_curl, CURLOPT_QUOTE, quote);
        const UploadResult r = perform();
        curl_slist_free_all(quote);
        return r;
    }

    UploadResult putSftp(const UploadTarget& target, const QString& password, const QString& name,
                         const QString& temporary, const QByteArray& bytes) {
        const QByteArray from = sftpPath(target.folder, temporary);
        const QByteArray to = sftpPath(target.folder, name);
        prepare(target, password, addressOf(target, temporary));
        Body body{&bytes, 0};
        setBody(body);
        curl_slist* rename = curl_slist_append(nullptr, "rename " + from + ' ' + to);
        curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, rename);
        UploadResult r = perform();
        curl_slist_free_all(rename);
        if (r.ok() || (r.kind != UploadResult::Kind::Refused && r.kind != UploadResult::Kind::Failed &&
                       r.kind != UploadResult::Kind::DiskFull))
            return r;
        if (r.kind == UploadResult::Kind::Refused && r.detail.contains(QLatin1String("rename"))) {
            // The common SFTP servers rename only onto a name that is free: the old file goes first,
            // the whole new one takes its name right after (a visitor may miss the file for that
            // moment, never read half of it).
            r = commands(target, password, {"*rm " + to, "rename " + from + ' ' + to});
            if (r.ok())
                return r;
        }
        commands(target, password, {"*rm " + from});
        return r;
    }

    UploadResult putFtps(const UploadTarget& target, const QString& password, const QString& name,
                         const QString& temporary, const QByteArray& bytes) {
        prepare(target, password, addressOf(target, temporary));
        Body body{&bytes, 0};
        setBody(body);
        // The commands after the transfer work in the target folder.
        curl_slist* rename = curl_slist_append(nullptr, ("RNFR " + temporary.toUtf8()).constData());
        rename = curl_slist_append(rename, ("RNTO " + name.toUtf8()).constData());
        curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, rename);
        const UploadResult r = perform();
        curl_slist_free_all(rename);
        if (!r.ok() && (r.kind == UploadResult::Kind::Refused || r.kind == UploadResult::Kind::DiskFull))
            commands(target, password, {"*DELE " + temporary.toUtf8()});
        return r;
    }

    CURL* m_curl = nullptr;
    std::atomic_bool m_cancel = false;
    char m_error[CURL_ERROR_SIZE] = {};
    HostKeyCheck m_hostKey;
    QByteArray m_address;
    QByteArray m_user;
    QByteArray m_knownHosts;
    QByteArray m_keyFile;
    QByteArray m_publicKeyFile;
};

} // namespace

std::unique_ptr<WebUploader> MakeCurlUploader() {
    return std::make_unique<CurlUploader>();
}
