/*
 * Draws the spectators' board, a race clock above a grid of results, and decides which lines stand
 * on it. Tick sets the clock text and, once the refresh period has run out, calls Redraw, which
 * drops expired lines, loads the next page if none are left and fills the grid. AddFinisher puts a
 * line in directly and redraws at once. Both paths share m_lines, of which just the first m_count
 * entries are on the board, and stamp each line with an expiry on the clock's tick. Resize events
 * refit fonts, rows and columns, and the grid's height in turn sets how many results a page asks
 * for.
 */
#include "timing/ui/VyslTab.h"

#include "foundation/DateTime.h"
#include "racedata/TDM.h"
#include "timing/ui/BoardLook.h"
#include "widgets/WidgetHelpers.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int TitleHeight = 32;
constexpr int OtherColumnsWidth = 740; // all columns but the name
constexpr int NarrowestName = 240;     // below this the board scales its font and columns
// Without the name column these add up to 200 + 140 + 220 + 180 = 740, so OtherColumnsWidth must
// change with them. The name's 470 is a starting width that sgPretekariResize replaces with what
// the others leave.
const int ColumnWidths[] = {200, 140, 470, 220, 180};

} // namespace

TVyslTabForm::TVyslTabForm(TDM& dm, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
    , m_dm(dm) {
    setObjectName(QStringLiteral("VyslTabForm"));
    setWindowTitle(QStringLiteral("Výsledková tabuľa"));

    lCas = named(new QLabel(QStringLiteral("00:00:00")), "lCas");
    lCas->setAlignment(Qt::AlignCenter);
    lCas->setFont(BoardLook::Font(180, true));
    lCas->setMinimumSize(1, 1); // the digits follow the label, not the label the digits
    lCas->installEventFilter(this);

    sgPretekari = named(new QTableWidget(0, 5), "sgPretekari");
    sgPretekari->setHorizontalHeaderLabels({QStringLiteral("Poradie"), QStringLiteral("Štart.číslo"),
                                            QStringLiteral("Meno"), QStringLiteral("Čas"),
                                            QStringLiteral("Kategória")});
    BoardLook::StyleGrid(sgPretekari, 20, TitleHeight);
    sgPretekari->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgPretekari->setShowGrid(false);
    QPalette face = sgPretekari->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    sgPretekari->setPalette(face);
    for (int c = 0; c < 5; ++c)
        sgPretekari->setColumnWidth(c, ColumnWidths[c]);
    sgPretekari->setMinimumHeight(1);
    sgPretekari->installEventFilter(this);

    Splitter1 = named(new QSplitter(Qt::Vertical), "Splitter1");
    Splitter1->setHandleWidth(8);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(lCas);
    Splitter1->addWidget(sgPretekari);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter1);

    // The size comes first because FormResize divides the current height; SetOrdering needs the
    // header items made above.
    resize(1230, 768);
    FormResize();
    SetOrdering(VyslTab::ByCategory);
}

// A value other than ByRace counts as ByCategory. Lines already on the board and m_offset stay as
// they are; the new order applies from the next page loaded.
void TVyslTabForm::SetOrdering(int ordering) {
    m_ordering = ordering == VyslTab::ByRace ? VyslTab::ByRace : VyslTab::ByCategory;
    sgPretekari->horizontalHeaderItem(4)->setText(
        m_ordering == VyslTab::ByRace ? QStringLiteral("Kolmary") : QStringLiteral("Kategória"));
}

// A hidden or minimised board skips its ticks, so they cause no database reads.
bool TVyslTabForm::ticking() const {
    return isVisible() && !(windowState() & Qt::WindowMinimized);
}

void TVyslTabForm::Tick(double reading) {
    if (!ticking())
        return;
    // Before the start the clock shows the seconds still to go.
    const double value = reading < 0 ? reading - DateTime::fromMs(1000) : reading;
    // The style sheet is set on a change of sign alone, not on every tick, as each setting
    // restyles the label.
    const bool negative = value < 0;
    if (negative != m_negative) {
        m_negative = negative;
        lCas->setStyleSheet(negative ? QStringLiteral("color: red;") : QString());
    }
    lCas->setText(m_dm.formats().formatDateTime(QStringLiteral("hh:nn:ss"), std::fabs(value)));
    // m_lastRefresh starts at half the lowest qint64, so the first tick is sure to redraw and the
    // subtraction cannot overflow.
    const qint64 period = m_count == 0 ? EmptyPeriodMs : PagePeriodMs;
    // The monotonic tick keeps the paging going over midnight and when the system clock is set.
    if (m_dm.clock().tickMs() - m_lastRefresh > period)
        Redraw();
}

