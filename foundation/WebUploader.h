#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

// Where the results are published: a folder on the club's web server, spoken to over SFTP, FTP over TLS
// or HTTP (PUT and the WebDAV MOVE).
struct UploadTarget {
    QUrl folder;        // sftp://user@host/path/, ftps://host/path/, https://host/path/ (a path ending in /)
    QString keyFile;    // SFTP: the private key file; empty: the SSH agent and the user's default keys
    QString knownHosts; // SFTP: the known hosts file against which the server's key is checked
    int timeoutSeconds = 30;
};

// The outcome of one file's upload.
struct UploadResult {
    enum class Kind {
        Ok,
        Unreachable,    // no connection (host unknown, refused, timed out, dropped)
        LoginDenied,    // the server refused the log-in
        HostKeyChanged, // the SSH server shows another key than ~/.ssh/known_hosts holds for it
        HostKeyUnknown, // the SSH server is not in ~/.ssh/known_hosts
        SecurityFailed, // no encrypted connection, or a certificate that is not trusted
        DiskFull,       // the server has no room for the file
        Refused,        // the server refused the file or the rename (replyCode says why)
        Cancelled,      // ended by cancel()
        Failed,         // anything else
    };
    Kind kind = Kind::Ok;
    int replyCode = 0;   // the server's reply code, when it answered
    QString detail;      // the transfer library's own words
    QString fingerprint; // of an SSH server's key when it was refused: SHA256:...
    bool ok() const { return kind == Kind::Ok; }
};

// Puts files into the folder of a web server. Each file goes up under a temporary name in the same
// folder and is then renamed to its own name on the server, so that a visitor never reads half a file.
// One uploader keeps its connection from one file to the next. It is made in one thread and may then
// be used by one other thread at a time; cancel() may be called from any thread.
class WebUploader {
public:
    virtual ~WebUploader() = default;
    // Uploads the bytes as the file `name` of the target's folder. The password (empty: none) is only
    // handed to the server; without it the log-in comes from ~/.netrc, the SSH agent or the key file.
    virtual UploadResult put(const UploadTarget& target, const QString& password, const QString& name,
                             const QByteArray& bytes) = 0;
    // Ends a transfer under way (it comes back Cancelled) and every later one, until reset.
    virtual void cancel() = 0;
};

// The program's uploader over libcurl. It is made by the platform layer (platform/net, library
// platformnet).
std::unique_ptr<WebUploader> MakeCurlUploader();
// The static page uploaded beside results.json: the live results page, reading results.json next to it
// every 30 s instead of following the program's event stream. Made by the platform layer, which holds
// the live page.
QByteArray StaticResultsPage();
