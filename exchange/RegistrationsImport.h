#pragma once

#include "exchange/RegistrationsFile.h"

#include <QUrl>
#include <functional>

class TDM;
class WebDownloader;

// The web registrations without their window: the file prihlasky.txt of the data folder, its
// download from the club's registration server and the import into the start list.
namespace RegistrationsImport {

// Neither file nor download may be larger than this.
inline constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

// prihlasky.txt of the data folder.
QString FilePath(const TDM& dm);

struct Loaded {
    RegistrationsParse parse;
    QByteArray digest; // of the bytes read, to know the file again when it is archived
};
// Reads a registrations file. A missing file throws "Súbor s prihláškami "…" neexistuje!".
Loaded Load(const QString& path);
// The message of the lines that could not be read (at most the first ten are listed); empty when
// there are none.
QString ProblemsMessage(const QStringList& problems);
// The message of the lines read with a change (the notices of the parse; a character cut in two
// dropped); empty when there are none.
QString NoticesMessage(const QStringList& notices);

struct Result {
    int added = 0;
    int existing = 0;
    int unknown = 0;
};
// Imports the registrations into the start list through its record rules: a person already in the
// start list (same surname, first name and birth date, in any race) is reported as existing, a race
// that is not held between today and three months ahead as unknown. Every new row is stored in one
// transaction when all of them have passed the rules; when anything fails, nothing is stored and the
// error is thrown. Then each existing or unknown row gets its notice, in the order of the rows.
Result Import(TDM& dm, const QList<Registration>& rows, const std::function<void(const QString&)>& notice);
// "Import ukončený." and the numbers of new and existing competitors on a second line.
QString SummaryText(const Result& result);

// After the import has been stored: renames prihlasky.txt of the data folder to
// prihlasky_yyyymmdd_hhnnss.txt (the time of the clock), when it still holds what was loaded (the
// digest of Load). Returns the new path; empty when there was nothing to rename (no file, another
// file, or an empty digest). Throws when the file cannot be renamed; it then stays as it is.
QString Archive(TDM& dm, const QByteArray& digest);

// The address of the registrations since a day: the path prihlasky-admin/ with the query
// download=sdf and datum=<since>, the typed text percent-encoded as a query value. The setting
// RegistrationHost is a host name (HTTPS on port 443), or holds a scheme and a port as well
// (http://127.0.0.1:8080). Throws when the setting is empty or is no server address.
QUrl DownloadUrl(const QString& hostSetting, const QString& since);
// Downloads the registrations since the day into prihlasky.txt of the data folder. A file that is
// already there is archived first, so that registrations not yet imported are never lost. An empty
// reply writes nothing and gives false. Errors of the server leave the file untouched.
bool Download(TDM& dm, WebDownloader& web, const QString& since);

} // namespace RegistrationsImport
