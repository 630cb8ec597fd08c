/*
 * Runs a Python WebDAV server and an sshd as child processes, each with a temporary folder for its
 * files and logs. The constructors start them and the destructors stop them before the folder is
 * removed. The WebDAV script prints the port it serves, while sshd is given one and polled until
 * it accepts a connection. A WebDAV server that fails to start aborts the test program; an sshd
 * that cannot run leaves a skip reason, which a test has to look at before it uses the server.
 */
#pragma once

#include "tests/support/FreePort.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Servers on 127.0.0.1 for the tests of the results' publishing. Each ends with the test.

// A file server that takes PUT and the WebDAV MOVE (support/webdav_server.py): what it stores lies in
// folder(), its requests in requests.log and any breach of the temporary-name-then-move order in
// violations.log beside it.
class WebDavServer {
public:
    explicit WebDavServer(const QStringList& options = {}, int port = 0)
        : m_options(options) {
        QDir(m_dir.path()).mkpath(QStringLiteral("www"));
        start(port);
    }
    ~WebDavServer() { stop(); }
    // May be called again after stop(), over the same folder. Without a port the script is passed
    // none and may come up on another, so a test that needs the same url() after a restart passes
    // the earlier port.
    void start(int port = 0) {
        const QString script = QDir(qEnvironmentVariable("KOLMARY_TEST_DATA"))
                                   .filePath(QStringLiteral("../support/webdav_server.py"));
        QStringList args{script, folder()};
        args << m_options;
        if (port > 0)
            args << QStringLiteral("--port") << QString::number(port);
        // Keeps the script's error text out of the channel the port is read from.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), args);
        if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(20000))
            qFatal("the WebDAV server did not start");
        // The first line printed is the port; text that is no number becomes 0 and is refused
        // below.
        m_port = m_process.readLine().trimmed().toInt();
        if (m_port <= 0)
            qFatal("the WebDAV server gave no port");
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // The end of its standard input is the script's signal to finish; if it still runs after
        // five seconds, it is killed.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        // Waits for a killed process to be gone; after a normal end it returns at once.
        m_process.waitForFinished(2000);
    }
    int port() const { return m_port; }
    QString folder() const { return QDir(m_dir.path()).filePath(QStringLiteral("www")); }
    // The user goes before the host, without a password. The path names the same vysledky folder
    // that file() reads from.
    QString url(const QString& user = {}) const {
        const QString login = user.isEmpty() ? QString() : user + QLatin1Char('@');
        return QStringLiteral("http://") + login + QStringLiteral("127.0.0.1:%1/vysledky/").arg(m_port);
    }
    QByteArray file(const QString& name) const {
        return read(QDir(folder()).filePath(QStringLiteral("vysledky/") + name));
    }
    QByteArray requests() const { return read(QDir(m_dir.path()).filePath(QStringLiteral("requests.log"))); }
    QByteArray violations() const {
        return read(QDir(m_dir.path()).filePath(QStringLiteral("violations.log")));
    }

private:
    // A file that cannot be opened reads as empty, so a missing log and an empty one look the same
    // to the caller.
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Declared before the process, so the folder is removed after the process object is gone.
    QTemporaryDir m_dir;
    QStringList m_options;
    QProcess m_process;
    int m_port = 0;
};

