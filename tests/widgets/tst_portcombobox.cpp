#include "widgets/PortComboBox.h"

#include <QtTest>

// The port choice: a device name of any length is typed, or picked from the system's ports, which are
// listed again each time the list drops down.
class TestPortComboBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listFilledWhenDroppedDownAndTypedTextKept();
};

void TestPortComboBox::listFilledWhenDroppedDownAndTypedTextKept() {
    QStringList ports{QStringLiteral("ttyS0"), QStringLiteral("-ttyUSB0")};
    int listed = 0;
    PortComboBox box([&] {
        ++listed;
        return ports;
    });
    QVERIFY(box.isEditable());
    QCOMPARE(listed, 0);
    const QString typed = QStringLiteral("/dev/serial/by-id/usb-FTDI_timing_device-if00-port0");
    box.setEditText(typed);
    box.showPopup();
    QCOMPARE(listed, 1);
    QCOMPARE(box.count(), 2);
    QCOMPARE(box.itemText(1), QStringLiteral("-ttyUSB0"));
    QCOMPARE(box.currentText(), typed);
    box.hidePopup();
    // A port plugged in meanwhile is in the next list.
    ports.append(QStringLiteral("ttyACM0"));
    box.showPopup();
    QCOMPARE(listed, 2);
    QCOMPARE(box.count(), 3);
    QCOMPARE(box.currentText(), typed);
    box.hidePopup();
}

QTEST_MAIN(TestPortComboBox)
#include "tst_portcombobox.moc"
