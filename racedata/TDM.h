#pragma once

#include "foundation/Clock.h"
#include "foundation/Database.h"
#include "foundation/Dataset.h"
#include "foundation/FormatSettings.h"
#include "foundation/IniFile.h"
#include "foundation/Prompts.h"
#include "racedata/EventSchema.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

// What the start-time entry and the finish entry hand back to their caller.
struct TStartVyslInfo {
    QString RaceCode;
    QString Category;
    QString NameText; // surname, a blank, first name; on failure the failure message
    double StartTime = 0;
    double PreviousTime = 0;
    double Time = 0;
    int PlaceOverall = 0;
    int PlaceCategory = 0;
};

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
    // A start number has at most this many characters, wherever it is typed.
    static constexpr int StartNumberMaxLength = 5;

    EventDatabase DB;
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
    // Called before an operation that deletes or rewrites many rows (a whole list deleted, the copy
    // into the history, start numbers or start times in bulk, an import); the program takes a copy
    // of the database then. Unset, nothing happens.
    std::function<void()> BeforeBulkChange;
    void BulkChangeAhead() const {
        if (BeforeBulkChange)
            BeforeBulkChange();
    }

    // A value of the settings file; the default (or the empty text) when the key is absent.
    QString ReadSetting(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // A site setting of section "Nastavenia" (IssuerName, SenderAddress, RegistrationHost, ...).
    QString SiteSetting(const QString& key) const { return ReadSetting(QStringLiteral("Nastavenia"), key); }
    // Commits the shared transaction; it and every open dataset stay open.
    void CommitWork();
    // The same for the transaction of a dataset; there is only one.
    void CommitDataset(Dataset& ds);
    // Applies the cached changes of a dataset and commits. When storing fails, the changes are
    // dropped, the transaction is rolled back and the dataset is read again, so that it shows only
    // what is stored; then the failure is thrown on.
    void ApplyOrRollBack(Dataset& ds);

    // The season year of a date: the calendar year, or the next one in November and December.
    static int SeasonYearOf(const QDate& date);
    // Sets SeasonYear from the clock's local date.
    void UpdateSeasonYear();

    // Commits and disconnects; the datasets are closed.
    void Shutdown();

    // --- start-list rules
    // The field text rules of the start list, installed on every open of Qstartlist.
    void SexTextRule(Dataset& ds, const QString& field, const QString& text);
    void BirthDateTextRule(Dataset& ds, const QString& field, const QString& text);
    void StartTimeTextRule(Dataset& ds, const QString& field, const QString& text);
    // The places of the start list's columns in a dataset of the start list: the columns its record
    // rules read and set (the dataset must have them), and those only an import fills (-1 when the
    // dataset lacks them).
    struct StartListColumns {
        explicit StartListColumns(const Dataset& ds);
        int season, race, category, surname, firstName, sex, birthDate, street, town, postcode, country,
            email, club, number, registered, paid, paidOn;
    };
    // The values a new start-list row begins with (season year, today's registration, sex M, the race
    // the race list stands on), set into a row laid out like the dataset's fields.
    void StartListDefaults(QVector<QVariant>& row, const StartListColumns& c) const;
    // The record rules before a start-list row is stored, on its values laid out like the dataset's
    // fields: the race of a pattern, the category, the default country and club, a start number no
    // other person holds, the payment day. storedRowId is the row's own rowid when it is stored
    // already (0 for a new row). Throws to refuse the row; what was set before that stays set.
    void StartListRowRules(QVector<QVariant>& row, const StartListColumns& c, qint64 storedRowId);
    // The first race (in stored order of the categories) whose code starts with the pattern and
    // that has a category of this sex for the age; empty when none.
    QString FindRaceByPattern(const QString& pattern, const QVariant& sex, const QVariant& birthDate);
    // The category of the race for the sex and the age, or a single blank when none fits. Leaves
    // Qkolmary on the race and Qkategorie closed.
    QString FindCategory(const QString& raceCode, const QVariant& sex, const QVariant& birthDate);
    // True when no start-list row other than exceptRowId carries the number for another person.
    bool StartNumberFree(qint64 number, const QVariant& firstName, const QVariant& surname,
                         const QVariant& birthDate, qint64 exceptRowId = 0);
    qint64 NextStartNumber(const QString& raceCode);
    // The entry fee of the race's fee group; the payment day does not change it.
    int EntryFee(const QString& raceCode, double paymentDay);
    // For every target column at positions first..last (-1: to the end) that the source has by
    // name, the target takes the source's value. Does nothing when the source has no current row.
    static void CopyColumns(Dataset& source, Dataset& target, int first, int last);

    // While it lives, FindCategory and StartNumberFree answer from the races, categories and start
    // numbers read once when it was made, instead of querying for every row: for an operation that
    // posts many start-list rows with the list's controls detached, so that nothing reaches the
    // database before the operation applies its rows at the end. It begins the write transaction,
    // so that no other program changes what was read; the operation's commit ends it.
    class BulkLookups {
    public:
        explicit BulkLookups(TDM& dm);
        ~BulkLookups();
        BulkLookups(const BulkLookups&) = delete;
        BulkLookups& operator=(const BulkLookups&) = delete;

    private:
        TDM& m_dm;
    };

    // --- results rules
    // Normalises a typed finish time (12345 -> 01:23:45) and reads it; false when it is no time.
    bool ParseFinishTime(QString& text, double& reading) const;
    bool LookUpCompetitor(qint64 startNumber, TStartVyslInfo& info);
    void StartTimeEntry(qint64 startNumber, double reading, TStartVyslInfo& info);
    bool FinishEntry(qint64 startNumber, bool bestTimeOnly, double reading, TStartVyslInfo& info);
    void DeleteFinish(qint64 startNumber, double reading);
    void DeleteAllResults();
    void CopyResultsToHistory();

    Prompts& prompts() const { return m_prompts; }
    const Clock& clock() const { return m_clock; }
    const FormatSettings& formats() const { return m_formats; }
    const QString& dataDir() const { return m_dataDir; }
    QString dataFile(const QString& name) const;
    // The code page of listings meant for people, from the settings file.
    QString codePage() const { return m_formats.codePage; }

private:
    void installDataModuleEvents();
    void installStartListRules();
    void installResultsRules();
    void StartListBeforePost(Dataset& ds);
    // The columns of Qstartlist (whose events the rules are), found once after each open.
    const StartListColumns& startListColumns();
    std::optional<StartListColumns> m_startListColumns;
    void StartListApplied(Dataset& ds, bool editedRow);
    void ResultsBeforePost(Dataset& ds);
    // Runs a query on the scratch dataset Query and leaves it open on its first row.
    Dataset& OpenQuery(const QString& sql, const QList<std::pair<QString, SqlValue>>& params = {});
    int AgeOf(const QVariant& birthDate) const;
    bool LocateResult(qint64 startNumber, const double* finishReading);
    // While it lives, the results view shows the whole results list; then the tab's filter line
    // comes back and the view is read again (or stays closed when it was).
    class WholeResultsView {
    public:
        explicit WholeResultsView(Dataset& results);
        ~WholeResultsView();
        WholeResultsView(const WholeResultsView&) = delete;
        WholeResultsView& operator=(const WholeResultsView&) = delete;

    private:
        Dataset& m_results;
        QString m_filter;
        bool m_wasActive;
    };
    // Moves the results view to the row of the number (with this finish reading, when one is given),
    // wherever it is in the results list: when the tab's filter hides it, `whole` is made and shows
    // the whole list until it ends. False when the results list has no such row.
    bool LocateResultAnywhere(qint64 startNumber, const double* finishReading,
                              std::optional<WholeResultsView>& whole);
    bool m_postingEditedRow = false;
    // The categories of a race for FindCategory, prepared once per connection.
    std::unique_ptr<Statement> m_categories;
    int m_categoriesGeneration = -1;
    // What BulkLookups read.
    struct LookupCache {
        struct Category {
            QString category;
            QString sex;
            qint64 from = 0;
            qint64 to = 0;
        };
        struct Holder {
            qint64 rowid = 0;
            QVariant firstName;
            QVariant surname;
            QVariant birthDate; // as stored
        };
        QSet<QString> races;
        QHash<QString, QVector<Category>> categories; // by race, in stored order
        QMultiHash<qint64, Holder> holders;           // by start number
        QHash<QString, int> raceRows;                 // the race list's row of a race, once found
        int raceField = -1;                           // the race list's column of the race code
    };
    std::optional<LookupCache> m_lookups;

    QString m_dataDir;
    Prompts& m_prompts;
    const Clock& m_clock;
    FormatSettings m_formats;
};
