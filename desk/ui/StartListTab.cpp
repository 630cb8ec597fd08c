/*
 * Builds the start-list tab and connects its filters, buttons, popup menu and grid to operations
 * on the Qstartlist dataset. Filter texts go to StartListDesk::SetFilter, while a click on a
 * filter edit or a column title sets the ordering. Editing, adding and copying go through the
 * shared entry dialog, after which showCurrentRow brings the grid to the dataset's current row.
 * Commands on the current row first finish an open cell edit, and those that change the list run
 * inside guarded. The hooks printStartList and showHistory come from outside and may be unset.
 */
#include "desk/ui/StartListTab.h"

#include "desk/StartListDesk.h"
#include "desk/StartListExport.h"
#include "racedata/TDM.h"
#include "widgets/DatasetGrid.h"
#include "widgets/DatasetModel.h"
#include "widgets/TabSupport.h"
#include "widgets/WidgetHelpers.h"

#include <QBrush>
#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Shared by the import and the CSV export, so both file prompts show the same caption and file
// type.
const QString CsvCaption = QStringLiteral("Súbor so štartovou listinou:");
const QString CsvFilter = QStringLiteral("Textový súbor (*.csv)");

} // namespace

// A return inside the handler's lambda leaves only the lambda; code after the guarded call still
// runs.
template <class F> void StartListTab::guarded(F&& handler) {
    ReportErrors(m_dm.prompts(), std::forward<F>(handler));
}

