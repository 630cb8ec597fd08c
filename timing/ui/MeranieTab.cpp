#include "timing/ui/MeranieTab.h"
#include "timing/ui/CourseLists.h"

#include "foundation/DateTime.h"
#include "foundation/KolmaryError.h"
#include "racedata/TDM.h"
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
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int TimeColumn = TimesGrid::TimeColumn;
constexpr int NumberColumn = TimesGrid::NumberColumn;
constexpr int NameColumn = TimesGrid::NameColumn;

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

QPushButton* TMeranieTab::tabButton(QPushButton* button, const char* name) {
    named(button, name);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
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
    if (watched == lvNaTrati && event->type() == QEvent::Resize)
        FitRaceColumn(lvNaTrati, static_cast<QResizeEvent*>(event)->size().width());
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
