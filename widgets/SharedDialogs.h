#pragma once

#include <QString>
#include <functional>

class Dataset;

// The dialogs that one subsystem builds and the windows of another one open. A window knows them
// only by these interfaces; the main window makes them on first use and hands them out, so the
// windows of one subsystem never include another subsystem's windows.

// The entry dialog of one start-list row (the race office builds it).
class EntryDialog {
public:
    virtual ~EntryDialog() = default;
    // Shows the dialog on the current row of the start list (already in edit or insert state); true
    // when the row was posted.
    virtual bool EditRecord() = 0;
    // A new row with the current row's person, then EditRecord.
    virtual bool CopyRecord() = 0;
    // Fills the new row from the current history row.
    virtual void FillFromHistory() = 0;
    // The registration form and the cash receipt of the current start-list row, also while the
    // dialog is hidden; the dialog keeps the receipt's signatories.
    virtual void PrintRegistrationForm() = 0;
    virtual void PrintEntryReceipt() = 0;
};

// The delimited-text import (the data exchange builds it).
class ImportDialog {
public:
    virtual ~ImportDialog() = default;
    // Shows the dialog on the file; its "Import" imports into the dataset.
    virtual void run(Dataset& target, const QString& fileName) = 0;
};

// How a window gets the shared dialogs: each call gives the one dialog of the run.
struct SharedDialogs {
    std::function<EntryDialog*()> entry;
    std::function<ImportDialog*()> import;
};
