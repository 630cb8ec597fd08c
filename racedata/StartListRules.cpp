// The rules every registration passes: field text rules, defaults of a new row, the before-post
// rules, and applying each change at once with its carry-over into the results.

#include "foundation/DateTime.h"
#include "racedata/TDM.h"

#include <cmath>

namespace {

// FindCategory returns this single blank when no category fits. In a row's category field it has a
// second use: StartListRowRules then leaves the category alone. An empty category is not the same
// thing and is looked up.
const QString Blank = QStringLiteral(" ");

// A null stays null instead of becoming empty text. FindRaceByPattern then binds NULL for the sex,
// and as "pohlavie=NULL" never holds in SQL, no race is found.
QVariant sqlText(const QVariant& v) {
    return v.isNull() ? QVariant() : QVariant(v.toString());
}

SqlValue textOrNull(const QVariant& v) {
    return v.isNull() ? SqlValue::null() : SqlValue::text(v.toString());
}

SqlValue dateOrNull(const QVariant& v) {
    return v.isNull() ? SqlValue::null() : SqlValue::dateTime(v.toDouble());
}

// A part of a typed birth date must be a whole number.
int wholeNumber(const QString& part) {
    bool ok = false;
    const int v = part.toInt(&ok);
    if (!ok)
        throw KolmaryError(QStringLiteral("\"%1\" is an invalid integer").arg(part));
    return v;
}

// A part of a typed start time that is not a whole number counts as 0.
int wholeOrZero(const QString& part) {
    bool ok = false;
    const int v = part.toInt(&ok);
    return ok ? v : 0;
}

// Whether a value reads as this text; a text value is compared without a copy.
bool readsAs(const QVariant& v, QStringView text, const FormatSettings& formats) {
    // The cast relies on the type test before it: constData() points at a QString only when the
    // variant holds one. Nulls and other types take the formatted route below.
    if (v.typeId() == QMetaType::QString && !v.isNull())
        return *static_cast<const QString*>(v.constData()) == text;
    return Dataset::textOf(v, formats) == text;
}

// A fractional value is rounded to the nearest whole number, halves away from zero, so 12.5 gives
// 13. Null and text that is no number give 0, which StartListRowRules takes as "no start number"
// and does not check.
qint64 wholeNumberOf(const QVariant& v) {
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    return v.toLongLong();
}

} // namespace

// Typed text first goes through the field rules, which convert it or throw. Posting then runs
// StartListBeforePost, which may still refuse the row, and after the post StartListApplied stores
// the change and carries it into the results. Deletes enter only at that last step.
void TDM::installStartListRules() {
    Qstartlist.afterOpen = [this](Dataset& ds) {
        // The column places belong to one opening of the dataset. They are dropped here and found
        // again on first use, so a reopened list with other columns is not read through old
        // positions.
        m_startListColumns.reset();
        ds.clearTextRules();
        ds.setTextRule(QStringLiteral("pohlavie"),
                       [this](Dataset& d, const QString& f, const QString& t) { SexTextRule(d, f, t); });
        ds.setTextRule(QStringLiteral("d_narodenia"), [this](Dataset& d, const QString& f, const QString& t) {
            BirthDateTextRule(d, f, t);
        });
        ds.setTextRule(QStringLiteral("cas_start"), [this](Dataset& d, const QString& f, const QString& t) {
            StartTimeTextRule(d, f, t);
        });
    };
    Qstartlist.onNewRecord = [this](Dataset& ds) {
        QVector<QVariant> row(ds.fieldCount());
        StartListDefaults(row, startListColumns());
        // Only columns that were given a default are set. The others keep what the dataset itself
        // put into the new record.
        for (int f = 0; f < row.size(); ++f)
            if (!row.at(f).isNull())
                ds.setValue(f, row.at(f));
    };
    Qstartlist.beforePost = [this](Dataset& ds) {
        StartListBeforePost(ds);
    };
    // The flag was set by beforePost, where the dataset still tells an edit from an insert. It is
    // passed by value, so StartListApplied can clear the member at once and still use the answer.
    Qstartlist.afterPost = [this](Dataset& ds) {
        StartListApplied(ds, m_postingEditedRow);
    };
    Qstartlist.afterDelete = [this](Dataset& ds) {
        StartListApplied(ds, false);
    };
    // A cancelled edit ends in a commit, not a roll-back: the transaction is shared by every
    // dataset of the module, and a roll-back would undo whatever else it holds.
    Qstartlist.afterCancel = [this](Dataset&) {
        CommitWork();
    };

    // Categories: only the letters F and M for the sex, the current race for a new row, and every
    // change applied and committed at once; the same for the races.
    Qkategorie.afterOpen = [](Dataset& ds) {
        // Letters are checked one by one and lower case is refused. Empty text passes the loop and
        // goes to the standard conversion.
        ds.setTextRule(QStringLiteral("pohlavie"), [](Dataset& d, const QString& f, const QString& t) {
            for (QChar c : t)
                if (c != QLatin1Char('F') && c != QLatin1Char('M'))
                    throw KolmaryError(QStringLiteral("Pohlavie musí byť %1 alebo %2!")
                                           .arg(QStringLiteral("M"), QStringLiteral("F")));
            d.setTextStandard(f, t);
        });
    };
    Qkategorie.onNewRecord = [this](Dataset& ds) {
        if (Qkolmary.active() && Qkolmary.recNo() >= 0)
            ds.setValue(QStringLiteral("kolmary"), Qkolmary.value(QStringLiteral("kolmary")));
    };
    // When storing fails, ApplyOrRollBack throws again after the roll-back, so the failure reaches
    // whoever called post or delete.
    auto applyAndCommit = [this](Dataset& ds) {
        ApplyOrRollBack(ds);
    };
    Qkolmary.afterPost = applyAndCommit;
    Qkolmary.afterDelete = applyAndCommit;
    Qkategorie.afterPost = applyAndCommit;
    Qkategorie.afterDelete = applyAndCommit;
}

