#pragma once

#include "widgets/SharedDialogs.h"

#include <QWidget>
#include <functional>

class DatasetGrid;
class DatasetModel;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class TDM;

// The history tab: three filter edits with their thresholds, the read-only grid of past results,
// taking a past competitor into the start list and correcting a history row.
class HistoryTab : public QWidget {
    Q_OBJECT
public:
    // Fills the page it is given; entryForm gives the start-list entry dialog.
    HistoryTab(TDM& dm, QWidget* page, std::function<EntryDialog*()> entryForm);

    QLineEdit* fhROK = nullptr;
    QLineEdit* fhKOLMARY = nullptr;
    QLineEdit* fhPRIEZVISKO = nullptr;
    DatasetGrid* DBgVyslHist = nullptr;
    QPushButton* btnNewsletter = nullptr;
    QMenu* popupHist = nullptr;
    QAction* mnuHistStartCopy = nullptr;
    QAction* mnuHistOprav = nullptr;

    DatasetModel* model() const { return m_model; }
    // F3 of the main window.
    void focusSurnameFilter();

    // Handlers.
    void tsHistoriaShow();
    void fhKeyUp();
    void mnuHistStartCopyClick();
    void mnuHistOpravClick();
    // Saves the corrections made under "Oprav": posts the open edit, applies and commits the changes.
    // The mode itself stays as it is. False when they could not be saved. Everything that reopens
    // the history calls this first, so that no correction is lost.
    bool saveCorrections();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    template <class F> void guarded(F&& handler);

    TDM& m_dm;
    std::function<EntryDialog*()> m_entryForm;
    DatasetModel* m_model = nullptr;
};
