/*
 * Fills an empty database with an invented race event: its races and categories, one season's
 * registrations and the results of earlier seasons. generate() first draws all people in memory,
 * then writes the three parts in one transaction. The people hold indexes into the constant tables
 * of names, towns and clubs, and the same people appear in the registrations and in the history.
 * All draws come from one seeded generator passed by reference, so adding, removing or moving a
 * draw changes everything drawn after it.
 */
#include "racedata/DemoData.h"

#include "foundation/Database.h"
#include "foundation/DateTime.h"
#include "foundation/KolmaryError.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace DemoData {

namespace {

// Draws from std::mt19937 with our own arithmetic, so that a seed gives the same event with every
// standard library.
class Random {
public:
    // The same seed starts the same sequence; the object must be passed by reference, as a copy
    // would repeat its draws.
    explicit Random(quint32 seed)
        : m_gen(seed) {}
    // Scales a 32-bit draw to 0 to n - 1 by keeping the upper half of a 64-bit product: a draw of
    // 2147483648 with n = 100 gives 50.
    int below(int n) { return int((quint64(m_gen()) * quint64(n)) >> 32); }
    // Both ends are included: between(4, 15) is 4 + below(12).
    int between(int low, int high) { return low + below(high - low + 1); }
    // The added half keeps the result strictly between 0 and 1, so that normal() never takes the
    // logarithm of 0.
    double unit() { return (double(m_gen()) + 0.5) / 4294967296.0; }
    bool chance(double p) { return unit() < p; }
    // A standard normal value by the Box-Muller formula. Two separate statements fix the order of
    // the two draws, and each call uses up both.
    double normal() {
        const double u = unit();
        const double v = unit();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
    }
    // An index into cumulative weights.
    int weighted(const std::vector<double>& cumulative) {
        // The last sum is the total weight, so x stays below it and the index is always valid; the
        // list must not be empty. With sums 1 and 1.5, an x of 1.2 gives index 1.
        const double x = unit() * cumulative.back();
        return int(std::upper_bound(cumulative.begin(), cumulative.end(), x) - cumulative.begin());
    }

private:
    std::mt19937 m_gen;
};

// An age range with both ends included, for one sex ('M' or 'F').
struct CategoryDef {
    const char* code;
    char sex;
    int from;
    int to;
    const char* name;
};

// The discipline and category may be null and are then stored as NULL. The categories are a
// pointer because several races share one list.
struct RaceDef {
    const char* code;
    const char* name;
    double km;
    const char* discipline;
    const char* category;
    double difficulty;
    const std::vector<CategoryDef>* categories;
};

// For each sex the ranges join without a gap from 0 to 99, here and in the two lists below, so
// that every age made here finds a category. Codes repeat between lists with other ranges: M50
// ends at 59 here and at 99 in the short list. A category is therefore known only together with
// its race.
const std::vector<CategoryDef> AdultCategories = {
    {"MJ", 'M', 0, 19, "Juniori"},
    {"M20", 'M', 20, 29, "Muži 20 – 29 rokov"},
    {"M30", 'M', 30, 39, "Muži 30 – 39 rokov"},
    {"M40", 'M', 40, 49, "Muži 40 – 49 rokov"},
    {"M50", 'M', 50, 59, "Muži 50 – 59 rokov"},
    {"M60", 'M', 60, 99, "Muži nad 60 rokov"},
    {"ZJ", 'F', 0, 19, "Juniorky"},
    {"Z20", 'F', 20, 34, "Ženy 20 – 34 rokov"},
    {"Z35", 'F', 35, 49, "Ženy 35 – 49 rokov"},
    {"Z50", 'F', 50, 99, "Ženy nad 50 rokov"},
};

const std::vector<CategoryDef> ShortCategories = {
    {"MD", 'M', 0, 17, "Dorastenci"},           {"M18", 'M', 18, 49, "Muži 18 – 49 rokov"},
    {"M50", 'M', 50, 99, "Muži nad 50 rokov"},  {"ZD", 'F', 0, 17, "Dorastenky"},
    {"Z18", 'F', 18, 49, "Ženy 18 – 49 rokov"}, {"Z50", 'F', 50, 99, "Ženy nad 50 rokov"},
};

const std::vector<CategoryDef> ChildCategories = {
    {"CH8", 'M', 0, 8, "Chlapci do 8 rokov"},     {"C12", 'M', 9, 12, "Chlapci 9 – 12 rokov"},
    {"C15", 'M', 13, 99, "Chlapci nad 12 rokov"}, {"D8", 'F', 0, 8, "Dievčatá do 8 rokov"},
    {"D12", 'F', 9, 12, "Dievčatá 9 – 12 rokov"}, {"D15", 'F', 13, 99, "Dievčatá nad 12 rokov"},
};

// The values index Races, so both must keep the same order, with RaceCount last.
enum RaceIndex { Race30, Race20, Race10, Race5, RaceChildren, RaceCount };

const RaceDef Races[RaceCount] = {
    {"30KM", "Hlavný pretek na 30 km klasicky", 30, "DI", "SLP", 1.0, &AdultCategories},
    {"20KM", "Pretek na 20 km voľnou technikou", 20, "DI", "SLP", 0.8, &AdultCategories},
    {"10KM", "Pretek na 10 km klasicky", 10, "DI", "SLP", 0.6, &AdultCategories},
    {"5KM", "Rekreačný pretek na 5 km", 5, nullptr, nullptr, 0.4, &ShortCategories},
    {"DETI", "Detské preteky", 2, nullptr, nullptr, 0.2, &ChildCategories},
};

const char* const Venue = "Kremnické Bane";

// Men's form and women's form.
const char* const Surnames[][2] = {
    {"NOVÁK", "NOVÁKOVÁ"},       {"KOVÁČ", "KOVÁČOVÁ"},         {"HORVÁTH", "HORVÁTHOVÁ"},
    {"VARGA", "VARGOVÁ"},        {"TÓTH", "TÓTHOVÁ"},           {"BALÁŽ", "BALÁŽOVÁ"},
    {"MOLNÁR", "MOLNÁROVÁ"},     {"LUKÁČ", "LUKÁČOVÁ"},         {"SLOBODA", "SLOBODOVÁ"},
    {"ŠIMKO", "ŠIMKOVÁ"},        {"KRAJČOVIČ", "KRAJČOVIČOVÁ"}, {"POLÁK", "POLÁKOVÁ"},
    {"KRÁĽ", "KRÁĽOVÁ"},         {"ŠTEFANKO", "ŠTEFANKOVÁ"},    {"MIHÁLIK", "MIHÁLIKOVÁ"},
    {"ĎURICA", "ĎURICOVÁ"},      {"ŽILKA", "ŽILKOVÁ"},          {"HUDEC", "HUDECOVÁ"},
    {"KUBÍK", "KUBÍKOVÁ"},       {"ONDREJKA", "ONDREJKOVÁ"},    {"PAVLÍK", "PAVLÍKOVÁ"},
    {"MAJERČÁK", "MAJERČÁKOVÁ"}, {"BIELIK", "BIELIKOVÁ"},       {"CHOVANEC", "CHOVANCOVÁ"},
    {"GAŠPAR", "GAŠPAROVÁ"},     {"JANOŠÍK", "JANOŠÍKOVÁ"},     {"KOLLÁR", "KOLLÁROVÁ"},
    {"LACKO", "LACKOVÁ"},        {"MACKO", "MACKOVÁ"},          {"OBŠUT", "OBŠUTOVÁ"},
    {"PETRÍK", "PETRÍKOVÁ"},     {"RUSNÁK", "RUSNÁKOVÁ"},       {"ŠŤASTNÍK", "ŠŤASTNÍKOVÁ"},
    {"TURČAN", "TURČANOVÁ"},     {"URBAN", "URBANOVÁ"},         {"VALACH", "VALACHOVÁ"},
    {"HANUŠ", "HANUŠOVÁ"},       {"ĽUPTÁK", "ĽUPTÁKOVÁ"},       {"BEŇO", "BEŇOVÁ"},
    {"KRIŠTOF", "KRIŠTOFOVÁ"},
};

const char* const MenNames[] = {"Peter", "Ján",    "Martin", "Tomáš",    "Michal", "Jozef",   "Marek",
                                "Lukáš", "Juraj",  "Milan",  "Pavol",    "Štefan", "Ľubomír", "Dušan",
                                "Matej", "Andrej", "Róbert", "Vladimír", "Igor",   "Ondrej"};
// Needs at least as many entries as the men's list: makePerson draws one index from the size of
// that list and uses it for either sex.
const char* const WomenNames[] = {"Mária", "Jana",    "Zuzana",  "Katarína", "Lucia",
                                  "Eva",   "Anna",    "Martina", "Veronika", "Ľubica",
                                  "Soňa",  "Daniela", "Monika",  "Alžbeta",  "Simona",
                                  "Petra", "Jarmila", "Barbora", "Ivana",    "Dominika"};

struct Town {
    const char* name;
    const char* postcode;
};
const Town Towns[] = {
    {"BANSKÁ BYSTRICA", "974 01"}, {"BREZNO", "977 01"},
    {"ZVOLEN", "960 01"},          {"KREMNICA", "967 01"},
    {"ŽILINA", "010 01"},          {"MARTIN", "036 01"},
    {"RUŽOMBEROK", "034 01"},      {"LIPTOVSKÝ MIKULÁŠ", "031 01"},
    {"POPRAD", "058 01"},          {"DOLNÝ KUBÍN", "026 01"},
    {"NÁMESTOVO", "029 01"},       {"TRSTENÁ", "028 01"},
    {"DETVA", "962 12"},           {"TRENČÍN", "911 01"},
    {"NITRA", "949 01"},           {"BRATISLAVA", "811 01"},
    {"KOŠICE", "040 01"},          {"PREŠOV", "080 01"},
    {"ŠTRBA", "059 38"},           {"KEŽMAROK", "060 01"},
};

const char* const Streets[] = {"Hlavná",  "Školská",        "Mierová",     "Záhradná",     "SNP",
                               "Štúrova", "Hviezdoslavova", "Nová",        "Krátka",       "Družstevná",
                               "Lesná",   "Horná",          "Partizánska", "Kpt. Nálepku", "Sládkovičova"};

const char* const Clubs[] = {"ŠK Dukla Banská Bystrica",
                             "Klub bežeckého lyžovania Brezno",
                             "TJ Slávia Zvolen",
                             "LK Ružomberok",
                             "ŠKL Žilina",
                             "Ski Team Martin",
                             "TJ Tatran Oravská Polhora",
                             "Bežecký klub Detva",
                             "ŠK Kremnica",
                             "TJ Štrba"};

// Domains reserved for examples, so that an invented address cannot belong to a real person.
const char* const MailDomains[] = {"example.com", "example.net", "example.org"};

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The lower-case ASCII form of a name for an e-mail address.
QString mailPart(const QString& text) {
    // Decomposition splits a letter from its accent, and the accent, not being ASCII, is dropped
    // below: "Ľubica" becomes "lubica" and "KOVÁČOVÁ" becomes "kovacova".
    const QString decomposed = text.toLower().normalized(QString::NormalizationForm_D);
    QString out;
    for (const QChar c : decomposed) {
        if (c.unicode() < 128 && c.isLetterOrNumber())
            out.append(c);
    }
    return out;
}

// Running totals for Random::weighted, where entry i weighs 1 / (i + 1) to the power of the
// exponent. Earlier table entries are thus more frequent: with 0.8 the first two weigh 1 and about
// 0.57, giving the sums 1 and 1.57. A larger exponent makes the difference steeper.
std::vector<double> cumulative(int count, double exponent) {
    std::vector<double> c;
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += 1.0 / std::pow(double(i + 1), exponent);
        c.push_back(sum);
    }
    return c;
}

