/*
 * Builds the start-list print dialog in code, turns its buttons into StartListPrint::Options and
 * runs the report preview with them. The constructor makes the controls and sets the default
 * choices; PrintStartList shows the dialog modally and goes on only when it was accepted. The
 * choices are then read once through options(), the report is built from that copy for the page
 * size the preview hands over, and the report query is closed when the preview ends, also after an
 * error.
 */
#include "office/ui/StartListTlac.h"

#include "foundation/Clock.h"
#include "foundation/Prompts.h"
#include "office/reports/StartListReport.h"
#include "racedata/TDM.h"
#include "reports/ui/ReportPreview.h"
#include "widgets/TabSupport.h"
#include "widgets/WidgetHelpers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

TStartListTlacForm::TStartListTlacForm(TDM& dm, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm) {
    setObjectName(QStringLiteral("StartListTlacForm"));
    setWindowTitle(QStringLiteral("Tlač štartovnej listiny"));

    gbFilter = named(new QGroupBox(QStringLiteral("Rozsah tlače")), "gbFilter");
    rbFilterSelected = named(new QRadioButton(QStringLiteral("Aktuálny výber")), "rbFilterSelected");
    rbFilterToday = named(new QRadioButton(QStringLiteral("Dnešné")), "rbFilterToday");
    rbFilterAll = named(new QRadioButton(QStringLiteral("Všetko")), "rbFilterAll");
    cbFilterPrezentovani = named(new QCheckBox(QStringLiteral("Prezentovaní")), "cbFilterPrezentovani");
    rbFilterSelected->setChecked(true);
    auto* filter = new QVBoxLayout(gbFilter);
    for (QWidget* w : {static_cast<QWidget*>(rbFilterSelected), static_cast<QWidget*>(rbFilterToday),
                       static_cast<QWidget*>(rbFilterAll), static_cast<QWidget*>(cbFilterPrezentovani)})
        filter->addWidget(w);

    rgTriedenie = named(new QGroupBox(QStringLiteral("Triedenie, zoskupenie")), "rgTriedenie");
    auto* order = new QGridLayout(rgTriedenie);
    // The position of a caption is its value: options() casts the index of the checked button to
    // StartListPrint::Order, so a caption moved or inserted here needs the enum to follow.
    const QStringList items{QStringLiteral("Priezvisko, meno"), QStringLiteral("Štartovné číslo"),
                            QStringLiteral("Kategória, št.číslo"), QStringLiteral("Štartovný čas"),
                            QStringLiteral("Klub")};
    // With five items, index 2 lands in row 2 of column 0 and index 3 in row 0 of column 1.
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QRadioButton(items.at(i));
        item->setObjectName(QStringLiteral("rgTriedenie%1").arg(i));
        rgTriedenieItems.append(item);
        // Two columns, filled down the first one.
        order->addWidget(item, i % 3, i / 3);
    }
    rgTriedenieItems.first()->setChecked(true);

    gbTlac = named(new QGroupBox(QStringLiteral("Tlač")), "gbTlac");
    cbGroupNewPage = named(new QCheckBox(QStringLiteral("Odstránkovať po skupine")), "cbGroupNewPage");
    (new QVBoxLayout(gbTlac))->addWidget(cbGroupNewPage);

    btnTlac = named(new QPushButton(QStringLiteral("Tlač")), "btnTlac");
    btnTlac->setDefault(true);
    btnNo = named(new QPushButton(QStringLiteral("&Nie")), "btnNo");
    connect(btnTlac, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnNo, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(gbFilter);
    top->addWidget(rgTriedenie, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(gbTlac, 1);
    buttons->addWidget(btnTlac, 0, Qt::AlignBottom);
    buttons->addWidget(btnNo, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

StartListPrint::Options TStartListTlacForm::options() const {
    StartListPrint::Options o;
    // Selected is the fallback, so the range is defined even with no button checked.
    o.range = rbFilterToday->isChecked() ? StartListPrint::Range::Today
              : rbFilterAll->isChecked() ? StartListPrint::Range::All
                                         : StartListPrint::Range::Selected;
    o.prezentovani = cbFilterPrezentovani->isChecked();
    o.groupNewPage = cbGroupNewPage->isChecked();
    for (int i = 0; i < rgTriedenieItems.size(); ++i)
        if (rgTriedenieItems.at(i)->isChecked())
            o.order = StartListPrint::Order(i);
    return o;
}

void TStartListTlacForm::PrintStartList() {
    // The size must be settled before the move, since the centring uses rect(): on an available
    // area of 1920 by 1040 at the origin, a 400 by 300 dialog goes to 760, 370.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    if (exec() != QDialog::Accepted)
        return;
    ReportErrors(m_dm.prompts(), [this] {
        const StartListPrint::Options chosen = options();
        // Closes the report query on every way out of this block, an exception included. It is
        // declared before the preview and so destroyed after it, which keeps the query open as
        // long as the preview exists. A failed close is swallowed because an exception leaving
        // this destructor would end the program.
        struct CloseQuery {
            TDM& dm;
            ~CloseQuery() {
                try {
                    StartListReport::Close(dm);
                } catch (...) {
                }
            }
        } closeQuery{m_dm};
        ReportPreview preview(
            [this, chosen](const QSizeF& pageMm) { return StartListReport::Build(m_dm, chosen, pageMm); },
            m_dm.prompts(), m_dm.dataFile(QStringLiteral("startlist.pdf")), parentWidget());
        preview.exec();
    });
}
