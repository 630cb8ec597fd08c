#pragma once

#include "widgets/FieldBindings.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class Dataset;
class Prompts;

// The race dialog: one row of the race table. OK writes the operator's texts into the row and posts
// it; a refused value or post is shown and the dialog stays open with what was typed. Cancel and
// Esc cancel the row.
class TKolmaryDForm : public QDialog {
    Q_OBJECT
public:
    TKolmaryDForm(Dataset& races, Prompts& prompts, QWidget* parent = nullptr);

    // Shows the dialog modally on the current row, which the caller has put into edit or insert
    // state; true when the row was posted.
    bool execOnCurrentRow();

    QLineEdit* DBeKOLMARY = nullptr;
    QLineEdit* DBeNAZOV = nullptr;
    QLineEdit* DBeMIESTO = nullptr;
    QLineEdit* DBeTERMIN = nullptr;
    QLineEdit* DBeDLZKA = nullptr;
    QComboBox* DBcbKATEGORIA = nullptr;
    QComboBox* DBcbDISCIPLINA = nullptr;
    QLineEdit* DBeOBTIAZNOST = nullptr;

public Q_SLOTS:
    void accept() override;
    void reject() override;

private:
    Dataset& m_ds;
    Prompts& m_prompts;
    FieldBindings m_bindings;
};
