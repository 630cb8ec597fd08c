/*
 * Works out what the entry dialog can fill in by itself. The text helpers touch no dataset; the
 * others work on the current rows of Qstartlist and Qvyslhist, both held by TDM. HistorySearch
 * keeps its place in Qvyslhist between calls, so repeated calls walk through one person's rows,
 * and each row found goes through FillFromHistory. FeeKey and DrawStartNumber put the start-list
 * row into edit state when it is not there yet and leave the posting to the caller.
 */
#include "office/EntryRules.h"

#include "foundation/DateTime.h"
#include "racedata/TDM.h"

namespace EntryRules {

namespace {

const QString Surname = QStringLiteral("priezvisko");
const QString FirstName = QStringLiteral("meno");
const QString Code = QStringLiteral("osobne_cislo");

} // namespace

QString CapitalisedFirstName(const QString& name) {
    // The empty test must come first, since at(0) needs a character. "jozef" becomes "Jozef";
    // "štefan" stays as typed because its first letter lies outside a to z.
    if (name.isEmpty() || name.at(0) < QLatin1Char('a') || name.at(0) > QLatin1Char('z'))
        return name;
    return name.at(0).toUpper() + name.mid(1);
}

bool TownShortcut(const QString& code, QString& town, QString& postcode) {
    static const struct {
        const char* code;
        const char* town;
        const char* postcode;
    } towns[] = {
        {"K", "KREMNICA", "96701"},          {"BB", "BANSKÁ BYSTRICA", "97401"}, {"BA", "BRATISLAVA", ""},
        {"BS", "BANSKÁ ŠTIAVNICA", "96901"}, {"MT", "MARTIN", "03601"},          {"NR", "NITRA", "94901"},
        {"PP", "POPRAD", "05801"},           {"ZH", "ŽIAR NAD HRONOM", "96501"}, {"ZV", "ZVOLEN", "96001"},
    };
    // The match is exact and case-sensitive: "bb" finds nothing, and then town and postcode keep
    // the caller's values.
    for (const auto& t : towns) {
        if (code == QLatin1String(t.code)) {
            town = QString::fromUtf8(t.town);
            postcode = QString::fromUtf8(t.postcode);
            return true;
        }
    }
    return false;
}

QString ClubShortcut(const QString& club) {
    return club == QLatin1String("VB") ? QStringLiteral("TJ Velbora") : club;
}

bool FemaleSurname(const QString& surname) {
    return surname.toUtf8().endsWith(QStringLiteral("OVÁ").toUtf8());
}

void FillFromHistory(TDM& dm) {
    // Only a row being inserted is filled, so browsing the history while an existing row is edited
    // does not overwrite that row.
    if (dm.Qstartlist.state() == Dataset::State::Insert)
        TDM::CopyColumns(dm.Qvyslhist, dm.Qstartlist, 4, -1);
}

bool HistorySearch(TDM& dm, const QString& surname, const QString& firstName, const QString& personalCode,
                   bool startNumberDrawn, QString& info) {
    Dataset& hist = dm.Qvyslhist;
    // The empty tests keep a blank search field from matching a history row whose own field is
    // blank.
    const bool samePerson = hist.active() && !hist.isEmpty() &&
                            ((!surname.isEmpty() && surname == hist.asString(Surname)) ||
                             (!personalCode.isEmpty() && personalCode == hist.asString(Code)));
    if (samePerson) {
        // Stepping past the last row gives one call without a result, and the call after it starts
        // over. With two rows, successive calls give row 1, row 2, none, row 1.
        if (hist.eof())
            hist.first();
        else
            hist.next();
    } else {
        hist.close();
        // The personal code is searched for only without a surname; when both are given, surname
        // and first name decide.
        if (!personalCode.isEmpty() && surname.isEmpty()) {
            hist.setSqlLine(2, QStringLiteral("where osobne_cislo=:hist_kod"));
            hist.setParam(QStringLiteral("hist_kod"), SqlValue::text(personalCode));
        } else {
            hist.setSqlLine(2, QStringLiteral("where priezvisko=:hist_priezvisko and meno like :hist_meno"));
            hist.setParam(QStringLiteral("hist_priezvisko"), SqlValue::text(surname));
            hist.setParam(QStringLiteral("hist_meno"), SqlValue::text(firstName + QLatin1Char('%')));
        }
        hist.setSqlLine(3, QStringLiteral("ORDER BY rok DESC"));
        hist.open();
        hist.first();
        if (!startNumberDrawn)
            dm.CommitWork();
    }
    if (!hist.eof() && !hist.isEmpty()) {
        FillFromHistory(dm);
        info = QStringLiteral("%1, %2, %3.miesto (%4 z %5)")
                   .arg(hist.asInt(QStringLiteral("rok")))
                   .arg(hist.asString(QStringLiteral("kolmary")))
                   .arg(hist.asInt(QStringLiteral("poradie_cel")))
                   .arg(hist.recNo() + 1)
                   .arg(hist.recordCount());
        return true;
    }
    info.clear();
    // Eight digits compare as text in date order. "20050317" is taken apart into "17" + "03" +
    // "2005", so the date field receives 17032005.
    if (personalCode > QLatin1String("20000101") && personalCode < QLatin1String("21000101") &&
        dm.Qstartlist.editing())
        dm.Qstartlist.setText(QStringLiteral("d_narodenia"),
                              personalCode.mid(6, 2) + personalCode.mid(4, 2) + personalCode.left(4));
    return false;
}

void CopyRecord(TDM& dm) {
    Dataset& sl = dm.Qstartlist;
    sl.checkBrowseMode();
    // The values are read before append(), which makes the new empty row the current one.
    QVariantList values;
    for (int f = 4; f <= 15; ++f)
        values.append(sl.value(f));
    sl.append();
    for (int f = 4; f <= 15; ++f)
        sl.setValue(f, values.at(f - 4));
}

void FeeKey(TDM& dm) {
    Dataset& sl = dm.Qstartlist;
    if (!sl.isNull(QStringLiteral("uhrada")))
        return;
    if (!sl.editing())
        sl.edit();
    // The payment day has to be set before the fee, because EntryFee is asked for the fee of that
    // day. A day already entered is kept and decides the amount.
    if (sl.isNull(QStringLiteral("d_uhrady")))
        sl.setDateTime(QStringLiteral("d_uhrady"), dm.clock().today());
    sl.setValue(QStringLiteral("uhrada"), qint64(dm.EntryFee(sl.asString(QStringLiteral("kolmary")),
                                                             sl.asDateTime(QStringLiteral("d_uhrady")))));
}

void DrawStartNumber(TDM& dm, const QString& raceCode) {
    Dataset& sl = dm.Qstartlist;
    if (!sl.editing())
        sl.edit();
    sl.setValue(QStringLiteral("start_cislo"), dm.NextStartNumber(raceCode));
}

void PaymentEntered(TDM& dm) {
    Dataset& sl = dm.Qstartlist;
    // Unlike FeeKey, this does not open the row for editing; outside edit state it does nothing.
    if (sl.editing() && !sl.asString(QStringLiteral("uhrada")).isEmpty() &&
        sl.asString(QStringLiteral("d_uhrady")).isEmpty())
        sl.setDateTime(QStringLiteral("d_uhrady"), dm.clock().today());
}

} // namespace EntryRules
