/*
 * Reads the port list again at each drop-down and puts the typed text back, since clear() empties
 * it.
 */
#include "widgets/PortComboBox.h"

PortComboBox::PortComboBox(std::function<QStringList()> listPorts, QWidget* parent)
    : QComboBox(parent)
    , m_listPorts(std::move(listPorts)) {
    setEditable(true);
}

void PortComboBox::showPopup() {
    const QString text = currentText();
    clear();
    if (m_listPorts)
        addItems(m_listPorts());
    setEditText(text);
    QComboBox::showPopup();
}
