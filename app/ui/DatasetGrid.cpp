/*
 * Keeps a table view and a dataset on the same row, and drives the dataset from a row of buttons.
 * Selecting a row moves the dataset's cursor, and a cursor moved elsewhere comes back through the
 * model's signals to followCursor; the flag m_moving stops that second path from starting the
 * first again. Errors of the dataset's actions are caught here and shown through the prompts.
 */
#include "app/ui/DatasetGrid.h"

#include "app/Dataset.h"
#include "app/Prompts.h"
#include "app/ui/DatasetModel.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QToolButton>

DatasetGrid::DatasetGrid(DatasetModel* model, Prompts& prompts, QWidget* parent)
    : QTableView(parent)
    , m_model(model)
    , m_prompts(prompts) {
    setModel(model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsMovable(true);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (m_moving || !current.isValid())
                    return;
                Dataset& ds = m_model->dataset();
                // Model rows and recNo count alike, so equal numbers mean that the cursor is
                // already there and needs no move.
                if (!ds.active() || current.row() == ds.recNo())
                    return;
                try {
                    ds.moveTo(current.row());
                } catch (const KolmaryError& e) {
                    m_prompts.error(e.message());
                }
            });
    connect(model, &DatasetModel::currentRowChanged, this, &DatasetGrid::followCursor);
    // A reset clears the view's current index, so the row is taken again from the dataset's
    // cursor.
    connect(model, &QAbstractItemModel::modelReset, this,
            [this] { followCursor(m_model->dataset().recNo()); });
    connect(model, &QAbstractItemModel::modelReset, this, &DatasetGrid::applyColumnWidths);
    applyColumnWidths();
}

void DatasetGrid::keyPressEvent(QKeyEvent* event) {
    Dataset& ds = m_model->dataset();
    // The modifiers must be exactly Ctrl: with Shift held too, or on a closed or empty dataset,
    // the key goes on to the table view.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier && ds.active() &&
        !ds.isEmpty()) {
        if (m_prompts.question(QStringLiteral("Kolmary"), QStringLiteral("Zmazať záznam?"))) {
            try {
                ds.remove();
            } catch (const KolmaryError& e) {
                m_prompts.error(e.message());
            }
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
    // No focus widget at all counts as leaving the grid.
    const bool toOwnEditor = now && isAncestorOf(now);
    // Only a new row that nobody has typed into is dropped; one with changes stays in the Insert
    // state.
    if (!toOwnEditor && ds.state() == Dataset::State::Insert && !ds.rowModified())
        ds.cancel();
    QTableView::focusOutEvent(event);
}

void DatasetGrid::applyColumnWidths() {
    const auto& columns = m_model->columns();
    // A width of 0 or less leaves the column at the view's own width.
    for (int c = 0; c < columns.size(); ++c)
        if (columns.at(c).width > 0)
            setColumnWidth(c, columns.at(c).width);
}

void DatasetGrid::followCursor(int row) {
    // The cursor of an empty dataset may have no row in the model; the selection then stays as it
    // is.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() == row)
        return;
    m_moving = true;
    // The column is kept, so that following the cursor does not throw the operator back to the
    // first column.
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
    // Both hints and m_buttons are indexed by the number of the Button value, so the enum, the
    // table above and this list must keep one order: Edit, third in the table, must be 2 to get
    // "Oprav".
    const QString hints[] = {QStringLiteral("Nový"), QStringLiteral("Zmaž"), QStringLiteral("Oprav"),
                             QStringLiteral("Ulož"), QStringLiteral("Zruš")};
    for (const auto& [which, caption] : buttons) {
        auto* b = new QToolButton;
        b->setText(caption);
        b->setToolTip(hints[int(which)]);
        layout->addWidget(b);
        m_buttons.append(b);
        // The init capture copies the value, as a structured binding cannot be captured directly
        // before C++20.
        connect(b, &QToolButton::clicked, this, [this, which = which] { click(which); });
    }
    layout->addStretch();
}

QToolButton* DatasetNavigator::button(Button b) const {
    return m_buttons.at(int(b));
}

void DatasetNavigator::click(Button b) {
    try {
        // Any button first opens a closed dataset; a failure to open is shown like that of the
        // action itself.
        if (!m_ds.active())
            m_ds.open();
        switch (b) {
        case Button::Insert:
            m_ds.checkBrowseMode();
            m_ds.insert();
            break;
        case Button::Delete:
            // An empty dataset returns before the question is asked.
            if (m_ds.isEmpty() ||
                !m_prompts.question(QStringLiteral("Kolmary"), QStringLiteral("Zmazať záznam?")))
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
    } catch (const KolmaryError& e) {
        m_prompts.error(e.message());
        return;
    }
    // Reached only after Insert and Edit, which leave the switch with break; the other buttons, an
    // Edit on an empty dataset and errors return earlier. It stands outside the try, so an error
    // thrown by the callback is not shown here.
    if (afterAction)
        afterAction(b);
}
