#include "exchange/PaymentsPairing.h"

#include "exchange/RegistrationsImport.h"
#include "foundation/DateTime.h"
#include "foundation/Money.h"
#include "racedata/TDM.h"

#include <QFile>
#include <QFileInfo>

namespace {

// These names are used both for binding the values and inside the conditions given to narrow(), so
// the two uses stay in step.
const QString SymbolDateParam = QStringLiteral("uhrada_narodenie");
const QString PaymentTextParam = QStringLiteral("uhrada_text");
const QString SymbolTextParam = QStringLiteral("uhrada_vs");
constexpr int ListedProblems = 10;

// A birth date as the payer writes it in the symbol or the message: yymmdd.
QString yymmdd(const QDate& d) {
    // Each part is padded to two digits: 5 March 1987 gives 870305, and 2 January 2005 gives
    // 050102.
    return QStringLiteral("%1%2%3")
        .arg(d.year() % 100, 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

} // namespace

PaymentPairing::PaymentPairing(TDM& dm)
    : m_dm(dm) {}

QString PaymentPairing::FilePath(const TDM& dm) {
    return dm.dataFile(QStringLiteral("uhrady.csv"));
}

QStringList PaymentPairing::Load(const QString& path) {
    if (!QFileInfo(path).isFile())
        throw KolmaryError(QStringLiteral("Súbor s úhradami \"%1\" neexistuje!").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw KolmaryError(
            QStringLiteral("Súbor \"%1\" nie je možné otvoriť: %2").arg(path, file.errorString()));
    if (file.size() > RegistrationsImport::MaxFileBytes)
        throw KolmaryError(QStringLiteral("Súbor \"%1\" je väčší ako %2 MB; nenačítal sa.")
                               .arg(path)
                               .arg(RegistrationsImport::MaxFileBytes / (1024 * 1024)));
    const QByteArray bytes = file.read(RegistrationsImport::MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw KolmaryError(
            QStringLiteral("Chyba pri čítaní súboru \"%1\": %2").arg(path, file.errorString()));
    // Reached only when every check that throws has passed, so a failed load keeps the old list
    // and its choice.
    PaymentsParse parse = ParsePayments(bytes, m_dm.formats());
    payments = std::move(parse.rows);
    // The old index would point into the new list, so the choice is dropped with the payments it
    // belonged to.
    chosen = -1;
    remaining = 0;
    return parse.problems;
}

QString PaymentPairing::ProblemsMessage(const QStringList& problems) {
    if (problems.isEmpty())
        return {};
    QString text =
        QStringLiteral("%1 riadkov súboru s úhradami sa nedá načítať; tieto úhrady nie sú v zozname:")
            .arg(problems.size());
    for (qsizetype i = 0; i < problems.size() && i < ListedProblems; ++i)
        text += QStringLiteral("\r\n") + problems.at(i);
    if (problems.size() > ListedProblems)
        text += QStringLiteral("\r\n… a ďalšie (%1)").arg(problems.size() - ListedProblems);
    return text;
}

// An index outside the list means no choice. What is left comes from the payment itself, so a
// partly spent one resumes where it stopped when it is chosen again.
void PaymentPairing::Choose(int index) {
    chosen = index >= 0 && index < payments.size() ? index : -1;
    remaining = chosen >= 0 ? payments.at(chosen).remainingCents : 0;
}

QString PaymentPairing::PaymentText() const {
    if (chosen < 0)
        return {};
    const Payment& p = payments.at(chosen);
    return (p.account + p.info).toUpper();
}

qint64 PaymentPairing::SymbolNumber() const {
    if (chosen < 0)
        return 0;
    QString symbol = payments.at(chosen).vs.trimmed();
    // Stops at one character, so a symbol of zeros alone stays "0" and gives 0, the same as one
    // that is empty or not a number.
    while (symbol.size() > 1 && symbol.startsWith(QLatin1Char('0')))
        symbol.remove(0, 1);
    bool ok = false;
    const qint64 v = symbol.toLongLong(&ok);
    return ok ? v : 0;
}

qint64 PaymentPairing::Amount() const {
    return chosen >= 0 ? payments.at(chosen).cents : 0;
}

// Takes the number apart from the right: 870305 gives day 5, month 3, year 87 and so 1987, while
// 19870305 gives 1987 directly. Lost leading zeros do no harm: 050102 arrives as 50102, year 5, so
// 2005. The 0 that stands for no symbol fails on its day and month.
std::optional<double> PaymentPairing::SymbolDate(qint64 symbol) {
    const qint64 day = symbol % 100;
    const qint64 month = symbol / 100 % 100;
    int year = int(quint16(symbol / 10000));
    if (year < 30)
        year += 2000;
    else if (year < 100)
        year += 1900;
    if (year > 3000 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    // A day that its month does not have (a 31st of February) is no birth date either.
    return DateTime::encodeDate(year, int(month), int(day));
}

void PaymentPairing::narrow(const QString& condition) {
    Dataset& sl = m_dm.Qstartlist;
    sl.close();
    // Replaces the previous condition instead of adding to it; an empty one blanks the line and
    // lists the rows without narrowing. Callers set the bound values before this, because the
    // query is opened here.
    sl.setSqlLine(2, condition.isEmpty() ? QString() : QStringLiteral("WHERE ") + condition);
    sl.open();
    sl.first();
}

void PaymentPairing::Begin() {
    Dataset& sl = m_dm.Qstartlist;
    if (sl.active())
        sl.checkBrowseMode();
    sl.close();
}

void PaymentPairing::End() {
    Dataset& sl = m_dm.Qstartlist;
    if (sl.active())
        sl.checkBrowseMode();
    sl.close();
    // Clears the last condition, which would otherwise still narrow the list when its owner opens
    // it again.
    sl.setSqlLine(2, QString());
}

PaymentPairing::VsResult PaymentPairing::PairByVs() {
    VsResult result;
    Dataset& sl = m_dm.Qstartlist;
    // From the last payment to the first, so that a payment leaving the list does not move those
    // still to come.
    for (int i = int(payments.size()) - 1; i >= 0; --i) {
        Choose(i);
        const std::optional<double> birth = SymbolDate(SymbolNumber());
        if (!birth)
            continue;
        sl.setParam(SymbolDateParam, SqlValue::dateTime(*birth));
        narrow(QStringLiteral("d_narodenia=:") + SymbolDateParam);
        if (sl.recordCount() > 1) {
            ++result.ambiguous;
            continue;
        }
        // Only zero rows get here: a date that nobody in the start list has is passed over without
        // being counted.
        if (sl.recordCount() != 1)
            continue;
        const qint64 amount = Amount();
        // Apply subtracts from remaining, so starting at the full amount brings it to exactly 0
        // and the payment leaves the list.
        remaining = amount;
        // Limits in cents, both included: 500 and 1500 are applied, while 499 and 1501 count as
        // ambiguous although the row was unique.
        if (amount < 500 || amount > 1500) {
            ++result.ambiguous;
            continue;
        }
        // Paired: the payment belongs to this registration. Apply writes it, or leaves the row as it
        // was when the row holds another payment already; either way the payment counts as paired.
        try {
            Apply(amount);
            ++result.paired;
        } catch (const KolmaryError& e) {
            // Apply changes remaining and the list only after the row has been stored, so a
            // refused payment is still there with its amount, and the loop goes on.
            result.errors.append(e.message());
        }
    }
    sl.close();
    Choose(-1);
    return result;
}

QString PaymentPairing::VsSummary(const VsResult& result) {
    return QStringLiteral("Zpárovaných %1 úhrad, nejednoznačné %2 úhrady")
        .arg(result.paired)
        .arg(result.ambiguous);
}

bool PaymentPairing::PrepareManual() {
    if (chosen < 0)
        return false;
    Dataset& sl = m_dm.Qstartlist;
    // The payment's text and symbol are bound values; the birth date of a row is compared as yymmdd.
    sl.setParam(PaymentTextParam, PaymentText());
    const std::optional<double> birth = SymbolDate(SymbolNumber());
    // Without a date in the symbol the bound value is null, and a comparison with null never holds
    // in SQL, so that part of the condition selects nothing.
    sl.setParam(SymbolTextParam, birth ? QVariant(yymmdd(DateTime::toDate(*birth))) : QVariant());
    // Brings the stored date to the form of yymmdd(): 19870305 from its third character on is
    // 870305. A row without a birth date gives null here and can match by surname only.
    const QString rowYymmdd = QStringLiteral("substr(strftime('%Y%m%d', d_narodenia), 3, 6)");
    // The test for an empty surname is needed because the pattern would shrink to '%%', which fits
    // any text, and every row without a surname would become a candidate.
    narrow(QStringLiteral("(priezvisko <> '' AND :%1 LIKE '%' || priezvisko || '%') OR :%1 LIKE '%' || %2 || "
                          "'%' OR %2 = :%3")
               .arg(PaymentTextParam, rowYymmdd, SymbolTextParam));
    // A payment of 3000 cents with 1000 already applied starts here with 2000.
    remaining = payments.at(chosen).remainingCents;
    return true;
}

// Tests the current row in memory by the same three ways as the condition in PrepareManual:
// surname in the text, birth date in the text, or birth date equal to the symbol's.
bool PaymentPairing::Accepts() const {
    const Dataset& sl = m_dm.Qstartlist;
    if (chosen < 0 || !sl.active() || sl.isEmpty())
        return false;
    const QString text = PaymentText();
    const QString surname = sl.asString(QStringLiteral("priezvisko")).toUpper();
    // An empty string is contained in any text, so it must be ruled out first.
    if (!surname.isEmpty() && text.contains(surname))
        return true;
    if (sl.isNull(QStringLiteral("d_narodenia")))
        return false;
    const QString birth = yymmdd(DateTime::toDate(sl.asDateTime(QStringLiteral("d_narodenia"))));
    const std::optional<double> symbol = SymbolDate(SymbolNumber());
    return text.contains(birth) || (symbol && yymmdd(DateTime::toDate(*symbol)) == birth);
}

bool PaymentPairing::Apply(qint64 cents) {
    Dataset& sl = m_dm.Qstartlist;
    if (chosen < 0 || !sl.active() || sl.isEmpty())
        return false;
    const double day = payments.at(chosen).dateValue;
    const qint64 stored = Money::FromEuros(sl.asFloat(QStringLiteral("uhrada")));
    // Only the calendar days are compared, not the time of day. With 1000 stored for the same day,
    // applying 1000 writes the row again, while 1200 is turned away below.
    const bool sameAgain =
        stored == cents && !sl.isNull(QStringLiteral("d_uhrady")) &&
        DateTime::toDate(sl.asDateTime(QStringLiteral("d_uhrady"))) == DateTime::toDate(day);
    // A stored amount of 0 counts as free, whatever day the row holds.
    if (!sameAgain && stored != 0)
        return false;
    // Stored and committed at once by the start list's rules.
    sl.changeAndPost([&] {
        sl.setValue(QStringLiteral("uhrada"), Money::ToEuros(cents));
        sl.setDateTime(QStringLiteral("d_uhrady"), day);
    });
    remaining -= cents;
    // Kept in the payment as well, since Choose reads what is left from there.
    payments[chosen].remainingCents = remaining;
    if (remaining <= 0) {
        payments.removeAt(chosen);
        // After the removal the old index would name the following payment or the end of the list,
        // so the choice is cleared and remaining goes to 0.
        Choose(-1);
    }
    return true;
}
