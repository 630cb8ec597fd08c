#pragma once

#include "exchange/RegistrationsFile.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;
class TDM;
class WebDownloader;

// "Import prihlášok": the registrations of the club's web site, loaded from prihlasky.txt of the
// data folder or downloaded into it, shown in a list and imported into the start list. The list
// keeps its rows between uses until the next file is loaded.
class TStartListImportForm : public QDialog {
    Q_OBJECT
public:
    TStartListImportForm(TDM& dm, WebDownloader& web, QWidget* parent = nullptr);

    // Shows the dialog of the parent window modally; it is made on first use and kept for the run.
    static void ShowModal(TDM& dm, WebDownloader& web, QWidget* parent);

    QTreeWidget* lvPrihlasky = nullptr;
    QPushButton* btnOpenFile = nullptr;
    QPushButton* btnOpenInternet = nullptr;
    QPushButton* btnImport = nullptr;

    // Handlers.
    void btnOpenFileClick();
    void btnOpenInternetClick();
    void btnImportClick();

    const QList<Registration>& registrations() const { return m_rows; }

protected:
    // The columns are fitted to the list's width whenever it changes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRows();
    void fitColumns();

    TDM& m_dm;
    WebDownloader& m_web;
    QList<Registration> m_rows;
    QByteArray m_digest; // of the file the list was loaded from
};