// Returns the first category that fits the sex and age, a pointer into the constant lists, or null
// when none does; the callers store null as NULL. A woman of 36 in an adult race gets Z35.
const CategoryDef* categoryFor(const RaceDef& race, bool female, int age) {
    for (const CategoryDef& c : *race.categories) {
        if ((c.sex == 'F') == female && age >= c.from && age <= c.to)
            return &c;
    }
    return nullptr;
}

// Surname, first name, town and club are table indexes; the first two are read in the man's or
// woman's form by sex. A personal code of 0 means none. The race is a RaceIndex and stays the same
// in all seasons. The skill multiplies the time per kilometre, so less than 1 is faster.
struct Person {
    bool female = false;
    int surname = 0;
    int firstName = 0;
    QDate birth;
    int town = 0;
    QString street;
    int club = -1; // -1: the town
    QString email;
    qint64 personalCode = 0;
    int race = 0;
    double skill = 1.0;
};

// Age counts by calendar year only: someone born on 31 December 2000 is 25 throughout 2025.
int seasonAge(const Person& p, int season) {
    return season - p.birth.year();
}

// One draw from 0 to 99 is compared with rising limits, so each share is the difference of two
// neighbours. From 18 to 70 years that makes 30 % for Race30, 25 % for Race20, 30 % for Race10 and
// 15 % for Race5.
int pickRace(Random& rnd, int age) {
    const int r = rnd.below(100);
    if (age <= 12)
        return r < 85 ? RaceChildren : Race5;
    if (age <= 15)
        return r < 50 ? RaceChildren : r < 90 ? Race5 : Race10;
    if (age <= 17)
        return r < 40 ? Race5 : r < 80 ? Race10 : Race20;
    if (age > 70)
        return r < 50 ? Race10 : Race5;
    return r < 30 ? Race30 : r < 55 ? Race20 : r < 85 ? Race10 : Race5;
}

