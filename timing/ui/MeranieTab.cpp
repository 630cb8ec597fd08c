#include "timing/ui/MeranieTab.h"
#include "timing/ui/CourseLists.h"

#include "app/DateTime.h"
#include "app/KolmaryError.h"
#include "app/TDM.h"
#include "timing/Beeper.h"
#include "timing/FinishDesk.h"
#include "timing/RaceSettings.h"
#include "timing/StopkyLink.h"
#include "timing/TimesFiles.h"
#include "timing/ui/ClockControls.h"
#include "timing/ui/StartTab.h"
#include "timing/ui/TimesGrid.h"
#include "timing/ui/VyslTab.h"
#include "widgets/TabSupport.h"
#include "widgets/WidgetHelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace {

constexpr int TimeColumn = TimesGrid::TimeColumn;
constexpr int NumberColumn = TimesGrid::NumberColumn;
constexpr int NameColumn = TimesGrid::NameColumn;

// The race column of the on-course list: a race code and a category.
int raceColumnWidth(const QTreeWidget* list) {
    const int margin = 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 8;
    return QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("10KM M20")) + margin;
}

// A list of the information column: the start number in a column as wide as its title, the name
// beside it cut with "…" where the column ends, no sideways scrolling. It never takes the keyboard
// from the times grid.
QTreeWidget* listView(const char* name, const QStringList& columns) {
    auto* list = named(new QTreeWidget, name);
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setFocusPolicy(Qt::NoFocus);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideRight);
    QHeaderView* titles = list->header();
    titles->setStretchLastSection(false);
    titles->setSectionResizeMode(QHeaderView::Fixed);
    titles->setSectionResizeMode(1, QHeaderView::Stretch);
    const int margin = 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 8;
    list->setColumnWidth(0, std::max(QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("9999")),
                                     QFontMetrics(titles->font()).horizontalAdvance(columns.first())) +
                                margin);
    if (columns.size() > 2)
        list->setColumnWidth(2, raceColumnWidth(list));
    return list;
}

// A button of the tab that a mouse click presses without taking the keyboard from the times grid.
QPushButton* tabButton(QPushButton* button, const char* name) {
    named(button, name);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The texts of a grid row, and the row written back (only the cells that changed).
FinishDesk::RowTexts rowTexts(const TimesGrid& grid, int row) {
    return {grid.cell(row, TimeColumn), grid.cell(row, NumberColumn), grid.cell(row, NameColumn)};
}

void writeRow(TimesGrid& grid, int row, const FinishDesk::RowTexts& texts) {
    const std::pair<int, QString> cells[] = {
        {TimeColumn, texts.time}, {NumberColumn, texts.number}, {NameColumn, texts.name}};
    for (const auto& [column, text] : cells)
        if (grid.cell(row, column) != text)
            grid.setCell(row, column, text);
}

} // namespace

