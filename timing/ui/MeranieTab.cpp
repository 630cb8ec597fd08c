#include "timing/ui/MeranieTab.h"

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
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace {

constexpr int TimeColumn = TimesGrid::TimeColumn;
constexpr int NumberColumn = TimesGrid::NumberColumn;
constexpr int NameColumn = TimesGrid::NameColumn;

// Hands every committed change of a cell to the entry validation, with the cell's former text.
class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(TMeranieTab& tab, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_tab(tab) {}
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        committedRow = index.row();
        const QString oldText = index.data().toString();
        QStyledItemDelegate::setModelData(editor, model, index);
        const QString newText = index.data().toString();
        if (newText != oldText)
            m_tab.ValidateEntry(index.column(), index.row(), oldText, newText);
    }
    // The row of the last committed edit.
    mutable int committedRow = -1;

private:
    TMeranieTab& m_tab;
};

QTreeWidget* listView(const char* name, const QStringList& columns) {
    auto* list = named(new QTreeWidget, name);
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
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
    if (m_menu.lap)
        connect(m_menu.lap, &QAction::triggered, this, [this] { m_stopwatch->DoLap(); });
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
    btnStart = named(new QPushButton(QStringLiteral("Štart")), "btnStart");
    btnLap = named(new QPushButton(QStringLiteral("&Medzičas")), "btnLap");
    btnLap->setEnabled(false);
    btnStop = named(new ModifierButton(QStringLiteral("Stop")), "btnStop");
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
    splitter->setSizes({530, 90});
    splitter->installEventFilter(this);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(splitter);

    connect(btnStart, &QPushButton::clicked, this, [this] {
        StartAt(0);
        // The operator types start numbers next, whatever was clicked to start.
        sgVysledky->setFocus(Qt::OtherFocusReason);
    });
    // The lap button is stamped when it goes down, not when it is released.
    connect(btnLap, &QPushButton::pressed, this, [this] { m_lapPressedTick = m_dm.clock().tickMs(); });
    connect(btnLap, &QPushButton::clicked, this, [this] {
        m_stopwatch->DoLapAt(m_lapPressedTick >= 0 ? m_lapPressedTick : m_dm.clock().tickMs());
        m_lapPressedTick = -1;
    });
    connect(btnStop, &QPushButton::clicked, this, &TMeranieTab::btnStopClick);
    connect(lvNaTrati, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        bool ok = false;
        const qint64 number = item ? item->text(0).toLongLong(&ok) : 0;
        if (ok) // handled after the double click, as a posted message
            QMetaObject::invokeMethod(
                this, [this, number] { NumberPicked(number); }, Qt::QueuedConnection);
    });
}

void TMeranieTab::buildGrid() {
    gbVysledky = named(new QGroupBox(QStringLiteral("Výsledky:")), "gbVysledky");
    sgVysledky = named(new TimesGrid, "sgVysledky");
    auto* delegate = new GridDelegate(*this, sgVysledky);
    sgVysledky->setItemDelegate(delegate);
    // Enter commits the cell and moves the cursor down, unless a lap has meanwhile put the cursor
    // into its own row.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this,
            [this, delegate](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                if (hint != QAbstractItemDelegate::SubmitModelCache)
                    return;
                const int row = sgVysledky->currentRow();
                if (row > 0 && row == delegate->committedRow && row + 1 < sgVysledky->rowCount())
                    sgVysledky->setCurrentCell(row + 1, sgVysledky->currentColumn());
            });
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
    btnStartTabula = named(new QPushButton(QStringLiteral("Štartovná tabuľa")), "btnStartTabula");
    btnStartTabula->setCheckable(true);
    btnStartTabula->setEnabled(false);
    btnVyslTabula = named(new QPushButton(QStringLiteral("Výsledková tabuľa")), "btnVyslTabula");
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
    infoLayout->addWidget(gbNaStarte);
    infoLayout->addWidget(gbNaTrati, 1);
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
    if (watched == splitter && event->type() == QEvent::Resize)
        emit areaResized();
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
        lvStartList->clear();
        for (const TPretekar& p : std::as_const(m_starters))
            new QTreeWidgetItem(lvStartList, {QString::number(p.StartCislo), p.Meno});
        m_dm.OnCourseChanged = true;
    }
    if (m_dm.OnCourseChanged) {
        m_dm.OnCourseChanged = false;
        const QList<NaTratiRow> rows = OnCourse(m_dm, reading);
        lvNaTrati->clear();
        for (const NaTratiRow& r : rows)
            new QTreeWidgetItem(lvNaTrati, {QString::number(r.StartCislo), r.Priezvisko,
                                            r.Kolmary + QLatin1Char(' ') + r.Kategoria});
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
        // Once the edit has closed: a finish that came while a question was open takes the cursor,
        // and when a box took the focus from the cell editor (gone now), the typing goes on in the
        // grid.
        QMetaObject::invokeMethod(
            this,
            [this, lapRow = std::exchange(m_pendingTypingRow, 0)] {
                if (lapRow)
                    sgVysledky->moveToTypingRow(lapRow);
                if (!sgVysledky->window()->focusWidget())
                    sgVysledky->setFocus();
            },
            Qt::QueuedConnection);
    });
    FinishDesk::RowTexts texts = rowTexts(*sgVysledky, row);
    // Only a changed start number asks before its former finish goes.
    const QString formerNumber = column == NumberColumn && newText != oldText ? oldText : texts.number;
    FinishDesk::RowOutcome outcome = FinishDesk::RowOutcome::Entered;
    std::optional<FinishDesk::EnteredFinish> entered;
    if (!guarded([&] { outcome = FinishDesk::EnterRow(m_dm, texts, formerNumber, multiLap(), &entered); }))
        return;
    writeRow(*sgVysledky, row, texts);
    if (entered)
        ShowOnBoard(*entered);
    if (outcome == FinishDesk::RowOutcome::Entered && row == sgVysledky->rowCount() - 1)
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
}

void TMeranieTab::TabShown() {
    btnStartTabula->setEnabled(m_settings && m_settings->intervalStart());
    sgVysledky->setFocus();
}