// The limits are cumulative too: 15 % are children of 4 to 15, 7 % are 16 to 19, 75 % are adults
// spread around 40, and 3 % are 71 to 88.
int pickAge(Random& rnd) {
    const int group = rnd.below(100);
    if (group < 15)
        return rnd.between(4, 15);
    if (group < 22)
        return rnd.between(16, 19);
    if (group < 97)
        return std::clamp(int(std::lround(40 + 12 * rnd.normal())), 20, 75);
    return rnd.between(71, 88);
}

// The index becomes part of the personal code, so it must differ for each person. The weights must
// come from the surname and club tables, as the drawn positions index those tables.
Person makePerson(Random& rnd, int index, int season, const std::vector<double>& surnameWeights,
                  const std::vector<double>& clubWeights) {
    Person p;
    p.female = rnd.chance(0.38);
    p.surname = rnd.weighted(surnameWeights);
    p.firstName = rnd.below(int(std::size(MenNames)));
    const int age = pickAge(rnd);
    const int year = season - age;
    // A few people get 1 January exactly. The others get a day 0 to 364 days later, which never
    // leaves the year, so seasonAge() gives back the age drawn above.
    p.birth = rnd.chance(0.03) ? QDate(year, 1, 1) : QDate(year, 1, 1).addDays(rnd.below(365));
    p.town = rnd.below(int(std::size(Towns)));
    p.street = utf8(Streets[rnd.below(int(std::size(Streets)))]) + QLatin1Char(' ') +
               QString::number(rnd.between(1, 120));
    p.club = rnd.chance(0.6) ? rnd.weighted(clubWeights) : -1;
    if (rnd.chance(0.55)) {
        const QString first = utf8(p.female ? WomenNames[p.firstName] : MenNames[p.firstName]);
        const QString last = utf8(Surnames[p.surname][p.female ? 1 : 0]);
        QString local = mailPart(first) + QLatin1Char('.') + mailPart(last);
        if (rnd.chance(0.3))
            local += QString::number(rnd.between(1, 99));
        p.email = local + QLatin1Char('@') + utf8(MailDomains[rnd.below(int(std::size(MailDomains)))]);
    }
    // The index makes the code unique among the people. Below 14 years the second condition is not
    // evaluated, so no draw is used up.
    if (age >= 14 && rnd.chance(0.12))
        p.personalCode = 3500000 + index;
    p.race = pickRace(rnd, age);
    // The exponential keeps the factor positive and centred on 1: two standard deviations give
    // about 1.35 on the slow side and 0.74 on the fast side.
    p.skill = std::exp(0.15 * rnd.normal());
    return p;
}