TMeranieTab::TMeranieTab(TDM& dm, QWidget* page, MenuEntries menu, Beeper* beeper, ComPortFactory portFactory,
                         QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_menu(menu)
    , m_beeper(beeper) {
    m_log = std::make_unique<StopkyLog>(dm.dataFile(QStringLiteral("kolmary.log")), dm.clock());
    m_stopwatch = std::make_unique<TStopky>(dm.clock(), *m_log, beeper, std::move(portFactory));
    connect(m_stopwatch.get(), &TStopky::OnLap, this, &TMeranieTab::onLap);
    connect(m_stopwatch.get(), &TStopky::OnTimer, this, &TMeranieTab::onTimer);
    buildControls(page);
    if (m_menu.start)
        connect(m_menu.start, &QAction::triggered, this, &TMeranieTab::StartWithPrompt);
    if (m_menu.lap) {
        connect(m_menu.lap, &QAction::triggered, this, [this] { m_stopwatch->DoLap(); });
        // A lap key held down is one finisher, not many.
        m_menu.lap->setAutoRepeat(false);
    }
    // The lap key in every window of the program, and the typing of a start number from any control
    // of the tab (eventFilter).
    qApp->installEventFilter(this);
    if (m_menu.stop)
        connect(m_menu.stop, &QAction::triggered, this, &TMeranieTab::mnuStopkyStopClick);
    if (m_menu.start)
        m_menu.start->setEnabled(true);
    if (m_menu.lap)
        m_menu.lap->setEnabled(false);
    if (m_menu.stop)
        m_menu.stop->setEnabled(false);
}

void TMeranieTab::buildControls(QWidget* page) {
    splitter = named(new QSplitter(Qt::Horizontal), "splitter");
    psSide1 = named(new QWidget, "psSide1");
    psSide2 = named(new QWidget, "psSide2");

    gbCas = named(new QGroupBox(QStringLiteral("Čas:")), "gbCas");
    QFont clockFont(QStringLiteral("Arial"));
    clockFont.setPixelSize(64);
    clockFont.setBold(true);
    lCas = named(new ClockLabel(QStringLiteral("00:00:00.000"), clockFont), "lCas");
    lCas->setAlignment(Qt::AlignCenter);
    btnStart = tabButton(new QPushButton(QStringLiteral("Štart")), "btnStart");
    btnLap = tabButton(new QPushButton(QStringLiteral("&Medzičas")), "btnLap");
    btnLap->setEnabled(false);
    btnStop = static_cast<ModifierButton*>(tabButton(new ModifierButton(QStringLiteral("Stop")), "btnStop"));
    btnStop->setToolTip(QStringLiteral("Shift + Ctrl + Click = Stop"));
    btnStop->setEnabled(false);
    lComPort = named(new QLabel, "lComPort");
    auto* clockLayout = new QVBoxLayout(gbCas);
    clockLayout->addWidget(lCas);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnStart);
    buttons->addWidget(btnLap);
    buttons->addWidget(btnStop);
    buttons->addWidget(lComPort, 1);
    clockLayout->addLayout(buttons);

    buildGrid();

    auto* side1 = new QVBoxLayout(psSide1);
    side1->setContentsMargins(0, 0, 0, 0);
    side1->addWidget(gbCas);
    side1->addWidget(gbVysledky, 1);

    buildInfoColumn();

    // The information column narrows (F11) down to the width of its board buttons; the lists in it
    // and the grid beside it give way, the clock side keeps its content.
    lvStartList->setMinimumWidth(1);
    lvNaTrati->setMinimumWidth(1);
    sgVysledky->setMinimumWidth(1);
    splitter->addWidget(psSide1);
    splitter->addWidget(psSide2);
    // The information column starts wide enough for the numbers and names of those on the course; the
    // clock's digits get smaller where its side is narrower than they are.
    splitter->setSizes({425, 195});
    splitter->installEventFilter(this);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(splitter);

    connect(btnStart, &QPushButton::clicked, this, [this] {
        StartAt(0);
        // The operator types start numbers next, whatever was clicked to start.
        focusTypingCell();
    });
    // The lap button is stamped when it goes down, not when it is released.
    connect(btnLap, &QPushButton::pressed, this, [this] { m_lapPressedTick = m_dm.clock().tickMs(); });
    connect(btnLap, &QPushButton::clicked, this, [this] {
        m_stopwatch->DoLapAt(m_lapPressedTick >= 0 ? m_lapPressedTick : m_dm.clock().tickMs());
        m_lapPressedTick = -1;
        focusTypingCell();
    });
    connect(btnStop, &QPushButton::clicked, this, [this] {
        btnStopClick();
        focusTypingCell();
    });
    connect(lvNaTrati, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        bool ok = false;
        const qint64 number = item ? item->text(0).toLongLong(&ok) : 0;
        if (ok) // handled after the double click, as a posted message
            QMetaObject::invokeMethod(
                this, [this, number] { NumberPicked(number); }, Qt::QueuedConnection);
        focusTypingCell();
    });
}

