// The times grid of the timing tab: a row per lap, the start number typed into it and handed to the
// finish desk's rules, and the grid's own operations (duplicate, delete, copy, a number picked).
#include "foundation/KolmaryError.h"
#include "racedata/TDM.h"
#include "timing/FinishDesk.h"
#include "timing/TimesFiles.h"
#include "timing/ui/MeranieTab.h"
#include "timing/ui/TimesGrid.h"
#include "widgets/TabSupport.h"
#include "widgets/WidgetHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QVBoxLayout>
#include <utility>

namespace {

constexpr int TimeColumn = TimesGrid::TimeColumn;
constexpr int NumberColumn = TimesGrid::NumberColumn;
constexpr int NameColumn = TimesGrid::NameColumn;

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
