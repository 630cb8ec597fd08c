#include "exchange/RegistrationsImport.h"

#include "exchange/WebDownloader.h"
#include "foundation/DateTime.h"
#include "foundation/Money.h"
#include "foundation/SafeFile.h"
#include "racedata/TDM.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrlQuery>

#include <memory>
#include <optional>

namespace RegistrationsImport {

namespace {

const QString FileName = QStringLiteral("prihlasky.txt");
constexpr int ListedProblems = 10;

QByteArray digestOf(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw KolmaryError(
            QStringLiteral("Súbor \"%1\" nie je možné otvoriť: %2").arg(path, file.errorString()));
    if (file.size() > MaxFileBytes)
        throw KolmaryError(QStringLiteral("Súbor \"%1\" je väčší ako %2 MB; nenačítal sa.")
                               .arg(path)
                               .arg(MaxFileBytes / (1024 * 1024)));
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw KolmaryError(
            QStringLiteral("Chyba pri čítaní súboru \"%1\": %2").arg(path, file.errorString()));
    return bytes;
}

QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The first free archive name of the moment: prihlasky_yyyymmdd_hhnnss.txt, then _2, _3, ...
QString archivePath(const TDM& dm) {
    const QString stamp = dm.clock().now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString path = dm.dataFile(QStringLiteral("prihlasky_%1.txt").arg(stamp));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dm.dataFile(QStringLiteral("prihlasky_%1_%2.txt").arg(stamp).arg(n));
    return path;
}

QString moveToArchive(const TDM& dm) {
    const QString from = FilePath(dm);
    const QString to = archivePath(dm);
    QFile file(from);
    if (!file.rename(to))
        throw KolmaryError(QStringLiteral("Súbor \"%1\" nie je možné premenovať na \"%2\": %3")
                               .arg(from, to, file.errorString()));
    return to;
}

// A person as the import tells people apart: surname, first name and birth date.
struct Person {
    QString surname;
    QString firstName;
    double birthDate = 0;
    bool operator==(const Person& o) const {
        return birthDate == o.birthDate && surname == o.surname && firstName == o.firstName;
    }
};

size_t qHash(const Person& p, size_t seed = 0) {
    return qHashMulti(seed, p.surname, p.firstName, p.birthDate);
}

// Whether a start-list row holds the person: the same surname and first name (exactly, as the
// columns compare) and the same birth date. An import at least as long as the start list reads the
// list's people once, in the import's own transaction, so that no other PC adds one meanwhile;
// a shorter one asks for each person with bound values, through the index of the surnames.
class PersonLookUp {
public:
    PersonLookUp(Database& db, qsizetype registrations) {
        if (db.scalar(QStringLiteral("SELECT count(*) FROM startlist")).toLongLong() > registrations) {
            m_st = std::make_unique<Statement>(
                db, QStringLiteral("SELECT 1 FROM startlist WHERE priezvisko = ?1 COLLATE NOCASE AND "
                                   "priezvisko = ?1 AND meno = ?2 AND d_narodenia = ?3 LIMIT 1"));
            return;
        }
        // A birth date stored as text or not at all equals no date, as in the query.
        Statement st(db, QStringLiteral("SELECT priezvisko, meno, d_narodenia FROM startlist WHERE "
                                        "typeof(priezvisko) = 'text' AND typeof(meno) = 'text' AND "
                                        "typeof(d_narodenia) IN ('integer', 'real')"));
        while (st.step())
            m_people.insert({st.columnText(0), st.columnText(1), st.columnDouble(2)});
    }
    bool exists(const QString& surname, const QString& firstName, double birthDate) {
        if (!m_st)
            return m_people.contains({surname, firstName, DateTime::toJulian(birthDate)});
        // Every value is bound again for each person.
        m_st->bindText(1, surname);
        m_st->bindText(2, firstName);
        m_st->bindDateTime(3, birthDate);
        const bool found = m_st->step();
        m_st->rewind();
        return found;
    }

private:
    std::unique_ptr<Statement> m_st;
    QSet<Person> m_people; // birth dates as stored
};

// The races held from today to three months ahead, both days included.
QSet<QString> racesInWindow(TDM& dm) {
    const QDate today = dm.clock().now().date();
    Statement st(dm.DB, QStringLiteral("SELECT kolmary FROM kolmary WHERE termin >= :od AND termin < :do"));
    st.bind(QStringLiteral(":od"), SqlValue::dateTime(DateTime::fromDate(today)));
    st.bind(QStringLiteral(":do"), SqlValue::dateTime(DateTime::fromDate(today.addMonths(3).addDays(1))));
    QSet<QString> races;
    while (st.step())
        races.insert(st.columnText(0));
    return races;
}

} // namespace

QString FilePath(const TDM& dm) {
    return dm.dataFile(FileName);
}

Loaded Load(const QString& path) {
    if (!QFileInfo(path).isFile())
        throw KolmaryError(QStringLiteral("Súbor s prihláškami \"%1\" neexistuje!").arg(path));
    const QByteArray bytes = readWhole(path);
    return {ParseRegistrations(bytes), digestOf(bytes)};
}

QString ProblemsMessage(const QStringList& problems) {
    if (problems.isEmpty())
        return {};
    QString text = QStringLiteral("%1 riadkov súboru s prihláškami sa nedá načítať; tieto prihlášky "
                                  "sa neimportujú:")
                       .arg(problems.size());
    for (qsizetype i = 0; i < problems.size() && i < ListedProblems; ++i)
        text += QStringLiteral("\r\n") + problems.at(i);
    if (problems.size() > ListedProblems)
        text += QStringLiteral("\r\n… a ďalšie (%1)").arg(problems.size() - ListedProblems);
    return text;
}

QString NoticesMessage(const QStringList& notices) {
    if (notices.isEmpty())
        return {};
    QString text =
        QStringLiteral("%1 riadkov súboru s prihláškami sa načítalo so zmenou:").arg(notices.size());
    for (qsizetype i = 0; i < notices.size() && i < ListedProblems; ++i)
        text += QStringLiteral("\r\n") + notices.at(i);
    if (notices.size() > ListedProblems)
        text += QStringLiteral("\r\n… a ďalšie (%1)").arg(notices.size() - ListedProblems);
    return text;
}

Result Import(TDM& dm, const QList<Registration>& rows, const std::function<void(const QString&)>& notice) {
    Result result;
    QStringList notices;
    const QSet<QString> races = racesInWindow(dm);
    // The record rules find each race in the race list: it is read again, so that a race another PC
    // has added since is there too.
    if (dm.Qkolmary.active())
        dm.Qkolmary.refresh();
    else
        dm.Qkolmary.open();
    Dataset& sl = dm.Qstartlist;
    if (!sl.active())
        sl.open();
    sl.checkBrowseMode();
    // One transaction for the look-ups and the writes, which the rows are posted into with the
    // controls detached, so that nothing is stored row by row: one apply and one commit at the end
    // store them all, or none. The record rules read the races and categories once, when the
    // transaction begins. The notices wait until the end, so that no box waits for the operator
    // while the database is locked for the other PCs. Each row is made whole with the defaults of a
    // new row and the registration's values, passes the record rules, and is posted as it is.
    const TDM::StartListColumns c(sl);
    for (const auto& [place, name] : {std::pair{c.street, "ulica"}, {c.postcode, "psc"}, {c.email, "email"}})
        if (place < 0)
            throw KolmaryError(QStringLiteral("Štartová listina nemá stĺpec %1.").arg(QLatin1String(name)));
    // What a new row begins with; the import sets the race, the sex and the registration day of
    // each row itself.
    QVector<QVariant> newRow(sl.fieldCount());
    dm.StartListDefaults(newRow, c);
    QVector<int> defaulted;
    for (int f = 0; f < newRow.size(); ++f)
        if (!newRow.at(f).isNull())
            defaulted.append(f);
    // The people of this import: they are stored only at its end.
    QSet<Person> added;
    added.reserve(rows.size());
    {
        const ControlsDetached detached(sl);
        std::optional<TDM::BulkLookups> lookups;
        try {
            lookups.emplace(dm);
            PersonLookUp people(dm.DB, rows.size());
            for (const Registration& r : rows) {
                const QString surname = r.surname.toUpper();
                const QString firstName = CapitaliseWords(r.firstName);
                const Person person{surname, firstName, r.birthDateValue};
                if (added.contains(person) || people.exists(surname, firstName, r.birthDateValue)) {
                    notices.append(QStringLiteral("%1 %2 uz existuje!").arg(surname, firstName));
                    ++result.existing;
                    continue;
                }
                if (!races.contains(r.race)) {
                    notices.append(QStringLiteral("Neznáme kolmary %1!").arg(r.race));
                    ++result.unknown;
                    continue;
                }
                QVector<QVariant> row(newRow.size());
                for (int f : std::as_const(defaulted))
                    row[f] = newRow.at(f);
                row[c.race] = r.race;
                row[c.surname] = textOrNull(surname);
                row[c.firstName] = textOrNull(firstName);
                row[c.sex] = r.sex == QLatin1String("M") ? QStringLiteral("M") : QStringLiteral("F");
                row[c.birthDate] = r.birthDateValue;
                row[c.street] = textOrNull(r.street);
                row[c.town] = textOrNull(r.town.toUpper());
                row[c.postcode] = textOrNull(r.postcode);
                row[c.country] = textOrNull(r.country);
                row[c.email] = textOrNull(r.email);
                row[c.club] = textOrNull(r.club);
                row[c.registered] = r.registeredValue;
                if (r.amountCents) {
                    row[c.paid] = Money::ToEuros(*r.amountCents);
                    row[c.paidOn] = r.registeredValue;
                }
                dm.StartListRowRules(row, c, 0);
                sl.appendPosted(std::move(row));
                added.insert(person);
                ++result.added;
            }
            lookups.reset();
            dm.ApplyOrRollBack(sl);
        } catch (...) {
            // A refused row or a failed store: nothing of this import stays, in the list or the file.
            lookups.reset();
            dm.DB.rollback();
            sl.cancelUpdates();
            throw;
        }
    }
    dm.OnCourseChanged = true;
    for (const QString& text : std::as_const(notices))
        notice(text);
    return result;
}

QString SummaryText(const Result& result) {
    return QStringLiteral("Import ukončený.\r\nNoví pretekári %1, existujúci %2")
        .arg(result.added)
        .arg(result.existing);
}

QString Archive(TDM& dm, const QByteArray& digest) {
    const QString path = FilePath(dm);
    if (digest.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || digestOf(file.read(MaxFileBytes + 1)) != digest)
        return {};
    file.close();
    return moveToArchive(dm);
}

QUrl DownloadUrl(const QString& hostSetting, const QString& since) {
    const QString setting = hostSetting.trimmed();
    if (setting.isEmpty())
        throw KolmaryError(QStringLiteral("V nastaveniach chýba adresa servera s prihláškami "
                                          "(RegistrationHost v časti [Nastavenia] súboru kolmary.ini)."));
    // A bare host name (with a port or without) is a server of HTTPS.
    const QString address =
        setting.contains(QLatin1String("://")) ? setting : QStringLiteral("https://") + setting;
    QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) ||
        url.host().isEmpty() || !url.userInfo().isEmpty() ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() || url.hasFragment())
        throw KolmaryError(
            QStringLiteral("Nastavenie RegistrationHost \"%1\" nie je adresa servera (napríklad "
                           "prihlasky.example.com alebo http://127.0.0.1:8080).")
                .arg(setting));
    url.setScheme(scheme);
    url.setPath(QStringLiteral("/prihlasky-admin/"));
    // The typed day is a query value and nothing else: every character that could end it or change
    // the request is percent-encoded.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("download"), QStringLiteral("sdf"));
    query.addQueryItem(QStringLiteral("datum"), QString::fromLatin1(QUrl::toPercentEncoding(since)));
    url.setQuery(query);
    return url;
}

bool Download(TDM& dm, WebDownloader& web, const QString& since) {
    const QUrl url = DownloadUrl(dm.SiteSetting(QStringLiteral("RegistrationHost")), since);
    const QByteArray body = web.get(url, QByteArrayLiteral("Prihlasky"), MaxFileBytes);
    if (body.isEmpty())
        return false;
    const QString path = FilePath(dm);
    if (QFileInfo(path).isFile()) {
        QFile old(path);
        // The same registrations again need no archive of their own.
        const bool same = old.open(QIODevice::ReadOnly) && old.read(MaxFileBytes + 1) == body;
        old.close();
        if (same)
            return true;
        moveToArchive(dm);
    }
    // Written whole or not at all.
    SafeFile::Write(path, body);
    return true;
}

} // namespace RegistrationsImport