void TMeranieTab::buildGrid() {
    gbVysledky = named(new QGroupBox(QStringLiteral("Výsledky:")), "gbVysledky");
    sgVysledky = named(new TimesGrid, "sgVysledky");
    // A typed start number and an edit of another cell go to the entry with the cell's former text.
    connect(sgVysledky, &TimesGrid::numberEntered, this,
            [this](int row, const QString& oldText, const QString& newText) {
                ValidateEntry(NumberColumn, row, oldText, newText);
            });
    connect(sgVysledky, &TimesGrid::cellEdited, this, &TMeranieTab::ValidateEntry);
    sgVysledky->installEventFilter(this); // Ctrl+Shift+Delete
    sgVysledky->fitColumns(m_dm.formats().decimalSeparator);

    popupVysledky = named(new QMenu(sgVysledky), "popupVysledky");
    mnuDupCas = NewPopupEntry(popupVysledky, sgVysledky, "mnuDupCas", QStringLiteral("Duplikuj čas"),
                              QKeySequence(Qt::CTRL | Qt::Key_D));
    mnuZmazCas1 = NewPopupEntry(popupVysledky, sgVysledky, "mnuZmazCas1", QStringLiteral("Zmaž"),
                                QKeySequence(Qt::CTRL | Qt::Key_Z));
    mnuZmazCasy = NewPopupEntry(popupVysledky, sgVysledky, "mnuZmazCasy", QStringLiteral("Zmaž všetko"));
    mnuTlacDiplom = NewPopupEntry(popupVysledky, sgVysledky, "mnuTlacDiplom", QStringLiteral("Diplom"),
                                  QKeySequence(Qt::Key_F9));
    mnuTlacDiplom->setEnabled(false); // diploma printing is not part of this tab yet
    mnuCasyToClipboard =
        NewPopupEntry(popupVysledky, sgVysledky, "mnuCasyToClipboard", QStringLiteral("do Schránky"));
    // The cell under the mouse becomes the current cell before the menu shows.
    AttachPopup(sgVysledky, popupVysledky, [this](const QPoint& pos) {
        const QModelIndex at = sgVysledky->indexAt(pos);
        if (at.isValid() && at.row() > 0 && at.column() > 0)
            sgVysledky->setCurrentCell(at.row(), at.column());
    });
    connect(mnuDupCas, &QAction::triggered, this, &TMeranieTab::DuplicateTime);
    connect(mnuZmazCas1, &QAction::triggered, this, &TMeranieTab::DeleteOneTime);
    connect(mnuZmazCasy, &QAction::triggered, this, &TMeranieTab::DeleteAllTimes);
    connect(mnuCasyToClipboard, &QAction::triggered, this, &TMeranieTab::CopyToClipboard);
    auto* gridLayout = new QVBoxLayout(gbVysledky);
    gridLayout->addWidget(sgVysledky);
}

void TMeranieTab::buildInfoColumn() {
    btnStartTabula = tabButton(new QPushButton(QStringLiteral("Štartovná tabuľa")), "btnStartTabula");
    btnStartTabula->setCheckable(true);
    btnStartTabula->setEnabled(false);
    btnVyslTabula = tabButton(new QPushButton(QStringLiteral("Výsledková tabuľa")), "btnVyslTabula");
    btnVyslTabula->setCheckable(true);
    btnVyslTabula->setToolTip(QStringLiteral("(F12)"));
    connect(btnStartTabula, &QPushButton::toggled, this, &TMeranieTab::PlaceBoards);
    connect(btnVyslTabula, &QPushButton::toggled, this, &TMeranieTab::PlaceBoards);

    auto* info = new QGroupBox(QStringLiteral("Info:"));
    auto* gbNaStarte = new QGroupBox(QStringLiteral("Na štarte"));
    lvStartList = listView("lvStartList", {QStringLiteral("Štart č."), QStringLiteral("Meno")});
    (new QVBoxLayout(gbNaStarte))->addWidget(lvStartList);
    auto* gbNaTrati = new QGroupBox(QStringLiteral("Na trati"));
    lvNaTrati = listView("lvNaTrati",
                         {QStringLiteral("Štart č."), QStringLiteral("Meno"), QStringLiteral("Kolmary")});
    // The race column only where the names keep their room beside it.
    lvNaTrati->installEventFilter(this);
    lNaTrati = named(new QLabel(QStringLiteral("0")), "lNaTrati");
    QFont bold = lNaTrati->font();
    bold.setBold(true);
    lNaTrati->setFont(bold);
    lNaTrati->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* naTratiLayout = new QVBoxLayout(gbNaTrati);
    naTratiLayout->addWidget(lvNaTrati);
    naTratiLayout->addWidget(lNaTrati);
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(btnStartTabula);
    infoLayout->addWidget(btnVyslTabula);
    // Those on the course are the longer list during the race: it takes most of the height.
    infoLayout->addWidget(gbNaStarte, 1);
    infoLayout->addWidget(gbNaTrati, 3);
    auto* side2 = new QVBoxLayout(psSide2);
    side2->setContentsMargins(0, 0, 0, 0);
    side2->addWidget(info);
}

