/*
 * Draws a large clock above a table of the coming starters and counts them down as stopwatch
 * readings arrive. Readings are fractions of a day, negative before the start of the race. Tick
 * skips a reading that falls in the second already shown; otherwise it sets the clock and calls
 * ShowRows, which loads the starters if needed, fills the table, beeps and drops those who have
 * started. m_shownTime keeps the reading last drawn, in whole seconds, and a zero m_loadedCount
 * asks for a new load. A resize can refill the table from these two without a tick.
 */
#include "timing/ui/StartTab.h"

#include "foundation/DateTime.h"
#include "racedata/TDM.h"
#include "timing/Beeper.h"
#include "timing/ui/BoardLook.h"
#include "widgets/WidgetHelpers.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

namespace {

constexpr int ClockHeight = 250;
constexpr int OtherColumnsWidth = 342; // the time and number columns with their margin
constexpr int NarrowestName = 400;     // below this the board scales its font and columns
constexpr qint64 MsPerDay = qint64(DateTime::MsPerDay);

// A reading as whole days and whole seconds of its magnitude. A count-down (less than a day before
// the start) shows the seconds still to go: a second more than the magnitude's whole seconds.
struct Split {
    bool negative = false;
    qint64 days = 0;
    qint64 seconds = 0;
};

Split split(double value, bool countDown) {
    Split s;
    s.negative = value < 0;
    // Rounded to milliseconds before the seconds are cut off, so a double just under a whole
    // second does not lose it: 4.9999999 s becomes 5000 ms and gives 5.
    const qint64 ms = std::llround(std::fabs(value) * DateTime::MsPerDay);
    s.days = ms / MsPerDay;
    s.seconds = (ms % MsPerDay) / 1000;
    // For example, 9.3 s before the start is 9300 ms, so 9 whole seconds, shown as 10. A reading
    // of exactly -1, a full day, gets no extra second.
    if (countDown && value < 0 && value > -1)
        ++s.seconds;
    return s;
}

} // namespace

TStartTabForm::TStartTabForm(TDM& dm, Beeper* beeper, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_dm(dm)
    , m_beeper(beeper) {
    setObjectName(QStringLiteral("StartTabForm"));
    setWindowTitle(QStringLiteral("Štartovná tabuľa"));

    lCas = named(new QLabel(QStringLiteral("00:00:00"), this), "lCas");
    lCas->setAlignment(Qt::AlignCenter);
    lCas->setFont(BoardLook::Font(int(std::lround(ClockHeight / 1.4)), true));

    sgPretekari = named(new QTableWidget(6, 3, this), "sgPretekari");
    sgPretekari->setHorizontalHeaderLabels(
        {QStringLiteral("Čas do štartu"), QStringLiteral("Štart.číslo"), QStringLiteral("Meno")});
    BoardLook::StyleGrid(sgPretekari, 24, RowHeight);
    sgPretekari->verticalHeader()->setMinimumSectionSize(1);
    sgPretekari->verticalHeader()->setDefaultSectionSize(RowHeight);
    sgPretekari->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sgPretekari->setFont(BoardLook::Font(36));
    sgPretekari->setColumnWidth(0, 180);
    sgPretekari->setColumnWidth(1, 160);
    sgPretekari->setColumnWidth(2, 660);
}

int TStartTabForm::DataRows() const {
    return sgPretekari->rowCount();
}

void TStartTabForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormResize();
    // Every showing reloads the starters; the first one draws at once, before any tick.
    m_loadedCount = 0;
    // The value -1 passes the same-second test in Tick, so this call draws and loads the starters.
    // If the board has already drawn a nonzero time, the next tick that draws does the loading.
    if (m_shownTime == 0)
        Tick(-1);
}