SqlValue textOrNull(const QString& text) {
    return text.isEmpty() ? SqlValue::null() : SqlValue::text(text);
}

// The identity columns shared by the start list and the history (positions 1 to 15 but the category
// and the start number, which the caller binds).
void bindIdentity(Statement& st, const Person& p) {
    const Town& town = Towns[p.town];
    const QString townName = utf8(town.name);
    // These fixed positions hold for two INSERT statements, in writeRegistrations and
    // writeHistory. Moving a column among the first 15 in one of them means changing the other and
    // this function as well.
    st.bind(5, p.personalCode ? SqlValue::integer(p.personalCode) : SqlValue::null());
    st.bind(6, SqlValue::text(utf8(Surnames[p.surname][p.female ? 1 : 0])));
    st.bind(7, SqlValue::text(utf8(p.female ? WomenNames[p.firstName] : MenNames[p.firstName])));
    st.bind(8, SqlValue::text(p.female ? QStringLiteral("F") : QStringLiteral("M")));
    st.bind(9, SqlValue::dateTime(DateTime::fromDate(p.birth)));
    st.bind(10, SqlValue::text(p.street));
    st.bind(11, SqlValue::text(townName));
    st.bind(12, SqlValue::text(utf8(town.postcode)));
    st.bind(13, SqlValue::text(QStringLiteral("SVK")));
    st.bind(14, SqlValue::text(p.club >= 0 ? utf8(Clubs[p.club]) : townName));
    st.bind(15, textOrNull(p.email));
}

