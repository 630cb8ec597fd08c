/*
 * Edits one start-list row, with the rules that fill in other fields while the operator types.
 * Text travels from a control into Qstartlist when the control loses focus, then a rule for that
 * field may change the row, and load shows the row again in the controls. Because load overwrites
 * the controls, typed text has to be stored before anything that ends in load. EditRecord expects
 * the row to be in edit or insert state already; accept posts it and reject cancels it.
 */
#include "office/ui/StartListD.h"

#include "office/EntryRules.h"
#include "racedata/TDM.h"
#include "widgets/TabSupport.h"
#include "widgets/WidgetHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

QToolButton* smallButton(const char* name, const QString& caption, const QString& hint) {
    auto* b = named(new QToolButton, name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// The result is true only when the handler ran without a reported error, so callers use it as a
// success flag.
template <class F> bool TStartListDForm::guarded(F&& handler) {
    return ReportErrors(m_dm.prompts(), std::forward<F>(handler));
}

// The controls are created without a parent and become children of the dialog when the layouts
// holding them are attached to it. Binding and layout come before the event filters and the tab
// chain, which need both.
TStartListDForm::TStartListDForm(TDM& dm, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_bindings(dm.Qstartlist) {
    setObjectName(QStringLiteral("StartListDForm"));
    setWindowTitle(QStringLiteral("Štartovná listina"));

    DBlcbKOLMARY = named(new QComboBox, "DBlcbKOLMARY");
    DBlcbKOLMARY->setEditable(true);
    // A race code typed by hand is not added to the list, which EditRecord fills from the race
    // table.
    DBlcbKOLMARY->setInsertPolicy(QComboBox::NoInsert);
    upperCaseWhileTyping(DBlcbKOLMARY->lineEdit());
    DBeSTART_CISLO = named(new QLineEdit, "DBeSTART_CISLO");
    DBeSTART_CISLO->setMaxLength(TDM::StartNumberMaxLength);
    QFont bold = DBeSTART_CISLO->font();
    bold.setBold(true);
    DBeSTART_CISLO->setFont(bold);
    DBeSTART_CISLO->setStyleSheet(QStringLiteral("background-color: #ffffe1;"));
    sbNextSTC = smallButton("sbNextSTC", QStringLiteral("..."), QStringLiteral("Pridel (F3)"));
    DBeOSOBNE_CISLO = named(new QLineEdit, "DBeOSOBNE_CISLO");
    upperCaseWhileTyping(DBeOSOBNE_CISLO);
    sbHladaj2 = smallButton("sbHladaj2", QStringLiteral("?"), QStringLiteral("(F3)"));
    DBeMENO = named(new QLineEdit, "DBeMENO");
    DBePRIEZVISKO = named(new QLineEdit, "DBePRIEZVISKO");
    upperCaseWhileTyping(DBePRIEZVISKO);
    sbHladaj = smallButton("sbHladaj", QStringLiteral("?"), QStringLiteral("Hľadaj (F3)"));
    lInfo = named(new QLabel, "lInfo");
    lInfo->setStyleSheet(QStringLiteral("color: navy;"));
    DBcbPOHLAVIE = named(new QComboBox, "DBcbPOHLAVIE");
    DBcbPOHLAVIE->addItems({QStringLiteral("M"), QStringLiteral("F")});
    DBeD_NARODENIA = named(new QLineEdit, "DBeD_NARODENIA");
    // Day, month and year in fixed places, "__. __. ____" with the date separator of the locale.
    DBeD_NARODENIA->setInputMask(BirthDateMask(dm.formats()));
    DBeULICA = named(new QLineEdit, "DBeULICA");
    DBeMESTO = named(new QLineEdit, "DBeMESTO");
    upperCaseWhileTyping(DBeMESTO);
    DBePSC = named(new QLineEdit, "DBePSC");
    DBcbSTAT = named(new QComboBox, "DBcbSTAT");
    DBcbSTAT->setEditable(true);
    DBcbSTAT->setInsertPolicy(QComboBox::NoInsert);
    DBcbSTAT->addItems({QStringLiteral("SVK"), QStringLiteral("CZE"), QStringLiteral("AUT"),
                        QStringLiteral("GER"), QStringLiteral("HUN"), QStringLiteral("POL")});
    DBcbSTAT->completer()->setCompletionMode(QCompleter::InlineCompletion);
    upperCaseWhileTyping(DBcbSTAT->lineEdit());
    DBeEMAIL = named(new QLineEdit, "DBeEMAIL");
    DBeKLUB = named(new QLineEdit, "DBeKLUB");
    DBePOZNAMKA = named(new QLineEdit, "DBePOZNAMKA");
    DBeUHRADA = named(new QLineEdit, "DBeUHRADA");
    sbGetUHRADA = smallButton("sbGetUHRADA", QStringLiteral("..."), QStringLiteral("(F3)"));
    DBeD_UHRADY = named(new QLineEdit, "DBeD_UHRADY");
    sbPrihlaska = smallButton("sbPrihlaska", QStringLiteral("P"), QStringLiteral("Tlač prihlášky (F9)"));
    connect(sbPrihlaska, &QToolButton::clicked, this, &TStartListDForm::PrintEntryReceipt);
    btnOK = named(new QPushButton(QStringLiteral("&OK")), "btnOK");
    btnOK->setDefault(true);
    btnCancel = named(new QPushButton(QStringLiteral("Zrušiť")), "btnCancel");

    // The birth date shows in the fixed places of its mask; a mask without a digit is no date.
    const FormatSettings& formats = dm.formats();
    // The converter keeps a reference to the formats of dm and is called again on later loads, so
    // dm must outlive this dialog.
    const auto birthDateShown = [&formats](const QVariant& date) {
        return date.isNull() ? QString() : BirthDateShown(formats, date.toDouble());
    };
    // Under an input mask an untouched field still returns its separators, so testing for empty
    // text would not recognise a missing date.
    const auto birthDateTyped = [](const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }) ? text : QString();
    };
    // Load, storeAll, the event filter and the tab chain all work from the bindings made here. A
    // control left out would be neither filled nor stored, and leaving it would trigger no rule.
    const std::pair<QWidget*, const char*> fields[] = {{DBlcbKOLMARY, "kolmary"},
                                                       {DBeSTART_CISLO, "start_cislo"},
                                                       {DBeOSOBNE_CISLO, "osobne_cislo"},
                                                       {DBeMENO, "meno"},
                                                       {DBePRIEZVISKO, "priezvisko"},
                                                       {DBcbPOHLAVIE, "pohlavie"},
                                                       {DBeD_NARODENIA, "d_narodenia"},
                                                       {DBeULICA, "ulica"},
                                                       {DBeMESTO, "mesto"},
                                                       {DBePSC, "psc"},
                                                       {DBcbSTAT, "stat"},
                                                       {DBeEMAIL, "email"},
                                                       {DBeKLUB, "klub"},
                                                       {DBePOZNAMKA, "poznamka"},
                                                       {DBeUHRADA, "uhrada"},
                                                       {DBeD_UHRADY, "d_uhrady"}};
    for (const auto& [control, field] : fields) {
        if (control == DBeD_NARODENIA)
            m_bindings.bind(control, QLatin1String(field), birthDateShown, birthDateTyped);
        else
            m_bindings.bind(control, QLatin1String(field));
    }

    auto* grid = new QGridLayout;
    int row = 0;
    // Places label, control and optional button in columns 0, 1 and 2 and moves on to the next
    // row. The shared row counter means that the order of the calls is the order on screen.
    auto addRow = [&](const QString& label, QWidget* control, QWidget* extra = nullptr,
                      const QString& hint = {}) {
        auto* l = new QLabel(label);
        l->setBuddy(control);
        l->setToolTip(hint);
        grid->addWidget(l, row, 0);
        grid->addWidget(control, row, 1);
        if (extra)
            grid->addWidget(extra, row, 2);
        ++row;
    };
    addRow(QStringLiteral("Kolmary"), DBlcbKOLMARY);
    addRow(QStringLiteral("<b>Štart.číslo</b>"), DBeSTART_CISLO, sbNextSTC);
    addRow(QStringLiteral("Osobný kód"), DBeOSOBNE_CISLO, sbHladaj2, QStringLiteral("FIS, SLA kód"));
    addRow(QStringLiteral("Meno"), DBeMENO);
    addRow(QStringLiteral("Priezvisko"), DBePRIEZVISKO, sbHladaj);
    // The search message has no label, so it is placed directly, spans columns 1 and 2 and
    // advances the counter itself.
    grid->addWidget(lInfo, row++, 1, 1, 2);
    addRow(QStringLiteral("Pohlavie"), DBcbPOHLAVIE);
    addRow(QStringLiteral("Dátum narodenia"), DBeD_NARODENIA);
    addRow(QStringLiteral("Ulica"), DBeULICA);
    addRow(QStringLiteral("Mesto"), DBeMESTO);
    addRow(QStringLiteral("PSČ"), DBePSC);
    addRow(QStringLiteral("Štát"), DBcbSTAT);
    addRow(QStringLiteral("E-mail"), DBeEMAIL);
    addRow(QStringLiteral("Klub"), DBeKLUB);
    addRow(QStringLiteral("Poznámka"), DBePOZNAMKA);
    addRow(QStringLiteral("Úhrada"), DBeUHRADA, sbGetUHRADA);
    addRow(QStringLiteral("dňa"), DBeD_UHRADY, sbPrihlaska);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // Done after the layouts are attached, because setTabOrder needs both widgets in the same
    // window.
    QWidget* previous = nullptr;
    for (const FieldBindings::Binding& binding : m_bindings.bindings()) {
        QWidget* control = binding.control;
        control->installEventFilter(this);
        if (previous)
            setTabOrder(previous, control);
        previous = control;
    }
    setTabOrder(previous, btnOK);
    setTabOrder(btnOK, btnCancel);

    // The small buttons take no focus: the field being typed in writes its text first, or the
    // button's work would show the row without it.
    const std::pair<QToolButton*, std::function<void()>> smallButtons[] = {
        {sbNextSTC,
         [this] {
             sbNextSTCClick();
         }},
        {sbHladaj,
         [this] {
             sbHladajClick();
         }},
        {sbHladaj2,
         [this] {
             sbHladajClick();
         }},
        {sbGetUHRADA,
         [this] {
             sbGetUHRADAClick();
         }},
    };
    for (const auto& [button, work] : smallButtons)
        connect(button, &QToolButton::clicked, this, [this, work] {
            QWidget* active = QApplication::focusWidget();
            // A refused text stops the button's work, so the operator can correct it before load
            // would replace it.
            if (!active || store(active))
                work();
        });
    connect(btnOK, &QPushButton::clicked, this, &TStartListDForm::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TStartListDForm::reject);
}

namespace {

// Day, month and year in the order of the locale's short date.
QString dateOrder(const FormatSettings& formats) {
    // Keeps the first occurrence of each letter: "dd.MM.yyyy" gives "dmy" and "M/d/yy" gives
    // "mdy". A format lacking one of the three, such as "dd.MM", yields only two letters and falls
    // back to "dmy".
    QString order;
    for (QChar c : formats.shortDateFormat.toLower())
        if ((c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y')) && !order.contains(c))
            order += c;
    return order.size() == 3 ? order : QStringLiteral("dmy");
}

} // namespace

QString TStartListDForm::BirthDateMask(const FormatSettings& formats) {
    QStringList parts;
    for (QChar c : dateOrder(formats))
        parts << (c == QLatin1Char('y') ? QStringLiteral("0000") : QStringLiteral("00"));
    // The backslash makes the separator a literal in the mask. With the order "dmy" and a point
    // the mask is "00\. 00\. 0000;_", where 0 accepts a digit without requiring it and the
    // underscore marks blank places.
    const QString sep = QLatin1Char('\\') + formats.dateSeparator + QLatin1Char(' ');
    return parts.join(sep) + QStringLiteral(";_");
}

QString TStartListDForm::BirthDateShown(const FormatSettings& formats, double date) {
    QStringList parts;
    // Day and month are doubled and the year is always four letters, so "dmy" gives the pattern
    // "dd/ mm/ yyyy" and the digits line up with the places of BirthDateMask.
    for (QChar c : dateOrder(formats))
        parts << (c == QLatin1Char('y') ? QStringLiteral("yyyy") : QString(2, c));
    return formats.formatDateTime(parts.join(QStringLiteral("/ ")), date);
}

// Rewrites all bound controls from the row; text that has not been stored yet is lost.
void TStartListDForm::load() {
    m_bindings.load();
}

// False means the value was refused and the operator has been told.
bool TStartListDForm::store(QWidget* control) {
    return guarded([&] { m_bindings.store(control); });
}

bool TStartListDForm::storeAll() {
    // Stops at the first refusal, so one message is shown at a time; values stored before it
    // remain in the row.
    for (const FieldBindings::Binding& binding : m_bindings.bindings())
        if (!store(binding.control))
            return false;
    return true;
}

bool TStartListDForm::eventFilter(QObject* watched, QEvent* event) {
    // Returning true swallows the double click, so the line edit does not also select a word.
    if (watched == DBeSTART_CISLO && event->type() == QEvent::MouseButtonDblClick) {
        sbNextSTCClick();
        return true;
    }
    // The Delete key in the race box empties the race.
    if (watched == DBlcbKOLMARY && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        DBlcbKOLMARY->setEditText(QString());
        // Programmatic clearing causes no focus change, so the null is written to the row at once;
        // outside an edit only the box is emptied.
        if (m_dm.Qstartlist.editing())
            guarded([this] { m_dm.Qstartlist.setNull(QStringLiteral("kolmary")); });
        return true;
    }
    // Focus lost while the dialog is hidden is ignored, so closing it does not store texts or run
    // rules on a row already posted or cancelled.
    if (event->type() == QEvent::FocusOut && isVisible()) {
        // Leaving the dialog for a box or another window is no exit from the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return QDialog::eventFilter(watched, event);
        if (auto* control = qobject_cast<QWidget*>(watched))
            controlLeft(control);
    }
    return QDialog::eventFilter(watched, event);
}

void TStartListDForm::controlLeft(QWidget* control) {
    // The text goes into the row first because rules such as DBeUHRADAExit work on the row and not
    // on the control. After a refusal no rule runs, so none works with a value the row does not
    // hold.
    if (!store(control))
        return;
    if (control == DBeMENO)
        DBeMENOExit();
    else if (control == DBePRIEZVISKO)
        DBePRIEZVISKOExit();
    else if (control == DBeMESTO)
        DBeMESTOExit();
    else if (control == DBeKLUB)
        DBeKLUBExit();
    else if (control == DBeUHRADA)
        DBeUHRADAExit();
}

void TStartListDForm::keyPressEvent(QKeyEvent* event) {
    QWidget* active = QApplication::focusWidget();
    switch (event->key()) {
    case Qt::Key_Escape:
        reject();
        return;
    // The meaning depends on the focused field: a new number in the start number, the fee in the
    // payment, and the history search anywhere else. The typed text is stored before the fee and
    // search handlers, since they reload the controls.
    case Qt::Key_F3:
        if (active == DBeSTART_CISLO) {
            sbNextSTCClick();
        } else if (active == DBeUHRADA) {
            store(DBeUHRADA);
            sbGetUHRADAClick();
        } else {
            if (active)
                store(active);
            sbHladajClick();
        }
        return;
    case Qt::Key_F9:
        PrintRegistrationForm();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TStartListDForm::sbNextSTCClick() {
    guarded([this] {
        EntryRules::DrawStartNumber(m_dm, DBlcbKOLMARY->currentText());
        // Reached only when drawing raised no error. The flag is passed to later history searches
        // and lasts until EditRecord resets it.
        StartNumberDrawn = true;
        load();
    });
}

bool TStartListDForm::sbHladajClick() {
    // Stays false when the search raises an error, so DBePRIEZVISKOExit treats a failed search
    // like one without a match.
    bool found = false;
    guarded([&] {
        QString info;
        // Searches by the texts on screen, while the reload below shows what the search put into
        // the row.
        found = EntryRules::HistorySearch(m_dm, DBePRIEZVISKO->text(), DBeMENO->text(),
                                          DBeOSOBNE_CISLO->text(), StartNumberDrawn, info);
        lInfo->setText(info);
        load();
    });
    return found;
}

void TStartListDForm::sbGetUHRADAClick() {
    guarded([this] {
        EntryRules::FeeKey(m_dm);
        load();
    });
}

void TStartListDForm::DBeMENOExit() {
    const QString name = EntryRules::CapitalisedFirstName(DBeMENO->text());
    if (name != DBeMENO->text()) {
        DBeMENO->setText(name);
        // controlLeft has already stored the old spelling and setText changes only the control, so
        // the new one needs a second store.
        store(DBeMENO);
    }
}

void TStartListDForm::DBePRIEZVISKOExit() {
    // The history comes first: when it knows the person, the guess from the surname's ending is
    // skipped. Without a match, a female ending sets the sex to F, while other surnames leave it
    // as it was.
    if (sbHladajClick())
        return;
    if (EntryRules::FemaleSurname(DBePRIEZVISKO->text()) && m_dm.Qstartlist.editing()) {
        m_dm.Qstartlist.setValue(QStringLiteral("pohlavie"), QStringLiteral("F"));
        load();
    }
}

void TStartListDForm::DBeMESTOExit() {
    QString town, postcode;
    if (!EntryRules::TownShortcut(DBeMESTO->text(), town, postcode) || !m_dm.Qstartlist.editing())
        return;
    guarded([&] {
        m_dm.Qstartlist.setValue(QStringLiteral("mesto"), town);
        // A town without a postcode sets the field to null, so the postcode of a previously
        // entered town does not remain beside the new one.
        m_dm.Qstartlist.setValue(QStringLiteral("psc"), postcode.isEmpty() ? QVariant() : QVariant(postcode));
        load();
    });
}

void TStartListDForm::DBeKLUBExit() {
    const QString club = EntryRules::ClubShortcut(DBeKLUB->text());
    // Compared first, so text that is no shortcut causes no second store.
    if (club != DBeKLUB->text()) {
        DBeKLUB->setText(club);
        store(DBeKLUB);
    }
}

void TStartListDForm::DBeUHRADAExit() {
    // Runs whenever the payment field is left, whether or not the amount changed; controlLeft has
    // just stored the amount that the rule finds in the row.
    guarded([this] {
        EntryRules::PaymentEntered(m_dm);
        load();
    });
}

bool TStartListDForm::EditRecord() {
    // The flag, the history results and the message belong to the previous record, and the same
    // dialog object can serve many.
    StartNumberDrawn = false;
    m_dm.Qvyslhist.close();
    lInfo->clear();
    if (!m_dm.Qkolmary.active())
        m_dm.Qkolmary.open();
    // Refilled before load: clearing empties the box's text and the first item added becomes
    // current, so only a load afterwards shows the race of this row.
    DBlcbKOLMARY->clear();
    for (int r = 0; r < m_dm.Qkolmary.recordCount(); ++r)
        DBlcbKOLMARY->addItem(
            m_dm.Qkolmary.valueAt(r, m_dm.Qkolmary.fieldIndex(QStringLiteral("kolmary"))).toString());
    load();
    // A new row starts at the race; an existing one starts at the start number.
    QWidget* first = m_dm.Qstartlist.state() == Dataset::State::Insert
                         ? static_cast<QWidget*>(DBlcbKOLMARY)
                         : static_cast<QWidget*>(DBeSTART_CISLO);
    first->setFocus();
    return exec() == QDialog::Accepted;
}

bool TStartListDForm::CopyRecord() {
    // The copy is prepared first and then edited like any other row, so Cancel in the dialog
    // cancels it too.
    EntryRules::CopyRecord(m_dm);
    return EditRecord();
}

void TStartListDForm::FillFromHistory() {
    EntryRules::FillFromHistory(m_dm);
}

void TStartListDForm::accept() {
    // The field being left writes its text first, as when the focus moves to the OK button.
    if (QWidget* active = QApplication::focusWidget())
        controlLeft(active);
    // Covers fields the focus never visited; the post is not tried while one of them is refused.
    if (!storeAll())
        return;
    try {
        // A refused or unstored row stays in edit with all its values, for OK to retry.
        m_dm.Qstartlist.postOrEditAgain();
    } catch (const KolmaryError& e) {
        // The controls are reloaded before the message appears, so the operator sees the values
        // that the row still holds and that the next OK will send.
        load();
        m_dm.prompts().error(e.message());
        return;
    }
    QDialog::accept();
}

void TStartListDForm::reject() {
    // The pending edit is dropped before the dialog closes. Esc, the Cancel button and the
    // window's close button all come through here.
    if (m_dm.Qstartlist.editing())
        m_dm.Qstartlist.cancel();
    QDialog::reject();
}
