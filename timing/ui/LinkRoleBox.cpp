/*
 * Turns three exclusive radio buttons and a checkbox into a call of SetRole on the link the box
 * owns. A newly checked button goes through toggled to roleChosen, which reads the controls
 * afresh. Pressed and clicked together catch a repeated click on the client button, which toggled
 * does not report.
 */
#include "timing/ui/LinkRoleBox.h"

#include "racedata/TDM.h"
#include "widgets/WidgetHelpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <utility>

LinkRoleBox::LinkRoleBox(TDM& dm, QWidget* parent)
    : QWidget(parent)
    , m_link(dm.clock(), dm.prompts(), LinkSettings::Read(dm.Settings)) {
    rbStopkySam = named(new QRadioButton(QStringLiteral("Samostatný")), "rbStopkySam");
    rbStopkySam->setChecked(true);
    rbStopkyServer = named(new QRadioButton(QStringLiteral("Server")), "rbStopkyServer");
    rbStopkyKlient = named(new QRadioButton(QStringLiteral("Klient")), "rbStopkyKlient");
    cbSystemTime = named(new QCheckBox(QStringLiteral("+Čas")), "cbSystemTime");
    cbSystemTime->setToolTip(QStringLiteral("Server odošle systémový čas klientom"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The layout makes this box the parent of the buttons, and sharing a parent is what makes the
    // three radio buttons exclusive.
    row->addWidget(rbStopkySam);
    row->addWidget(rbStopkyServer);
    row->addWidget(rbStopkyKlient);
    row->addWidget(cbSystemTime);
    row->addStretch();

    for (QRadioButton* role : {rbStopkySam, rbStopkyServer, rbStopkyKlient})
        connect(role, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                roleChosen();
        });
    // A click on the client role that was chosen already listens anew when its listener has ended.
    connect(rbStopkyKlient, &QRadioButton::pressed, this,
            [this] { m_clientWasChosen = rbStopkyKlient->isChecked(); });
    // Toggled comes before clicked, so a first choice of the client has already set the role; the
    // flag noted at the press stays false then and prevents a second call.
    connect(rbStopkyKlient, &QRadioButton::clicked, this, [this] {
        if (std::exchange(m_clientWasChosen, false) && !m_link.Listening())
            roleChosen();
    });
}

void LinkRoleBox::roleChosen() {
    const StopkyLink::Role role = rbStopkyServer->isChecked()   ? StopkyLink::Role::Server
                                  : rbStopkyKlient->isChecked() ? StopkyLink::Role::Client
                                                                : StopkyLink::Role::Standalone;
    m_link.SetRole(role, cbSystemTime->isChecked());
}