void TDM::SexTextRule(Dataset& ds, const QString& field, const QString& text) {
    if (text.isEmpty()) {
        ds.setNull(field);
        return;
    }
    // Only the first character decides, and it must be upper case: "Muz" gives M, "Zena" gives F,
    // while "m" is refused. Whatever is accepted, the field ends up holding M or F.
    const QChar c = text.at(0);
    if (c == QLatin1Char('M'))
        ds.setValue(field, QStringLiteral("M"));
    else if (c == QLatin1Char('F') || c == QLatin1Char('L') || c == QLatin1Char('W') || c == QLatin1Char('Z'))
        ds.setValue(field, QStringLiteral("F"));
    else
        throw KolmaryError(
            QStringLiteral("Pohlavie musí byť %1 alebo %2!").arg(QStringLiteral("M"), QStringLiteral("F")));
}

void TDM::BirthDateTextRule(Dataset& ds, const QString& field, const QString& text) {
    if (text.isEmpty()) {
        ds.setNull(field);
        return;
    }
    // This test comes before the fixed layouts. If the configured separator is itself "-", a text
    // such as 1985-03-07 is read by the standard conversion and does not reach the year-first
    // branch below.
    if (text.contains(m_formats.dateSeparator)) {
        ds.setTextStandard(field, text);
        return;
    }
    QString dayText, monthText, yearText;
    // Three layouts are told apart by length and dashes. "1985-03-07" is year first; up to four
    // characters are a year alone, so "85" means 1 January 1985; anything else is day, month, year
    // without separators, so "070385" and "07031985" both give 7 March 1985. A missing part is
    // empty text, which wholeNumber refuses.
    if (text.size() >= 8 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')) {
        dayText = text.mid(8, 2);
        monthText = text.mid(5, 2);
        yearText = text.left(4);
    } else if (text.size() <= 4) {
        dayText = QStringLiteral("1");
        monthText = QStringLiteral("1");
        yearText = text;
    } else {
        dayText = text.left(2);
        monthText = text.mid(2, 2);
        yearText = text.mid(4, 4);
    }
    const int day = wholeNumber(dayText);
    const int month = wholeNumber(monthText);
    int year = wholeNumber(yearText);
    // Short years are split at 40: 39 becomes 2039, 40 becomes 1940 and 99 becomes 1999. From 100
    // on the year is taken as typed.
    if (year < 40)
        year += 2000;
    else if (year < 100)
        year += 1900;
    // Day and month have not been range-checked up to here; the encoder decides whether the date
    // exists. The error text shows the year after its expansion, not as typed.
    const std::optional<double> date = DateTime::encodeDate(year, month, day);
    if (!date)
        throw KolmaryError(
            QStringLiteral("%1-%2-%3 is not a valid date specification").arg(year).arg(month).arg(day));
    ds.setDateTime(field, *date);
}

