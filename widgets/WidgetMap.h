#pragma once

#include <QObject>
#include <QString>

class QTimer;

// Where the program's controls are on the screen, for the operator tests that drive the real
// program with X key and mouse events: with KOLMARY_WIDGET_MAP set to a file name, the program
// writes one JSON line per visible named control (its path of named windows and controls, its
// rectangle on the screen, enabled, checked, and for a grid its row count and how many rows show a
// text in their first or second column), and a line with the active window, the keyboard's control,
// an open modal box and the main window's status line, whenever any of it changes. Without the variable
// nothing runs.
class WidgetMap : public QObject {
    Q_OBJECT
public:
    // Starts the map when the variable asks for it.
    static void startFromEnvironment(QObject* parent);
    // The map now, as the file holds it.
    static QByteArray snapshot();

private:
    WidgetMap(const QString& file, QObject* parent);
    void write();

    QString m_file;
    QByteArray m_written;
    QTimer* m_timer = nullptr;
};
