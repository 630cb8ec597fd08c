/*
 * Runs the newsletter dialog: it builds a recipient list for the checked group, exports the
 * addresses or mails the typed letter to them. Preparing the form and switching the radio buttons
 * both rebuild the list through m_dm, and sending and exporting later get only m_dm, not the
 * choice. The mails go out on a worker thread while a local event loop keeps the window alive;
 * progress and refusals come back as events of the GUI thread, and m_cancel carries a stop request
 * the other way. A form is reused under its parent, so typed text and the password last from one
 * showing to the next.
 */
#include "exchange/ui/KolmaryEmail.h"

#include "exchange/Newsletter.h"
#include "racedata/TDM.h"
#include "widgets/TabSupport.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

// Builds the window without asking m_dm for data; run() fills it through prepare() each time it is
// shown.
TEmailForm::TEmailForm(TDM& dm, SenderFactory makeSender, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_makeSender(std::move(makeSender)) {
    setObjectName(QStringLiteral("EmailForm"));
    setWindowTitle(QStringLiteral("Newsletter"));

    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    lSender = named(new QLabel, "lSender");
    lSender->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rbVsetci = named(new QRadioButton(QStringLiteral("&Všetci")), "rbVsetci");
    rbNeprihlaseni = named(new QRadioButton(QStringLiteral("&Neprihlásení")), "rbNeprihlaseni");
    rbPrihlaseni = named(new QRadioButton(QStringLiteral("&Prihlásení")), "rbPrihlaseni");
    // Checked before the signals are connected, so rbAdresatiChange does not run during
    // construction.
    rbVsetci->setChecked(true);
    auto* group = new QButtonGroup(this);
    for (QRadioButton* rb : {rbVsetci, rbNeprihlaseni, rbPrihlaseni}) {
        group->addButton(rb);
        // A switch toggles two buttons, one off and one on; reacting only to the one going on
        // rebuilds the list once.
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                rbAdresatiChange();
        });
    }
    eSubject = named(new QLineEdit(QStringLiteral("Informačný email")), "eSubject");
    mText = named(new QPlainTextEdit, "mText");
    mText->setTabChangesFocus(true);
    lReciCount = named(new QLabel(QStringLiteral("0")), "lReciCount");
    btnSend = named(new QPushButton(QStringLiteral("Pošli Emaily")), "btnSend");
    btnSave = named(new QPushButton(QStringLiteral("Exportuj adresy")), "btnSave");
    // Without this, Enter in the subject line would press a button and could start the sending.
    for (QPushButton* b : {btnSend, btnSave})
        b->setAutoDefault(false);
    connect(btnSend, &QPushButton::clicked, this, &TEmailForm::btnSendClick);
    connect(btnSave, &QPushButton::clicked, this, &TEmailForm::btnSaveClick);
    pbSend = named(new QProgressBar, "pbSend");
    // Not 0 to 0, which Qt draws as a busy indicator.
    pbSend->setRange(0, 1);
    pbSend->setValue(0);
    pbSend->setFormat(QStringLiteral("%v z %m"));
    pbSend->setTextVisible(false); // "0 z 1" means nothing before the first run
    btnCancel = named(new QPushButton(QStringLiteral("Zastaviť")), "btnCancel");
    btnCancel->setAutoDefault(false);
    btnCancel->setEnabled(false);
    connect(btnCancel, &QPushButton::clicked, this, &TEmailForm::btnCancelClick);

    auto* radios = new QHBoxLayout;
    radios->addWidget(rbVsetci);
    radios->addWidget(rbNeprihlaseni);
    radios->addWidget(rbPrihlaseni);
    radios->addStretch();
    auto* progress = new QHBoxLayout;
    progress->addWidget(pbSend, 1);
    progress->addWidget(btnCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSend);
    buttons->addWidget(btnSave);
    // The controls were made without a parent; placing them in layouts under this grid hands them
    // to the dialog, which deletes them.
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Fills the next grid row with a caption and either a control or, when that is null, a layout.
    auto add = [&](const QString& caption, QWidget* control, QLayout* layout = nullptr) {
        auto* label = new QLabel(caption);
        // A caption stands level with its control; over the tall text, with its first line.
        grid->addWidget(label, row, 0, Qt::AlignRight | (control == mText ? Qt::AlignTop : Qt::AlignVCenter));
        if (control) {
            label->setBuddy(control);
            grid->addWidget(control, row, 1);
        } else {
            grid->addLayout(layout, row, 1);
        }
        ++row;
    };
    add(QStringLiteral("Odosielateľ"), lSender);
    add(QStringLiteral("Adresáti"), nullptr, radios);
    add(QStringLiteral("Predmet správy"), eSubject);
    add(QStringLiteral("Text správy"), mText);
    // The message text was the fourth add, so row is 4 here and row 3 takes all spare height.
    grid->setRowStretch(row - 1, 1);
    add(QStringLiteral("Počet príjemcov"), lReciCount);
    grid->addLayout(progress, row++, 1);
    grid->addLayout(buttons, row++, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    resize(560, 440);

    // Cancel gives nullopt, which stops the sending; OK on an empty field gives an empty password,
    // which counts as an answer.
    askPassword = [this](const QString& prompt) -> std::optional<QString> {
        bool ok = false;
        const QString password =
            QInputDialog::getText(this, QStringLiteral("Newsletter"), prompt, QLineEdit::Password, {}, &ok);
        if (!ok)
            return std::nullopt;
        return password;
    };
}

