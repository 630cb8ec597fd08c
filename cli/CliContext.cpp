#include "cli/Cli.h"

#include "foundation/PgConnection.h"
#include "racedata/TDM.h"

#include <QFileInfo>
#include <cstdio>
#include <optional>

CliContext::CliContext(QString dbFile)
    : m_dbFile(std::move(dbFile)) {}

CliContext::~CliContext() = default;

Database& CliContext::database() {
    if (m_dm)
        return m_dm->DB;
    if (!m_db) {
        m_db = std::make_unique<EventDatabase>(m_server.isEmpty() ? m_dbFile : m_server);
        m_db->connect();
    }
    return *m_db;
}

QString CliContext::location() const {
    return m_server.isEmpty() ? m_dbFile : ServerAddress::Shown(m_server);
}

TDM& CliContext::dataModule() {
    if (m_dm)
        return *m_dm;
    const QFileInfo file(m_dbFile);
    if (m_server.isEmpty() && file.fileName() != QLatin1String(TDM::DatabaseFileName))
        throw UsageError{QStringLiteral("tento príkaz pracuje s dátovým priečinkom programu: --db musí "
                                        "pomenovať súbor %1")
                             .arg(QLatin1String(TDM::DatabaseFileName))};
    if (m_db) {
        m_db->commitWork();
        m_db.reset();
    }
    // Scripts write times and dates in one form whatever the machine's locale: the Slovak forms, where
    // a reading's fraction may follow a decimal comma or a point.
    const qsizetype shownBefore = m_prompts.shown.size();
    m_dm = std::make_unique<TDM>(file.absolutePath(), m_prompts, m_clock, FormatSettings::slovak());
    // What the data module has to say about the settings (a code page it cannot use) goes to the error
    // output, as the program shows it in a box.
    for (qsizetype i = shownBefore; i < m_prompts.shown.size(); ++i)
        printErr(m_prompts.shown.at(i).text + QLatin1Char('\n'));
    // Nobody answers the box "Databáza je zamknutá!" here: a locked database is waited for as long as
    // the program waits without prompts, so that a finish entered while another PC writes is not lost.
    m_dm->DB.setPrompts(nullptr);
    if (!m_server.isEmpty())
        m_dm->DB.setPath(m_server);
    return *m_dm;
}

ParsedArguments parseArguments(const QStringList& args, const ArgumentRules& rules) {
    ParsedArguments parsed;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (!arg.startsWith(QLatin1String("--"))) {
            if (rules.stopAtPositional) {
                parsed.rest = args.mid(i);
                break;
            }
            if (parsed.positionals.size() >= rules.positionals)
                throw UsageError{QStringLiteral("nečakaný argument \"%1\"").arg(arg)};
            parsed.positionals.append(arg);
            continue;
        }
        QString name = arg.mid(2);
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        std::optional<QString> value;
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        }
        if (parsed.options.contains(name) || parsed.flags.contains(name))
            throw UsageError{QStringLiteral("voľba --%1 je zadaná viackrát").arg(name)};
        if (rules.flags.contains(name)) {
            if (value)
                throw UsageError{QStringLiteral("voľba --%1 sa zadáva bez hodnoty").arg(name)};
            parsed.flags.insert(name);
        } else if (rules.options.contains(name)) {
            if (!value) {
                if (i + 1 >= args.size())
                    throw UsageError{QStringLiteral("voľba --%1 potrebuje %2")
                                         .arg(name, rules.wants.value(name, QStringLiteral("hodnotu")))};
                value = args.at(++i);
            }
            parsed.options.insert(name, *value);
        } else {
            throw UsageError{QStringLiteral("neznáma voľba --%1").arg(name)};
        }
    }
    return parsed;
}

QHash<QString, QString> parseOptions(const QStringList& args, const QStringList& names) {
    return parseArguments(args, {names}).options;
}

qint64 intOption(const QHash<QString, QString>& options, const QString& name, qint64 low, qint64 high,
                 qint64 defaultValue) {
    const auto it = options.constFind(name);
    if (it == options.constEnd())
        return defaultValue;
    bool ok = false;
    const qint64 value = it->toLongLong(&ok);
    if (!ok || value < low || value > high)
        throw UsageError{
            QStringLiteral("voľba --%1 potrebuje celé číslo od %2 do %3").arg(name).arg(low).arg(high)};
    return value;
}

void printOut(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    std::fflush(stdout);
}

bool CliContext::damaged() const {
    if (m_dm)
        return m_dm->DB.damaged();
    return m_db && m_db->damaged();
}

QString CliContext::damagedMessage() const {
    if (m_dm)
        return m_dm->DB.damagedMessage();
    return m_db ? m_db->damagedMessage() : QString();
}

namespace {

QString& errorsPrinted() {
    static QString text;
    return text;
}

} // namespace

void printErr(const QString& text) {
    // Messages of the program may break their lines with a carriage return (made for a message box);
    // a terminal gets a line break instead.
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    errorsPrinted() += lines;
    const QByteArray utf8 = lines.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fflush(stderr);
}

bool errorPrinted(const QString& text) {
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return errorsPrinted().contains(lines);
}