void TDM::StartTimeTextRule(Dataset& ds, const QString& field, const QString& text) {
    if (text.isEmpty()) {
        ds.setNull(field);
        return;
    }
    if (text.contains(m_formats.timeSeparator)) {
        ds.setTextStandard(field, text);
        return;
    }
    int minutes = 0, seconds = 0;
    // The text means minutes and seconds, never hours. With a decimal separator the parts may be
    // short: where that is a point, "5.30" is 5 minutes 30 seconds. Without one, the first two
    // characters are the minutes and the next two the seconds, so "0530" gives the same time and
    // "12" gives 12 minutes.
    const qsizetype p = text.indexOf(m_formats.decimalSeparator);
    if (p >= 0) {
        minutes = wholeOrZero(text.left(p));
        seconds = wholeOrZero(text.mid(p + 1, 2));
    } else {
        minutes = wholeOrZero(text.left(2));
        seconds = wholeOrZero(text.mid(2, 2));
    }
    // Unreadable parts have already become 0, so only numbers out of range are refused here. The
    // latest time that can be typed this way is 00:59:59.
    if (minutes >= 60 || seconds >= 60 || minutes < 0 || seconds < 0)
        throw KolmaryError(QStringLiteral("%1:%2:%3.%4 is not a valid time specification")
                               .arg(0)
                               .arg(minutes)
                               .arg(seconds)
                               .arg(0));
    ds.setDateTime(field, DateTime::fromTime(0, minutes, seconds));
}

// The age is a difference of calendar years; day and month do not count. In season 2025 anybody
// born in 2000 is 25 all year. A missing birth date counts as 1899, which gives 126, and a birth
// year after the season gives a negative age.
int TDM::AgeOf(const QVariant& birthDate) const {
    const int year = birthDate.isNull() ? 1899 : DateTime::yearOf(birthDate.toDouble());
    return SeasonYear - year;
}

QString TDM::FindRaceByPattern(const QString& pattern, const QVariant& sex, const QVariant& birthDate) {
    // The pattern is a prefix. An empty one becomes "%", which matches every race code, so sex and
    // age alone then pick the race.
    Dataset& q = OpenQuery(QStringLiteral("SELECT kolmary FROM kategorie WHERE kolmary LIKE :kolmary AND "
                                          "pohlavie=:pohlavie AND :vek between vek_od and vek_do"),
                           {{QStringLiteral("kolmary"), SqlValue::text(pattern + QLatin1Char('%'))},
                            {QStringLiteral("pohlavie"), textOrNull(sex)},
                            {QStringLiteral("vek"), SqlValue::integer(AgeOf(birthDate))}});
    // The text is taken before the close because q is the shared scratch dataset Query, which the
    // next OpenQuery fills with other rows.
    const QString race = q.isEmpty() ? QString() : q.asString(QStringLiteral("kolmary"));
    q.close();
    return race;
}

TDM::BulkLookups::BulkLookups(TDM& dm)
    : m_dm(dm) {
    dm.DB.beginWrite();
    // The lists are gathered in a local object and handed over only when all three reads have
    // succeeded. A read that throws therefore never leaves FindCategory or StartNumberFree
    // answering from half a list.
    LookupCache cache;
    for (Statement st(dm.DB, QStringLiteral("SELECT kolmary FROM kolmary")); st.step();)
        cache.races.insert(st.columnText(0));
    // In stored order, as the category view of a race reads them.
    for (Statement st(dm.DB,
                      QStringLiteral("SELECT kolmary, kategoria, pohlavie, vek_od, vek_do FROM kategorie "
                                     "ORDER BY rowid"));
         st.step();)
        cache.categories[st.columnText(0)].append(
            {st.columnText(1), st.columnText(2), st.columnInt(3), st.columnInt(4)});
    for (Statement st(dm.DB, QStringLiteral("SELECT rowid, start_cislo, meno, priezvisko, d_narodenia FROM "
                                            "startlist WHERE start_cislo IS NOT NULL"));
         st.step();) {
        const QVariant number = st.columnValue(1);
        // A number stored as 12.0 counts as 12. Fractions and texts are left out, because
        // StartNumberFree asks for whole numbers only.
        if (number.typeId() == QMetaType::LongLong ||
            (number.typeId() == QMetaType::Double && number.toDouble() == double(qint64(number.toDouble()))))
            cache.holders.insert(qint64(number.toDouble()),
                                 {st.columnInt(0), st.columnValue(2), st.columnValue(3), st.columnValue(4)});
    }
    dm.m_lookups = std::move(cache);
}

