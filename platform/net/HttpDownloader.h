#pragma once

#include "exchange/WebDownloader.h"

#include <QObject>

class QNetworkAccessManager;

// Downloads over HTTP or HTTPS with Qt's network access: the system's proxy settings, the system's
// certificate checks (a server whose certificate does not check out is refused), redirects only
// to an address as safe as the first. While it waits the windows are painted, but take no input.
class HttpDownloader : public QObject, public WebDownloader {
public:
    explicit HttpDownloader(QObject* parent = nullptr);

    QByteArray get(const QUrl& url, const QByteArray& userAgent, qint64 maxBytes) override;
    // A transfer that receives nothing for this long fails (30 s unless set).
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

private:
    QNetworkAccessManager* m_manager;
    int m_timeoutMs = 30000;
};
