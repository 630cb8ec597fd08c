#pragma once

#include "desk/LiveResults.h"

#include <QGroupBox>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class TDM;

// The group "Výsledky na webe" of the race settings window: the live results page on the local
// network. It starts with the program when [Web] Port of the settings names a port; the check box
// turns it on (on that port, or 8080 when none is set) and off for this run. The label shows the
// page's addresses on this PC's network, for the office to read out or print. The server comes from
// the platform through the factory; without one the page cannot be turned on.
class WebResultsBox : public QGroupBox {
public:
    using ServerFactory = std::function<std::unique_ptr<LiveResults::Server>()>;
    WebResultsBox(TDM& dm, ServerFactory makeServer, QWidget* parent = nullptr);
    ~WebResultsBox() override;

    // The port the page listens on; 0 when it is off.
    int port() const;

private:
    void turn(bool on);
    QCheckBox* cbWeb = nullptr;
    QLabel* lWebAdresa = nullptr;
    TDM& m_dm;
    ServerFactory m_makeServer;
    std::unique_ptr<LiveResults::Watcher> m_watcher;
    std::unique_ptr<LiveResults::Server> m_server;
};
