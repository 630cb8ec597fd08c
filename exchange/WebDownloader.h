#pragma once

#include <QByteArray>
#include <QUrl>

#include <memory>

// One download from a web server, as the registrations import needs it. The program's own lives in
// the platform layer (platform/net/HttpDownloader); the import only sees this interface.
class WebDownloader {
public:
    virtual ~WebDownloader() = default;
    // The body of a GET of the address, sent with the user-agent name. Throws KolmaryError with a
    // Slovak message when the server cannot be reached, the transfer fails or takes longer than its
    // deadline, the reply's status is not a success (2xx), the body grows beyond maxBytes, or the
    // download is cancelled.
    virtual QByteArray get(const QUrl& url, const QByteArray& userAgent, qint64 maxBytes) = 0;
    // Stops the get() in progress, from within its wait (a cancel button of the window showing it):
    // the get throws KolmaryError saying that the download was cancelled. Nothing when none runs.
    virtual void cancel() = 0;
};

// The program's own downloader over HTTP and HTTPS. It is made by the platform layer (platform/net,
// library platformnet), so a program that calls this links platformnet; kolmary-cli gets its
// downloader here and so includes nothing of the platform.
std::unique_ptr<WebDownloader> MakeHttpDownloader();