// OpenSSH's sshd as an ordinary process on a free port of 127.0.0.1, with a host key and a user key
// made for the test; the user is the one running the test. skipReason() says why it cannot run here.
class SshServer {
public:
    SshServer() {
        m_root = m_dir.path();
        if (!QFile::exists(QStringLiteral("/usr/sbin/sshd"))) {
            m_skip = QStringLiteral("sshd is not installed (openssh-server, scripts/setup.sh)");
            return;
        }
        if (geteuid() == 0 && !QFileInfo(QStringLiteral("/run/sshd")).isDir() &&
            ::mkdir("/run/sshd", 0755) != 0) {
            // Run as root, sshd needs its privilege separation folder.
            m_skip = QStringLiteral("sshd run as root needs /run/sshd, which cannot be made here");
            return;
        }
        // The stranger's key is made like the user's but is not put into authorized_keys, so the
        // server does not know it.
        if (!keygen(QStringLiteral("host")) || !keygen(QStringLiteral("user")) ||
            !keygen(QStringLiteral("stranger"))) {
            m_skip = QStringLiteral("ssh-keygen failed");
            return;
        }
        QFile::copy(path(QStringLiteral("user.pub")), path(QStringLiteral("authorized_keys")));
        // Chosen once and kept over restarts, so the address in knownHostsLine() and url() stays
        // the same after changeHostKey().
        m_port = FreeLoopbackPort();
        if (!start())
            m_skip = QStringLiteral("sshd did not start: ") + QString::fromUtf8(log());
    }
    ~SshServer() { stop(); }
    QString skipReason() const { return m_skip; }
    int port() const { return m_port; }
    QString path(const QString& name) const { return QDir(m_root).filePath(name); }
    static QString user() {
        // The result is empty when the user id has no entry in the system's user database.
        const passwd* pw = getpwuid(geteuid());
        return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
    }
    // The line of ~/.ssh/known_hosts for this server and its key now.
    QByteArray knownHostsLine() const {
        QFile f(path(QStringLiteral("host.pub")));
        f.open(QIODevice::ReadOnly);
        // A public key file holds the type, the key and a comment; known_hosts takes the first
        // two. The host stands in brackets with its port, as OpenSSH writes it for a port other
        // than 22.
        const QList<QByteArray> parts = f.readAll().trimmed().split(' ');
        return "[127.0.0.1]:" + QByteArray::number(m_port) + ' ' + parts.value(0) + ' ' + parts.value(1) +
               '\n';
    }
    // The folder every upload goes into.
    QString url(const QString& folder) const {
        // The folder must be an absolute path: it follows the port directly, so its leading slash
        // is what separates the two.
        return QStringLiteral("sftp://%1@127.0.0.1:%2%3/").arg(user()).arg(m_port).arg(folder);
    }
    bool start() {
        QFile config(path(QStringLiteral("sshd_config")));
        config.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // With StrictModes on, sshd would check the owners and modes of the folders above
        // authorized_keys and could refuse a key file in a temporary folder. The paths are filled
        // in by one arg() call, so a percent sign in one of them is not taken for a placeholder.
        config.write(
            QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\nPidFile %3\nAuthorizedKeysFile %4\n"
                           "StrictModes no\nUsePAM no\nPasswordAuthentication yes\n"
                           "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                           "Subsystem sftp internal-sftp\nMaxStartups 50\n")
                .arg(m_port)
                .arg(path(QStringLiteral("host")), path(QStringLiteral("sshd.pid")),
                     path(QStringLiteral("authorized_keys")))
                .toLocal8Bit());
        // Closed before the start, so that the buffered text is in the file when sshd reads it.
        config.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Appending keeps the messages of earlier starts, so log() covers restarts too.
        m_process.setStandardOutputFile(path(QStringLiteral("sshd.log")), QIODevice::Append);
        // -D keeps sshd in the foreground, so that this process is the server itself and stop()
        // can end it; -e sends its messages to standard error, which is merged into the log file.
        m_process.start(QStringLiteral("/usr/sbin/sshd"), {QStringLiteral("-D"), QStringLiteral("-e"),
                                                           QStringLiteral("-f"), config.fileName()});
        if (!m_process.waitForStarted(10000))
            return false;
        // A started process may not listen yet, so the connection is tried up to 100 times.
        // Refused at once, the tries take about 5 seconds in all (100 times 50 ms); if each runs
        // into its 200 ms limit, 25 seconds.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (socket.waitForConnected(200))
                return true;
            // Once sshd has ended, for instance over its configuration, further tries are
            // pointless.
            if (m_process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
        return false;
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    // A new host key (a server replaced, or forged): the server starts again with it.
    bool changeHostKey() {
        stop();
        // The old pair has to go first: ssh-keygen asks before it overwrites a key file, and
        // nobody is there to answer.
        QFile::remove(path(QStringLiteral("host")));
        QFile::remove(path(QStringLiteral("host.pub")));
        return keygen(QStringLiteral("host")) && start();
    }
    QByteArray log() const {
        QFile f(path(QStringLiteral("sshd.log")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    // Writes the private key under the name and the public one beside it with .pub added. A
    // missing ssh-keygen or one that runs over 20 seconds counts as failure.
    bool keygen(const QString& name) {
        QProcess p;
        p.start(QStringLiteral("ssh-keygen"),
                {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                 QString(), QStringLiteral("-f"), path(name)});
        return p.waitForFinished(20000) && p.exitCode() == 0;
    }
    QTemporaryDir m_dir;
    QString m_root;
    QString m_skip;
    QProcess m_process;
    int m_port = 0;
};
