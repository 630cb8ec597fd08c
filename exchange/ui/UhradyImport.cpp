/*
 * Pairs bank payments with entries of the start list, in a dialog with the payments above and the
 * candidates below. The state lives in m_pairing: the handlers call it, then showPayments rebuilds
 * the upper list from it and showRemaining the amount left. List rows stand in the order of
 * m_pairing.payments, so a row's index is also the payment's index. Pairing by hand takes three
 * steps: mark a payment, press btnParujMENO, then double-click a candidate or press Enter on it.
 */
#include "exchange/ui/UhradyImport.h"

#include "foundation/Money.h"
#include "racedata/TDM.h"
#include "widgets/DatasetGrid.h"
#include "widgets/DatasetModel.h"
#include "widgets/TabSupport.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

TUhradyImportForm::TUhradyImportForm(TDM& dm, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_pairing(dm) {
    setObjectName(QStringLiteral("UhradyImportForm"));
    setWindowTitle(QStringLiteral("Import úhrad z banky"));

    lvUhrady = new QTreeWidget;
    lvUhrady->setObjectName(QStringLiteral("lvUhrady"));
    lvUhrady->setRootIsDecorated(false);
    lvUhrady->setUniformRowHeights(true);
    lvUhrady->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvUhrady->setSelectionMode(QAbstractItemView::SingleSelection);
    lvUhrady->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvUhrady->setHeaderLabels({QStringLiteral("Dátum úhrady"), QStringLiteral("Meno účtu"),
                               QStringLiteral("Čiastka"), QStringLiteral("VS"), QStringLiteral("Info")});
    const int charWidth = lvUhrady->fontMetrics().averageCharWidth();
    // Widths in characters, never narrower than the title; the message takes the rest.
    const int widths[] = {12, 28, 9, 12};
    // Only the first four of the five columns get a width here. With 7 pixels a character
    // "Čiastka" gets 9 * 7 + 12 = 75, unless its title needs more.
    for (int c = 0; c < int(std::size(widths)); ++c)
        lvUhrady->setColumnWidth(
            c, std::max(widths[c] * charWidth + 12, lvUhrady->header()->sectionSizeHint(c)));
    lvUhrady->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    connect(lvUhrady, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Refilling the list can move the current item too; without this check such a move would
        // call Choose and change the pairing's state in the middle of showPayments.
        if (m_filling)
            return;
        m_pairing.Choose(item ? lvUhrady->indexOfTopLevelItem(item) : -1);
        showRemaining();
    });

    auto button = [](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    btnOpen = button("btnOpen", QStringLiteral("Otvor vstupný súbor"));
    btnParujVS = button("btnParujVS", QStringLiteral("Páruj VS"));
    btnParujMENO = button("btnParujMENO", QStringLiteral("Páruj Meno"));
    connect(btnOpen, &QPushButton::clicked, this, &TUhradyImportForm::btnOpenClick);
    connect(btnParujVS, &QPushButton::clicked, this, &TUhradyImportForm::btnParujVSClick);
    connect(btnParujMENO, &QPushButton::clicked, this, &TUhradyImportForm::btnParujMENOClick);
    lZostatok = new QLabel;
    lZostatok->setObjectName(QStringLiteral("lZostatok"));

    m_model = new DatasetModel(dm.Qstartlist, this);
    m_model->setColumns({{QStringLiteral("meno"), QStringLiteral("Meno"), 90},
                         {QStringLiteral("priezvisko"), QStringLiteral("Priezvisko"), 120},
                         {QStringLiteral("d_narodenia"), QStringLiteral("Dátum narodenia"), 96},
                         {QStringLiteral("kolmary"), QStringLiteral("Kolmary"), 50},
                         {QStringLiteral("uhrada"), QStringLiteral("Úhrada"), 50},
                         {QStringLiteral("d_uhrady"), QStringLiteral("Dátum úhr."), 70}});
    m_model->setReadOnly(true);
    DBgSTL = new DatasetGrid(m_model, dm.prompts());
    DBgSTL->setObjectName(QStringLiteral("DBgSTL"));
    DBgSTL->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBgSTL->horizontalHeader()->setStretchLastSection(true);
    connect(DBgSTL, &QAbstractItemView::doubleClicked, this, &TUhradyImportForm::DBgSTLDblClick);
    // Enter on a candidate pairs it as a double click does, so the keyboard alone will do.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // Return and the keypad's Enter are separate keys, so each gets a shortcut. WidgetShortcut
        // limits them to the time when the grid itself has the focus.
        auto* pair = new QShortcut(key, DBgSTL, nullptr, nullptr, Qt::WidgetShortcut);
        connect(pair, &QShortcut::activated, this, &TUhradyImportForm::DBgSTLDblClick);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOpen);
    buttons->addWidget(btnParujVS);
    buttons->addWidget(btnParujMENO);
    buttons->addStretch();
    buttons->addWidget(lZostatok);
    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(lvUhrady);
    topLayout->addLayout(buttons);
    auto* split = new QSplitter(Qt::Vertical);
    split->setChildrenCollapsible(false);
    split->addWidget(top);
    split->addWidget(DBgSTL);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);
    resize(760, 560);
}

