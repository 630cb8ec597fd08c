#pragma once

#include "app/Clock.h"
#include "app/Database.h"
#include "app/Dataset.h"
#include "app/FormatSettings.h"
#include "app/IniFile.h"
#include "app/Prompts.h"

#include <QObject>

// The data module: the one connection, the one shared transaction, the shared datasets, the
// settings file and the run-time state every window works through.
class TDM : public QObject {
    Q_OBJECT
public:
    // dataDir is the program's folder: the database, the settings file and every written file
    // live there.
    TDM(const QString& dataDir, Prompts& prompts, const Clock& clock,
        const FormatSettings& formats = FormatSettings::fromSystemLocale(), QObject* parent = nullptr);
    ~TDM() override;

    static constexpr const char* DatabaseFileName = "Kolmary.sqlite";
    static constexpr const char* SettingsFileName = "kolmary.ini";

    Database DB;
    Dataset Query;
    Dataset Qstartlist;
    Dataset Qkategorie;
    Dataset Qkolmary;
    Dataset Qvysllist;
    Dataset Qvyslhist;
    Dataset QTlac;

    IniFile Settings;
    int SeasonYear = 0;
    int VatPercent = 0;
    bool OnCourseChanged = false;

    // A value of the settings file; the default (or the empty text) when the key is absent.
    QString ReadSetting(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // A site setting of section "Nastavenia" (IssuerName, SenderAddress, RegistrationHost, ...).
    QString SiteSetting(const QString& key) const { return ReadSetting(QStringLiteral("Nastavenia"), key); }
    // Commits the shared transaction; it and every open dataset stay open.
    void CommitWork();
    // The same for the transaction of a dataset; there is only one.
    void CommitDataset(Dataset& ds);

    // The season year of a date: the calendar year, or the next one in November and December.
    static int SeasonYearOf(const QDate& date);
    // Sets SeasonYear from the clock's local date.
    void UpdateSeasonYear();

    // Commits and disconnects; the datasets are closed.
    void Shutdown();

    Prompts& prompts() const { return m_prompts; }
    const Clock& clock() const { return m_clock; }
    const FormatSettings& formats() const { return m_formats; }
    const QString& dataDir() const { return m_dataDir; }
    QString dataFile(const QString& name) const;
    // The code page of listings meant for people, from the settings file.
    QString codePage() const { return m_formats.codePage; }

private:
    void installDataModuleEvents();

    QString m_dataDir;
    Prompts& m_prompts;
    const Clock& m_clock;
    FormatSettings m_formats;
};
