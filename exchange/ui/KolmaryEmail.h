#pragma once

#include "exchange/MailSender.h"

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TDM;

// "Newsletter": the recipients chosen from the history and the start list, a subject and a text
// (pre-filled from newsletter.txt), one e-mail per recipient through the club's SMTP server, and
// the export of the addresses to emaily.csv. The mails go out in a thread of their own with a
// progress bar and a cancel button, so the window never freezes. The password of the server is
// asked once per run and kept only in memory.
class TEmailForm : public QDialog {
    Q_OBJECT
public:
    using SenderFactory = std::function<std::unique_ptr<MailSender>()>;
    TEmailForm(TDM& dm, SenderFactory makeSender, QWidget* parent = nullptr);

    // Shows the dialog of the parent window modally; it is made on first use and kept for the run.
    static void ShowModal(TDM& dm, const SenderFactory& makeSender, QWidget* parent);
    // Fills the sender, the template (while the text is empty) and the recipients.
    void prepare();
    // prepare, then the dialog modally.
    void run();

    QLabel* lSender = nullptr;
    QRadioButton* rbVsetci = nullptr;
    QRadioButton* rbNeprihlaseni = nullptr;
    QRadioButton* rbPrihlaseni = nullptr;
    QLineEdit* eSubject = nullptr;
    QPlainTextEdit* mText = nullptr;
    QLabel* lReciCount = nullptr;
    QPushButton* btnSend = nullptr;
    QPushButton* btnSave = nullptr;
    QProgressBar* pbSend = nullptr;
    QPushButton* btnCancel = nullptr;

    // Handlers.
    void rbAdresatiChange();
    void btnSendClick();
    void btnSaveClick();
    void btnCancelClick();

    // Asks for the server's password (the prompt names user and server); nullopt when cancelled.
    // A password box unless replaced (the tests answer it).
    std::function<std::optional<QString>(const QString& prompt)> askPassword;
    bool sending() const { return m_sending; }
    // Called in the interface thread after each mail (the tests cancel from it).
    std::function<void(int done, int total)> onProgress;

public Q_SLOTS:
    void reject() override;

private:
    void setSending(bool sending);

    TDM& m_dm;
    SenderFactory m_makeSender;
    std::optional<QString> m_password;
    std::atomic_bool m_cancel = false;
    bool m_sending = false;
};
