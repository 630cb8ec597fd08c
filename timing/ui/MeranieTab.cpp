#include "timing/ui/MeranieTab.h"

#include "app/DateTime.h"
#include "app/KolmaryError.h"
#include "app/TDM.h"
#include "app/ui/Kolmary2.h"
#include "platform/SerialComPort.h"
#include "platform/Tone.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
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
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

template <class W> W* named(W* object, const char* name) {
    object->setObjectName(QLatin1String(name));
    return object;
}

constexpr int TimeColumn = 1;
constexpr int NumberColumn = 2;
constexpr int NameColumn = 3;

// The times grid: its cell editor can be closed without storing what it holds, and the cell to type
// into stays in sight when the grid changes its height.
class TimesGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

    // Closes an open cell editor and drops its text; the cell keeps what it held.
    void cancelEdit() {
        if (state() != EditingState)
            return;
        QWidget* editor = indexWidget(currentIndex());
        for (int r = 0; !editor && r < rowCount(); ++r)
            for (int c = 0; !editor && c < columnCount(); ++c)
                editor = indexWidget(model()->index(r, c));
        if (editor)
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QTableWidget::resizeEvent(event);
        if (currentIndex().isValid())
            scrollTo(currentIndex());
    }
};

// The race clock: drawn in its full size where its column has room, in a smaller font where the
// column is narrower (the information column beside it keeps its buttons whole), never cut off.
class ClockLabel : public QLabel {
public:
    ClockLabel(const QString& text, const QFont& full)
        : QLabel(text)
        , m_full(full) {
        setFont(full);
    }
    QSize sizeHint() const override { return scaled(1.0); }
    QSize minimumSizeHint() const override { return scaled(0.5); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    QSize scaled(double factor) const {
        const QFontMetrics metrics(m_full);
        const int margins = 2 * margin() + contentsMargins().left() + contentsMargins().right() + 4;
        return {int(metrics.horizontalAdvance(text()) * factor) + margins,
                metrics.height() + 2 * margin() + contentsMargins().top() + contentsMargins().bottom()};
    }
    void fit() {
        const int room = contentsRect().width() - 2 * margin();
        QFont font = m_full;
        int size = m_full.pixelSize();
        while (size > 8 && QFontMetrics(font).horizontalAdvance(text()) > room)
            font.setPixelSize(--size);
        if (font != this->font())
            setFont(font);
    }

    QFont m_full;
};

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

// Ctrl+Shift+Delete in the grid deletes all times.
class GridKeys : public QObject {
public:
    GridKeys(TMeranieTab& tab, QObject* parent)
        : QObject(parent)
        , m_tab(tab) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Delete &&
                (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) ==
                    (Qt::ShiftModifier | Qt::ControlModifier)) {
                m_tab.DeleteAllTimes();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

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

} // namespace

void ModifierButton::mouseReleaseEvent(QMouseEvent* event) {
    m_modifiers = event->modifiers();
    QPushButton::mouseReleaseEvent(event);
}

void ModifierButton::keyPressEvent(QKeyEvent* event) {
    m_modifiers = event->modifiers();
    QPushButton::keyPressEvent(event);
}

void PortComboBox::showPopup() {
    const QString text = currentText();
    clear();
    addItems(ListComPorts());
    setEditText(text);
    QComboBox::showPopup();
}

TMeranieTab::TMeranieTab(TDM& dm, QWidget* page, MenuEntries menu, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_menu(menu) {
    m_log = std::make_unique<StopkyLog>(dm.dataFile(QStringLiteral("kolmary.log")), dm.clock());
    m_tone = std::make_unique<Tone>();
    m_stopwatch = std::make_unique<TStopky>(dm.clock(), *m_log, m_tone.get(), SerialComPort::factory());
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

TMeranieTab::~TMeranieTab() = default;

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

    gbVysledky = named(new QGroupBox(QStringLiteral("Výsledky:")), "gbVysledky");
    sgVysledky = named(new TimesGrid(2, 4), "sgVysledky");
    // The title row stays in sight: its texts are shown in the grid's own header, while the row
    // itself stays row 0 of the grid (hidden from view), as the autosave file and the row numbers
    // count it.
    QHeaderView* titles = sgVysledky->horizontalHeader();
    titles->setSectionsClickable(false);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(true);
    sgVysledky->verticalHeader()->hide();
    sgVysledky->verticalHeader()->setDefaultSectionSize(24);
    sgVysledky->setAlternatingRowColors(true);
    sgVysledky->setSelectionMode(QAbstractItemView::SingleSelection);
    sgVysledky->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                                QAbstractItemView::EditKeyPressed);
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
    sgVysledky->installEventFilter(new GridKeys(*this, sgVysledky));
    clearGrid();
    fitColumns();

    popupVysledky = named(new QMenu(sgVysledky), "popupVysledky");
    const auto entry = [this](const char* name, const QString& caption, const QKeySequence& keys) {
        QAction* a = named(popupVysledky->addAction(caption), name);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        sgVysledky->addAction(a);
        return a;
    };
    mnuDupCas = entry("mnuDupCas", QStringLiteral("Duplikuj čas"), QKeySequence(Qt::CTRL | Qt::Key_D));
    mnuZmazCas1 = entry("mnuZmazCas1", QStringLiteral("Zmaž"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    mnuZmazCasy = entry("mnuZmazCasy", QStringLiteral("Zmaž všetko"), {});
    mnuTlacDiplom = entry("mnuTlacDiplom", QStringLiteral("Diplom"), QKeySequence(Qt::Key_F9));
    mnuTlacDiplom->setEnabled(false); // diploma printing is not part of this tab yet
    mnuCasyToClipboard = entry("mnuCasyToClipboard", QStringLiteral("do Schránky"), {});
    sgVysledky->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sgVysledky, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex at = sgVysledky->indexAt(pos);
        if (at.isValid() && at.row() > 0 && at.column() > 0)
            sgVysledky->setCurrentCell(at.row(), at.column());
        popupVysledky->popup(sgVysledky->viewport()->mapToGlobal(pos));
    });
    connect(mnuDupCas, &QAction::triggered, this, &TMeranieTab::DuplicateTime);
    connect(mnuZmazCas1, &QAction::triggered, this, &TMeranieTab::DeleteOneTime);
    connect(mnuZmazCasy, &QAction::triggered, this, &TMeranieTab::DeleteAllTimes);
    connect(mnuCasyToClipboard, &QAction::triggered, this, &TMeranieTab::CopyToClipboard);
    auto* gridLayout = new QVBoxLayout(gbVysledky);
    gridLayout->addWidget(sgVysledky);

    btnStartTabula = named(new QPushButton(QStringLiteral("Štartovná tabuľa")), "btnStartTabula");
    btnStartTabula->setCheckable(true);
    btnStartTabula->setEnabled(false);
    btnVyslTabula = named(new QPushButton(QStringLiteral("Výsledková tabuľa")), "btnVyslTabula");
    btnVyslTabula->setCheckable(true);
    btnVyslTabula->setToolTip(QStringLiteral("(F12)"));
    btnVyslTabula->setEnabled(false); // the boards come with their own windows

    auto* side1 = new QVBoxLayout(psSide1);
    side1->setContentsMargins(0, 0, 0, 0);
    side1->addWidget(gbCas);
    side1->addWidget(gbVysledky, 1);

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

    // The information column narrows (F11) down to the width of its board buttons; the lists in it
    // and the grid beside it give way, the clock side keeps its content.
    lvStartList->setMinimumWidth(1);
    lvNaTrati->setMinimumWidth(1);
    sgVysledky->setMinimumWidth(1);
    splitter->addWidget(psSide1);
    splitter->addWidget(psSide2);
    splitter->setSizes({530, 90});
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

QString TMeranieTab::folder() const {
    return m_dm.dataDir();
}

bool TMeranieTab::guarded(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const KolmaryError& e) {
        m_dm.prompts().error(e.message());
    }
    return false;
}

bool TMeranieTab::multiLap() const {
    return m_settings && m_settings->cbViacKolove->isChecked();
}

QString TMeranieTab::portText() const {
    return m_settings ? m_settings->cbCOMPort->currentText() : QString();
}

// --- the grid

QString TMeranieTab::cell(int row, int column) const {
    const QTableWidgetItem* item = sgVysledky->item(row, column);
    return item ? item->text() : QString();
}

void TMeranieTab::setCell(int row, int column, const QString& text) {
    QTableWidgetItem* item = sgVysledky->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        if (row == 0 || column == 0)
            item->setFlags(Qt::ItemIsEnabled);
        sgVysledky->setItem(row, column, item);
    }
    item->setText(text);
}

