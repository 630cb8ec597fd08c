#pragma once

#include "exchange/WebDownloader.h"

#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;

// Downloads over HTTP or HTTPS with Qt's network access: the system's proxy settings, the system's
// certificate checks (a server whose certificate does not check out is refused), redirects only
// to an address as safe as the first. While it waits the event loop runs: the window that started
// it shows a modal progress box whose cancel button calls cancel().
class HttpDownloader : public QObject, public WebDownloader {
public:
    explicit HttpDownloader(QObject* parent = nullptr);

    QByteArray get(const QUrl& url, const QByteArray& userAgent, qint64 maxBytes) override;
    void cancel() override;
    // A transfer that receives nothing for this long fails (30 s unless set).
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // The whole download, however slowly the server sends, ends after this long (60 s unless set).
    void setDeadline(int milliseconds) { m_deadlineMs = milliseconds; }

private:
    QNetworkAccessManager* m_manager;
    QNetworkReply* m_running = nullptr;
    bool m_cancelled = false;
    int m_timeoutMs = 30000;
    int m_deadlineMs = 60000;
};