// Dropping the lists sends both lookups back to the database. Nothing is committed or rolled back
// here, so the write transaction begun in the constructor is still the operation's to end.
TDM::BulkLookups::~BulkLookups() {
    m_dm.m_lookups.reset();
}

namespace {

// Whether "stored <> bound" holds in SQL: both not null and different (a number is never equal to a
// text).
bool differs(const QVariant& stored, const SqlValue& bound) {
    // A missing value on either side never counts as a difference, just as "<>" with NULL is not
    // true in SQL. A holder without a birth date is thus not told apart by it.
    if (stored.isNull() || bound.kind == SqlValue::Kind::Null)
        return false;
    const bool storedText = stored.typeId() == QMetaType::QString;
    const bool boundText = bound.kind == SqlValue::Kind::Text;
    if (storedText != boundText)
        return true;
    if (storedText)
        return stored.toString() != bound.s;
    // Dates are stored as Julian day numbers while the bound value is on the dataset's own scale.
    // Without the conversion, equal dates would look different and a person would clash with their
    // own number.
    const double b = bound.kind == SqlValue::Kind::DateTime  ? DateTime::toJulian(bound.d)
                     : bound.kind == SqlValue::Kind::Integer ? double(bound.i)
                                                             : bound.d;
    return stored.toDouble() != b;
}

} // namespace

QString TDM::FindCategory(const QString& raceCode, const QVariant& sex, const QVariant& birthDate) {
    const int age = AgeOf(birthDate);
    QString result = Blank;
    if (!Qkolmary.active())
        Qkolmary.open();
    // With BulkLookups alive the answer comes from memory; otherwise it comes from the open
    // category view or, when that is closed, from a prepared statement. The three ways must keep
    // the same test: equal sex text, and an age within both bounds, inclusive.
    if (m_lookups) {
        if (raceCode.isEmpty() || !m_lookups->races.contains(raceCode))
            throw KolmaryError(QStringLiteral("Kolmary \"%1\" neexistujú!").arg(raceCode));
        const QString kolmary = QStringLiteral("kolmary");
        if (m_lookups->raceField < 0)
            m_lookups->raceField = Qkolmary.fieldIndex(kolmary);
        if (m_lookups->raceField < 0)
            throw KolmaryError(QStringLiteral("%1: pole \"%2\" neexistuje.").arg(Qkolmary.name(), kolmary));
        auto onRace = [&] {
            return Qkolmary.recNo() >= 0 && Qkolmary.textEquals(m_lookups->raceField, raceCode);
        };
        if (!onRace()) {
            // The race's row as found before, unless the list has changed since.
            const auto known = m_lookups->raceRows.constFind(raceCode);
            if (known != m_lookups->raceRows.constEnd())
                Qkolmary.moveTo(*known);
            // The remembered row number is only a hint. The race code on that row is compared
            // again, and if it does not match, the race is searched for and its new row
            // remembered.
            if (!onRace()) {
                Qkolmary.locate(kolmary, raceCode);
                m_lookups->raceRows.insert(raceCode, Qkolmary.recNo());
            }
        }
        // Closing comes before the returns below, so each of them keeps the promise that the
        // category view is left closed.
        Qkategorie.close();
        // Born after the season year: the age is below nought.
        if (!birthDate.isNull() && age < 0)
            return result;
        const QString sexText = sex.isNull() ? QString() : sex.toString();
        const auto categories = m_lookups->categories.constFind(raceCode);
        if (categories == m_lookups->categories.constEnd())
            return result;
        // The first fitting category wins, so stored order matters where ranges overlap: with 18
        // to 39 stored before 39 to 49, an age of 39 gets the first.
        for (const LookupCache::Category& c : *categories)
            if (c.sex == sexText && c.from <= age && age <= c.to)
                return c.category;
        return result;
    }
    if (raceCode.isEmpty() || !Qkolmary.locate(QStringLiteral("kolmary"), raceCode))
        throw KolmaryError(QStringLiteral("Kolmary \"%1\" neexistujú!").arg(raceCode));
    // Somebody born after the season year fits no category.
    const bool bornLater = !birthDate.isNull() && DateTime::yearOf(birthDate.toDouble()) > SeasonYear;
    const QString sexText = sex.isNull() ? QString() : sex.toString();
    if (bornLater) {
        // no category
    } else if (Qkategorie.active()) {
        // The search moves the view's own current row. That position is not restored, as the view
        // is closed afterwards.
        for (Qkategorie.first(); !Qkategorie.eof(); Qkategorie.next()) {
            if (Qkategorie.asString(QStringLiteral("kolmary")) == raceCode &&
                Qkategorie.asString(QStringLiteral("pohlavie")) == sexText &&
                Qkategorie.asInt(QStringLiteral("vek_od")) <= age &&
                age <= Qkategorie.asInt(QStringLiteral("vek_do"))) {
                result = Qkategorie.asString(QStringLiteral("kategoria"));
                break;
            }
        }
    } else {
        // The rows the closed category view would show, in their stored order, read by one statement
        // prepared once per connection: a bulk import asks this for every row.
        if (!m_categories || m_categoriesGeneration != DB.generation() || !DB.connected()) {
            m_categories.reset();
            DB.connect();
            m_categories = std::make_unique<Statement>(
                DB, QStringLiteral(
                        "SELECT kategoria, pohlavie, vek_od, vek_do FROM kategorie WHERE kolmary=:kolmary"));
            m_categoriesGeneration = DB.generation();
        }
        Statement& st = *m_categories;
        st.reset();
        // The loop can leave by break or by an exception with rows still unread. This guard resets
        // the statement on every way out, so it does not stay active on the shared connection
        // until the next call.
        struct ResetAtEnd {
            Statement& st;
            ~ResetAtEnd() { st.reset(); }
        } resetAtEnd{st};
        st.bind(QStringLiteral(":kolmary"), SqlValue::text(raceCode));
        while (st.step()) {
            if (st.columnText(1) == sexText && st.columnInt(2) <= age && age <= st.columnInt(3)) {
                result = st.columnText(0);
                break;
            }
        }
    }
    Qkategorie.close();
    return result;
}