void TMeranieTab::ensureRows(int count) {
    const int before = sgVysledky->rowCount();
    if (count <= before)
        return;
    sgVysledky->setRowCount(count);
    for (int r = before; r < count; ++r)
        for (int c = 0; c < 4; ++c)
            setCell(r, c, QString());
}

void TMeranieTab::clearGrid() {
    sgVysledky->setRowCount(0);
    ensureRows(2);
    setCell(0, TimeColumn, QStringLiteral("Čas"));
    setCell(0, NumberColumn, QStringLiteral("Štart.číslo"));
    setCell(0, NameColumn, QStringLiteral("Meno"));
    showTitles();
}

void TMeranieTab::showTitles() {
    for (int c = 0; c < sgVysledky->columnCount(); ++c)
        sgVysledky->setHorizontalHeaderItem(c, new QTableWidgetItem(cell(0, c)));
    sgVysledky->setRowHidden(0, true);
}

void TMeranieTab::fitColumns() {
    // Every finish time and every title fits its column whole: the given widths grow with the font.
    const QFontMetrics cells(sgVysledky->font());
    const QFontMetrics heads(sgVysledky->horizontalHeader()->font());
    QStyle* style = sgVysledky->style();
    const int cellMargins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, sgVysledky) + 1) +
                            4; // the grid line and the cell editor's frame
    const int headMargins = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, sgVysledky) + 4;
    int time = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        const QString d(2, QLatin1Char(digit));
        time = std::max(time, cells.horizontalAdvance(d + QLatin1Char(':') + d + QLatin1Char(':') + d +
                                                      m_dm.formats().decimalSeparator + d + d.left(1)));
    }
    // The name column, the last one, fills the rest of the grid's width (the title row's header
    // stretches it), so the names need no sideways scrolling at the window's start width.
    const int widths[] = {45, 85, 70};
    for (int c = 0; c < NameColumn; ++c) {
        int width = std::max(widths[c], heads.horizontalAdvance(cell(0, c)) + headMargins);
        if (c == 0)
            width = std::max(width, cells.horizontalAdvance(QStringLiteral("9999")) + cellMargins);
        if (c == TimeColumn)
            width = std::max(width, time + cellMargins);
        sgVysledky->setColumnWidth(c, width);
    }
}

