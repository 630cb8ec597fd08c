#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class IniFile;
struct sqlite3;

// The results list as the live results page shows it: one snapshot of the whole list, built once per
// change and handed to every reader of the page.
namespace LiveResults {

// Section [Web] of the settings file. Port 0 (or an empty, unreadable value) means the page is off.
struct WebSettings {
    int port = 0;
    QString address; // empty: every network interface
    static WebSettings Read(const IniFile& ini);
};

// The port the page uses when the settings name none but the operator turns it on.
inline constexpr int DefaultPort = 8080;

// The server of the live results page, which the platform provides: it serves the snapshots it is
// handed to the browsers of the local network.
class Server {
public:
    virtual ~Server() = default;
    // Listens on the address (empty: every interface) and port; an empty string, or the Slovak reason
    // it cannot.
    virtual QString start(const QString& address, int port) = 0;
    virtual int port() const = 0;
    // The snapshot of the given version goes to every reader.
    virtual void publish(qint64 version, const QByteArray& json) = 0;
    // The addresses at which phones reach the page.
    virtual QStringList pageAddresses(const QString& listenAddress) const = 0;
};

// The snapshot of the results as JSON (UTF-8), without its version: the races with their categories
// and every results row, ordered as the results tab orders them by race and sex (finishers by time,
// then DSQ and DNF). Names and clubs are plain JSON strings. Throws KolmaryError when the list
// cannot be read.
QByteArray BuildSnapshot(sqlite3* db, QChar decimalSeparator = QLatin1Char(','));
// The snapshot with its version number, as /results.json serves it.
QByteArray WithVersion(const QByteArray& snapshot, qint64 version);

// Watches the database file through a read-only connection of its own and builds the snapshot anew
// whenever a commit (of this program or of any other process or PC) changed the file; it announces
// the snapshot only when the results it shows changed. The watch is one cheap check of the engine's
// data version per tick; a file locked by a writer is read again at the next tick, never waited for.
// When another file is put in place of the database (a copy restored), it is opened anew.
class Watcher : public QObject {
    Q_OBJECT
public:
    explicit Watcher(QString databaseFile, int intervalMs = 100, QObject* parent = nullptr);
    ~Watcher() override;

    // Reads the file once and starts the timer; a failure to open or read it is only announced
    // through failed() and tried again at the next tick.
    void start();
    void stop();
    // Checks the file now (the timer does it on every tick).
    void check();

    qint64 version() const { return m_version; }
    const QByteArray& json() const { return m_json; }

signals:
    // The results changed (or can be read again after a failure): the new version and the JSON of
    // /results.json.
    void changed(qint64 version, const QByteArray& json);
    // The file could not be read (the message is Slovak); the watch goes on.
    void failed(const QString& message);

private:
    bool open();
    void close();
    // Which file the name stands for now: a copy restored in its place is another file.
    QByteArray fileIdentity() const;
    QString m_file;
    QByteArray m_identity;
    QTimer m_timer;
    sqlite3* m_db = nullptr;
    qint64 m_dataVersion = -1;
    qint64 m_version = 0;
    QByteArray m_snapshot;
    QByteArray m_json;
    QString m_lastFailure;
};

} // namespace LiveResults