QDate eventDay(int season) {
    // The second Saturday of February.
    QDate d(season, 2, 1);
    // The loop stops on the first Saturday, 1 to 7 February, and a week more gives the second. In
    // 2024 that is 3 February, then 10 February.
    while (d.dayOfWeek() != Qt::Saturday)
        d = d.addDays(1);
    return d.addDays(7);
}

// The price rises with the day of registration: 15 up to 31 December, 20 in January and 23 from 1
// February. The checks rely on this order.
double entryFee(const QDate& registered, int season) {
    if (registered < QDate(season, 1, 1))
        return 15;
    if (registered < QDate(season, 2, 1))
        return 20;
    return 23;
}

// One row in any of the five tables is enough to refuse. This includes vysllist, into which
// nothing is written here.
void requireEmpty(Database& db) {
    const QVariant rows =
        db.scalar(QStringLiteral("SELECT (SELECT count(*) FROM kolmary) + (SELECT count(*) FROM kategorie) + "
                                 "(SELECT count(*) FROM startlist) + (SELECT count(*) FROM vysllist) + "
                                 "(SELECT count(*) FROM vyslhist)"));
    if (rows.toLongLong() > 0)
        throw KolmaryError(QStringLiteral(
            "Databáza už obsahuje údaje. Ukážkové údaje sa zapisujú len do prázdnej databázy."));
}

