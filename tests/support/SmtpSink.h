#pragma once

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A real mail server on 127.0.0.1 for the tests of the newsletter (support/smtp_sink.py on Python's
// aiosmtpd): it keeps every message it takes in a folder of its own, refuses one chosen recipient
// with 550 and, when a login is given, accepts only that user and password. It ends with the test.
class SmtpSink {
public:
    explicit SmtpSink(const QString& refuse = {}, const QString& login = {}) {
        const QString script = QDir(qEnvironmentVariable("KOLMARY_TEST_DATA"))
                                   .filePath(QStringLiteral("../support/smtp_sink.py"));
        QStringList args{script, m_folder.path()};
        if (!refuse.isEmpty())
            args << QStringLiteral("--refuse") << refuse;
        if (!login.isEmpty())
            args << QStringLiteral("--login") << login;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), args);
        if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(20000))
            qFatal("the SMTP sink did not start");
        m_port = m_process.readLine().trimmed().toInt();
        if (m_port <= 0)
            qFatal("the SMTP sink gave no port");
    }
    ~SmtpSink() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    int port() const { return m_port; }
    // The settings file's section that sends through this server.
    QString settings(const QString& user = {}) const {
        return QStringLiteral(
                   "[Newsletter]\nSmtpHost=127.0.0.1\nSmtpPort=%1\nSmtpSecurity=none\nSmtpUser=%2\n")
            .arg(m_port)
            .arg(user);
    }
    // The messages taken so far, in order, as the sink's parser read them.
    QList<QJsonObject> mails() const {
        QList<QJsonObject> list;
        const QDir dir(m_folder.path());
        for (const QString& name : dir.entryList({QStringLiteral("mail_*.json")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                list.append(QJsonDocument::fromJson(file.readAll()).object());
        }
        return list;
    }
    // The bytes of message n (from 1) as received.
    QByteArray raw(int n) const {
        QFile file(
            QDir(m_folder.path()).filePath(QStringLiteral("mail_%1.eml").arg(n, 3, 10, QLatin1Char('0'))));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    int m_port = 0;
};
