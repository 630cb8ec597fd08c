/*
 * Gives a test its data folder and data module, puts rows into the database, runs the command-line
 * program and looks at the files on disk. The race and category helpers build on insertRow() and
 * commit after it, because another connection, such as that of a program started by runCli(), sees
 * only committed rows. A test that calls insertRow() itself has to commit too.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <sqlite3.h>

TestEnv::TestEnv(const QString& ini, QDateTime now)
    : clock(std::move(now)) {
    // A null text writes no settings file, while an empty one that is not null writes an empty
    // file. Either way this comes before the data module is built over the folder.
    if (!ini.isNull())
        writeFile(QStringLiteral("kolmary.ini"), ini.toUtf8());
    reopen();
}

TDM& TestEnv::reopen() {
    // The old module is closed before the new one opens the same folder. References to the old one
    // are invalid from here on.
    dm.reset();
    dm = std::make_unique<TDM>(dir.path(), prompts, clock, FormatSettings::slovak());
    return *dm;
}

void TestEnv::writeFile(const QString& name, const QByteArray& content) const {
    QFile f(dir.filePath(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}

void insertRow(Database& db, const QString& table, const RowValues& values) {
    QStringList columns, names;
    RowValues bound;
    for (const auto& [column, value] : values) {
        columns.append(column);
        // Parameters are numbered: a column name need not be a parameter name.
        const QString name = QStringLiteral("v%1").arg(bound.size());
        // Two values give :v0 and :v1 in the SQL; the bound name goes without the colon.
        names.append(QLatin1Char(':') + name);
        bound.append({name, value});
    }
    // SQL cannot bind table and column names, so these go into the text as given and must be valid
    // there.
    db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table, columns.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))),
            bound);
}

void addRace(TDM& dm, const QString& code, const QString& name, double termin) {
    insertRow(dm.DB, QStringLiteral("kolmary"),
              {{QStringLiteral("kolmary"), SqlValue::text(code)},
               {QStringLiteral("nazov"), SqlValue::text(name)},
               {QStringLiteral("termin"), SqlValue::dateTime(termin)}});
    dm.CommitWork();
}

void addCategory(TDM& dm, const QString& race, const QString& category, const QString& sex, int from, int to,
                 const QString& name) {
    insertRow(dm.DB, QStringLiteral("kategorie"),
              {{QStringLiteral("kolmary"), SqlValue::text(race)},
               {QStringLiteral("kategoria"), SqlValue::text(category)},
               {QStringLiteral("pohlavie"), SqlValue::text(sex)},
               {QStringLiteral("vek_od"), SqlValue::integer(from)},
               {QStringLiteral("vek_do"), SqlValue::integer(to)},
               {QStringLiteral("nazov"), SqlValue::text(name)}});
    dm.CommitWork();
}

QString cliPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../kolmary-cli");
}

CliRun runCli(const QString& workDir, const QStringList& args, const QStringList& environment) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    // The pairs are laid over the system's environment, so PATH and the rest stay available to the
    // program.
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Split at the first equals sign: "A=b=c" sets A to "b=c".
        for (const QString& pair : environment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(env);
    }
    // Reading from the null device ends at once, so a program that asks for input does not hang
    // the test.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(cliPath(), args);
    CliRun r;
    // After a failed start, a crash or two minutes without an end, the output is dropped too; a
    // program still running is killed when p is destroyed.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

CliRun runCliOnDb(const QString& workDir, const QStringList& args) {
    return runCli(workDir, QStringList{QStringLiteral("--db"), QStringLiteral("Kolmary.sqlite")} + args);
}

// SQLite is used just to look up where the table's root page lies; the damage is then written into
// the plain file, past SQLite.
bool damageTable(const QString& databaseFile, const QString& table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(databaseFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
                       "WHERE type='table' AND name=?",
                       -1, &st, nullptr);
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    qint64 root = 0, pageSize = 0;
    if (sqlite3_step(st) == SQLITE_ROW) {
        root = sqlite3_column_int64(st, 0);
        pageSize = sqlite3_column_int64(st, 1);
    }
    // The statement goes before the connection: sqlite3_close() refuses while one is open, and the
    // file would stay open during the write.
    sqlite3_finalize(st);
    sqlite3_close(db);
    QFile f(databaseFile);
    // Pages count from 1, so root page 5 with pages of 4096 bytes starts at byte 16384. Root stays
    // 0 when the table was not found, and page 1 is refused because it holds the file header and
    // the schema.
    return root > 1 && pageSize > 0 && f.open(QIODevice::ReadWrite) && f.seek((root - 1) * pageSize) &&
           f.write(QByteArray(pageSize, '\xA5')) == pageSize;
}

QByteArray fileBytes(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesContaining(const QString& folder, const QByteArray& text) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        // Each file is read whole; one that cannot be read counts as empty, so a search for a
        // non-empty text passes over it silently.
        if (fileBytes(name).contains(text))
            found.append(name);
    }
    return found;
}

QStringList SplitList(const char* utf8) {
    // Empty parts are kept: "a||b" gives three parts, and an empty text gives one empty part.
    return QString::fromUtf8(utf8).split(QLatin1Char('|'));
}
