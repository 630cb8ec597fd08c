#include "widgets/DatasetGrid.h"

#include "foundation/Dataset.h"
#include "foundation/DateTime.h"
#include "foundation/Prompts.h"
#include "widgets/DatasetModel.h"
#include "widgets/ImmediateCommitDelegate.h"
#include "widgets/TabSupport.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

DatasetGrid::DatasetGrid(DatasetModel* model, Prompts& prompts, QWidget* parent)
    : QTableView(parent)
    , m_model(model)
    , m_prompts(prompts) {
    setModel(model);
    setItemDelegate(new ImmediateCommitDelegate(this));
    useCompactFont();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // The column titles: the operator resizes and moves the columns by them; a title click does
    // something only where a tab makes it order the rows.
    QHeaderView* titles = horizontalHeader();
    titles->setVisible(true);
    titles->setSectionsMovable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setSectionsClickable(false);
    titles->setHighlightSections(false);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (m_moving || !current.isValid())
                    return;
                Dataset& ds = m_model->dataset();
                if (!ds.active() || current.row() == ds.recNo())
                    return;
                ReportErrors(m_prompts, [&] { ds.moveTo(current.row()); });
            });
    connect(model, &DatasetModel::currentRowChanged, this, &DatasetGrid::followCursor);
    connect(model, &QAbstractItemModel::modelReset, this,
            [this] { followCursor(m_model->dataset().recNo()); });
    // Reopening the dataset (every filter and ordering does) keeps the widths the operator gave the
    // columns; they are laid out again only when the columns' fields change.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (columnKinds() != m_widthsFor)
            applyColumnWidths();
    });
    applyColumnWidths();
}

QVector<int> DatasetGrid::columnKinds() const {
    QVector<int> kinds;
    const Dataset& ds = m_model->dataset();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int field = m_model->fieldOfColumn(c);
        kinds.append(field >= 0 && field < ds.fieldCount() ? int(ds.fieldDef(field).kind) : -1);
    }
    return kinds;
}

void DatasetGrid::keyPressEvent(QKeyEvent* event) {
    Dataset& ds = m_model->dataset();
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier && ds.active() &&
        !ds.isEmpty()) {
        if (m_prompts.question(QStringLiteral("Kolmary"), QStringLiteral("Zmazať záznam?"),
                               Prompts::Icon::Question, Prompts::Default::No)) {
            ReportErrors(m_prompts, [&] { ds.remove(); });
        }
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DatasetGrid::focusOutEvent(QFocusEvent* event) {
    Dataset& ds = m_model->dataset();
    // An editor opened inside the grid is still the grid's own focus.
    QWidget* now = QApplication::focusWidget();
    const bool toOwnEditor = now && isAncestorOf(now);
    // A dialog taking the focus (the entry dialog of this very row) is no leaving of the grid; a
    // menu or another control is.
    const bool toDialog = event->reason() == Qt::ActiveWindowFocusReason && QApplication::activeModalWidget();
    if (!toOwnEditor && !toDialog && ds.state() == Dataset::State::Insert && !ds.rowModified())
        ds.cancel();
    QTableView::focusOutEvent(event);
}

namespace {

// The column widths are pixels of the small desktop font of race-office PCs, whose characters are
// about this wide on average.
constexpr double DesignCharWidth = 5.5;
// The grid font is made smaller to come near that, but never below this size.
constexpr double SmallestPointSize = 7.5;

} // namespace

void DatasetGrid::useCompactFont() {
    QFont f = font();
    if (f.pointSizeF() <= 0)
        return;
    while (f.pointSizeF() - 0.5 >= SmallestPointSize && QFontMetrics(f).averageCharWidth() > DesignCharWidth)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    setFont(f);
    horizontalHeader()->setFont(f);
}

void DatasetGrid::finishCellEditing() {
    if (state() != QAbstractItemView::EditingState)
        return;
    // A refused text shows a box, in whose time the editor may be closed and deleted.
    QPointer<QWidget> editor = QApplication::focusWidget();
    if (!editor || editor == this || !isAncestorOf(editor))
        return;
    commitData(editor);
    if (editor && state() == QAbstractItemView::EditingState)
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DatasetGrid::typeIntoCurrentRow() {
    const Dataset& ds = m_model->dataset();
    const int row = ds.recNo();
    if (row < 0 || row >= m_model->rowCount())
        return;
    int column = 0;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int field = m_model->fieldOfColumn(c);
        if (field >= 0 && field < ds.fieldCount() && ds.value(field).isNull()) {
            column = c;
            break;
        }
    }
    setFocus(Qt::OtherFocusReason);
    m_moving = true;
    setCurrentIndex(m_model->index(row, column));
    m_moving = false;
    scrollTo(currentIndex());
}

void DatasetGrid::applyColumnWidths() {
    m_widthsFor = columnKinds();
    // A font still wider than the design widens every column alike.
    const double scale = std::max(1.0, fontMetrics().averageCharWidth() / DesignCharWidth);
    // A time is never cut: its column is at least as wide as the longest time it shows (a time of
    // day, or a race time under ten hours).
    const Dataset& ds = m_model->dataset();
    const double longestTime = DateTime::fromTime(19, 59, 59, 999);
    const double longestRaceTime = DateTime::fromTime(9, 59, 59, 999);
    const int cellMargins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 4;
    const auto& columns = m_model->columns();
    QVector<int> widths(columns.size(), 0);
    int widened = 0;
    int widest = -1;
    for (int c = 0; c < columns.size(); ++c) {
        const DatasetModel::Column& column = columns.at(c);
        if (column.width <= 0)
            continue;
        QString sample;
        const int field = m_model->fieldOfColumn(c);
        if (!column.displayFormat.isEmpty())
            sample = ds.formats().formatDateTime(column.displayFormat, longestRaceTime);
        else if (field >= 0 && ds.fieldDef(field).kind == FieldKind::Time)
            sample = ds.formats().formatTime(longestTime);
        const int designed = qRound(column.width * scale);
        const int needed = sample.isEmpty() ? 0 : fontMetrics().horizontalAdvance(sample) + cellMargins;
        widths[c] = std::max(designed, needed);
        widened += widths.at(c) - designed;
        if (sample.isEmpty() && (widest < 0 || widths.at(c) > widths.at(widest)))
            widest = c;
    }
    // The widest text column (a name, elided when long) gives back what the times took, so the
    // grid keeps its designed width and the placings stay in view.
    if (widest >= 0)
        widths[widest] = std::max(widths.at(widest) - widened, widths.at(widest) * 2 / 3);
    for (int c = 0; c < columns.size(); ++c)
        if (widths.at(c) > 0)
            setColumnWidth(c, widths.at(c));
}

void DatasetGrid::followCursor(int row) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() == row)
        return;
    m_moving = true;
    setCurrentIndex(m_model->index(row, current.isValid() ? current.column() : 0));
    m_moving = false;
}