QString TMeranieTab::folder() const {
    return m_dm.dataDir();
}

bool TMeranieTab::guarded(const std::function<void()>& work) {
    return ReportErrors(m_dm.prompts(), work);
}

bool TMeranieTab::multiLap() const {
    return m_settings && m_settings->multiLap();
}

void TMeranieTab::setLink(StopkyLink* link) {
    if (m_link)
        disconnect(m_link, nullptr, this, nullptr);
    m_link = link;
    if (!link)
        return;
    connect(link, &StopkyLink::remoteStart, this, &TMeranieTab::StartAt);
    connect(link, &StopkyLink::remoteLap, this, [this](qint64 tick) { m_stopwatch->DoLapAt(tick); });
}

QString TMeranieTab::sendToClients(const QString& word, double value) {
    return m_link ? m_link->SendStopkyMessage(word, value) : QString();
}

void TMeranieTab::showLinkError(const QString& error) {
    // A failed send is told once the start, lap or stop is complete; one box at a time, so laps that
    // come while it is open stack no further boxes over it.
    if (error.isEmpty() || m_showingLinkError)
        return;
    m_showingLinkError = true;
    m_dm.prompts().error(error);
    m_showingLinkError = false;
}

QString TMeranieTab::portText() const {
    return m_settings ? m_settings->comPort() : QString();
}

bool TMeranieTab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        keyOfTheTab(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == splitter && event->type() == QEvent::Resize)
        emit areaResized();
    if (watched == lvNaTrati && event->type() == QEvent::Resize) {
        // The viewport gets its new width only after this: the list's new width less its frame and a
        // scroll bar.
        const int race = raceColumnWidth(lvNaTrati);
        const int inside = static_cast<QResizeEvent*>(event)->size().width() - 2 * lvNaTrati->frameWidth() -
                           lvNaTrati->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lvNaTrati);
        const int names = inside - lvNaTrati->columnWidth(0) - race;
        lvNaTrati->setColumnHidden(2, names < 2 * race);
        if (!lvNaTrati->isColumnHidden(2))
            lvNaTrati->setColumnWidth(2, race);
    }
    // Ctrl+Shift+Delete in the grid deletes all times.
    if (watched == sgVysledky && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) ==
                                                (Qt::ShiftModifier | Qt::ControlModifier)) {
            DeleteAllTimes();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TMeranieTab::LapKeyOfBlockedWindow() {
    if (m_stopwatch->Running())
        m_stopwatch->DoLap();
}

bool TMeranieTab::keyOfTheTab(QWidget* receiver, QKeyEvent* key) {
    // The lap key takes a lap while the stopwatch runs, whatever window is in front: a question box,
    // a menu, the race settings, a board. In the main window the menu entry's shortcut has taken it
    // before it comes here as a key.
    if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && m_stopwatch->Running()) {
        if (!key->isAutoRepeat())
            m_stopwatch->DoLap();
        return true;
    }
    // A start number typed while another control of the tab has the keyboard goes into the typing
    // cell, and the keyboard with it. Only as the key comes to that control: a key the grid or its
    // cell editor has had passes on to the grid's parents afterwards.
    QWidget* page = splitter->parentWidget();
    if (!page || !page->isVisible() || receiver != QApplication::focusWidget() || receiver == sgVysledky ||
        sgVysledky->isAncestorOf(receiver) || !(receiver == page || page->isAncestorOf(receiver)))
        return false;
    // A space would press the button that has the keyboard (a board off in the middle of the race).
    const bool space = key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier;
    if (!space && !sgVysledky->typeKey(key))
        return false;
    sgVysledky->setFocus(Qt::OtherFocusReason);
    return true;
}

void TMeranieTab::focusTypingCell() {
    if (!isShown() || sgVysledky->editing())
        return;
    const int row = sgVysledky->currentRow();
    if (row > 0 && sgVysledky->currentColumn() != NumberColumn)
        sgVysledky->setCurrentCell(row, NumberColumn);
    sgVysledky->setFocus(Qt::OtherFocusReason);
}

int TMeranieTab::infoColumnWidth() const {
    return psSide2->isVisible() ? psSide2->width() : -1;
}

bool TMeranieTab::isShown() const {
    return splitter->isVisible();
}

void TMeranieTab::setClockSideWidth(int width) {
    const int room = splitter->width() - splitter->handleWidth();
    splitter->setSizes({width, std::max(0, room - width)});
}