bool TDM::StartNumberFree(qint64 number, const QVariant& firstName, const QVariant& surname,
                          const QVariant& birthDate, qint64 exceptRowId) {
    if (m_lookups) {
        const SqlValue first = textOrNull(firstName), last = textOrNull(surname),
                       birth = dateOrNull(birthDate);
        // Several rows may carry one number. Entries with equal keys lie together in the hash, so
        // the walk stops at the first other key. One holder with a different first name, surname
        // or birth date is enough to refuse; a second entry of the same person is not.
        for (auto it = m_lookups->holders.constFind(number);
             it != m_lookups->holders.cend() && it.key() == number; ++it)
            if (it->rowid != exceptRowId && (differs(it->firstName, first) || differs(it->surname, last) ||
                                             differs(it->birthDate, birth)))
                return false;
        return true;
    }
    // The row being edited is the same registration, not another holder of the number.
    Dataset& q =
        OpenQuery(QStringLiteral("SELECT * FROM startlist WHERE start_cislo=:stc AND (meno<>:meno or "
                                 "priezvisko<>:priezvisko or d_narodenia<>:d_narodenia) AND rowid<>:self"),
                  {{QStringLiteral("stc"), SqlValue::integer(number)},
                   {QStringLiteral("meno"), textOrNull(firstName)},
                   {QStringLiteral("priezvisko"), textOrNull(surname)},
                   {QStringLiteral("d_narodenia"), dateOrNull(birthDate)},
                   {QStringLiteral("self"), SqlValue::integer(exceptRowId)}});
    const bool free = q.isEmpty();
    q.close();
    // This commits the shared transaction with everything pending in it, so a caller must not
    // count on rolling back earlier writes after this check. The branch for BulkLookups returns
    // before this point and leaves its write transaction open.
    CommitWork();
    return free;
}

