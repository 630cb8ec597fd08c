#pragma once

#include <QString>
#include <QStringList>

class TDM;

// The choices of the start-list print and the report query they give: which rows (the tab's
// selection, today's races or all), whether only the competitors present at the start, and the
// ordering with its grouping.
namespace StartListPrint {

// The orderings, in the order of the print dialog's items.
enum class Order { Priezvisko, StartCislo, Kategoria, CasStartu, Klub };
enum class Range { Selected, Today, All };

struct Options {
    Order order = Order::Priezvisko;
    Range range = Range::Selected;
    bool prezentovani = false;
    bool groupNewPage = false;
};

// What an ordering asks of the report.
struct Layout {
    QString groupExpression; // the group band's condition; empty: no groups
    QString extraCondition;
    QString orderBy;
    bool amounts = false;
    bool groupFooter = false;
    bool pageBreak = false;
};
Layout LayoutOf(const Options& options);

// The report query's lines. "Dnešné" compares the race date with the local date of the clock.
QStringList QueryLines(TDM& dm, const Options& options);
// Builds the report query in the print dataset QTlac and opens it on its first row; the tab's
// filter values are bound as the tab binds them.
void OpenReportQuery(TDM& dm, const Options& options);

} // namespace StartListPrint
