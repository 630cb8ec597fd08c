#include "racedata/TDM.h"

#include "foundation/TextCodec.h"

#include <QDir>

TDM::TDM(const QString& dataDir, Prompts& prompts, const Clock& clock, const FormatSettings& formats,
         QObject* parent)
    : QObject(parent)
    , Query(DB, QStringLiteral("Query"))
    , Qstartlist(DB, QStringLiteral("Qstartlist"), QStringLiteral("startlist"))
    , Qkategorie(DB, QStringLiteral("Qkategorie"), QStringLiteral("kategorie"))
    , Qkolmary(DB, QStringLiteral("Qkolmary"), QStringLiteral("kolmary"))
    , Qvysllist(DB, QStringLiteral("Qvysllist"), QStringLiteral("vysllist"))
    , Qvyslhist(DB, QStringLiteral("Qvyslhist"), QStringLiteral("vyslhist"))
    , QTlac(DB, QStringLiteral("QTlac"))
    , m_dataDir(QDir(dataDir).absolutePath())
    , m_prompts(prompts)
    , m_clock(clock)
    , m_formats(formats) {
    // The settings file is opened and read once; it is never written.
    Settings = IniFile(dataFile(QString::fromLatin1(SettingsFileName)));
    VatPercent = Settings.readInt(QStringLiteral("Nastavenia"), QStringLiteral("%DPH"), 0);
    // Listings meant for people are written in an 8-bit code page; a setting that names another (or
    // none the system knows) would write byte-order marks or several bytes per letter into them.
    const QString codePage =
        ReadSetting(QStringLiteral("Nastavenia"), QStringLiteral("KodovaStranka")).trimmed();
    if (!IsEightBitCodePage(m_formats.codePage))
        m_formats.codePage = QString::fromLatin1(DefaultCodePage);
    if (!codePage.isEmpty()) {
        if (IsEightBitCodePage(codePage))
            m_formats.codePage = codePage;
        else
            m_prompts.information(
                QStringLiteral(
                    "Kódová stránka \"%1\" (KodovaStranka v nastaveniach) nie je 8-bitová kódová "
                    "stránka, ktorú tento počítač pozná. Výpisy a importy použijú kódovú stránku %2.")
                    .arg(codePage, m_formats.codePage));
    }

    // [Databaza] Server names the event on a database server; empty, the file of the data folder.
    const QString server =
        ReadSetting(QStringLiteral("Databaza"), QStringLiteral("Server"), QString()).trimmed();
    DB.setPath(server.isEmpty() ? dataFile(QString::fromLatin1(DatabaseFileName)) : server);
    DB.setPrompts(&m_prompts);
    DB.setCollationLocale(
        ReadSetting(QStringLiteral("Nastavenia"), QStringLiteral("Zoradenie"), QStringLiteral("sk")));

    for (Dataset* ds : {&Query, &Qstartlist, &Qkategorie, &Qkolmary, &Qvysllist, &Qvyslhist, &QTlac})
        ds->setFormats(&m_formats);

    Qstartlist.setSql({QStringLiteral("select *"), QStringLiteral("from startlist"), QString()});
    // Lines 2 and 3 are the filter and the order of the start list.
    while (Qstartlist.sql().size() < 4)
        Qstartlist.setSqlLine(int(Qstartlist.sql().size()), QString());
    Qkategorie.setSql({QStringLiteral("select *"), QStringLiteral("from kategorie"),
                       QStringLiteral("where kolmary=:kolmary")});
    Qkategorie.setMaster(&Qkolmary);
    Qkolmary.setSql({QStringLiteral("select *"), QStringLiteral("from kolmary"),
                     QStringLiteral("order by termin, kolmary")});
    Qvysllist.setSql({QStringLiteral("select *"), QStringLiteral("from vysllist"), QString(),
                      QStringLiteral("order by cas")});
    Qvyslhist.setSql({QStringLiteral("select *"), QStringLiteral("from vyslhist"), QString(),
                      QStringLiteral("order by rok desc")});

    UpdateSeasonYear();
    installDataModuleEvents();
}

TDM::~TDM() {
    try {
        Shutdown();
    } catch (...) {
        // The run ends; the engine rolls back what could not be committed.
    }
}

QString TDM::dataFile(const QString& name) const {
    return QDir(m_dataDir).filePath(name);
}

QString TDM::ReadSetting(const QString& section, const QString& key, const QString& defaultValue) const {
    return Settings.read(section, key, defaultValue);
}

void TDM::CommitWork() {
    DB.commitWork();
}

void TDM::CommitDataset(Dataset& ds) {
    ds.database().commitWork();
}

void TDM::ApplyOrRollBack(Dataset& ds) {
    try {
        ds.applyUpdates();
        CommitWork();
    } catch (...) {
        // Rows written before the failing one are marked stored but are undone by the roll-back.
        ds.cancelUpdates();
        DB.rollback();
        try {
            if (ds.active())
                ds.refresh();
        } catch (const KolmaryError&) {
            // The failure to store is the one to report; the dataset is read again when next used.
        }
        throw;
    }
}

int TDM::SeasonYearOf(const QDate& date) {
    return date.month() >= 11 ? date.year() + 1 : date.year();
}

void TDM::UpdateSeasonYear() {
    SeasonYear = SeasonYearOf(m_clock.now().date());
}

void TDM::installDataModuleEvents() {
    installStartListRules();
    installResultsRules();
}

Dataset& TDM::OpenQuery(const QString& sql, const QList<std::pair<QString, SqlValue>>& params) {
    Query.close();
    Query.setSql({sql});
    Query.clearParams();
    for (const auto& [name, value] : params)
        Query.setParam(name, value);
    Query.open();
    return Query;
}

void TDM::Shutdown() {
    for (Dataset* ds : {&Query, &Qstartlist, &Qkategorie, &Qkolmary, &Qvysllist, &Qvyslhist, &QTlac})
        ds->close();
    if (DB.connected()) {
        DB.commitWork();
        DB.disconnect();
    }
}
