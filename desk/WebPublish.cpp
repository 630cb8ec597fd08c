/*
 * Keeps a results folder on a web server in step with the local database. Settings::Read and
 * CheckUploadUrl turn the settings into a target or an error text. Publisher::run compares digests
 * of the results and the page, and the placings stamp for the PDF lists, with the marks in the
 * state file and uploads what differs. Every successful upload is recorded at once, so the next
 * round carries on from there. PDF lists need the stamp that NotePlacingsRecomputed writes. A
 * failed upload skips the rest of the round, and its message counts as new only when the failure
 * differs from the last one.
 */
#include "desk/WebPublish.h"

#include "desk/LiveResults.h"
#include "foundation/Database.h"
#include "foundation/IniFile.h"
#include "foundation/KolmaryError.h"
#include "foundation/SafeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <memory>

namespace WebPublish {

namespace {

const QString Section = QStringLiteral("Web");

QString digestOf(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// An empty path stays empty, which means no key. For "~/keys/web" the first two characters are
// dropped and the rest is taken from the home folder; "~" alone gives the home folder itself.
// Other relative paths start at the data folder, and absolute ones stay as they are.
QString absoluteIn(const QString& dataDir, const QString& path) {
    if (path.isEmpty())
        return {};
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        return QDir::home().filePath(path.mid(2));
    return QDir(dataDir).absoluteFilePath(path);
}

// The numbers of a dotted IPv4 address; empty when the text is none.
QList<int> ipv4(const QString& host) {
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return {};
    QList<int> numbers;
    for (const QString& part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        // The length limit also refuses "0010", although its value 10 is in range.
        if (!ok || n < 0 || n > 255 || part.isEmpty() || part.size() > 3)
            return {};
        numbers.append(n);
    }
    return numbers;
}

// The results of the database file: the snapshot of the live page and the races that have results,
// read in one read transaction of a read-only connection of its own.
struct Results {
    QByteArray snapshot;
    QStringList races;
};

[[noreturn]] void fail(sqlite3* db, int rc) {
    // The message is copied before the throw because its memory belongs to the connection, which
    // the caller's unique_ptr closes during unwinding. The handle may be null when opening failed.
    const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    throw DatabaseError(Database::describeError(rc, text), rc, text);
}

Results readResults(const QString& file) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Takes ownership before the result is checked, because SQLite can hand out a handle even when
    // opening fails, and that handle must be closed too.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    if (rc != SQLITE_OK)
        fail(raw, rc);
    // The office commits within milliseconds; a longer lock is read again at the next round.
    sqlite3_busy_timeout(raw, 3000);
    // A plain BEGIN takes its view of the data at the first read and holds it until COMMIT, so a
    // commit made by the office between the snapshot and the list of races cannot make the two
    // disagree.
    if (const int begin = sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr); begin != SQLITE_OK)
        fail(raw, begin);
    Results results;
    results.snapshot = LiveResults::BuildSnapshot(raw);
    sqlite3_stmt* stmt = nullptr;
    if (const int prepared = sqlite3_prepare_v2(
            raw, "SELECT DISTINCT kolmary FROM vysllist WHERE kolmary IS NOT NULL ORDER BY kolmary", -1,
            &stmt, nullptr);
        prepared != SQLITE_OK)
        fail(raw, prepared);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        // The text is fetched before its length, so that the byte count belongs to the UTF-8 form.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const QString race = QString::fromUtf8(text, sqlite3_column_bytes(stmt, 0)).trimmed();
        // Trimming can make codes equal that DISTINCT saw as different, such as "A1" and "A1 "
        // with a trailing space, so repeats are checked again. Codes of blanks alone are dropped.
        if (!race.isEmpty() && !results.races.contains(race))
            results.races.append(race);
    }
    // Finalized before the result is judged, since fail throws and sqlite3_close refuses a
    // connection that still has an open statement.
    sqlite3_finalize(stmt);
    if (step != SQLITE_DONE)
        fail(raw, step);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    return results;
}

} // namespace