void writeRaces(Database& db, int season, Summary& summary) {
    // Day and time of day are numbers that add up to one moment; all races get the same one, 10:00
    // on the day of the event.
    const double termin = DateTime::fromDate(eventDay(season)) + DateTime::fromTime(10, 0, 0);
    Statement race(db, QStringLiteral("INSERT INTO kolmary (kolmary, nazov, miesto, dlzka_trate, termin, "
                                      "discipline, category, obtiaznost) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    Statement category(db,
                       QStringLiteral("INSERT INTO kategorie (kolmary, kategoria, pohlavie, vek_od, vek_do, "
                                      "nazov) VALUES (?, ?, ?, ?, ?, ?)"));
    // The statements are prepared once and reset for each row. A race's own row goes in before the
    // rows of its categories.
    for (const RaceDef& r : Races) {
        race.reset();
        race.bind(1, SqlValue::text(utf8(r.code)));
        race.bind(2, SqlValue::text(utf8(r.name)));
        race.bind(3, SqlValue::text(utf8(Venue)));
        race.bind(4, SqlValue::real(r.km));
        race.bind(5, SqlValue::dateTime(termin));
        race.bind(6, r.discipline ? SqlValue::text(utf8(r.discipline)) : SqlValue::null());
        race.bind(7, r.category ? SqlValue::text(utf8(r.category)) : SqlValue::null());
        race.bind(8, SqlValue::real(r.difficulty));
        race.step();
        ++summary.races;
        for (const CategoryDef& c : *r.categories) {
            category.reset();
            category.bind(1, SqlValue::text(utf8(r.code)));
            category.bind(2, SqlValue::text(utf8(c.code)));
            category.bind(3, SqlValue::text(c.sex == 'F' ? QStringLiteral("F") : QStringLiteral("M")));
            category.bind(4, SqlValue::integer(c.from));
            category.bind(5, SqlValue::integer(c.to));
            category.bind(6, SqlValue::text(utf8(c.name)));
            category.step();
            ++summary.categories;
        }
    }
}

// Registers the first count people once each, so count must not exceed the number of people.
void writeRegistrations(Database& db, Random& rnd, const std::vector<Person>& people, int count, int season,
                        Summary& summary) {
    const QDate firstDay(season - 1, 11, 1);
    const QDate lastDay = eventDay(season).addDays(-1);
    // The days from 1 November to the eve of the event. For 2024 that is 9 February and a span of
    // 100, so span + 1 = 101 days can be drawn, both ends included.
    const int span = int(firstDay.daysTo(lastDay));

    // A start number of 0 means none and is stored as NULL. The note is 0 for none, 1 for a
    // request for accommodation and 2 for a competitor who is ill.
    struct Entry {
        int person;
        QDate registered;
        qint64 startNumber = 0;
        bool paid = false;
        int payDelay = 0;
        int note = 0;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Entry e;
        e.person = i;
        // Later days are more likely: the larger of two draws.
        e.registered = firstDay.addDays(std::max(rnd.below(span + 1), rnd.below(span + 1)));
        e.paid = rnd.chance(0.7);
        // Drawn for unpaid entries too, so that the draws that follow do not depend on who paid.
        e.payDelay = rnd.between(0, 10);
        // Of 200 values, 0 gives note 2 and 1 to 4 give note 1, so about 0.5 % and 2 % of the
        // entries carry one.
        const int n = rnd.below(200);
        e.note = n == 0 ? 2 : n < 5 ? 1 : 0;
        entries.push_back(e);
    }
    // The stable sort keeps people of the same day in their original order, so that the start
    // numbers do not depend on how the library sorts.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.registered < b.registered; });

    // Start numbers for about two thirds, in blocks per race, in order of registration.
    qint64 next = 1;
    for (int race = 0; race < RaceCount; ++race) {
        for (Entry& e : entries) {
            if (people[size_t(e.person)].race == race && rnd.chance(0.65))
                e.startNumber = next++;
        }
        // Moves on to the next block of a hundred. If 130 numbers are used, next is 131 and
        // becomes 201; after exactly 100 it stays 101; a race without numbers leaves it unchanged.
        next = ((next - 1 + 99) / 100) * 100 + 1;
    }

    Statement st(db,
                 QStringLiteral("INSERT INTO startlist (rok, kolmary, kategoria, start_cislo, osobne_cislo, "
                                "priezvisko, meno, pohlavie, d_narodenia, ulica, mesto, psc, stat, klub, "
                                "email, poznamka, uhrada, d_uhrady, d_zapisu, cas_start) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const Entry& e : entries) {
        const Person& p = people[size_t(e.person)];
        const RaceDef& race = Races[p.race];
        const CategoryDef* category = categoryFor(race, p.female, seasonAge(p, season));
        st.reset();
        st.bind(1, SqlValue::integer(season));
        st.bind(2, SqlValue::text(utf8(race.code)));
        st.bind(3, category ? SqlValue::text(utf8(category->code)) : SqlValue::null());
        st.bind(4, e.startNumber ? SqlValue::integer(e.startNumber) : SqlValue::null());
        bindIdentity(st, p);
        st.bind(16, e.note == 1   ? SqlValue::text(QStringLiteral("Požaduje ubytovanie"))
                    : e.note == 2 ? SqlValue::text(QStringLiteral("DNS - choroba"))
                                  : SqlValue::null());
        if (e.paid) {
            // A payment never falls later than the day before the event.
            const QDate paidOn = std::min(e.registered.addDays(e.payDelay), lastDay);
            // The day of registration sets the fee, even when the payment comes after a price
            // rise.
            st.bind(17, SqlValue::real(entryFee(e.registered, season)));
            st.bind(18, SqlValue::dateTime(DateTime::fromDate(paidOn)));
            ++summary.paid;
        } else {
            // NULL is bound explicitly, so that nothing of the previous row remains in the reused
            // statement.
            st.bind(17, SqlValue::null());
            st.bind(18, SqlValue::null());
        }
        st.bind(19, SqlValue::dateTime(DateTime::fromDate(e.registered)));
        st.bind(20, SqlValue::null());
        st.step();
        ++summary.registrations;
        if (e.startNumber)
            ++summary.withStartNumber;
    }
}

// Minutes per kilometre of a competitor in one season.
double pace(Random& rnd, const Person& p, int age) {
    // The factor is 1 from 18 to 30 years and grows on both sides: 1.16 at 50 and 1.32 at 10. A
    // man of 50 with average skill thus needs about 3.2 * 1.16 = 3.71 minutes per kilometre.
    double factor = 1.0 + 0.008 * std::max(0, age - 30) + 0.04 * std::max(0, 18 - age);
    if (p.female)
        factor *= 1.12;
    // Skill is fixed for the person, while the last factor is drawn anew for each result. The
    // clamp keeps extreme combinations between 2.6 and 12 minutes.
    return std::clamp(3.2 * factor * p.skill * std::exp(0.04 * rnd.normal()), 2.6, 12.0);
}

// Builds each year's results race by race and separately for each sex: it draws who took part and
// their times, sorts them, gives the places and only then writes the rows. With seasons at 0
// nothing is written.
void writeHistory(Database& db, Random& rnd, const std::vector<Person>& people, int season, int seasons,
                  Summary& summary) {
    Statement st(db,
                 QStringLiteral("INSERT INTO vyslhist (rok, kolmary, kategoria, start_cislo, osobne_cislo, "
                                "priezvisko, meno, pohlavie, d_narodenia, ulica, mesto, psc, stat, klub, "
                                "email, poznamka, cas, poradie_cel, poradie_kat, body) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    struct Result {
        int person;
        const CategoryDef* category;
        qint64 ms; // 0: did not finish
        int overall = 0;
        int inCategory = 0;
    };
    for (int back = 1; back <= seasons; ++back) {
        const int year = season - back;
        // Runs on through all races of the year and starts again at 1 in the next. As rows are
        // written in order of result, the numbers follow that order too.
        qint64 startNumber = 1;
        for (int race = 0; race < RaceCount; ++race) {
            const RaceDef& r = Races[race];
            // Overall places and the winner's time, from which the points come, are therefore
            // counted within one sex.
            for (const bool female : {false, true}) {
                std::vector<Result> results;
                for (int i = 0; i < int(people.size()); ++i) {
                    const Person& p = people[size_t(i)];
                    const int age = seasonAge(p, year);
                    // The draw comes last, so only people of this race and sex who are old enough
                    // use one up. A child of 4 in the current season is 2 two years earlier and is
                    // left out.
                    if (p.race != race || p.female != female || age < 3 || !rnd.chance(0.45))
                        continue;
                    // Minutes times 600 are tenths of a second; rounding there and multiplying by
                    // 100 gives milliseconds in whole tenths. 10 km at 3.712 minutes is 22272
                    // tenths, or 2227200 ms. No finisher can get 0, since distance and pace both
                    // have a lower bound above it.
                    const qint64 ms =
                        rnd.chance(0.02) ? 0 : std::llround(r.km * pace(rnd, p, age) * 600.0) * 100;
                    // The category follows the age in that year, so the same person can appear in
                    // different categories over the seasons.
                    results.push_back({i, categoryFor(r, female, age), ms});
                }
                // Finishers by time, then those who did not finish.
                std::stable_sort(results.begin(), results.end(), [](const Result& a, const Result& b) {
                    // When just one of the two finished, that one goes first; comparing the times
                    // alone would put the zeros at the top.
                    if ((a.ms == 0) != (b.ms == 0))
                        return b.ms == 0;
                    return a.ms < b.ms;
                });
                // One counter per category, created at its first finisher. Because the results are
                // already sorted, counting up gives the place within the category. Equal times get
                // consecutive places, not a shared one.
                std::vector<std::pair<const CategoryDef*, int>> placeInCategory;
                int place = 0;
                for (Result& res : results) {
                    if (res.ms == 0)
                        continue;
                    res.overall = ++place;
                    auto it = std::find_if(placeInCategory.begin(), placeInCategory.end(),
                                           [&](const auto& c) { return c.first == res.category; });
                    if (it == placeInCategory.end())
                        it = placeInCategory.insert(placeInCategory.end(), {res.category, 0});
                    res.inCategory = ++it->second;
                }
                // The first result is the fastest when anyone finished. A 0 here means nobody did,
                // and then the division below is not reached.
                const double winner =
                    results.empty() || results.front().ms == 0 ? 0 : double(results.front().ms);
                for (const Result& res : results) {
                    const Person& p = people[size_t(res.person)];
                    st.reset();
                    st.bind(1, SqlValue::integer(year));
                    st.bind(2, SqlValue::text(utf8(r.code)));
                    st.bind(3, res.category ? SqlValue::text(utf8(res.category->code)) : SqlValue::null());
                    st.bind(4, SqlValue::integer(startNumber++));
                    bindIdentity(st, p);
                    st.bind(16, SqlValue::null());
                    if (res.ms) {
                        st.bind(17, SqlValue::dateTime(DateTime::fromMs(res.ms)));
                        st.bind(18, SqlValue::integer(res.overall));
                        st.bind(19, SqlValue::integer(res.inCategory));
                        // Points are 800 times the relative gap to the winner, rounded to two
                        // decimals: 66 minutes against 60 gives 800 * 0.1 = 80, and the winner has
                        // 0.
                        st.bind(20, SqlValue::real(std::round(80000.0 * (double(res.ms) / winner - 1.0)) /
                                                   100.0));
                    } else {
                        // Those who did not finish keep their row and start number, but time, both
                        // places and points are NULL.
                        for (int c = 17; c <= 20; ++c)
                            st.bind(c, SqlValue::null());
                    }
                    st.step();
                    ++summary.historyRows;
                }
            }
        }
    }
}

} // namespace

// The men's forms only, in table order.
QStringList surnames() {
    QStringList list;
    for (const auto& pair : Surnames)
        list.append(utf8(pair[0]));
    return list;
}

Summary generate(Database& db, const Options& options) {
    // Checked before the database is touched; 0 is allowed and gives the races and categories
    // without people.
    if (options.competitors < 0 || options.competitors > MaxCompetitors)
        throw KolmaryError(QStringLiteral("Počet pretekárov musí byť od 0 do %1.").arg(MaxCompetitors));
    requireEmpty(db);

    Random rnd(options.seed);
    const std::vector<double> surnameWeights = cumulative(int(std::size(Surnames)), 0.8);
    const std::vector<double> clubWeights = cumulative(int(std::size(Clubs)), 0.5);
    // The registrations of the season come from the first people; the others only raced before.
    const int peopleCount = options.competitors + options.competitors / 3;
    // All people are drawn before the first row is written. With 300 competitors there are 400:
    // the first 300 register, and all 400 can appear in the history.
    std::vector<Person> people;
    people.reserve(size_t(peopleCount));
    for (int i = 0; i < peopleCount; ++i)
        people.push_back(makePerson(rnd, i, options.seasonYear, surnameWeights, clubWeights));

    Summary summary;
    // One transaction for all three parts: after a failure the database is as empty as
    // requireEmpty found it, so the call can be repeated.
    db.beginWrite();
    try {
        writeRaces(db, options.seasonYear, summary);
        writeRegistrations(db, rnd, people, options.competitors, options.seasonYear, summary);
        writeHistory(db, rnd, people, options.seasonYear, options.historySeasons, summary);
        db.commitWork();
    } catch (...) {
        db.rollback();
        // The same exception goes on to the caller once the rollback is done; no partial summary
        // is returned.
        throw;
    }
    return summary;
}

} // namespace DemoData
