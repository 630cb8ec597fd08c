#pragma once

#include "foundation/WebUploader.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class IniFile;

// The results on the club's web server while the race runs: the static page index.html, the snapshot
// results.json and, once the placings have been recomputed, one PDF of the results report per race,
// put into a folder of the server by a WebUploader. Only what changed since the last upload goes up;
// what went up last is remembered in the data folder (zverejnenie.json), so that it holds across runs.
namespace WebPublish {

inline constexpr int DefaultIntervalSeconds = 30;
inline constexpr int MinimalIntervalSeconds = 10;
// The files of the data folder: what was uploaded last, and the moment the placings were recomputed.
inline constexpr const char* StateFileName = "zverejnenie.json";
inline constexpr const char* PlacingsFileName = "umiestnenia.txt";

// Section [Web] of the settings file: UploadUrl (empty: off), UploadInterval, UploadKey, PublicUrl.
struct Settings {
    QUrl url; // the folder, its path ending in "/"; empty when off or unusable
    int intervalSeconds = DefaultIntervalSeconds;
    QString keyFile;    // absolute; empty: none named
    QString visitorUrl; // the address visitors open; empty when the settings do not tell it
    QString error;      // why UploadUrl cannot be used (Slovak); empty when it can or is not set
    bool enabled() const { return !url.isEmpty(); }
    // The folder without a user name, for messages and the window.
    QString shownUrl() const;
    // Reads the section; relative paths refer to the data folder.
    static Settings Read(const IniFile& ini, const QString& dataDir);
};

// Checks the text of UploadUrl and gives the folder's address (its path ending in "/"). Throws
// KolmaryError with the Slovak reason: an unknown scheme, a password in the address, no user for
// SFTP, plain http:// to a server outside the club's own network.
QUrl CheckUploadUrl(const QString& text);
// A server of the club's own network: this PC, a private, link-local or unique local address, or a
// name without a domain (nas) or of a local domain (.local, .lan, .home.arpa).
bool InClubNetwork(const QString& host);

// The name of a race's PDF on the server: vysledky_<race>.pdf, the race code reduced to letters
// without accents, digits, "-" and "_" (anything else becomes "_"), so that no code names another
// folder or file.
QString PdfName(const QString& race);

// Notes in the data folder that the placings were just recomputed: the PDFs of the races are
// uploaded anew. Nothing is written when the settings name no UploadUrl.
void NotePlacingsRecomputed(const QString& dataDir, const IniFile& settings, const QDateTime& when);
// What the note holds; empty when the placings were never recomputed.
QString PlacingsStamp(const QString& dataDir);

// The static page with its texts: results.json with the moment of its change.
QByteArray ResultsJson(const QByteArray& snapshot, qint64 version, const QDateTime& changed);

// The Slovak sentence of a failed upload.
QString FailureMessage(const UploadResult& result, const Settings& settings, const QString& file);

// One round of uploads.
struct Round {
    QStringList uploaded; // the files that went up, in order
    bool failed = false;
    UploadResult failure;    // when failed
    QString message;         // the failure in Slovak
    bool newMessage = false; // a failure other than the previous round's: to be shown (once)
    bool recovered = false;  // this round succeeded after a failed one
    bool stop = false;       // the server's key changed: no further round until the program starts anew
    QDateTime at;            // when the round ended
    QDateTime lastUpload;    // the last successful upload, of this run or an earlier one
};

// Runs the rounds: reads the results from the database file of the data folder (a read-only
// connection of its own per round), compares each file with what was uploaded last and puts what
// changed. The PDF maker writes the results report of one race into a file (it needs the report
// engine, which the caller has).
class Publisher {
public:
    using PdfMaker = std::function<void(const QString& race, const QString& fileName)>;
    Publisher(QString dataDir, Settings settings, WebUploader& uploader, QByteArray page, PdfMaker pdf);

    // One round now. The password (empty: none) is only handed to the uploader.
    Round run(const QString& password, const QDateTime& now);
    const Settings& settings() const { return m_settings; }
    // The last successful upload, of this run or an earlier one; invalid when none.
    QDateTime lastUpload() const { return m_lastUpload; }

private:
    struct State {
        QString url;
        qint64 version = 0;
        QHash<QString, QString> files; // name -> what went up (digest, or the placings' stamp of a PDF)
        QDateTime lastUpload;
    };
    State loadState() const;
    void saveState(const State& state) const;
    bool upload(State& state, const QString& name, const QByteArray& bytes, const QString& mark,
                const QString& password, Round& round);

    QString m_dataDir;
    Settings m_settings;
    WebUploader& m_uploader;
    QByteArray m_page;
    PdfMaker m_pdf;
    QString m_lastMessage; // what identifies the last round's failure; empty after a success
    QDateTime m_lastUpload;
};

} // namespace WebPublish