// The model is made before the grid, and the grid before the menu entries and the filter bar that
// refer to it. The dialogs are kept as a bundle and asked for at each use, so no dialog pointer is
// stored here.
StartListTab::StartListTab(TDM& dm, QWidget* page, SharedDialogs dialogs)
    : QWidget(page)
    , m_dm(dm)
    , m_dialogs(std::move(dialogs)) {
    setObjectName(QStringLiteral("StartListTab"));
    FillPage(page, this);

    m_filters = new FilterEdits(
        this, [this] { fKeyUp(); }, [this](QLineEdit* e) { filterEditClick(e); });
    fKOLMARY = m_filters->add("fKOLMARY", true, 5);
    fSTART_CISLO = m_filters->add("fSTART_CISLO", true, 5);
    fKATEGORIA = m_filters->add("fKATEGORIA", true, 3);
    fPRIEZVISKO = m_filters->add("fPRIEZVISKO", true, 0);
    fMESTO = m_filters->add("fMESTO", true, 0);
    fKLUB = m_filters->add("fKLUB", false, 0);
    lPrihlaseni = new QLabel;
    lPrihlaseni->setObjectName(QStringLiteral("lPrihlaseni"));
    // font() gives read-only access, so bold is set on a copy that is then put back on the label.
    QFont bold = lPrihlaseni->font();
    bold.setBold(true);
    lPrihlaseni->setFont(bold);
    lPrihlaseni->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_model = new DatasetModel(dm.Qstartlist, this);
    // Column positions matter further down, where the filter edits are placed by number. A column
    // inserted before Klub would leave the edits behind it standing over the wrong column unless
    // that table changes too.
    m_model->setColumns({{QStringLiteral("kolmary"), QStringLiteral("Kolmary"), 44},
                         {QStringLiteral("start_cislo"), QStringLiteral("Štart.číslo"), 56},
                         {QStringLiteral("kategoria"), QStringLiteral("Kat."), 32},
                         {QStringLiteral("priezvisko"), QStringLiteral("Priezvisko"), 108},
                         {QStringLiteral("meno"), QStringLiteral("Meno"), 80},
                         {QStringLiteral("mesto"), QStringLiteral("Mesto"), 88},
                         {QStringLiteral("klub"), QStringLiteral("Klub"), 114},
                         {.field = QStringLiteral("cas_start"),
                          .title = QStringLiteral("Čas štartu"),
                          .width = 56,
                          .displayFormat = QStringLiteral("+ h:nn:ss"),
                          .plainEditText = true}});
    m_model->rowRole = &StartListTab::rowRole;
    m_model->onError = [&dm](const QString& message) {
        dm.prompts().error(message);
    };
    DBgSTARTLIST = new DatasetGrid(m_model, dm.prompts());
    DBgSTARTLIST->setObjectName(QStringLiteral("DBgSTARTLIST"));
    // Double click is left out of the edit triggers because it opens the entry dialog. A cell is
    // edited with the edit key, by typing, or by a click on a cell that is already selected.
    DBgSTARTLIST->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                                  QAbstractItemView::SelectedClicked);
    // A click on a column title orders the rows by that column.
    DBgSTARTLIST->horizontalHeader()->setSectionsClickable(true);
    // The signal carries the logical index of the section, which stays the same even if columns
    // are moved on screen.
    connect(DBgSTARTLIST->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &StartListTab::DBgSTARTLISTTitleClick);
    // The slot drops the clicked index and works on the dataset's current row, which lets the
    // button and the menu entry below use it too.
    connect(DBgSTARTLIST, &QAbstractItemView::doubleClicked, this, &StartListTab::DBgSTARTLISTDblClick);

    auto button = [](const char* name, const QString& caption) {
        return named(new QPushButton(caption), name);
    };
    // Alt+V: Alt+N opens the main menu "Nástroje".
    btnStartListNovy = button("btnStartListNovy", QStringLiteral("No&vý"));
    btnStartListOprav = button("btnStartListOprav", QStringLiteral("&Oprav"));
    btnStartListTlac = button("btnStartListTlac", QStringLiteral("&Tlač"));
    btnOpenStartList = button("btnOpenStartList", QStringLiteral("Import"));
    btnSaveStartList = button("btnSaveStartList", QStringLiteral("Export"));
    connect(btnStartListNovy, &QPushButton::clicked, this, &StartListTab::btnStartListNovyClick);
    connect(btnStartListOprav, &QPushButton::clicked, this, &StartListTab::DBgSTARTLISTDblClick);
    connect(btnOpenStartList, &QPushButton::clicked, this, &StartListTab::btnOpenStartListClick);
    connect(btnSaveStartList, &QPushButton::clicked, this, &StartListTab::btnSaveStartListClick);

    popupStartList = new QMenu(this);
    popupStartList->setObjectName(QStringLiteral("popupStartList"));
    QWidget* grid = DBgSTARTLIST;
    // Some shortcuts differ from their usual meaning: Ctrl+C copies the whole registration through
    // the entry dialog, Ctrl+X toggles DNS and Ctrl+Z deletes the row instead of undoing.
    mnuStartListNovy = NewPopupEntry(popupStartList, grid, "mnuStartListNovy", QStringLiteral("Nový"),
                                     QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuStartListCopy = NewPopupEntry(popupStartList, grid, "mnuStartListCopy", QStringLiteral("Kópia"),
                                     QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuStartListOprav = NewPopupEntry(popupStartList, grid, "mnuStartListOprav", QStringLiteral("Oprav"),
                                      QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuStartListZmaz = NewPopupEntry(popupStartList, grid, "mnuStartListZmaz", QStringLiteral("Zmaž"),
                                     QKeySequence(Qt::CTRL | Qt::Key_Z));
    mnuStartListDNS = NewPopupEntry(popupStartList, grid, "mnuStartListDNS", QStringLiteral("DNS"),
                                    QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuStartListKategoria =
        NewPopupEntry(popupStartList, grid, "mnuStartListKategoria", QStringLiteral("Kategória ..."));
    mnuStartListTlac = popupStartList->addMenu(QStringLiteral("Tlač"));
    mnuStartListTlac->setObjectName(QStringLiteral("mnuStartListTlac"));
    mnuStartListTlac1 =
        NewPopupEntry(mnuStartListTlac, grid, "mnuStartListTlac1", QStringLiteral("Štartovnú listinu"),
                      QKeySequence(Qt::CTRL | Qt::Key_T));
    mnuStartListTlacP = NewPopupEntry(mnuStartListTlac, grid, "mnuStartListTlacP",
                                      QStringLiteral("Prihlášku"), QKeySequence(Qt::Key_F9));
    mnuStartListTlacPD =
        NewPopupEntry(mnuStartListTlac, grid, "mnuStartListTlacPD", QStringLiteral("Príjmový doklad"));
    mnuStartListHist = NewPopupEntry(popupStartList, grid, "mnuStartListHist", QStringLiteral("História"),
                                     QKeySequence(Qt::SHIFT | Qt::Key_F3));
    connect(mnuStartListNovy, &QAction::triggered, this, &StartListTab::btnStartListNovyClick);
    connect(mnuStartListCopy, &QAction::triggered, this, &StartListTab::mnuStartListCopyClick);
    connect(mnuStartListOprav, &QAction::triggered, this, &StartListTab::DBgSTARTLISTDblClick);
    connect(mnuStartListZmaz, &QAction::triggered, this, &StartListTab::mnuStartListZmazClick);
    connect(mnuStartListDNS, &QAction::triggered, this, &StartListTab::mnuStartListDNSClick);
    connect(mnuStartListKategoria, &QAction::triggered, this, &StartListTab::mnuStartListKategoriaClick);
    connect(mnuStartListHist, &QAction::triggered, this, &StartListTab::mnuStartListHistClick);
    // Printing: the start-list report through the print dialog the main window hands in, the form
    // and the receipt of the current row through the entry dialog, which keeps the signatories.
    const auto printStartListNow = [this] {
        DBgSTARTLIST->finishCellEditing();
        // Tested at the click and not when the connection is made, so the hook can be set after
        // the tab is built. While it is unset, printing does nothing.
        if (printStartList)
            printStartList();
    };
    connect(btnStartListTlac, &QPushButton::clicked, this, printStartListNow);
    connect(mnuStartListTlac1, &QAction::triggered, this, printStartListNow);
    connect(mnuStartListTlacP, &QAction::triggered, this, [this] {
        DBgSTARTLIST->finishCellEditing();
        m_dialogs.entry()->PrintRegistrationForm();
    });
    connect(mnuStartListTlacPD, &QAction::triggered, this, [this] {
        DBgSTARTLIST->finishCellEditing();
        m_dialogs.entry()->PrintEntryReceipt();
    });
    AttachPopup(DBgSTARTLIST, popupStartList);

    // Each filter edit stands over the column it filters: race, number, category, surname, town, club.
    auto* filters = new ColumnFilterBar(DBgSTARTLIST);
    filters->setObjectName(QStringLiteral("StartListFilters"));
    // The columns are written out because they do not follow the order of the edits: column 4, the
    // first name, has no filter, so the fifth edit stands over column 5 and the sixth over column
    // 6.
    const std::pair<QLineEdit*, int> placed[] = {{fKOLMARY, 0},    {fSTART_CISLO, 1}, {fKATEGORIA, 2},
                                                 {fPRIEZVISKO, 3}, {fMESTO, 5},       {fKLUB, 6}};
    for (const auto& [edit, column] : placed)
        filters->place(edit, column);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b :
         {btnStartListNovy, btnStartListOprav, btnStartListTlac, btnOpenStartList, btnSaveStartList})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(lPrihlaseni);
    // As the layout of the tab, it makes the tab the parent of the controls in it, and the tab
    // then deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    auto* filteredGrid = new QVBoxLayout;
    filteredGrid->setSpacing(0);
    filteredGrid->addWidget(filters);
    filteredGrid->addWidget(DBgSTARTLIST);
    layout->addLayout(filteredGrid);
    layout->addLayout(buttons);
}

void StartListTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only when the tab is selected: restoring the minimised window shows it again as well.
    if (!event->spontaneous())
        tsStartListShow();
}

// Answers for text colour and font only. The DNS mark is tested first and outranks payment: an
// unpaid runner with a start number and DNS in the note is grey and struck out, not red.
QVariant StartListTab::rowRole(const Dataset& ds, int row, int role) {
    if (role != Qt::ForegroundRole && role != Qt::FontRole)
        return {};
    const int note = ds.fieldIndex(QStringLiteral("poznamka"));
    const int number = ds.fieldIndex(QStringLiteral("start_cislo"));
    const int payment = ds.fieldIndex(QStringLiteral("uhrada"));
    // The three fields are needed together. If one is missing from the dataset, the row keeps its
    // default look instead of being coloured on half the facts.
    if (note < 0 || number < 0 || payment < 0)
        return {};
    // Looks for the letters anywhere in the note and heeds case: "DNS, chorý" matches, "dns" does
    // not.
    if (ds.valueAt(row, note).toString().contains(QStringLiteral("DNS"))) {
        if (role == Qt::ForegroundRole)
            return QBrush(QColor(192, 192, 192));
        // Only the strike-out is set on this font; Qt's standard item delegate takes the
        // attributes left open from the view's own font.
        QFont font;
        font.setStrikeOut(true);
        return font;
    }
    if (role != Qt::ForegroundRole)
        return {};
    // Unpaid means that the field is null, so a stored 0 counts as paid. Number 17 with a null
    // payment is red, a payment of 10 without a number is green, and number 17 with a payment
    // keeps the default colour. A null number converts to 0 and so counts as no number.
    const bool unpaid = ds.valueAt(row, payment).isNull();
    const qint64 startNumber = ds.valueAt(row, number).toLongLong();
    if (unpaid && startNumber > 0)
        return QBrush(QColor(204, 0, 0));
    if (!unpaid && startNumber == 0)
        return QBrush(QColor(0, 102, 0));
    return {};
}

void StartListTab::focusSurnameFilter() {
    fPRIEZVISKO->setFocus();
}

// Going to the first row happens on each selection of the tab, even when the list was already
// open, so the earlier position is lost. Qkategorie is closed and not opened again by this method,
// so later users have to find it closed or open it themselves.
void StartListTab::tsStartListShow() {
    guarded([this] {
        if (!m_dm.Qkolmary.active())
            m_dm.Qkolmary.open();
        m_dm.Qkategorie.close();
        if (!m_dm.Qstartlist.active())
            m_dm.Qstartlist.open();
        m_dm.Qstartlist.first();
        m_dm.CommitWork();
        lPrihlaseni->setText(StartListDesk::CountCaption(m_dm));
        fPRIEZVISKO->setFocus();
    });
}

void StartListTab::fKeyUp() {
    guarded([this] {
        // The texts fill the struct by position, in the order race, number, category, surname,
        // town, club. Two swapped texts would still compile and filter the wrong columns.
        StartListDesk::SetFilter(m_dm, {fKOLMARY->text(), fSTART_CISLO->text(), fKATEGORIA->text(),
                                        fPRIEZVISKO->text(), fMESTO->text(), fKLUB->text()});
    });
}

// Each edit stands in the table once, so at most one ordering is set although the loop runs to its
// end. A click in fMESTO, for example, leads to the ordering that belongs to FilterTexts::mesto.
void StartListTab::filterEditClick(QLineEdit* edit) {
    using StartListDesk::FilterTexts;
    const std::pair<QLineEdit*, QString FilterTexts::*> filters[] = {
        {fKOLMARY, &FilterTexts::kolmary},     {fSTART_CISLO, &FilterTexts::startCislo},
        {fKATEGORIA, &FilterTexts::kategoria}, {fPRIEZVISKO, &FilterTexts::priezvisko},
        {fMESTO, &FilterTexts::mesto},         {fKLUB, &FilterTexts::klub}};
    for (const auto& [filterEdit, filter] : filters)
        if (filterEdit == edit) {
            const QString ordering = StartListDesk::OrderingOfFilter(filter);
            guarded([&] { StartListDesk::SetOrderLine(m_dm, ordering); });
        }
}

// Goes from the grid column to the dataset field and then to its name, because the two may be
// numbered differently. Column 5 shows "mesto", so a click there orders by "mesto". A negative
// index means no field, and the click is ignored.
void StartListTab::DBgSTARTLISTTitleClick(int column) {
    const int field = m_model->fieldOfColumn(column);
    if (field >= 0)
        guarded([&] { StartListDesk::SetOrderLine(m_dm, m_dm.Qstartlist.fieldDef(field).name); });
}

void StartListTab::DBgSTARTLISTDblClick() {
    guarded([this] {
        DBgSTARTLIST->finishCellEditing();
        Dataset& sl = m_dm.Qstartlist;
        if (!sl.active() || sl.isEmpty())
            return;
        // A row that is already being edited is handed to the dialog as it stands, without calling
        // edit again.
        if (!sl.editing())
            sl.edit();
        m_dialogs.entry()->EditRecord();
        showCurrentRow();
    });
}

// Uses recNo as the model's row, counted from 0, with -1 for a closed list. A number outside the
// model is ignored, which covers an empty grid as well. Called after the dialog returns, since the
// row may have moved by then.
void StartListTab::showCurrentRow() {
    const int row = m_dm.Qstartlist.active() ? m_dm.Qstartlist.recNo() : -1;
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The list was read again when the row was stored: the grid's row is put on the list's current
    // one and brought into sight.
    const QModelIndex current = DBgSTARTLIST->currentIndex();
    // Keeps the column the operator was in, or takes column 0 if the grid had no current cell.
    // From row 3, column 2, with the list now at row 40, the grid goes to row 40, column 2.
    const QModelIndex index = m_model->index(row, current.isValid() ? current.column() : 0);
    // The current cell is set only if the row differs, but scrolling is done either way, because
    // the right row may be current and still out of sight.
    if (current.row() != row)
        DBgSTARTLIST->setCurrentIndex(index);
    DBgSTARTLIST->scrollTo(index);
}

// Unlike editing and copying, this works on an empty list, and it opens a closed one first.
void StartListTab::btnStartListNovyClick() {
    guarded([this] {
        DBgSTARTLIST->finishCellEditing();
        Dataset& sl = m_dm.Qstartlist;
        if (!sl.active())
            sl.open();
        sl.checkBrowseMode();
        // EditRecord is given no row, so the new one has to be the dataset's current row before
        // the dialog opens.
        sl.append();
        m_dialogs.entry()->EditRecord();
        // The new registration stays in sight, wherever the list put it.
        showCurrentRow();
    });
}

void StartListTab::mnuStartListCopyClick() {
    guarded([this] {
        DBgSTARTLIST->finishCellEditing();
        // The order of the tests matters: a closed list is ruled out before it is asked whether it
        // is empty. In both cases the command does nothing and shows no message.
        if (m_dm.Qstartlist.active() && !m_dm.Qstartlist.isEmpty()) {
            m_dialogs.entry()->CopyRecord();
            showCurrentRow();
        }
    });
}

// Asks no question here before removing the row, unlike the deletion of the whole list further
// down.
void StartListTab::mnuStartListZmazClick() {
    guarded([this] {
        DBgSTARTLIST->finishCellEditing();
        if (m_dm.Qstartlist.active() && !m_dm.Qstartlist.isEmpty())
            m_dm.Qstartlist.remove();
    });
}

void StartListTab::mnuStartListDNSClick() {
    guarded([this] {
        DBgSTARTLIST->finishCellEditing();
        StartListDesk::ToggleDns(m_dm);
    });
}

// The lookup comes first, so the history is brought up only after it succeeded; if it throws,
// showHistory is not called.
void StartListTab::mnuStartListHistClick() {
    guarded([this] {
        DBgSTARTLIST->finishCellEditing();
        StartListDesk::LookUpHistory(m_dm);
        if (showHistory)
            showHistory();
    });
}

void StartListTab::mnuStartListKategoriaClick() {
    guarded([this] {
        DBgSTARTLIST->finishCellEditing();
        const Dataset& sl = m_dm.Qstartlist;
        // The prompt starts with the category of the current row. With a closed or empty list it
        // starts blank but still opens.
        const QString current =
            sl.active() && !sl.isEmpty() ? sl.asString(QStringLiteral("kategoria")) : QString();
        const auto category =
            m_dm.prompts().input(QStringLiteral("Zmena kategórie"), QStringLiteral("Kategória:"), current);
        // Tests whether there is an answer, not whether it has text: a blank category that was
        // confirmed goes to ChangeCategoryOfPerson too. Cancelling is not a plain return here,
        // since the list is still refreshed.
        if (category)
            StartListDesk::ChangeCategoryOfPerson(m_dm, *category);
        else
            StartListDesk::Refresh(m_dm);
    });
}

// The default answer is No, and BulkChangeAhead is called only after a Yes, so backing out touches
// nothing.
void StartListTab::mnuSLZmazAllClick() {
    guarded([this] {
        if (!m_dm.prompts().question(
                QStringLiteral("Zmazať celú štartovnú listinu?"),
                QStringLiteral("Potvrď zmazanie štartovnej listiny\r\n(po termíne pretekov)"),
                Prompts::Icon::Warning, Prompts::Default::No))
            return;
        m_dm.BulkChangeAhead();
        // The result of DeleteAll is turned into the text for the operator; an empty text means
        // there is nothing to report and no box appears.
        const QString message = StartListDesk::DeleteAllMessage(StartListDesk::DeleteAll(m_dm));
        if (!message.isEmpty())
            m_dm.prompts().information(message);
    });
}

// An empty name means that the choice was cancelled, and it returns before BulkChangeAhead. The
// file goes into Qstartlist whatever its name is, with no separate route for history files as on
// the results tab.
void StartListTab::btnOpenStartListClick() {
    guarded([this] {
        const QString file = m_dm.prompts().openFileName(CsvCaption, CsvFilter);
        if (file.isEmpty())
            return;
        m_dm.BulkChangeAhead();
        m_dialogs.import()->run(m_dm.Qstartlist, file);
    });
}

// Serves both CSV commands: the Export button asks for all columns, the menu command for the
// reduced set.
void StartListTab::saveCsv(bool allColumns) {
    guarded([&] {
        QString file = m_dm.prompts().saveFileName(CsvCaption, CsvFilter, QStringLiteral("startlist.csv"));
        if (file.isEmpty())
            return;
        // Adds the extension only if the name has none: "startlist" becomes "startlist.csv" and
        // "list.txt" stays. In "race.2" the "2" counts as the extension, so nothing is added
        // there.
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".csv");
        StartListExport::WriteCsv(m_dm, file, allColumns);
    });
}

void StartListTab::btnSaveStartListClick() {
    saveCsv(true);
}

void StartListTab::mnuSLExportCSVClick() {
    saveCsv(false);
}

// No file name is asked for here, so the place of the output is settled in StartListExport. The
// message follows the writing, so it does not appear if WriteXml throws.
void StartListTab::mnuSLExportXMLClick() {
    guarded([this] {
        StartListExport::WriteXml(m_dm);
        m_dm.prompts().information(StartListExport::XmlDoneText(), QStringLiteral("Export"));
    });
}

// Works like the XML export: writing first, then the message, with an error skipping the message.
void StartListTab::mnuSLExportHTMLClick() {
    guarded([this] {
        StartListExport::WriteHtml(m_dm);
        m_dm.prompts().information(StartListExport::HtmlDoneText(), QStringLiteral("Export"));
    });
}