void TMeranieTab::loadGrid(const QList<QStringList>& rows) {
    sgVysledky->setRowCount(0);
    ensureRows(std::max<int>(2, int(rows.size())));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 4 && c < rows.at(r).size(); ++c)
            setCell(r, c, rows.at(r).at(c));
    showTitles();
    // One empty row always waits below the last used one.
    const int last = sgVysledky->rowCount() - 1;
    if (last > 0 && !(cell(last, 1).isEmpty() && cell(last, 2).isEmpty() && cell(last, 3).isEmpty()))
        ensureRows(last + 2);
}

QList<QStringList> TMeranieTab::GridRows() const {
    QList<QStringList> rows;
    for (int r = 0; r < sgVysledky->rowCount(); ++r)
        rows.append({cell(r, 0), cell(r, 1), cell(r, 2), cell(r, 3)});
    return rows;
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
    QString text = *answer;
    QChar sign;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        sign = text.at(0);
        text.remove(0, 1);
    }
    const std::optional<double> time = m_dm.formats().parseTime(text.trimmed());
    if (!time) {
        m_dm.prompts().error(QStringLiteral("\"%1\" nie je platný čas").arg(text));
        return;
    }
    double initial = 0;
    if (sign == QLatin1Char('-'))
        initial = -*time;
    else if (sign == QLatin1Char('+'))
        initial = *time;
    else if (DateTime::toMs(*time) != 0)
        initial = DateTime::timeOnly(m_dm.clock().nowValue()) - *time;
    StartAt(initial);
}

