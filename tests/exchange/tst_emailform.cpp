// The newsletter window: its controls filled from the settings, newsletter.txt and the recipients,
// the export of the addresses, and sending through a real mail server on 127.0.0.1 in a thread of
// its own: the password asked once, a refused recipient, cancelling, a server that is not there,
// and no file the program writes holding the password.

#include "exchange/ui/KolmaryEmail.h"
#include "foundation/DateTime.h"
#include "foundation/TextCodec.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTest>

class TestEmailForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controlsFilled();
    void exportsTheAddresses();
    void sendsThroughTheServer();
    void cancelStopsAfterTheCurrentMail();
    void serverNotThere();
};

namespace {

// A string that turns up nowhere else by chance, so that a search of the data folder for it is
// conclusive.
const QString Password = QStringLiteral("Tajne-Heslo-4412");

void addHistory(TDM& dm, const QString& email, int year = 2024) {
    insertRow(dm.DB, QStringLiteral("vyslhist"),
              {{QStringLiteral("rok"), SqlValue::integer(year)},
               {QStringLiteral("priezvisko"), SqlValue::text(email.section(QLatin1Char('@'), 0, 0))},
               {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Ján"))},
               {QStringLiteral("d_narodenia"), SqlValue::dateTime(DateTime::fromDate(QDate(1980, 5, 6)))},
               {QStringLiteral("email"), SqlValue::text(email)},
               {QStringLiteral("stat"), SqlValue::text(QStringLiteral("SVK"))}});
}

struct Form {
    // The given ini text is appended under the Nastavenia heading. Settings of another section
    // have to bring their own heading, as the Newsletter block in serverNotThere() does.
    explicit Form(const QString& ini, const QStringList& history)
        : env(QStringLiteral("[Nastavenia]\nSenderAddress=klub@velbora.sk\n") + ini) {
        for (const QString& email : history)
            addHistory(*env.dm, email);
        // The history is committed before the window is built on the same data module.
        env.dm->CommitWork();
        form = std::make_unique<TEmailForm>(*env.dm, [] { return MakeSmtpSender(); });
        // Stands in for the password dialog and records every prompt, so the tests can count how
        // often the operator would have been asked. It captures this, so a Form has to stay where
        // it was built.
        form->askPassword = [this](const QString& prompt) -> std::optional<QString> {
            prompts.append(prompt);
            return Password;
        };
    }
    // Declared before the window, so it is destroyed after it: the window works on the data module
    // that env owns.
    TestEnv env;
    std::unique_ptr<TEmailForm> form;
    QStringList prompts;
};

} // namespace

void TestEmailForm::controlsFilled() {
    Form f({}, {QStringLiteral("jan@novak.sk"), QStringLiteral("eva@novak.sk"),
                QStringLiteral("stary@novak.sk")});
    // A fourth address, four seasons older than the others. The count of 3 further down shows that
    // it is not among the recipients.
    addHistory(*f.env.dm, QStringLiteral("davny@novak.sk"), 2020);
    // The template in the 8-bit code page: the subject, then the text.
    f.env.writeFile(
        QStringLiteral("newsletter.txt"),
        Utf8ToAnsi(QStringLiteral("Pozvánka na Kolmarský beh\r\nMilí pretekári,\r\nčakáme vás.\r\n")));
    TEmailForm& form = *f.form;
    // These are the values before prepare(): a standard subject and a count of 0, although the
    // history already has rows.
    QCOMPARE(form.windowTitle(), QStringLiteral("Newsletter"));
    QCOMPARE(form.eSubject->text(), QStringLiteral("Informačný email"));
    QVERIFY(form.rbVsetci->isChecked());
    QCOMPARE(form.lReciCount->text(), QStringLiteral("0"));
    QCOMPARE(form.btnSend->text(), QStringLiteral("Pošli Emaily"));
    QCOMPARE(form.btnSave->text(), QStringLiteral("Exportuj adresy"));
    QCOMPARE(form.rbNeprihlaseni->text(), QStringLiteral("&Neprihlásení"));
    QCOMPARE(form.rbPrihlaseni->text(), QStringLiteral("&Prihlásení"));

    form.prepare();
    QCOMPARE(form.lSender->text(), QStringLiteral("TJ Velbora <klub@velbora.sk>"));
    QCOMPARE(form.eSubject->text(), QStringLiteral("Pozvánka na Kolmarský beh"));
    // The first line of the template became the subject and is not repeated here. The line ends
    // are single and the last one is gone.
    QCOMPARE(form.mText->toPlainText(), QStringLiteral("Milí pretekári,\nčakáme vás."));
    QCOMPARE(form.lReciCount->text(), QStringLiteral("3"));
    // The history view, not opened yet, shows the last two seasons.
    QCOMPARE(f.env.dm->Qvyslhist.sqlLine(2), QStringLiteral("where rok>=2023"));

    // Each choice counts again; nobody is in the start list.
    form.rbPrihlaseni->setChecked(true);
    // Changing the radio button is enough to count again; prepare() is not called in between.
    QCOMPARE(form.lReciCount->text(), QStringLiteral("0"));
    // With an empty start list everyone from the history counts as not registered, which gives the
    // same 3 as the choice of all.
    form.rbNeprihlaseni->setChecked(true);
    QCOMPARE(form.lReciCount->text(), QStringLiteral("3"));

    // The template is read only while the text is empty.
    form.mText->setPlainText(QStringLiteral("Vlastný text"));
    form.prepare();
    QCOMPARE(form.mText->toPlainText(), QStringLiteral("Vlastný text"));
    // Filling the controls must not bring up any message.
    QVERIFY(f.env.prompts.shown.isEmpty());
}

void TestEmailForm::exportsTheAddresses() {
    // Three rows lead to one exported address: the repeated one is written once and zla@adresa is
    // left out.
    Form f({},
           {QStringLiteral("jan@novak.sk"), QStringLiteral("jan@novak.sk"), QStringLiteral("zla@adresa")});
    f.form->prepare();
    f.form->btnSave->click();
    QCOMPARE(f.env.prompts.texts(QStringLiteral("information")),
             QStringList{QStringLiteral("E-mailové adresy boli uložené do súboru emaily.csv")});
    // The exact bytes matter: a quoted heading, quoted values and CR LF after every line, the last
    // one included.
    QCOMPARE(fileBytes(f.env.path(QStringLiteral("emaily.csv"))),
             QByteArray("\"email\"\r\n\"jan@novak.sk\"\r\n"));
}

void TestEmailForm::sendsThroughTheServer() {
    // The sink is told which recipient to refuse and which user and password to expect.
    const SmtpSink sink(QStringLiteral("eva@novak.sk"), QStringLiteral("klub:") + Password);
    Form f(sink.settings(QStringLiteral("klub")),
           {QStringLiteral("jan@novak.sk"), QStringLiteral("eva@novak.sk"), QStringLiteral("ida@novak.sk")});
    TEmailForm& form = *f.form;
    form.prepare();
    form.eSubject->setText(QStringLiteral("Pozvánka"));
    form.mText->setPlainText(QStringLiteral("Milí pretekári,\nčakáme vás."));
    QList<int> progress;
    bool busyMeanwhile = true;
    // Called while the sending is under way. The flag is combined over all calls, so one wrong
    // state is not hidden by a later right one, and it is checked afterwards because a QVERIFY in
    // here would only leave the lambda.
    form.onProgress = [&](int done, int) {
        progress.append(done);
        busyMeanwhile =
            busyMeanwhile && form.sending() && !form.btnSend->isEnabled() && form.btnCancel->isEnabled();
    };
    // The click returns when the whole run is over, so the checks can follow directly.
    form.btnSend->click();
    QCOMPARE(f.prompts, QStringList{QStringLiteral("Heslo používateľa klub na serveri 127.0.0.1:")});
    // The refused address gives one error and the run goes on to the next person.
    QCOMPARE(f.env.prompts.texts(QStringLiteral("error")),
             QStringList{QStringLiteral("Chyba č.550 pri posielaní e-mailu!")});
    QCOMPARE(f.env.prompts.texts(QStringLiteral("information")),
             QStringList{QStringLiteral("Odoslaných 2 e-mailov")});
    // Progress counts people dealt with, not mails delivered: the refused one is a step too, so it
    // reaches 3 while 2 mails are sent.
    QCOMPARE(progress, (QList<int>{1, 2, 3}));
    QVERIFY(busyMeanwhile);
    QVERIFY(!form.sending());
    QVERIFY(form.btnSend->isEnabled());
    QCOMPARE(form.pbSend->value(), 3);
    QCOMPARE(form.pbSend->maximum(), 3);
    QCOMPARE(sink.mails().size(), 2);

    // A second run of the same program asks no more.
    f.env.prompts.clear();
    form.btnSend->click();
    // This list is not cleared between the runs, so a size of 1 means that the second run used the
    // password already given.
    QCOMPARE(f.prompts.size(), 1);
    QCOMPARE(f.env.prompts.texts(QStringLiteral("information")),
             QStringList{QStringLiteral("Odoslaných 2 e-mailov")});
    QCOMPARE(sink.mails().size(), 4);
    // Exporting as well puts emaily.csv into the folder before all its files are searched for the
    // password.
    form.btnSave->click();
    QCOMPARE(filesContaining(f.env.dir.path(), Password.toUtf8()), QStringList());
}

void TestEmailForm::cancelStopsAfterTheCurrentMail() {
    const SmtpSink sink;
    QStringList people;
    // Twenty different people, so that plenty of mails are still waiting when the first one is
    // reported.
    for (int i = 0; i < 20; ++i)
        people.append(QStringLiteral("pretekar%1@novak.sk").arg(i));
    Form f(sink.settings(), people);
    TEmailForm& form = *f.form;
    form.prepare();
    // The operator cancels as the first mail is reported; the mail in the making still goes.
    form.onProgress = [&](int done, int) {
        // Only the first report cancels; a report for the mail still in the making must not click
        // again.
        if (done == 1)
            form.btnCancel->click();
    };
    form.btnSend->click();
    QVERIFY(f.prompts.isEmpty()); // no log-in, no password
    const int sent = int(sink.mails().size());
    // The exact number depends on how far the sending got when the cancel reached it. What is
    // certain is at least the reported mail and fewer than all 20.
    QVERIFY2(sent >= 1 && sent < 20, qPrintable(QString::number(sent)));
    // The closing message must give the number of mails that really reached the server.
    QCOMPARE(f.env.prompts.texts(QStringLiteral("information")),
             QStringList{QStringLiteral("Odoslaných %1 e-mailov").arg(sent)});
}

void TestEmailForm::serverNotThere() {
    // Listening without a port number makes the system pick a free one. Once the probe is closed
    // nobody listens there, so the connection fails quickly instead of running into a time limit.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const int port = probe.serverPort();
    probe.close();
    Form f(QStringLiteral("[Newsletter]\nSmtpHost=127.0.0.1\nSmtpPort=%1\nSmtpSecurity=none\n").arg(port),
           {QStringLiteral("a@novak.sk")});
    f.form->prepare();
    f.form->btnSend->click();
    const QStringList errors = f.env.prompts.texts(QStringLiteral("error"));
    // One message for the missing server, with its address and port, and no summary after it.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(
                 QStringLiteral("Server na odosielanie e-mailov 127.0.0.1:%1 nie je dostupný.").arg(port)),
             qPrintable(errors.first()));
    // Nothing was counted and the window stays for another try.
    QVERIFY(f.env.prompts.texts(QStringLiteral("information")).isEmpty());
    QVERIFY(f.form->btnSend->isEnabled());
}

// These tests build real widgets, so they need the full application object.
QTEST_MAIN(TestEmailForm)
#include "tst_emailform.moc"