// Besides being shown, this text identifies the target in the state file: run compares it to
// notice another server, user or folder. It must therefore stay stable for the same settings and
// never contain the password.
QString Settings::shownUrl() const {
    QUrl shown = url;
    shown.setPassword(QString());
    return shown.toDisplayString();
}

// CheckUploadUrl allows unencrypted http only for hosts accepted here. The decision rests on the
// text of the host alone; no name is looked up.
bool InClubNetwork(const QString& hostText) {
    const QString host = hostText.toLower();
    if (host.isEmpty())
        return false;
    // For 172 the second number decides: 172.20 is private, 172.32 is not. A host that is no IPv4
    // address gives an empty list and goes on to the tests below.
    if (const QList<int> ip = ipv4(host); !ip.isEmpty())
        return ip[0] == 127 || ip[0] == 10 || (ip[0] == 172 && ip[1] >= 16 && ip[1] <= 31) ||
               (ip[0] == 192 && ip[1] == 168) || (ip[0] == 169 && ip[1] == 254);
    if (host.contains(QLatin1Char(':'))) {
        // IPv6: this PC, link-local fe80::/10, unique local fc00::/7.
        const QString bare = host.startsWith(QLatin1Char('[')) ? host.mid(1, host.size() - 2) : host;
        return bare == QLatin1String("::1") || bare.startsWith(QLatin1String("fe8")) ||
               bare.startsWith(QLatin1String("fe9")) || bare.startsWith(QLatin1String("fea")) ||
               bare.startsWith(QLatin1String("feb")) || bare.startsWith(QLatin1String("fc")) ||
               bare.startsWith(QLatin1String("fd"));
    }
    // A name: without a domain, or of a domain that only a local network answers.
    return !host.contains(QLatin1Char('.')) || host.endsWith(QLatin1String(".local")) ||
           host.endsWith(QLatin1String(".lan")) || host.endsWith(QLatin1String(".home.arpa"));
}

