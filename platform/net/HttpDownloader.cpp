/*
 * Fetches one URL and hands back the body, turning a finished-by-signal Qt transfer into a
 * blocking call. get() starts the request, runs a local event loop until the reply finishes, then
 * sorts the outcome into a returned body or a KolmaryError naming the cause. Because that loop
 * keeps handling events, cancel() can be called meanwhile; it reaches the transfer through
 * m_running, which holds one reply, so downloads must not overlap on one object.
 */
#include "platform/net/HttpDownloader.h"

#include "foundation/KolmaryError.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

HttpDownloader::HttpDownloader(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this)) {
    // This setting is application-wide, not per manager: creating a downloader changes proxy
    // lookup for other Qt networking in the process too.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

QByteArray HttpDownloader::get(const QUrl& url, const QByteArray& userAgent, qint64 maxBytes) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_timeoutMs);
    QNetworkReply* reply = m_manager->get(request);
    m_running = reply;
    m_cancelled = false;
    QByteArray body;
    bool tooLarge = false;
    bool late = false;
    // The lambdas capture locals of get() by reference; that holds because get() waits here and
    // deletes the reply, their context object, before those locals go.
    connect(reply, &QNetworkReply::readyRead, reply, [&] {
        body += reply->readAll();
        // A body of exactly maxBytes passes. The flag keeps abort() to one call and later tells
        // this outcome from a timeout.
        if (body.size() > maxBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    // One deadline for the whole download: a server that sends a byte now and then never trips the
    // transfer timeout, which counts only silence.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, reply, [&] {
        late = true;
        reply->abort();
    });
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished again, so entering the loop then
    // would wait with nothing to quit it.
    if (!reply->isFinished()) {
        deadline.start(m_deadlineMs);
        loop.exec();
    }
    deadline.stop();
    // Cleared before the reply is deleted, so a later cancel() returns early instead of touching a
    // dead pointer.
    m_running = nullptr;
    if (!tooLarge)
        body += reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    // The reply has finished and none of its signals is being handled: it can go now.
    delete reply;

    const QString server = url.toDisplayString(QUrl::RemoveQuery | QUrl::RemovePath | QUrl::RemoveUserInfo);
    // Cancel and the size limit both end in abort(), which Qt reports as OperationCanceledError.
    // They must be tested before the timeout branch, or they would be reported as a slow server.
    if (m_cancelled)
        throw KolmaryError(QStringLiteral("Sťahovanie prihlášok zo servera %1 bolo zrušené; súbor s "
                                          "prihláškami sa nezmenil.")
                               .arg(server));
    if (tooLarge)
        throw KolmaryError(QStringLiteral("Odpoveď servera %1 je väčšia ako %2 MB; nič sa neuložilo.")
                               .arg(server)
                               .arg(maxBytes / (1024 * 1024)));
    // The deadline, the transfer timeout (Qt aborts the transfer: "operation canceled") or a
    // connection that could not be made in time.
    if (late || error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        throw KolmaryError(
            QStringLiteral("Server %1 neposlal prihlášky včas (%2); sťahovanie sa zastavilo, súbor s "
                           "prihláškami sa nezmenil.")
                .arg(server, late ? QStringLiteral("do %1 s").arg((m_deadlineMs + 999) / 1000)
                                  : QStringLiteral("%1 s bez odpovede").arg((m_timeoutMs + 999) / 1000)));
    // Qt also sets error() for answers such as 404, so the status is tested first and the message
    // can carry the code and reason.
    if (status.isValid()) {
        const int code = status.toInt();
        if (code < 200 || code > 299)
            throw KolmaryError(
                QStringLiteral("Server %1 odpovedal chybou %2%3; súbor s prihláškami sa nezmenil.")
                    .arg(server)
                    .arg(code)
                    .arg(reason.isEmpty() ? QString() : QLatin1Char(' ') + reason));
    }
    // Catches a failure without any HTTP status, such as a refused connection, and a transfer that
    // broke after a 200; the partial body is discarded.
    if (error != QNetworkReply::NoError || !status.isValid())
        throw KolmaryError(QStringLiteral("Connection to server failed!\r\nPodrobnosti: %1").arg(errorText));
    return body;
}

void HttpDownloader::cancel() {
    if (!m_running)
        return;
    m_cancelled = true;
    m_running->abort();
}

std::unique_ptr<WebDownloader> MakeHttpDownloader() {
    return std::make_unique<HttpDownloader>();
}