void TMeranieTab::toggleResultsBoard() {
    btnVyslTabula->toggle();
}

// --- the grid

QList<QStringList> TMeranieTab::GridRows() const {
    return sgVysledky->rows();
}

void TMeranieTab::saveGrid() {
    // The grid is saved after every added time and every change, deletions included, so finish times
    // that came while nobody typed a number survive a crash too.
    if (m_csvName.isEmpty())
        m_csvName = TimesFiles::AutosaveFileName(m_dm.clock().now());
    TimesFiles::SaveGrid(QDir(folder()).filePath(m_csvName), GridRows());
}

// --- the stopwatch

void TMeranieTab::setRunningControls(bool running) {
    btnLap->setEnabled(running);
    btnStart->setEnabled(!running);
    if (m_menu.lap)
        m_menu.lap->setEnabled(running);
    if (m_menu.start)
        m_menu.start->setEnabled(!running);
    if (running) {
        btnStop->setEnabled(true);
        if (m_menu.stop)
            m_menu.stop->setEnabled(true);
    }
}

void TMeranieTab::StartWithPrompt() {
    if (selectTab)
        selectTab();
    const std::optional<QString> answer =
        m_dm.prompts().input(QStringLiteral("Čas štartu"), QStringLiteral("Čas (alebo posun +-h:m:s) "),
                             QStringLiteral("0:00:00"));
    if (!answer)
        return;
    double initial = 0;
    if (guarded(
            [&] { initial = FinishDesk::StartReading(*answer, m_dm.clock().nowValue(), m_dm.formats()); }))
        StartAt(initial);
}

void TMeranieTab::StartAt(double initialReading) {
    setRunningControls(true);
    if (m_stopwatch->Running())
        return;
    m_stopwatch->SetPort(portText());
    m_stopwatch->Start(initialReading);
    const QString sendError = sendToClients(QStringLiteral("Start"), initialReading);
    guarded([&] { RefreshLists(true, m_stopwatch->Elapsed()); });
    // A start that cannot write the recovery file goes on without it.
    TimesFiles::WriteRecoveryFile(TimesFiles::RecoveryFilePath(), m_dm.clock().nowValue() - initialReading);
    showLinkError(sendError);
}

void TMeranieTab::StopStopwatch() {
    if (m_stopwatch->Running())
        m_stopwatch->Stop();
    else
        ShowReading(0);
    btnStart->setEnabled(true);
    btnLap->setEnabled(false);
    if (m_menu.start)
        m_menu.start->setEnabled(true);
    if (m_menu.lap)
        m_menu.lap->setEnabled(false);
    lComPort->clear();
    const QString sendError = sendToClients(QStringLiteral("Stop"), 0);
    QFile::remove(TimesFiles::RecoveryFilePath());
    showLinkError(sendError);
}

void TMeranieTab::PortChanged() {
    m_stopwatch->SetPort(portText());
}