void TStartTabForm::closeEvent(QCloseEvent* event) {
    // While competitors wait to start, the board stays; the toggle of the timing tab hides it.
    if (!m_starters.isEmpty()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // Reached only when the close goes ahead; a refused close emits nothing.
    emit closedByOperator();
}

void TStartTabForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TStartTabForm::FormResize() {
    // A window up to 400 high gives up the clock and leaves its whole height to the table.
    const bool clock = height() > 400;
    lCas->setVisible(clock);
    lCas->setGeometry(0, 0, width(), ClockHeight);
    BoardLook::FitClock(lCas, int(std::lround(ClockHeight / 1.4)));
    const int top = clock ? ClockHeight : 0;
    sgPretekari->setGeometry(0, top, width(), std::max(0, height() - top));
    if (sgPretekari->height() >= RowHeight) {
        // The title row counts as one of the rows.
        const int rows = std::max(0, sgPretekari->height() / RowHeight - 1);
        // Compared before setRowCount, after which the two numbers would be equal.
        const bool moreRows = rows > sgPretekari->rowCount();
        sgPretekari->setRowCount(rows);
        const int width = sgPretekari->contentsRect().width();
        const double fit = BoardLook::WidthFit(width, OtherColumnsWidth + NarrowestName);
        sgPretekari->setFont(BoardLook::Font(int(std::lround(36 * fit))));
        sgPretekari->setColumnWidth(0, int(std::lround(180 * fit)));
        sgPretekari->setColumnWidth(1, int(std::lround(160 * fit)));
        // The name column takes what the other two leave, but at least 60: with a width of 1000
        // and a fit of 1 it gets 1000 - 342 = 658.
        sgPretekari->setColumnWidth(2, std::max(60, width - int(std::lround(OtherColumnsWidth * fit))));
        // Rows that a larger window brings show the starters already loaded, at once and not only
        // at the next second of a running stopwatch.
        if (moreRows && m_loadedCount > 0)
            FillRows(m_shownTime);
    }
}

void TStartTabForm::Tick(double reading) {
    // Only the raw reading needs the count-down second. m_shownTime already contains it, and
    // adding it again would make the two differ on every tick.
    const Split now = split(reading, true);
    const Split shown = split(m_shownTime, false);
    // While hidden or minimised the board neither loads, beeps nor drops anyone, and m_shownTime
    // stays as it was.
    if (!isVisible() || (windowState() & Qt::WindowMinimized))
        return;
    // Readings of exactly 0 and -1 are drawn even if their second is already shown; 0 is also what
    // m_shownTime holds before the first drawing.
    if (now.seconds == shown.seconds && now.days == shown.days && now.negative == shown.negative &&
        reading != 0 && reading != -1)
        return;
    const double magnitude = double(now.days) + double(now.seconds) * 1000 / DateTime::MsPerDay;
    m_shownTime = now.negative ? -magnitude : magnitude;
    const bool negative = m_shownTime < 0;
    if (negative != m_negative) {
        m_negative = negative;
        lCas->setStyleSheet(negative ? QStringLiteral("color: red;") : QString());
    }
    lCas->setText(m_dm.formats().formatDateTime(QStringLiteral("hh:nn:ss"), std::fabs(m_shownTime)));
    ShowRows(m_shownTime);
}

void TStartTabForm::ShowRows(double value) {
    // A load that returns 0 is tried again at the next redraw.
    if (m_loadedCount == 0)
        m_loadedCount = LoadStarters(m_dm, m_starters, value);
    FillRows(value);
    if (m_beeper && !m_starters.isEmpty()) {
        const double dMs = (m_starters.first().CasStart - value) * DateTime::MsPerDay;
        // Values here are whole seconds, so for a start on a whole second the short beep comes at
        // 3000, 2000 and 1000 ms to go and the long one at 0. The limits leave room for rounding
        // in the day fractions.
        if (dMs > 100 && dMs < 3100)
            m_beeper->beep(3000, 100);
        else if (dMs < 1)
            m_beeper->beep(4000, 300);
    }
    // Dropped last, so that a starter whose time has come is still drawn with "Štart!" and still
    // sounds the long beep.
    DropStarted(m_starters, value);
}

void TStartTabForm::FillRows(double value) {
    auto put = [this](int row, int column, const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled);
        // The table owns the item and deletes the one it replaces.
        sgPretekari->setItem(row, column, item);
    };
    for (int r = 0; r < sgPretekari->rowCount(); ++r) {
        // Rows past the end of the list are blanked, or they would keep the texts of starters
        // already dropped.
        if (r >= m_starters.size()) {
            for (int c = 0; c < 3; ++c)
                put(r, c, QString());
            continue;
        }
        const TPretekar& s = m_starters.at(r);
        const double d = s.CasStart - value;
        const double dMs = d * DateTime::MsPerDay;
        put(r, 0,
            dMs <= 1 ? QStringLiteral("Štart!")
                     : m_dm.formats().formatDateTime(QStringLiteral("h:nn:ss"), d));
        put(r, 1, QStringLiteral("  %1").arg(s.StartCislo, 4));
        put(r, 2, QStringLiteral("%1  (%2)").arg(s.Meno, s.Kategoria));
    }
}