// The parent must not be null: it owns the form and is searched for an earlier one. When one is
// found, dm and makeSender are not used.
void TEmailForm::ShowModal(TDM& dm, const SenderFactory& makeSender, QWidget* parent) {
    auto* form = parent->findChild<TEmailForm*>(QString(), Qt::FindDirectChildrenOnly);
    if (!form)
        form = new TEmailForm(dm, makeSender, parent);
    form->run();
}

void TEmailForm::prepare() {
    ReportErrors(m_dm.prompts(), [this] {
        Newsletter::PrepareHistory(m_dm);
        lSender->setText(Newsletter::SenderLine(m_dm));
        // A text left from an earlier showing is kept; with an empty text, the template replaces
        // the subject as well.
        if (mText->toPlainText().isEmpty()) {
            if (const auto t =
                    Newsletter::LoadTemplate(m_dm.dataFile(Newsletter::TemplateFileName), m_dm.codePage())) {
                eSubject->setText(t->subject);
                mText->setPlainText(t->text);
            }
        }
    });
    // Needed on every showing, as no radio button has toggled and the people behind the checked
    // group may have changed.
    rbAdresatiChange();
}

void TEmailForm::run() {
    prepare();
    exec();
}

void TEmailForm::rbAdresatiChange() {
    const Newsletter::Recipients which = rbPrihlaseni->isChecked()     ? Newsletter::Recipients::Registered
                                         : rbNeprihlaseni->isChecked() ? Newsletter::Recipients::NotRegistered
                                                                       : Newsletter::Recipients::All;
    // Stays 0 when building the list fails, so the label does not keep the number of the previous
    // group.
    int count = 0;
    ReportErrors(m_dm.prompts(), [&] {
        count = Newsletter::BuildRecipients(m_dm, which);
        m_dm.CommitWork();
    });
    lReciCount->setText(QString::number(count));
}

void TEmailForm::btnSaveClick() {
    ReportErrors(m_dm.prompts(), [this] {
        Newsletter::ExportAddresses(m_dm, m_dm.dataFile(Newsletter::ExportFileName));
        m_dm.prompts().information(QStringLiteral("E-mailové adresy boli uložené do súboru emaily.csv"));
    });
}

// Only raises the flag that Send was given; the thread is not interrupted, and btnSendClick goes
// on when it finishes.
void TEmailForm::btnCancelClick() {
    m_cancel = true;
    btnCancel->setEnabled(false);
}

// The dialog must stay open during a run, because btnSendClick is still waiting in its event loop
// and the worker uses its local variables.
void TEmailForm::reject() {
    // Escape or the window's close button while mails go out stops them after the current one.
    if (m_sending)
        btnCancelClick();
    else
        QDialog::reject();
}