void TMeranieTab::btnStopClick() {
    if (btnStop->clickModifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        StopStopwatch();
}

void TMeranieTab::mnuStopkyStopClick() {
    // A stopped clock cannot be taken back during the race: a hasty Enter keeps it running.
    if (m_dm.prompts().question(QStringLiteral("Stopky"), QStringLiteral("Naozaj zastaviť stopky?"),
                                Prompts::Icon::Question, Prompts::Default::No))
        StopStopwatch();
}

void TMeranieTab::onLap(double reading) {
    AddFinishRow(reading);
    // Sent once the row is added and saved; a failed send is told after the beep.
    const QString sendError = sendToClients(QStringLiteral("Lap"), reading);
    if (m_beeper)
        m_beeper->beep(5000, 200);
    showLinkError(sendError);
}

void TMeranieTab::onTimer() {
    ShowReading(m_stopwatch->Elapsed());
    lComPort->setText(m_stopwatch->PortStatus());
}

void TMeranieTab::ShowReading(double reading) {
    const bool negative = reading < 0;
    if (negative != (lCas->property("negative").toBool())) {
        lCas->setProperty("negative", negative);
        lCas->setStyleSheet(negative ? QStringLiteral("color: red;") : QString());
    }
    lCas->setText(m_dm.formats().formatDateTime(QStringLiteral("hh:nn:ss.zzz"), std::fabs(reading)));
    guarded([&] { RefreshLists(false, reading); });
    TickBoards(reading);
}

void TMeranieTab::RefreshLists(bool reload, double reading) {
    if (reload)
        LoadStarters(m_dm, m_starters, reading);
    if (DropStarted(m_starters, reading) || reload) {
        QList<QStringList> rows;
        for (const TPretekar& p : std::as_const(m_starters))
            rows.append({QString::number(p.StartCislo), p.Meno});
        ShowRows(lvStartList, rows);
        m_dm.OnCourseChanged = true;
    }
    if (m_dm.OnCourseChanged) {
        m_dm.OnCourseChanged = false;
        QList<QStringList> rows;
        for (const NaTratiRow& r : OnCourse(m_dm, reading))
            rows.append(
                {QString::number(r.StartCislo), r.Priezvisko, r.Kolmary + QLatin1Char(' ') + r.Kategoria});
        ShowRows(lvNaTrati, rows);
        lNaTrati->setText(QString::number(lvNaTrati->topLevelItemCount()));
    }
    m_dm.CommitWork();
}

void TMeranieTab::AddFinishRow(double reading) {
    // A half-typed entry is dropped and the cell keeps what it held: the open edit is cancelled,
    // never stored, so a lap changes no row but the one it adds. The focus stays in the grid.
    // While the entry validation asks its question, the edit is being stored: it is left to close
    // by itself, and the cursor comes to the new row when the validation is over.
    if (!m_validating)
        sgVysledky->cancelEdit();
    int last = sgVysledky->rowCount() - 1;
    while (last > 0 && sgVysledky->cell(last, TimeColumn).isEmpty())
        --last;
    const int row = last + 1;
    sgVysledky->ensureRows(row + 1);
    sgVysledky->setCell(row, 0, QString::number(row));
    sgVysledky->setCell(row, TimeColumn, TimesFiles::FinishTimeText(reading, m_dm.formats()));
    if (row == sgVysledky->rowCount() - 1)
        sgVysledky->ensureRows(row + 2);
    if (m_validating)
        m_pendingTypingRow = row;
    else
        sgVysledky->moveToTypingRow(row);
    saveGrid();
}

void TMeranieTab::ValidateEntry(int column, int row, const QString& oldText, const QString& newText) {
    if (m_validating || row <= 0 || column <= 0)
        return;
    m_validating = true;
    const auto done = qScopeGuard([this] {
        m_validating = false;
        // A finish that came while a question was open takes the cursor: at once when the number was
        // typed straight into its cell, once the editor has closed when a cell editor stored it.
        const int lapRow = std::exchange(m_pendingTypingRow, 0);
        if (lapRow && !sgVysledky->editing()) {
            sgVysledky->moveToTypingRow(lapRow);
            QMetaObject::invokeMethod(
                this, [this] { focusTypingCell(); }, Qt::QueuedConnection);
            return;
        }
        // When a box took the focus from a cell editor (gone now), the typing goes on in the grid.
        QMetaObject::invokeMethod(
            this,
            [this, lapRow] {
                if (lapRow)
                    sgVysledky->moveToTypingRow(lapRow);
                if (!sgVysledky->window()->focusWidget() || lapRow)
                    focusTypingCell();
            },
            Qt::QueuedConnection);
    });
    FinishDesk::RowTexts texts = rowTexts(*sgVysledky, row);
    // Only a changed start number asks before its former finish goes.
    const QString formerNumber = column == NumberColumn && newText != oldText ? oldText : texts.number;
    FinishDesk::RowOutcome outcome = FinishDesk::RowOutcome::Entered;
    std::optional<FinishDesk::EnteredFinish> entered;
    QString refusal;
    if (!guarded([&] {
            outcome = FinishDesk::EnterRow(m_dm, texts, formerNumber, multiLap(), &entered, &refusal);
        }))
        return;
    writeRow(*sgVysledky, row, texts);
    if (outcome == FinishDesk::RowOutcome::Refused) {
        // A refusal must be seen in a queue of finishers: the row turns red, the refusal beep sounds,
        // the whole message stands in the status line and in the cells' tooltip; the time stays.
        sgVysledky->markRefused(row, refusal);
        if (m_beeper)
            m_beeper->beep(Beeper::RefusalHz, Beeper::RefusalMs);
        emit statusMessage(refusal);
    } else if (outcome == FinishDesk::RowOutcome::Entered) {
        sgVysledky->markRefused(row, QString());
    }
    if (entered)
        ShowOnBoard(*entered);
    if (outcome != FinishDesk::RowOutcome::Kept && row == sgVysledky->rowCount() - 1)
        sgVysledky->ensureRows(row + 2);
    // A kept number is saved too: a finish saved while the question was open saw the new one.
    saveGrid();
}

void TMeranieTab::DuplicateTime() {
    const int row = sgVysledky->currentRow();
    if (row <= 0)
        return;
    const std::optional<QString> time =
        FinishDesk::DuplicatedTime(sgVysledky->cell(row, TimeColumn), m_dm.formats());
    if (!time)
        return;
    sgVysledky->insertRow(row + 1);
    for (int c = 0; c < TimesGrid::Columns; ++c)
        sgVysledky->setCell(row + 1, c, QString());
    sgVysledky->setCell(row + 1, TimeColumn, *time);
    saveGrid();
}

void TMeranieTab::DeleteOneTime() {
    const int row = sgVysledky->currentRow();
    if (row <= 0)
        return;
    if (!m_dm.prompts().question(QStringLiteral("Zmazanie"), QStringLiteral("Naozaj zmazať čas?"),
                                 Prompts::Icon::Question, Prompts::Default::No))
        return;
    FinishDesk::RowTexts texts = rowTexts(*sgVysledky, row);
    if (!guarded([&] { FinishDesk::DeleteTime(m_dm, texts); }))
        return;
    writeRow(*sgVysledky, row, texts);
    saveGrid();
}

void TMeranieTab::DeleteAllTimes() {
    if (!m_dm.prompts().question(QStringLiteral("Zmazanie"), QStringLiteral("Naozaj zmazať všetky časy?"),
                                 Prompts::Icon::Question, Prompts::Default::No))
        return;
    sgVysledky->clearRows();
    m_csvName.clear();
    const QString preset = QDir(folder()).filePath(QLatin1String(TimesFiles::PresetFileName));
    if (QFile::exists(preset))
        sgVysledky->loadRows(TimesFiles::LoadGrid(preset));
}

void TMeranieTab::CopyToClipboard() {
    QStringList lines;
    const QList<QStringList> rows = GridRows();
    for (const QStringList& row : rows)
        lines.append(row.join(QLatin1Char('\t')));
    QGuiApplication::clipboard()->setText(lines.join(QStringLiteral("\r\n")));
}

void TMeranieTab::NumberPicked(qint64 number) {
    const int row = sgVysledky->currentRow();
    if (row <= 0)
        return;
    const QString oldText = sgVysledky->cell(row, NumberColumn);
    const QString newText = QString::number(number);
    sgVysledky->setCell(row, NumberColumn, newText);
    ValidateEntry(NumberColumn, row, oldText, newText);
}

void TMeranieTab::CrashRecovery() {
    const QString path = TimesFiles::RecoveryFilePath();
    if (!QFile::exists(path))
        return;
    if (const std::optional<double> zero = TimesFiles::ReadRecoveryFile(path)) {
        StartAt(m_dm.clock().nowValue() - *zero);
        m_dm.prompts().information(QStringLiteral("Stopky obnovené po neočakávanom ukončení ..."));
        // The times of the crashed run continue in the grid and in their own autosave file.
        const QFileInfoList saved =
            QDir(folder()).entryInfoList({QStringLiteral("stopky_*.csv")}, QDir::Files, QDir::Time);
        if (!saved.isEmpty() &&
            m_dm.prompts().question(QStringLiteral("Kolmary"),
                                    QStringLiteral("Načítať časy z posledného automatického uloženia?"))) {
            sgVysledky->loadRows(TimesFiles::LoadGrid(saved.first().filePath()));
            m_csvName = saved.first().fileName();
        }
    }
    if (selectTab)
        selectTab();
    // The cursor waits where the next number is to be typed.
    sgVysledky->moveToTypingRow(sgVysledky->rowToTypeInto());
    focusTypingCell();
}

void TMeranieTab::TabShown() {
    btnStartTabula->setEnabled(m_settings && m_settings->intervalStart());
    if (sgVysledky->currentRow() <= 0)
        sgVysledky->moveToTypingRow(sgVysledky->rowToTypeInto());
    sgVysledky->setFocus();
}