DatasetNavigator::DatasetNavigator(Dataset& ds, Prompts& prompts, QWidget* parent)
    : QWidget(parent)
    , m_ds(ds)
    , m_prompts(prompts) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const std::pair<Button, QString> buttons[] = {
        {Button::Insert, QStringLiteral("+")}, {Button::Delete, QStringLiteral("−")},
        {Button::Edit, QStringLiteral("▲")},   {Button::Post, QStringLiteral("✓")},
        {Button::Cancel, QStringLiteral("✗")},
    };
    const QString hints[] = {QStringLiteral("Nový"), QStringLiteral("Zmaž"), QStringLiteral("Oprav"),
                             QStringLiteral("Ulož"), QStringLiteral("Zruš")};
    const char* names[] = {"nbInsert", "nbDelete", "nbEdit", "nbPost", "nbCancel"};
    for (const auto& [which, caption] : buttons) {
        auto* b = new QToolButton;
        b->setObjectName(QLatin1String(names[int(which)]));
        b->setText(caption);
        b->setToolTip(hints[int(which)]);
        layout->addWidget(b);
        m_buttons.append(b);
        connect(b, &QToolButton::clicked, this, [this, which = which] { click(which); });
    }
    layout->addStretch();
}

QToolButton* DatasetNavigator::button(Button b) const {
    return m_buttons.at(int(b));
}

void DatasetNavigator::click(Button b) {
    bool acted = false; // the insert or the edit took place: afterAction follows
    // A cell still being edited is stored in its row before any button acts on the row.
    if (m_grid)
        m_grid->finishCellEditing();
    ReportErrors(m_prompts, [&] {
        if (!m_ds.active())
            m_ds.open();
        switch (b) {
        case Button::Insert:
            m_ds.checkBrowseMode();
            m_ds.insert();
            break;
        case Button::Delete:
            if (m_ds.isEmpty() ||
                !m_prompts.question(QStringLiteral("Kolmary"), QStringLiteral("Zmazať záznam?"),
                                    Prompts::Icon::Question, Prompts::Default::No))
                return;
            m_ds.remove();
            return;
        case Button::Edit:
            if (m_ds.isEmpty())
                return;
            if (!m_ds.editing())
                m_ds.edit();
            break;
        case Button::Post:
            if (m_ds.editing())
                m_ds.post();
            return;
        case Button::Cancel:
            if (m_ds.editing())
                m_ds.cancel();
            return;
        }
        acted = true;
    });
    // A new row is typed in its own grid, never into the control that had the keyboard before.
    if (acted && b == Button::Insert && m_grid)
        m_grid->typeIntoCurrentRow();
    if (acted && afterAction)
        afterAction(b);
}
