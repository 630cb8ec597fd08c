/*
 * Serves the results as a web page in the local network while the check box is ticked. Ticking
 * starts the server and then a watcher over the database file; what the watcher reads is published
 * by the server, and what it cannot read is reported under the page's address. Unticking, or a
 * server that does not start, leaves neither of them alive.
 */
#include "app/ui/WebResultsBox.h"

#include "desk/LiveResults.h"
#include "platform/net/ResultsWebServer.h"
#include "racedata/TDM.h"
#include "widgets/WidgetHelpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

WebResultsBox::WebResultsBox(TDM& dm, QWidget* parent)
    : QGroupBox(QStringLiteral("Výsledky na webe"), parent)
    , m_dm(dm) {
    setObjectName(QStringLiteral("gbWeb"));
    cbWeb = named(new QCheckBox(QStringLiteral("Zverejniť výsledky naživo v miestnej sieti")), "cbWeb");
    lWebAdresa = named(new QLabel, "lWebAdresa");
    lWebAdresa->setWordWrap(true);
    lWebAdresa->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbWeb);
    layout->addWidget(lWebAdresa);
    connect(cbWeb, &QCheckBox::toggled, this, &WebResultsBox::turn);
    // A port in the settings turns the page on at the start, through the toggled signal connected
    // above.
    if (LiveResults::WebSettings::Read(m_dm.Settings).port > 0)
        cbWeb->setChecked(true);
    else
        lWebAdresa->setText(
            QStringLiteral("Telefóny v sieti uvidia výsledky v prehliadači, bez inštalácie."));
}

WebResultsBox::~WebResultsBox() {
    m_server.reset();
    m_watcher.reset();
}

// The port reported by the running server, or 0 while the page is off.
int WebResultsBox::port() const {
    return m_server ? m_server->port() : 0;
}

void WebResultsBox::turn(bool on) {
    m_server.reset();
    m_watcher.reset();
    if (!on) {
        lWebAdresa->setText(QStringLiteral("Stránka s výsledkami je vypnutá."));
        return;
    }
    const LiveResults::WebSettings settings = LiveResults::WebSettings::Read(m_dm.Settings);
    // A configured 8080 is used as it is; with 0 the operator has ticked the box by hand and
    // DefaultPort serves.
    const int port = settings.port > 0 ? settings.port : LiveResults::DefaultPort;
    m_server = std::make_unique<ResultsWebServer>();
    const QString error = m_server->start(settings.address, port);
    if (!error.isEmpty()) {
        m_server.reset();
        lWebAdresa->setText(error);
        // Without the blocker, unticking would call turn again and replace the error text with the
        // notice that the page is off.
        const QSignalBlocker blocker(cbWeb);
        cbWeb->setChecked(false);
        return;
    }
    m_watcher =
        std::make_unique<LiveResults::Watcher>(m_dm.dataFile(QString::fromLatin1(TDM::DatabaseFileName)));
    const QString address =
        QStringLiteral("Adresa stránky: ") +
        ResultsWebServer::PageAddresses(settings.address, m_server->port()).join(QStringLiteral("  alebo  "));
    lWebAdresa->setText(address);
    connect(m_watcher.get(), &LiveResults::Watcher::changed, this,
            [this, address](qint64 version, const QByteArray& json) {
                m_server->publish(version, json);
                // Writing the bare address again removes the reading error that an earlier failure
                // put under it.
                lWebAdresa->setText(address);
            });
    // The page stays on; it shows the last results it could read until the file can be read again.
    connect(m_watcher.get(), &LiveResults::Watcher::failed, this, [this, address](const QString& message) {
        lWebAdresa->setText(address + QStringLiteral("\nVýsledky sa nedajú prečítať: ") + message);
    });
    // Started after both signals are connected, so that the first result or failure is not missed.
    m_watcher->start();
}
