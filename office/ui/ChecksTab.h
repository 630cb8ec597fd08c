#pragma once

#include <QWidget>

class QPlainTextEdit;
class QShowEvent;
class TDM;

// The checks page of the race settings window: every time it is shown it lists the start-list rows
// whose sex or category looks wrong ("Ok" when there are none). The checks are Statistics'.
class ChecksTab : public QWidget {
    Q_OBJECT
public:
    // Fills the page it is given.
    ChecksTab(TDM& dm, QWidget* page);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Controls, named by their object names.
    QPlainTextEdit* mKontroly = nullptr;

    // Handlers.
    void tsKontrolyShow();

    TDM& m_dm;
};