void TVyslTabForm::Redraw() {
    const qint64 now = m_dm.clock().tickMs();
    m_lastRefresh = now;
    // Removing from the front works because expiries never decrease along the list: a page shares
    // one expiry, and finishers are appended in order of arrival.
    const auto expired = std::count_if(m_lines.begin(), m_lines.begin() + m_count,
                                       [now](const VyslTab::TPretekar& line) { return line.Expiry < now; });
    if (expired > 0) {
        m_lines.erase(m_lines.begin(), m_lines.begin() + expired);
        m_count = std::max(0, m_count - int(expired));
    }
    sgPretekari->clearContents();
    const int rows = DataRows();
    sgPretekari->setRowCount(rows);
    sgPretekari->setCurrentIndex(QModelIndex());
    // Loading waits until the row count is set and the expired lines are gone; while a finisher's
    // line remains, no page is read.
    if (m_count == 0)
        LoadNextPage();
    auto put = [this](int row, int column, const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled);
        sgPretekari->setItem(row, column, item);
    };
    for (int i = 0; i < m_count && i < rows; ++i) {
        const VyslTab::TPretekar& line = m_lines.at(i);
        // Third overall and first in the category reads "1. (3.)".
        put(i, 0, QStringLiteral("%1. (%2.)").arg(line.PoradieKat).arg(line.PoradieCel));
        put(i, 1, QStringLiteral(" %1").arg(line.StartCislo, 4));
        put(i, 2, line.Meno);
        put(i, 3, m_dm.formats().formatDateTime(QStringLiteral(" h:nn:ss"), line.Cas));
        put(i, 4, line.Skupina);
    }
}

void TVyslTabForm::LoadNextPage() {
    // Set even when the page comes back empty, so the next finisher starts a fresh list either
    // way.
    m_pageLoaded = true;
    const QList<VyslTab::TPretekar> page = VyslTab::LoadPage(m_dm, m_ordering, m_offset, DataRows());
    const qint64 expiry = m_dm.clock().tickMs() + PagePeriodMs;
    m_count = 0;
    for (VyslTab::TPretekar line : page) {
        line.Expiry = expiry;
        // Entries past m_count are leftovers, overwritten before the list grows.
        if (m_count < m_lines.size())
            m_lines[m_count] = line;
        else
            m_lines.append(line);
        ++m_count;
    }
    // Past the last result the next page, 3 seconds later, starts again from the top.
    m_offset = m_count > 0 ? m_offset + m_count : 0;
}

void TVyslTabForm::AddFinisher(qint32 startCislo, const QString& name, double time, int poradieCel,
                               int poradieKat, const QString& kolmary, const QString& kategoria) {
    // Only the first finisher after a page clears the board; later ones join it. m_offset already
    // points past the replaced page, so paging resumes with the results after it.
    if (m_pageLoaded) {
        m_pageLoaded = false;
        m_count = 0; // the page makes way for the finisher
    }
    VyslTab::TPretekar line;
    line.Kolmary = kolmary.left(5);
    line.Skupina = kategoria;
    line.StartCislo = startCislo;
    line.Meno = name;
    // A time below zero is shown as zero.
    line.Cas = std::max(0.0, time);
    line.PoradieCel = poradieCel;
    line.PoradieKat = poradieKat;
    line.Expiry = m_dm.clock().tickMs() + FreshMs;
    if (m_count < m_lines.size())
        m_lines[m_count] = line;
    else
        m_lines.append(line);
    ++m_count;
    Redraw();
}

// Counts whole rows only: a grid 500 high with rows of 48 gives (500 - 32) / 49 = 9. LoadNextPage
// uses it as the page size.
int TVyslTabForm::DataRows() const {
    const int rowHeight = sgPretekari->verticalHeader()->defaultSectionSize();
    return std::max(0, (sgPretekari->height() - TitleHeight) / (rowHeight + 1));
}

void TVyslTabForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    lCasResize();
    sgPretekariResize();
}

// At a height of 768 the clock gets 250, the handle 8 and the grid 510. It runs on every resize of
// the splitter, so a handle position set by hand lasts until then.
void TVyslTabForm::FormResize() {
    const int clock = height() >= 500 ? 250 : 150;
    Splitter1->setSizes({clock, std::max(1, height() - clock - Splitter1->handleWidth())});
}

void TVyslTabForm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // The signal follows an accepted close event; hiding the window with hide() does not send it.
    if (event->isAccepted())
        emit closedByOperator();
}

bool TVyslTabForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == Splitter1)
            FormResize(); // the splitter fills the window
        else if (watched == lCas)
            lCasResize();
        else if (watched == sgPretekari)
            sgPretekariResize();
    }
    // The event is passed on, so the watched widget still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TVyslTabForm::lCasResize() {
    BoardLook::FitClock(lCas, int(std::lround(lCas->height() / 1.4)));
}

void TVyslTabForm::sgPretekariResize() {
    const bool large = sgPretekari->height() > 500;
    // The grid has no frame and no scroll bars: its client area is all of it (the viewport follows later).
    const int width = sgPretekari->contentsRect().width();
    const double fit = BoardLook::WidthFit(width, OtherColumnsWidth + NarrowestName);
    sgPretekari->setFont(BoardLook::Font(int(std::lround((large ? 40 : 34) * fit))));
    sgPretekari->verticalHeader()->setDefaultSectionSize(int(std::lround((large ? 56 : 48) * fit)));
    sgPretekari->verticalHeader()->setMinimumSectionSize(1);
    sgPretekari->horizontalHeader()->setFixedHeight(TitleHeight);
    // Sums the rounded widths as set, so the name column takes the exact remainder: at a width of
    // 1230 and a fit of 1 it gets 1230 - 740 = 490, and never less than 60.
    int others = 0;
    for (const int c : {0, 1, 3, 4}) {
        const int w = int(std::lround(ColumnWidths[c] * fit));
        sgPretekari->setColumnWidth(c, w);
        others += w;
    }
    sgPretekari->setColumnWidth(2, std::max(60, width - others));
    lCasResize();
}