qint64 TDM::NextStartNumber(const QString& raceCode) {
    const QVariant max =
        DB.scalar(QStringLiteral("select max(start_cislo) from startlist where kolmary=:kolmary"),
                  {{QStringLiteral("kolmary"), SqlValue::text(raceCode)}});
    // Gaps are not filled: with 1, 2 and 7 given out, the next is 8. A race without numbers starts
    // at 1. Only rows already in the database count, not changes still cached in a dataset.
    return max.isNull() ? 1 : max.toLongLong() + 1;
}

int TDM::EntryFee(const QString& raceCode, double paymentDay) {
    Q_UNUSED(paymentDay); // one fee table, whatever the day
    static const int defaults[3] = {23, 20, 15};
    const QString section = QStringLiteral("Startovne");
    // Each group is a comma-separated list of race codes, compared without regard to case or
    // surrounding blanks, and the first group that names the race decides. A race listed in
    // "Skupina2" costs "Poplatok2", or 20 when that key is absent.
    for (int group = 1; group <= 3; ++group) {
        const QStringList codes = ReadSetting(section, QStringLiteral("Skupina%1").arg(group))
                                      .split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& code : codes)
            if (code.trimmed().compare(raceCode, Qt::CaseInsensitive) == 0)
                return Settings.readInt(section, QStringLiteral("Poplatok%1").arg(group),
                                        defaults[group - 1]);
    }
    // An unknown race is reported but not refused: the caller still gets a fee, that of the first
    // group.
    m_prompts.information(QStringLiteral("Neznáme kolmary \"%1\"!").arg(raceCode));
    return Settings.readInt(section, QStringLiteral("Poplatok1"), defaults[0]);
}

void TDM::CopyColumns(Dataset& source, Dataset& target, int first, int last) {
    if (!source.active() || source.recNo() < 0 || source.eof())
        return;
    // The positions are the target's, while the source is matched by name, so the two may order
    // their columns differently. A range past the end is cut: 0 to 15 on ten columns ends at 9.
    const int end = last < 0 ? target.fieldCount() - 1 : std::min(last, target.fieldCount() - 1);
    for (int i = std::max(first, 0); i <= end; ++i) {
        const QString name = target.fieldDef(i).name;
        if (source.hasField(name))
            target.setValue(i, source.value(name));
    }
}

TDM::StartListColumns::StartListColumns(const Dataset& ds) {
    auto place = [&ds](const char* name) {
        const int f = ds.fieldIndex(QLatin1String(name));
        if (f < 0)
            throw KolmaryError(
                QStringLiteral("%1: pole \"%2\" neexistuje.").arg(ds.name(), QLatin1String(name)));
        return f;
    };
    // Only an import fills these: a list without them is refused there.
    auto optional = [&ds](const char* name) {
        return ds.fieldIndex(QLatin1String(name));
    };
    season = place("rok");
    race = place("kolmary");
    category = place("kategoria");
    surname = place("priezvisko");
    firstName = place("meno");
    sex = place("pohlavie");
    birthDate = place("d_narodenia");
    // Whoever uses one of the optional places must test for -1 before indexing a row with it.
    street = optional("ulica");
    town = place("mesto");
    postcode = optional("psc");
    country = place("stat");
    email = optional("email");
    club = place("klub");
    number = place("start_cislo");
    registered = place("d_zapisu");
    paid = place("uhrada");
    paidOn = place("d_uhrady");
}

void TDM::StartListDefaults(QVector<QVariant>& row, const StartListColumns& c) const {
    // The places index the row directly, so it must already have as many entries as the dataset
    // has fields.
    row[c.season] = qint64(SeasonYear);
    row[c.registered] = m_clock.today();
    row[c.sex] = QStringLiteral("M");
    if (Qkolmary.active() && Qkolmary.recNo() >= 0)
        row[c.race] = Qkolmary.value(QStringLiteral("kolmary"));
}