// Returns the address in the form the rest relies on: lower-case scheme, no password, a checked
// path and a slash at the end. Anything else throws KolmaryError with a text for the operator.
QUrl CheckUploadUrl(const QString& given) {
    const QString text = given.trimmed();
    const QString example =
        QStringLiteral(" (napríklad sftp://klub@server.sk/vysledky/, ftps://server.sk/vysledky/ "
                       "alebo https://server.sk/vysledky/)");
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment() ||
        (scheme != QLatin1String("sftp") && scheme != QLatin1String("ftps") &&
         scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw KolmaryError(
            QStringLiteral("Nastavenie UploadUrl \"%1\" nie je adresa priečinka na serveri").arg(text) +
            example + QLatin1Char('.'));
    // The message leaves the address out, because quoting it would show the password.
    if (!url.password().isEmpty())
        throw KolmaryError(
            QStringLiteral("Nastavenie UploadUrl obsahuje heslo. Heslo do súboru nastavení nepatrí: "
                           "vymažte ho z adresy a zadajte ho v programe, v ~/.netrc alebo "
                           "použite kľúč SSH."));
    if (scheme == QLatin1String("sftp") && url.userName().isEmpty())
        throw KolmaryError(QStringLiteral("Nastavenie UploadUrl \"%1\" potrebuje meno používateľa na serveri "
                                          "(sftp://meno@server/priečinok/).")
                               .arg(text));
    if (scheme == QLatin1String("http") && !InClubNetwork(url.host()))
        throw KolmaryError(
            QStringLiteral("Nastavenie UploadUrl \"%1\": nešifrované http:// je dovolené len pre "
                           "server v sieti klubu (napríklad http://192.168.1.10/vysledky/). Na "
                           "server v internete použite https://, ftps:// alebo sftp://.")
                .arg(text));
    // The checks work on the decoded path, so that "%2e%2e" is seen as ".." and an encoded quote
    // or control character is found as well.
    QString path = url.path(QUrl::FullyDecoded);
    // The path goes into the server's commands as one quoted name.
    for (const QChar c : path)
        if (c < QLatin1Char(' ') || c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QChar(0x7f))
            throw KolmaryError(
                QStringLiteral("Cesta v nastavení UploadUrl \"%1\" obsahuje nedovolený znak.").arg(text));
    // Whole parts are compared, so a folder named "a..b" passes while "a/../b" is refused.
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.contains(QLatin1String("..")) || parts.contains(QLatin1String(".")))
        throw KolmaryError(
            QStringLiteral("Cesta v nastavení UploadUrl \"%1\" nesmie obsahovať \".\" ani \"..\".")
                .arg(text));
    // The address stands for a folder; an empty path becomes "/".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setScheme(scheme);
    // The path is already decoded, so it must be set in decoded mode; otherwise a literal percent
    // sign could be read as the start of an escape.
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

Settings Settings::Read(const IniFile& ini, const QString& dataDir) {
    Settings s;
    const int interval = ini.readInt(Section, QStringLiteral("UploadInterval"), DefaultIntervalSeconds);
    // An interval below the minimum is raised to it, which also covers zero and negative numbers.
    s.intervalSeconds = interval < MinimalIntervalSeconds ? MinimalIntervalSeconds : interval;
    s.keyFile = absoluteIn(dataDir, ini.read(Section, QStringLiteral("UploadKey")).trimmed());
    const QString text = ini.read(Section, QStringLiteral("UploadUrl")).trimmed();
    // Without an address, url and error both stay as in a new Settings; this is no failure.
    if (text.isEmpty())
        return s;
    try {
        s.url = CheckUploadUrl(text);
        // The key file is checked only once an address is set, so a stale key path does no harm
        // while uploading is not configured.
        if (!s.keyFile.isEmpty() && !QFileInfo(s.keyFile).isFile())
            throw KolmaryError(
                QStringLiteral("Súbor s kľúčom SSH \"%1\" (UploadKey) neexistuje.").arg(s.keyFile));
    } catch (const KolmaryError& e) {
        // The address may already have passed its check when the key fails, so it is cleared; a
        // Settings with an error text never carries a usable target.
        s.url.clear();
        s.error = e.message();
        return s;
    }
    const QString visitor = ini.read(Section, QStringLiteral("PublicUrl")).trimmed();
    if (!visitor.isEmpty()) {
        s.visitorUrl = visitor;
    } else if (s.url.scheme().startsWith(QLatin1String("http"))) {
        // What the server takes by PUT it serves to visitors at the same address.
        QUrl shown = s.url;
        // User name and password are both removed, since this address is meant for visitors.
        shown.setUserInfo(QString());
        s.visitorUrl = shown.toDisplayString();
    }
    return s;
}

// Decomposing splits an accented letter into base letter and mark, and the mark is skipped; other
// characters outside the plain set become underscores. "Košice č.1" gives
// "vysledky_Kosice_c_1.pdf". Different races can end up with the same name, which run resolves
// with a number.
QString PdfName(const QString& race) {
    QString name;
    for (const QChar c : race.normalized(QString::NormalizationForm_D)) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue; // the accent of a letter
        const bool plain = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                           c == QLatin1Char('_');
        name += plain ? c : QLatin1Char('_');
    }
    return QStringLiteral("vysledky_") + name + QStringLiteral(".pdf");
}

void NotePlacingsRecomputed(const QString& dataDir, const IniFile& settings, const QDateTime& when) {
    // Without an upload address no stamp is written, and without a stamp run makes no PDF lists.
    if (settings.read(Section, QStringLiteral("UploadUrl")).trimmed().isEmpty())
        return;
    // The moment and a random number: two recomputations within one millisecond differ as well.
    const QByteArray stamp = when.toString(Qt::ISODateWithMs).toLatin1() + ' ' +
                             QByteArray::number(QRandomGenerator::global()->generate()) + '\n';
    SafeFile::Write(QDir(dataDir).filePath(QLatin1String(PlacingsFileName)), stamp);
}

