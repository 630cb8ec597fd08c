#pragma once

#include <QComboBox>
#include <QStringList>
#include <functional>

// The choice of a serial port: the operator types a device name of any length or picks one of the
// system's ports, whose list is filled again whenever it drops down.
class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    // listPorts gives the system's serial ports (the program hands in the platform's listing).
    explicit PortComboBox(std::function<QStringList()> listPorts, QWidget* parent = nullptr);
    void showPopup() override;

private:
    std::function<QStringList()> m_listPorts;
};