void TDM::StartListRowRules(QVector<QVariant>& row, const StartListColumns& c, qint64 storedRowId) {
    const QString race = Dataset::textOf(row.at(c.race), m_formats);
    if (row.at(c.race).isNull() || race.startsWith(QLatin1Char('*'))) {
        // At most four characters after the star are used: "*ABCDE" searches for "ABCD". The race
        // has to be settled first because the category below depends on it. When nothing matches,
        // the race becomes null.
        const QString found = FindRaceByPattern(race.mid(1, 4), sqlText(row.at(c.sex)), row.at(c.birthDate));
        row[c.race] = found.isEmpty() ? QVariant() : QVariant(found);
    }
    // Unless the field holds a single blank, the category is worked out anew on every post and
    // replaces what was entered. If none fits, the entered text stays.
    if (!readsAs(row.at(c.category), Blank, m_formats)) {
        const QString category =
            FindCategory(Dataset::textOf(row.at(c.race), m_formats), row.at(c.sex), row.at(c.birthDate));
        if (category != Blank)
            row[c.category] = category;
    }
    if (readsAs(row.at(c.country), QStringView(), m_formats))
        row[c.country] = QStringLiteral("SVK");
    if (readsAs(row.at(c.club), QStringView(), m_formats))
        row[c.club] = row.at(c.town);
    const qint64 number = wholeNumberOf(row.at(c.number));
    // Zero and negative numbers are not checked. Passing the row's own rowid lets somebody's
    // surname be corrected without the old spelling counting as another holder.
    if (number > 0 &&
        !StartNumberFree(number, row.at(c.firstName), row.at(c.surname), row.at(c.birthDate), storedRowId))
        throw KolmaryError(QStringLiteral("Duplicitné štartovné číslo %1!").arg(number));
    const QVariant& paid = row.at(c.paid);
    // A payment date already present is kept, and an amount of 0 gets none.
    if (!paid.isNull() && paid.toDouble() != 0 && row.at(c.paidOn).isNull())
        row[c.paidOn] = m_clock.today();
}

const TDM::StartListColumns& TDM::startListColumns() {
    if (!m_startListColumns)
        m_startListColumns.emplace(Qstartlist);
    return *m_startListColumns;
}

void TDM::StartListBeforePost(Dataset& ds) {
    const StartListColumns& c = startListColumns();
    QVector<QVariant> row(ds.fieldCount());
    for (int f = 0; f < row.size(); ++f)
        row[f] = ds.value(f);
    // The row takes what the rules changed, also when they refuse it.
    const int ruled[] = {c.race, c.category, c.country, c.club, c.paidOn};
    auto setBack = [&] {
        // This list must name every column StartListRowRules may set. The rules work on a copy, so
        // a change to a column missing here would be lost.
        for (int f : ruled) {
            const QVariant before = ds.value(f);
            const QVariant& after = row.at(f);
            // Null state and type are compared as well as the value, so null turned into empty
            // text still counts as a change. Fields that stayed the same are not set again.
            if (before.isNull() != after.isNull() || before.typeId() != after.typeId() || before != after)
                ds.setValue(f, after);
        }
    };
    try {
        StartListRowRules(row, c, ds.currentRowStored() ? ds.currentRowId() : 0);
    } catch (...) {
        setBack();
        throw;
    }
    setBack();
    // This is reached only when the rules let the row pass. A new row gives false, and so does an
    // edited one that is not stored yet.
    m_postingEditedRow = ds.state() == Dataset::State::Edit && ds.currentRowStored();
}

void TDM::StartListApplied(Dataset& ds, bool editedRow) {
    m_postingEditedRow = false;
    // With the controls detached, a bulk operation is posting. Its rows stay cached until it
    // applies them itself, and neither the results nor OnCourseChanged are touched here.
    if (ds.controlsDisabled())
        return;
    // A change that cannot be stored is dropped and rolled back, never left for a later commit.
    ApplyOrRollBack(ds);
    // A corrected name, club, category or race reaches the results at once, also when the results
    // tab's filter hides the row.
    std::optional<WholeResultsView> whole;
    // The start list is already committed at this point. The row is looked up by start number
    // alone, whatever its finish reading. If the tab's filter hid it, `whole` keeps the full list
    // shown until this method ends, so the edit and post below work on the right row.
    if (editedRow && Qvysllist.active() && !ds.isNull(QStringLiteral("start_cislo")) &&
        LocateResultAnywhere(ds.asInt(QStringLiteral("start_cislo")), nullptr, whole)) {
        Qvysllist.edit();
        try {
            // Only the first sixteen columns of the results are filled, and of these only the ones
            // the start list also has. Later columns keep their values.
            CopyColumns(ds, Qvysllist, 0, 15);
            Qvysllist.post();
        } catch (...) {
            // The results view must not stay in edit state after a failure. The start-list change
            // itself remains stored.
            Qvysllist.cancel();
            throw;
        }
    }
    OnCourseChanged = true;
}