void TMeranieTab::StartAt(double initialReading) {
    setRunningControls(true);
    if (m_stopwatch->Running())
        return;
    m_stopwatch->SetPort(portText());
    m_stopwatch->Start(initialReading);
    guarded([&] { RefreshLists(true, m_stopwatch->Elapsed()); });
    // A start that cannot write the recovery file goes on without it.
    TimesFiles::WriteRecoveryFile(TimesFiles::RecoveryFilePath(), m_dm.clock().nowValue() - initialReading);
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
    QFile::remove(TimesFiles::RecoveryFilePath());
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
    m_tone->beep(5000, 200);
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
        static_cast<TimesGrid*>(sgVysledky)->cancelEdit();
    int last = sgVysledky->rowCount() - 1;
    while (last > 0 && cell(last, TimeColumn).isEmpty())
        --last;
    const int row = last + 1;
    ensureRows(row + 1);
    setCell(row, 0, QString::number(row));
    setCell(row, TimeColumn, TimesFiles::FinishTimeText(reading, m_dm.formats()));
    if (row == sgVysledky->rowCount() - 1)
        ensureRows(row + 2);
    if (m_validating)
        m_pendingTypingRow = row;
    else
        moveToTypingRow(row);
    saveGrid();
}

void TMeranieTab::moveToTypingRow(int row) {
    if (row <= 0 || row >= sgVysledky->rowCount())
        return;
    sgVysledky->setCurrentCell(row, NumberColumn);
    // The row to type into stays in sight whatever the grid's height, with the empty row below it
    // when there is room.
    if (row + 1 < sgVysledky->rowCount())
        sgVysledky->scrollToItem(sgVysledky->item(row + 1, NumberColumn));
    sgVysledky->scrollToItem(sgVysledky->item(row, NumberColumn));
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
                    moveToTypingRow(lapRow);
                if (!sgVysledky->window()->focusWidget())
                    sgVysledky->setFocus();
            },
            Qt::QueuedConnection);
    });
    Prompts& prompts = m_dm.prompts();
    const QString timeText = cell(row, TimeColumn);

    if (column == NumberColumn && newText != oldText && !oldText.isEmpty()) {
        if (newText.isEmpty()) {
            if (!prompts.question(QStringLiteral("Zmazanie"),
                                  QStringLiteral("Naozaj zmazať štartovné číslo ") + oldText +
                                      QLatin1Char('?'),
                                  Prompts::Icon::Question, Prompts::Default::No)) {
                setCell(row, NumberColumn, oldText);
                saveGrid(); // a finish saved while the question was open saw the new text
                return;
            }
        } else if (!prompts.question(QStringLiteral("Zmena"),
                                     QStringLiteral("Naozaj zmeniť štartovné číslo ") + oldText +
                                         QStringLiteral(" na ") + newText +
                                         QStringLiteral(" ?\nZmazať staré a vložiť nové?"),
                                     Prompts::Icon::Question, Prompts::Default::No)) {
            setCell(row, NumberColumn, oldText);
            saveGrid();
            return;
        }
        QString parsedTime = timeText;
        double reading = 0;
        bool whole = false;
        const qint64 oldNumber = oldText.toLongLong(&whole);
        if (whole && m_dm.ParseFinishTime(parsedTime, reading) &&
            !guarded([&] { m_dm.DeleteFinish(oldNumber, reading); }))
            return;
    }

    QString entry = cell(row, NumberColumn);
    const bool startTimeEntry = entry.startsWith(QLatin1Char('-')) || entry.startsWith(QLatin1Char('s'));
    if (startTimeEntry)
        entry.remove(0, 1);
    QString parsedTime = timeText;
    double reading = 0;
    bool whole = false;
    const qint64 number = entry.toLongLong(&whole);
    if (m_dm.ParseFinishTime(parsedTime, reading) && whole) {
        TStartVyslInfo info;
        if (startTimeEntry) {
            // An unknown number is reported and the row is left as it was, unsaved.
            if (!guarded([&] { m_dm.StartTimeEntry(number, reading, info); }))
                return;
        } else {
            bool ok = false;
            if (!guarded([&] { ok = m_dm.FinishEntry(number, multiLap(), reading, info); }))
                return;
            if (ok && multiLap()) {
                const double net = reading - info.StartTime;
                const double difference = net - info.PreviousTime;
                const QString sign = info.PreviousTime > net ? QStringLiteral("-") : QStringLiteral("+");
                info.NameText = QStringLiteral("%1 (%2%3)")
                                    .arg(info.NameText, sign,
                                         m_dm.formats().formatDateTime(m_dm.formats().longTimeFormat,
                                                                       std::fabs(difference)));
            } else if (!ok) {
                info.NameText = QStringLiteral("%1! (%2)").arg(number).arg(info.NameText);
                setCell(row, NumberColumn, QString());
            }
        }
        setCell(row, TimeColumn, parsedTime);
        setCell(
            row, NameColumn,
            QStringLiteral("%1 (%2./%3.)").arg(info.NameText).arg(info.PlaceCategory).arg(info.PlaceOverall));
    }
    if (row == sgVysledky->rowCount() - 1)
        ensureRows(row + 2);
    saveGrid();
}