// Locking the radio buttons also keeps the recipient list from being rebuilt under a running send.
void TEmailForm::setSending(bool sending) {
    m_sending = sending;
    for (QWidget* w : std::initializer_list<QWidget*>{rbVsetci, rbNeprihlaseni, rbPrihlaseni, eSubject, mText,
                                                      btnSend, btnSave})
        w->setEnabled(!sending);
    btnCancel->setEnabled(sending);
}

void TEmailForm::btnSendClick() {
    if (m_sending)
        return;
    QStringList recipients;
    if (!ReportErrors(m_dm.prompts(), [&] { recipients = Newsletter::Addresses(m_dm); }))
        return;
    const SmtpSettings settings = Newsletter::ReadSmtpSettings(m_dm);
    // Subject and text are copied here on the GUI thread, as the worker may not touch widgets.
    MailMessage::Letter letter{
        Newsletter::SenderName, Newsletter::SenderAddress(m_dm), {}, eSubject->text(), mText->toPlainText()};
    // With no recipients the checks, the password and the thread are all skipped, and the closing
    // message is built from a default outcome.
    if (!recipients.isEmpty()) {
        const QString problem = Newsletter::CheckSettings(settings, letter.fromAddress);
        if (!problem.isEmpty()) {
            m_dm.prompts().error(problem);
            return;
        }
        // Asked once per form: the answer, even an empty one, serves later sends until the server
        // denies the login.
        if (!settings.user.isEmpty() && !m_password) {
            const auto password = askPassword(
                QStringLiteral("Heslo používateľa %1 na serveri %2:").arg(settings.user, settings.host));
            if (!password)
                return;
            m_password = *password;
        }
    }

    Newsletter::Outcome outcome;
    if (!recipients.isEmpty()) {
        std::unique_ptr<MailSender> sender = m_makeSender();
        Newsletter::Callbacks callbacks;
        callbacks.progress = [this](int done, int total) {
            // Called on the worker thread, so the numbers are copied into a queued event and the
            // sending does not wait for the bar.
            QMetaObject::invokeMethod(
                this,
                [this, done, total] {
                    pbSend->setRange(0, total);
                    pbSend->setValue(done);
                    if (onProgress)
                        onProgress(done, total);
                },
                Qt::QueuedConnection);
        };
        // The sending waits while the box of a refused recipient is shown, as the operator reads it.
        callbacks.refused = [this](int code, const QString&) {
            // Would deadlock if called on the GUI thread, so Send has to run on another one.
            QMetaObject::invokeMethod(
                this, [this, code] { m_dm.prompts().error(Newsletter::RefusedMessage(code)); },
                Qt::BlockingQueuedConnection);
        };
        // Cleared before the button is enabled, or a stop from the previous run would end this one
        // at once.
        m_cancel = false;
        pbSend->setRange(0, int(recipients.size()));
        pbSend->setValue(0);
        pbSend->setTextVisible(true);
        setSending(true);
        const QString password = m_password.value_or(QString());
        // Captures locals by reference, so this method may not return before the thread has ended.
        QThread* thread = QThread::create([&] {
            outcome = Newsletter::Send(*sender, settings, password, letter, recipients, callbacks, m_cancel);
        });
        QEventLoop loop;
        // The loop belongs to the GUI thread, so the quit is queued and still arrives when the
        // thread finishes before exec() starts.
        connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        thread->start();
        // Simply waiting here would block the refusal boxes, and the worker with them.
        loop.exec();
        // The finished signal comes slightly before the thread's real end, and deleting a running
        // QThread aborts the program.
        thread->wait();
        delete thread;
        // The progress of the last mail may still wait in the queue.
        QCoreApplication::sendPostedEvents(this);
        setSending(false);
    }
    if (!outcome.error.isEmpty()) {
        // Forgets the password so that the next click asks again.
        if (outcome.loginDenied)
            m_password.reset();
        m_dm.prompts().error(outcome.error);
        // Nothing went out: the operator mends the settings and sends again.
        if (outcome.sent == 0)
            return;
    }
    // Also reached after a partial failure: if 3 of 10 mails went out, the error is shown first,
    // then the message for 3, and the dialog closes.
    m_dm.prompts().information(Newsletter::SentMessage(outcome.sent));
    accept();
}