// The form is a child of the parent, so later calls find the same one with its payments still
// loaded. The parent must not be null.
void TUhradyImportForm::ShowModal(TDM& dm, QWidget* parent) {
    auto* form = parent->findChild<TUhradyImportForm*>(QString(), Qt::FindDirectChildrenOnly);
    if (!form)
        form = new TUhradyImportForm(dm, parent);
    form->run();
}

// End belongs only to a Begin that succeeded. If Begin throws, the flag stays false and neither
// the dialog nor End runs; otherwise End runs however the dialog was closed.
void TUhradyImportForm::run() {
    bool begun = false;
    ReportErrors(m_dm.prompts(), [&] {
        m_pairing.Begin();
        begun = true;
    });
    if (!begun)
        return;
    showPayments();
    exec();
    ReportErrors(m_dm.prompts(), [this] { m_pairing.End(); });
}

// Rebuilds the whole list and marks the chosen payment again, since clear() drops the current
// item. The selection handler is muted by m_filling meanwhile, so the label has to be updated by
// the call at the end.
void TUhradyImportForm::showPayments() {
    m_filling = true;
    lvUhrady->setUpdatesEnabled(false);
    lvUhrady->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(m_pairing.payments.size());
    for (const Payment& p : std::as_const(m_pairing.payments)) {
        auto* item = new QTreeWidgetItem(p.listFields());
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
    }
    lvUhrady->addTopLevelItems(items);
    if (m_pairing.chosen >= 0)
        lvUhrady->setCurrentItem(lvUhrady->topLevelItem(m_pairing.chosen));
    lvUhrady->setUpdatesEnabled(true);
    m_filling = false;
    showRemaining();
}

// A negative index means that no payment is chosen and empties the label; index 0 is a payment
// like the others.
void TUhradyImportForm::showRemaining() {
    lZostatok->setText(m_pairing.chosen >= 0
                           ? QStringLiteral("Zostáva: %1")
                                 .arg(Money::Format(m_pairing.remaining, m_dm.formats().decimalSeparator))
                           : QString());
}

void TUhradyImportForm::btnOpenClick() {
    ReportErrors(m_dm.prompts(), [this] {
        const QStringList problems = m_pairing.Load(PaymentPairing::FilePath(m_dm));
        showPayments();
        if (!problems.isEmpty())
            m_dm.prompts().error(PaymentPairing::ProblemsMessage(problems));
    });
}

void TUhradyImportForm::btnParujVSClick() {
    ReportErrors(m_dm.prompts(), [this] {
        m_dm.BulkChangeAhead();
        const PaymentPairing::VsResult result = m_pairing.PairByVs();
        // The list is rebuilt before the messages, so it already shows the new state behind them.
        // Errors follow the summary in a box of their own, one to a line.
        showPayments();
        m_dm.prompts().information(PaymentPairing::VsSummary(result));
        if (!result.errors.isEmpty())
            m_dm.prompts().error(result.errors.join(QStringLiteral("\r\n")));
    });
}

void TUhradyImportForm::btnParujMENOClick() {
    ReportErrors(m_dm.prompts(), [this] {
        if (!m_pairing.PrepareManual()) {
            m_dm.prompts().information(QStringLiteral("Označ úhradu!"));
            return;
        }
        showRemaining();
        // The Enter shortcuts work only in the grid, so moving the focus there lets the operator
        // pick a candidate with the arrows and pair it at once.
        DBgSTL->setFocus();
    });
}

void TUhradyImportForm::DBgSTLDblClick() {
    ReportErrors(m_dm.prompts(), [this] {
        if (!m_pairing.Accepts())
            return;
        const QChar separator = m_dm.formats().decimalSeparator;
        // The amount still remaining is offered and can be changed. Format and Parse get the same
        // separator, so the offered text can be confirmed as it stands.
        const std::optional<QString> answer =
            m_dm.prompts().input(QStringLiteral("Úhrada"), QStringLiteral("Čiastka:"),
                                 Money::Format(m_pairing.remaining, separator));
        if (!answer)
            return;
        const std::optional<qint64> cents = Money::Parse(*answer, separator);
        // Text that is no amount, a zero and a negative amount all throw before Apply, so nothing
        // is paired, and ReportErrors deals with the message.
        if (!cents || *cents <= 0)
            throw KolmaryError(QStringLiteral("\"%1\" nie je platná čiastka!").arg(*answer));
        m_pairing.Apply(*cents);
        showPayments();
    });
}