void TMeranieTab::DuplicateTime() {
    const int row = sgVysledky->currentRow();
    if (row <= 0)
        return;
    const std::optional<double> time = m_dm.formats().parseTime(cell(row, TimeColumn));
    if (!time)
        return;
    sgVysledky->insertRow(row + 1);
    for (int c = 0; c < 4; ++c)
        setCell(row + 1, c, QString());
    setCell(row + 1, TimeColumn, TimesFiles::FinishTimeText(*time + DateTime::fromMs(100), m_dm.formats()));
    saveGrid();
}

void TMeranieTab::DeleteOneTime() {
    const int row = sgVysledky->currentRow();
    if (row <= 0)
        return;
    if (!m_dm.prompts().question(QStringLiteral("Zmazanie"), QStringLiteral("Naozaj zmazať čas?"),
                                 Prompts::Icon::Question, Prompts::Default::No))
        return;
    const std::optional<double> time = m_dm.formats().parseTime(cell(row, TimeColumn));
    bool whole = false;
    const qint64 number = cell(row, NumberColumn).toLongLong(&whole);
    if (time && whole) {
        if (!guarded([&] { m_dm.DeleteFinish(number, *time); }))
            return;
        setCell(row, NumberColumn, QString());
        setCell(row, NameColumn, QString());
    } else {
        for (int c = TimeColumn; c <= NameColumn; ++c)
            setCell(row, c, QString());
    }
    saveGrid();
}

void TMeranieTab::DeleteAllTimes() {
    if (!m_dm.prompts().question(QStringLiteral("Zmazanie"), QStringLiteral("Naozaj zmazať všetky časy?"),
                                 Prompts::Icon::Question, Prompts::Default::No))
        return;
    clearGrid();
    m_csvName.clear();
    const QString preset = QDir(folder()).filePath(QLatin1String(TimesFiles::PresetFileName));
    if (QFile::exists(preset))
        loadGrid(TimesFiles::LoadGrid(preset));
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
    const QString oldText = cell(row, NumberColumn);
    const QString newText = QString::number(number);
    setCell(row, NumberColumn, newText);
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
            loadGrid(TimesFiles::LoadGrid(saved.first().filePath()));
            m_csvName = saved.first().fileName();
        }
    }
    if (selectTab)
        selectTab();
}

void TMeranieTab::TabShown() {
    btnStartTabula->setEnabled(m_settings && m_settings->rbIntervalovyStart->isChecked());
    sgVysledky->setFocus();
}