// Returns an empty text when the file cannot be opened. Trimming drops the line end, so the value
// equals the mark stored in the state file for the same stamp.
QString PlacingsStamp(const QString& dataDir) {
    QFile file(QDir(dataDir).filePath(QLatin1String(PlacingsFileName)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.read(200)).trimmed();
}

QByteArray ResultsJson(const QByteArray& snapshot, qint64 version, const QDateTime& changed) {
    const QByteArray json = LiveResults::WithVersion(snapshot, version);
    // After the version: when the results changed, which the page shows to its visitors.
    const qsizetype afterVersion = json.indexOf(',');
    const QByteArray moment =
        "\"zmena\":\"" + changed.toString(QStringLiteral("d.M.yyyy H:mm:ss")).toLatin1() + '"';
    // Without a comma the version is the only member, and the moment goes in front of the closing
    // brace instead.
    if (afterVersion < 0)
        return json.left(json.size() - 1) + ',' + moment + '}';
    return json.left(afterVersion + 1) + moment + ',' + json.mid(afterVersion + 1);
}

QString FailureMessage(const UploadResult& r, const Settings& settings, const QString& file) {
    const QString server = settings.url.host();
    // Starts on a line of its own; run cuts at that carriage return when it compares failures, so
    // the first line must name the failure by itself.
    const QString detail = r.detail.isEmpty() ? QString() : QStringLiteral("\r\nPodrobnosti: ") + r.detail;
    switch (r.kind) {
    // Neither kind is reported to the operator, hence no text.
    case UploadResult::Kind::Ok:
    case UploadResult::Kind::Cancelled:
        return {};
    case UploadResult::Kind::Unreachable:
        return QStringLiteral("Server %1 je nedostupný, výsledky sa neodoslali; skúsim to znova o %2 s.")
                   .arg(server)
                   .arg(settings.intervalSeconds) +
               detail;
    case UploadResult::Kind::LoginDenied:
        return QStringLiteral("Server %1 odmietol prihlásenie používateľa %2: chýba alebo nesedí heslo, kľúč "
                              "SSH alebo záznam v ~/.netrc.")
                   .arg(server, settings.url.userName().isEmpty() ? QStringLiteral("z ~/.netrc")
                                                                  : settings.url.userName()) +
               detail;
    case UploadResult::Kind::HostKeyChanged:
        return QStringLiteral("POZOR: server %1 sa preukázal iným kľúčom (%2), než aký je preň zapísaný v "
                              "~/.ssh/known_hosts. Môže ísť o podvrhnutý server, preto sa zverejňovanie "
                              "zastavilo. Ak správca servera kľúč naozaj zmenil, opravte záznam v "
                              "~/.ssh/known_hosts a spustite zverejňovanie znova.")
            .arg(server, r.fingerprint);
    case UploadResult::Kind::HostKeyUnknown:
        return QStringLiteral(
                   "Server %1 nie je v ~/.ssh/known_hosts (jeho kľúč je %2). Overte kľúč so "
                   "správcom servera a pripojte sa k nemu raz príkazom ssh, ktorý ho zapíše; dovtedy "
                   "sa nič neodošle.")
            .arg(server, r.fingerprint);
    case UploadResult::Kind::SecurityFailed:
        return QStringLiteral(
                   "So serverom %1 sa nedá nadviazať zabezpečené spojenie alebo jeho certifikát nie "
                   "je dôveryhodný; nič sa neodoslalo.")
                   .arg(server) +
               detail;
    case UploadResult::Kind::DiskFull:
        return QStringLiteral("Na serveri %1 nie je miesto pre súbor %2.").arg(server, file) + detail;
    case UploadResult::Kind::Refused:
        return QStringLiteral("Server %1 odmietol súbor %2 (odpoveď %3).")
                   .arg(server, file)
                   .arg(r.replyCode) +
               detail;
    // Leaves the switch for the general sentence below.
    case UploadResult::Kind::Failed:
        break;
    }
    return QStringLiteral("Súbor %1 sa na server %2 nepodarilo odoslať.").arg(file, server) + detail;
}

Publisher::Publisher(QString dataDir, Settings settings, WebUploader& uploader, QByteArray page, PdfMaker pdf)
    : m_dataDir(std::move(dataDir))
    , m_settings(std::move(settings))
    , m_uploader(uploader)
    , m_page(std::move(page))
    , m_pdf(std::move(pdf)) {
    // Takes the time of the last upload from the state file, so the first round after a start can
    // report it even when nothing is uploaded.
    m_lastUpload = loadState().lastUpload;
}

// A missing file gives a default state, and unreadable JSON gives an empty object and thus empty
// fields. Either way no stored mark matches, so everything is uploaded again.
Publisher::State Publisher::loadState() const {
    State state;
    QFile file(QDir(m_dataDir).filePath(QLatin1String(StateFileName)));
    if (!file.open(QIODevice::ReadOnly))
        return state;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    state.url = o.value(QStringLiteral("adresa")).toString();
    state.version = o.value(QStringLiteral("verzia")).toInteger();
    const QJsonObject files = o.value(QStringLiteral("subory")).toObject();
    // Maps each uploaded name to its mark: a digest for results and page, the placings stamp for
    // PDF lists.
    for (auto it = files.begin(); it != files.end(); ++it)
        state.files.insert(it.key(), it.value().toString());
    state.lastUpload = QDateTime::fromString(o.value(QStringLiteral("naposledy")).toString(), Qt::ISODate);
    return state;
}

void Publisher::saveState(const State& state) const {
    QJsonObject files;
    for (auto it = state.files.begin(); it != state.files.end(); ++it)
        files.insert(it.key(), it.value());
    const QJsonObject o{{QStringLiteral("adresa"), state.url},
                        {QStringLiteral("verzia"), state.version},
                        {QStringLiteral("subory"), files},
                        {QStringLiteral("naposledy"), state.lastUpload.toString(Qt::ISODate)}};
    SafeFile::Write(QDir(m_dataDir).filePath(QLatin1String(StateFileName)), QJsonDocument(o).toJson());
}

// Sends one file and, on success, stores its mark and saves the state at once, so a round that
// breaks off later does not send this file again. On failure it fills in the round, leaves the
// state untouched and returns false, which keeps run from starting further uploads.
bool Publisher::upload(State& state, const QString& name, const QByteArray& bytes, const QString& mark,
                       const QString& password, Round& round) {
    UploadTarget target;
    target.folder = m_settings.url;
    target.keyFile = m_settings.keyFile;
    target.knownHosts = QDir::home().filePath(QStringLiteral(".ssh/known_hosts"));
    const UploadResult result = m_uploader.put(target, password, name, bytes);
    if (!result.ok()) {
        round.failed = true;
        round.failure = result;
        round.message = FailureMessage(result, m_settings, name);
        // Only a changed host key asks for publishing to stop; after the other failures the next
        // round may try again.
        round.stop = result.kind == UploadResult::Kind::HostKeyChanged;
        return false;
    }
    round.uploaded.append(name);
    state.files.insert(name, mark);
    state.lastUpload = QDateTime::currentDateTime();
    // Kept in the object as well, because run fills in round.lastUpload outside the block where
    // the state lives.
    m_lastUpload = state.lastUpload;
    saveState(state);
    return true;
}

// Performs one round and reports a KolmaryError as a failed round instead of passing it on. The
// order is results, page, PDF lists, and the first failure skips what follows.
Round Publisher::run(const QString& password, const QDateTime& now) {
    Round round;
    try {
        State state = loadState();
        const QString url = m_settings.shownUrl();
        // Only the marks are cleared for a new target; the version number goes on counting.
        if (state.url != url) {
            // Another folder: everything goes up there once.
            state.url = url;
            state.files.clear();
        }
        const Results results = readResults(QDir(m_dataDir).filePath(QLatin1String("Kolmary.sqlite")));
        // The results first, so that a page put up for the first time finds them.
        const QString json = QStringLiteral("results.json");
        // The digest covers the snapshot without version and time. Those differ with every upload,
        // so including them would make unchanged results look new in each round.
        const QString snapshotDigest = digestOf(results.snapshot);
        bool ok = true;
        if (state.files.value(json) != snapshotDigest) {
            // The new number enters the state only after success: with 7 stored, a failed upload
            // of 8 is tried as 8 again in the next round.
            const qint64 version = state.version + 1;
            ok = upload(state, json, ResultsJson(results.snapshot, version, now), snapshotDigest, password,
                        round);
            if (ok) {
                state.version = version;
                // Saved a second time because upload stored the state while it still held the old
                // version.
                saveState(state);
            }
        }
        const QString page = QStringLiteral("index.html");
        const QString pageDigest = digestOf(m_page);
        if (ok && state.files.value(page) != pageDigest)
            ok = upload(state, page, m_page, pageDigest, password, round);
        // Read once before the loop. If the placings are recomputed while the lists are being
        // made, the files carry the older stamp and are made again in the next round.
        const QString stamp = PlacingsStamp(m_dataDir);
        QSet<QString> names;
        for (const QString& race : results.races) {
            if (!ok || stamp.isEmpty())
                break;
            QString name = PdfName(race);
            // "A 1" and "A/1" both give "vysledky_A_1.pdf"; the second one met becomes
            // "vysledky_A_1_2.pdf". The extension holds the only dot of the name, so the
            // replacement hits just the end.
            for (int n = 2; names.contains(name); ++n)
                name = PdfName(race).replace(QStringLiteral(".pdf"), QStringLiteral("_%1.pdf").arg(n));
            // Entered even when the file is up to date, so that the numbering of equal names does
            // not depend on which lists are uploaded in this round.
            names.insert(name);
            if (state.files.value(name) == stamp)
                continue;
            // Lives for one pass of the loop, so the local PDF is removed once it has been read
            // and sent.
            QTemporaryDir folder;
            const QString file = QDir(folder.path()).filePath(name);
            try {
                m_pdf(race, file);
            } catch (const KolmaryError& e) {
                // Thrown again with the race in the text, so that the outer handler can tell the
                // operator which list failed; the remaining races wait for the next round.
                throw KolmaryError(QStringLiteral("Výsledkovú listinu pretekov %1 sa nepodarilo vytvoriť: %2")
                                       .arg(race, e.message()));
            }
            QFile pdf(file);
            // A PDF maker that returns without leaving a readable file counts as a failure too.
            if (!pdf.open(QIODevice::ReadOnly))
                throw KolmaryError(
                    QStringLiteral("Výsledkovú listinu pretekov %1 sa nepodarilo vytvoriť.").arg(race));
            ok = upload(state, name, pdf.readAll(), stamp, password, round);
        }
    } catch (const KolmaryError& e) {
        // Files uploaded earlier in this round stay listed and recorded; only the outcome changes
        // to failed.
        round.failed = true;
        round.failure = {UploadResult::Kind::Failed, 0, e.message(), {}};
        round.message = QStringLiteral("Zverejnenie výsledkov zlyhalo: ") + e.message();
    }
    round.at = QDateTime::currentDateTime();
    round.lastUpload = m_lastUpload;
    // Returns before the remembered failure is touched, so a cancelled round neither announces
    // anything nor counts as a recovery.
    if (round.failed && round.failure.kind == UploadResult::Kind::Cancelled)
        return round;
    // The same failure again is not said again: its kind and the server's answer, not the library's
    // words (they count the milliseconds a connection took).
    const QString failure =
        !round.failed ? QString()
        : round.failure.kind == UploadResult::Kind::Failed && round.failure.replyCode == 0
            ? round.message.section(QLatin1Char('\r'), 0, 0)
            : QStringLiteral("%1/%2").arg(int(round.failure.kind)).arg(round.failure.replyCode);
    // Two equal failures followed by a success give a new message in the first round, silence in
    // the second and a recovery in the third; further successes report nothing, because the
    // remembered text is then empty.
    round.newMessage = round.failed && failure != m_lastMessage;
    round.recovered = !round.failed && !m_lastMessage.isEmpty();
    m_lastMessage = failure;
    return round;
}

} // namespace WebPublish
