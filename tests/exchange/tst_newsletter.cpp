// The newsletter without its window, against a real mail server on 127.0.0.1 started by the test:
// who gets it, one mail per recipient with only its own address in To, well-formed messages
// whatever the subject, the text or the addresses hold, a refused recipient, a server that cannot
// be reached or refuses the log-in, and kolmary-cli newsletter.

#include "exchange/Newsletter.h"
#include "foundation/DateTime.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TestSupport.h"

#include <QTcpServer>
#include <QTest>

// Qt Test calls a slot once for each row of the slot with the same name and _data. The recipient
// and settings tests need just a data module, while the sending tests talk to an SmtpSink and then
// compare what it received with what Newsletter reported.
class TestNewsletter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recipients_data();
    void recipients();
    void oneMailPerRecipient();
    void messagesStayWellFormed();
    void serverFailures_data();
    void serverFailures();
    void settingsChecked_data();
    void settingsChecked();
    void commandLine();
};

namespace {

const QString Sender = QStringLiteral("klub@velbora.sk");

// The defaults give people the same surname and birth date, so rows differ by address unless a
// name and date are passed. The year is written as if the season were 2024, and addPerson shifts
// it.
struct Person {
    const char* email;
    const char* country; // nullptr: no value
    int year = 2024;
    const char* surname = "Novák";
    QDate birth = QDate(1980, 5, 6);
};

// Inserts one row into either table. A null country pointer becomes an SQL null while "" stays an
// empty text, a difference the recipient rules depend on.
void addPerson(TDM& dm, const QString& table, const Person& p) {
    RowValues values = {{QStringLiteral("priezvisko"), SqlValue::text(QString::fromUtf8(p.surname))},
                        {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Ján"))},
                        {QStringLiteral("d_narodenia"), SqlValue::dateTime(DateTime::fromDate(p.birth))},
                        {QStringLiteral("email"), SqlValue::text(QString::fromUtf8(p.email))},
                        {QStringLiteral("stat"),
                         p.country ? SqlValue::text(QString::fromUtf8(p.country)) : SqlValue::null()}};
    // Only the history gets a year. With SeasonYear 2026 a row marked 2023 is stored as 2025, that
    // is 2023 + 2026 - 2024, so "the last two seasons" holds whatever season the data module has.
    if (table == QLatin1String("vyslhist"))
        values.append({QStringLiteral("rok"), SqlValue::integer(p.year + dm.SeasonYear - 2024)});
    insertRow(dm.DB, table, values);
}

// A history and a start list with every rule of the recipients in them (the years as in season 2024,
// moved to the data module's season).
void fillPeople(TDM& dm) {
    const Person history[] = {
        {"jan@novak.sk", "SVK"},
        {"jan@novak.sk", "SVK", 2023}, // the same address again: one mail
        {"bezbodky@novaksk", "SVK"},   // no full stop after the at sign
        {"kratka@novak.s", "SVK"},     // one character after the last full stop
        {"rakusan@novak.at", "AUT"},
        {"prazdny@stat.sk", ""},
        {"ziadny@stat.sk", nullptr}, // no country at all
        {"cech@novak.cz", "CZE", 2023},
        {"stary@novak.sk", "SVK", 2022}, // before the last two seasons
        {"hron@stara.sk", "SVK", 2024, "Hron", QDate(1990, 1, 2)},
        {"prihlaseny@novak.sk", "SVK"},
        {"x@novak.sk\r\nBcc: cudzi@zly.sk", "SVK"},
        {"<uhol@novak.sk>", "SVK"},
        {"dvaja@novak.sk, treti@zly.sk", "SVK"},
    };
    for (const Person& p : history)
        addPerson(dm, QStringLiteral("vyslhist"), p);
    // Registered again under a new address, with the same name and birth date; another one under
    // the address of the history.
    addPerson(dm, QStringLiteral("startlist"), {"hron@nova.sk", "SVK", 0, "Hron", QDate(1990, 1, 2)});
    // The surname and birth date must differ from the defaults of Person. With the defaults this
    // row would match nearly the whole history by name and date, and hardly anybody would be left
    // as not registered.
    addPerson(dm, QStringLiteral("startlist"), {"prihlaseny@novak.sk", "SVK", 0, "Iný", QDate(1970, 1, 1)});
    // Checks that the country rule holds for the start list too: this address may not appear among
    // the registered.
    addPerson(dm, QStringLiteral("startlist"), {"rakusan2@novak.at", "AUT", 0, "Iný", QDate(1971, 1, 1)});
    // The rows have to be committed for kolmary-cli, which commandLine runs on the same database.
    dm.CommitWork();
}

// The order of the recipients is not part of what is tested, so lists are sorted before they are
// compared. The expected lists must therefore be written in sorted order.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// The field after the sender address stays empty here; the recipients are handed to
// Newsletter::Send as a separate list, and the tests check that To holds the one address being
// served.
MailMessage::Letter letter(const QString& subject = QStringLiteral("Pozvánka"),
                           const QString& body = QStringLiteral("Milí pretekári,\nčakáme vás.")) {
    return {Newsletter::SenderName, Sender, {}, subject, body};
}

// Takes the port from a running sink and switches encryption off for the local connection. The
// user is needed only for a sink created with a log-in; the password is not part of the settings
// and goes to Send separately.
SmtpSettings settingsOf(const SmtpSink& sink, const QString& user = {}) {
    SmtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = sink.port();
    s.user = user;
    s.security = SmtpSettings::Security::None;
    return s;
}

// Puts the outcome that Send returns beside what it reported on the way, so that a test can check
// that both agree. The codes and addresses are appended together and belong to each other by
// index.
struct Run {
    Newsletter::Outcome outcome;
    QList<int> refusedCodes;
    QStringList refusedAddresses;
    int progressCalls = 0;
};

// Calls Newsletter::Send with callbacks that write into the local run by reference, and returns it
// once Send is done.
Run send(const SmtpSettings& settings, const QString& password, const QStringList& recipients,
         const MailMessage::Letter& l = letter()) {
    Run run;
    Newsletter::Callbacks callbacks;
    callbacks.refused = [&run](int code, const QString& address) {
        run.refusedCodes.append(code);
        run.refusedAddresses.append(address);
    };
    callbacks.progress = [&run](int, int) {
        ++run.progressCalls;
    };
    // Stays false for the whole run, so none of these tests covers cancelling.
    const std::atomic_bool cancel = false;
    const auto sender = MakeSmtpSender();
    run.outcome = Newsletter::Send(*sender, settings, password, l, recipients, callbacks, cancel);
    return run;
}

} // namespace

void TestNewsletter::recipients_data() {
    // The enum value travels as an int, which QFETCH can read without the enum being registered as
    // a metatype; recipients() converts it back.
    QTest::addColumn<int>("which");
    QTest::addColumn<QStringList>("expected");
    const QStringList all = {QStringLiteral("cech@novak.cz"), QStringLiteral("hron@stara.sk"),
                             QStringLiteral("jan@novak.sk"), QStringLiteral("prazdny@stat.sk"),
                             QStringLiteral("prihlaseny@novak.sk")};
    QTest::newRow("all of the last two seasons, SVK, CZE or empty country, each address once")
        << int(Newsletter::Recipients::All) << all;
    QTest::newRow("not registered: neither by address nor by name and birth date")
        << int(Newsletter::Recipients::NotRegistered)
        << QStringList{QStringLiteral("cech@novak.cz"), QStringLiteral("jan@novak.sk"),
                       QStringLiteral("prazdny@stat.sk")};
    // Hron is expected under the new address from the start list, not the old one from the
    // history.
    QTest::newRow("registered: the start list")
        << int(Newsletter::Recipients::Registered)
        << QStringList{QStringLiteral("hron@nova.sk"), QStringLiteral("prihlaseny@novak.sk")};
}

void TestNewsletter::recipients() {
    QFETCH(int, which);
    QFETCH(QStringList, expected);
    TestEnv env;
    TDM& dm = *env.dm;
    fillPeople(dm);
    // BuildRecipients makes the list and Addresses reads it back, so the order of these two calls
    // matters.
    QCOMPARE(Newsletter::BuildRecipients(dm, Newsletter::Recipients(which)), expected.size());
    QCOMPARE(sorted(Newsletter::Addresses(dm)), expected);
    // A look-up left in the history view (one surname, one old season) changes nobody.
    dm.Qvyslhist.setSqlLine(2, QStringLiteral("where rok=2022"));
    dm.Qvyslhist.open();
    // The second build must replace the first list. If it added to it, or kept to the 2022 filter
    // of the view, the count would change.
    QCOMPARE(Newsletter::BuildRecipients(dm, Newsletter::Recipients(which)), expected.size());
    QCOMPARE(sorted(Newsletter::Addresses(dm)), expected);
    // The operator's look-up has to survive the build unchanged.
    QCOMPARE(dm.Qvyslhist.sqlLine(2), QStringLiteral("where rok=2022"));

    // The export writes the same addresses.
    Newsletter::ExportAddresses(dm, env.path(QStringLiteral("emaily.csv")));
    QStringList lines = QString::fromUtf8(fileBytes(env.path(QStringLiteral("emaily.csv"))))
                            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.takeFirst(), QStringLiteral("\"email\""));
    for (QString& line : lines)
        line = line.mid(1, line.size() - 2);
    QCOMPARE(sorted(lines), expected);
}

void TestNewsletter::oneMailPerRecipient() {
    // The sink answers this one recipient with a refusal, code 550, and accepts the others.
    const SmtpSink sink(QStringLiteral("odmietnuty@novak.sk"));
    // An address that would add a recipient of its own never reaches the server.
    const QString injected = QStringLiteral("zly@novak.sk>\r\nRCPT TO:<cudzi@zly.sk");
    const QStringList recipients = {QStringLiteral("prvy@novak.sk"), QStringLiteral("druhy@novak.sk"),
                                    QStringLiteral("odmietnuty@novak.sk"), injected,
                                    QStringLiteral("stvrty@novak.sk")};
    const Run run = send(settingsOf(sink), {}, recipients);
    QCOMPARE(run.outcome.error, QString());
    // Five recipients, two refused: a refusal does not stop the run, and the fifth still gets the
    // mail.
    QCOMPARE(run.outcome.sent, 3);
    QCOMPARE(run.outcome.refused, 2);
    // 550 is the server's answer. The injected address is turned down before any server sees it,
    // so it is reported with code 0.
    QCOMPARE(run.refusedCodes, (QList<int>{550, 0}));
    QCOMPARE(run.refusedAddresses, (QStringList{QStringLiteral("odmietnuty@novak.sk"), injected}));
    // Progress counts the refused recipients as well as the sent ones, 3 + 2.
    QCOMPARE(run.progressCalls, 5);
    QCOMPARE(Newsletter::RefusedMessage(550), QStringLiteral("Chyba č.550 pri posielaní e-mailu!"));

    const QList<QJsonObject> mails = sink.mails();
    QCOMPARE(mails.size(), 3);
    // The accepted recipients in the order of sending; positions 2 and 3 were refused.
    const QStringList sent = {recipients.at(0), recipients.at(1), recipients.at(4)};
    QSet<QString> ids;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject& m = mails.at(i);
        QCOMPARE(m.value(QStringLiteral("rcpt_tos")).toArray().toVariantList(), QVariantList{sent.at(i)});
        QCOMPARE(m.value(QStringLiteral("to")).toString(), sent.at(i));
        QCOMPARE(m.value(QStringLiteral("mail_from")).toString(), Sender);
        QCOMPARE(m.value(QStringLiteral("from")).toString(), QStringLiteral("TJ Velbora <klub@velbora.sk>"));
        // raw() counts mails from 1, while the list from mails() starts at 0.
        const QByteArray raw = sink.raw(i + 1);
        // The line break in front ties the match to the start of a header line. The slice taken
        // below runs up to the closing bracket, which is enough to tell the ids apart.
        const qsizetype id = raw.indexOf("\r\nMessage-ID: <");
        QVERIFY(id > 0);
        ids.insert(QString::fromLatin1(raw.mid(id, raw.indexOf('>', id) - id)));
    }
    // A set drops duplicates, so three entries mean that no two mails share a Message-ID.
    QCOMPARE(ids.size(), 3);
    // The mails before the refusal came over one connection.
    QCOMPARE(mails.at(0).value(QStringLiteral("peer_port")), mails.at(1).value(QStringLiteral("peer_port")));
}

void TestNewsletter::messagesStayWellFormed() {
    const SmtpSink sink;
    // A subject with a line break meant to add a header, letters beyond ASCII and a long line; a
    // text with a lone full stop, lines that start with one and a line of 3000 characters.
    const QString subject =
        QStringLiteral("Pozvánka na Kolmarský beh\r\nBcc: cudzi@zly.sk\n") + QString(200, QChar(0x17E));
    // 3009 characters, or 3013 bytes in UTF-8, far over the 998 that a mail line may have. The
    // body has to be encoded to get through in one piece.
    const QString longLine = QStringLiteral("Žltý kôň ") + QString(3000, QLatin1Char('x'));
    // The lone full stop would end the mail in SMTP if it were not escaped. The space before a
    // line end must not be lost, and the last line looks like a header but has to stay text.
    const QString body = QStringLiteral("Milí pretekári,\n.\n..bodky\n") + longLine +
                         QStringLiteral("\r\nkoniec s medzerou \nTo: druhy@zly.sk");
    const Run run = send(settingsOf(sink), {}, {QStringLiteral("prvy@novak.sk")}, letter(subject, body));
    QCOMPARE(run.outcome.sent, 1);
    const QList<QJsonObject> mails = sink.mails();
    QCOMPARE(mails.size(), 1);
    const QJsonObject& m = mails.first();
    QCOMPARE(m.value(QStringLiteral("defects")).toArray().size(), 0);
    // The exact list in order. A Bcc that got out of the subject would show up here as an extra
    // name.
    QCOMPARE(
        m.value(QStringLiteral("header_names")).toArray().toVariantList(),
        (QVariantList{QStringLiteral("Date"), QStringLiteral("From"), QStringLiteral("To"),
                      QStringLiteral("Subject"), QStringLiteral("Message-ID"), QStringLiteral("MIME-Version"),
                      QStringLiteral("Content-Type"), QStringLiteral("Content-Transfer-Encoding")}));
    QString expectedSubject = subject;
    // Each CR and each LF becomes one space of its own, so "beh\r\nBcc:" is expected as "beh", two
    // spaces and "Bcc:". The text is kept but can no longer start a header.
    expectedSubject.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QCOMPARE(m.value(QStringLiteral("subject")).toString(), expectedSubject);
    QCOMPARE(m.value(QStringLiteral("content_type")).toString(), QStringLiteral("text/plain"));
    QCOMPARE(m.value(QStringLiteral("charset")).toString(), QStringLiteral("utf-8"));
    // Line ends are reduced to "\n" on both sides before comparing, since the body mixes "\n" and
    // "\r\n". The message is expected to end with one line break that the body did not have.
    QString expectedBody = body;
    expectedBody.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(m.value(QStringLiteral("body")).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
             expectedBody + QLatin1Char('\n'));
    // Neither the Bcc in the subject nor the To in the text may have added a recipient.
    QCOMPARE(m.value(QStringLiteral("rcpt_tos")).toArray().size(), 1);
    // Every line of the message fits the limit of mail, with room to spare.
    for (const QByteArray& line : sink.raw(1).split('\n'))
        QVERIFY2(line.size() <= 78, line.constData());
}

// An empty login stands for the case without a server. Otherwise login is the user:password pair
// the sink accepts, and password is what the client sends.
void TestNewsletter::serverFailures_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("loginDenied");
    QTest::newRow("no server on the port")
        << QString() << QString() << QStringLiteral("nie je dostupný") << false;
    QTest::newRow("wrong password") << QStringLiteral("klub:tajne") << QStringLiteral("zle")
                                    << QStringLiteral("odmietol prihlásenie používateľa klub") << true;
}

void TestNewsletter::serverFailures() {
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(bool, loginDenied);
    // Optional because the first row must run without any server; the test later uses its presence
    // to tell the cases apart.
    std::optional<SmtpSink> sink;
    SmtpSettings settings;
    if (login.isEmpty()) {
        // A port nobody listens on: taken, then given back.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // The port must be read before close(), after which serverPort() returns 0.
        settings.port = probe.serverPort();
        probe.close();
        settings.host = QStringLiteral("127.0.0.1");
        settings.security = SmtpSettings::Security::None;
    } else {
        sink.emplace(QString(), login);
        // Only the user part goes into the settings: "klub:tajne" gives "klub".
        settings = settingsOf(*sink, login.section(QLatin1Char(':'), 0, 0));
    }
    const Run run =
        send(settings, password, {QStringLiteral("prvy@novak.sk"), QStringLiteral("druhy@novak.sk")});
    // These failures concern the server and not a recipient. They come back in the outcome's
    // error, and the checks below expect no refusal and no progress to be reported for the two
    // addresses.
    QVERIFY2(run.outcome.error.contains(message), qPrintable(run.outcome.error));
    QCOMPARE(run.outcome.loginDenied, loginDenied);
    QCOMPARE(run.outcome.sent, 0);
    QCOMPARE(run.progressCalls, 0);
    QVERIFY(run.refusedCodes.isEmpty());
    // The error text may not give the password away. Every string contains the empty string, so
    // for an empty password a control character that the message does not hold is searched for
    // instead.
    QVERIFY(!run.outcome.error.contains(password.isEmpty() ? QStringLiteral("\x01") : password));
    if (sink) {
        QCOMPARE(sink->mails().size(), 0);
        // With the right password the same server takes both.
        const Run right = send(settings, login.section(QLatin1Char(':'), 1),
                               {QStringLiteral("prvy@novak.sk"), QStringLiteral("druhy@novak.sk")});
        QCOMPARE(right.outcome.error, QString());
        QCOMPARE(right.outcome.sent, 2);
        // Both mails come from the second attempt, as the count was 0 after the first.
        QCOMPARE(sink->mails().size(), 2);
    }
}

// The message column is a piece of text the reported problem must contain; an empty one means that
// the settings have to be accepted.
void TestNewsletter::settingsChecked_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("message");
    QTest::newRow("no sender address")
        << QStringLiteral("[Newsletter]\nSmtpHost=smtp.velbora.sk\n") << QStringLiteral("SenderAddress");
    QTest::newRow("a sender address with a line break")
        << QStringLiteral("[Nastavenia]\nSenderAddress=a@b.sk<x>\n[Newsletter]\nSmtpHost=smtp.velbora.sk\n")
        << QStringLiteral("SenderAddress");
    QTest::newRow("no server") << QStringLiteral("[Nastavenia]\nSenderAddress=klub@velbora.sk\n")
                               << QStringLiteral("SmtpHost");
    // Without encryption the password would cross the network readable, so a user together with
    // "none" is rejected for this host.
    QTest::newRow("a log-in without encryption to another computer")
        << QStringLiteral(
               "[Nastavenia]\nSenderAddress=klub@velbora.sk\n[Newsletter]\nSmtpHost=smtp.velbora.sk\n"
               "SmtpUser=klub\nSmtpSecurity=none\n")
        << QStringLiteral("bez šifrovania");
    // A port that is not a number and an unknown kind of security do not count as errors: both
    // fall back to the defaults, which the test then checks.
    QTest::newRow("defaults: STARTTLS on 587")
        << QStringLiteral(
               "[Nastavenia]\nSenderAddress=klub@velbora.sk\n[Newsletter]\nSmtpHost=smtp.velbora.sk\n"
               "SmtpUser=klub\nSmtpPort=x\nSmtpSecurity=ine\n")
        << QString();
}

// Sends the ini text through the same reading the program uses and checks the result without
// contacting a server. CheckSettings returns a text for the user, empty when nothing is wrong.
void TestNewsletter::settingsChecked() {
    QFETCH(QString, ini);
    QFETCH(QString, message);
    TestEnv env(ini);
    const SmtpSettings settings = Newsletter::ReadSmtpSettings(*env.dm);
    const QString problem = Newsletter::CheckSettings(settings, Newsletter::SenderAddress(*env.dm));
    if (message.isEmpty()) {
        QCOMPARE(problem, QString());
        QCOMPARE(settings.port, 587);
        QVERIFY(settings.security == SmtpSettings::Security::StartTls);
    } else {
        QVERIFY2(problem.contains(message), qPrintable(problem));
    }
}

void TestNewsletter::commandLine() {
    const SmtpSink sink(QStringLiteral("cech@novak.cz"), QStringLiteral("klub:Heslo-7731"));
    // kolmary-cli reads the computer's clock: the history is of its season.
    TestEnv env(QStringLiteral("[Nastavenia]\nSenderAddress=klub@velbora.sk\n") +
                    sink.settings(QStringLiteral("klub")),
                QDateTime::currentDateTime());
    fillPeople(*env.dm);
    // The data module lets go of the database before kolmary-cli opens it; from here on the test
    // works with the files in dir.
    env.dm->Shutdown();
    const QString dir = env.dir.path();

    CliRun r = runCliOnDb(dir, {QStringLiteral("newsletter"), QStringLiteral("--recipients"),
                                QStringLiteral("neprihlaseni"), QStringLiteral("--list"),
                                QStringLiteral("--export"), QStringLiteral("adresy.csv")});
    QCOMPARE(r.exitCode, 0);
    const QStringList expected = {QStringLiteral("cech@novak.cz"), QStringLiteral("jan@novak.sk"),
                                  QStringLiteral("prazdny@stat.sk")};
    // With --list the standard output holds just the addresses, one on a line, so the whole of it
    // can be compared.
    QCOMPARE(sorted(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)), expected);
    QVERIFY(fileBytes(env.path(QStringLiteral("adresy.csv"))).startsWith("\"email\"\r\n"));

    env.writeFile(QStringLiteral("text.txt"), QStringLiteral("Milí pretekári,\nčakáme vás.").toUtf8());
    // The password reaches kolmary-cli through the environment and not as an argument. It is
    // removed straight after the run, because a later run has to find none.
    qputenv("KOLMARY_SMTP_PASSWORD", "Heslo-7731");
    r = runCliOnDb(dir,
                   {QStringLiteral("newsletter"), QStringLiteral("--recipients"),
                    QStringLiteral("neprihlaseni"), QStringLiteral("--send"), QStringLiteral("--subject"),
                    QStringLiteral("Pozvánka"), QStringLiteral("--text-file"), QStringLiteral("text.txt")});
    qunsetenv("KOLMARY_SMTP_PASSWORD");
    // One recipient refused: reported, the others sent, the run ends with 1.
    QCOMPARE(r.exitCode, 1);
    // Standard output holds the count of sent mails alone; the refusal goes to the error output
    // with its address.
    QCOMPARE(r.out, QStringLiteral("Odoslaných 2 e-mailov\n"));
    QVERIFY2(r.err.contains(QStringLiteral("Chyba č.550 pri posielaní e-mailu! (cech@novak.cz)")),
             qPrintable(r.err));
    const QList<QJsonObject> mails = sink.mails();
    QCOMPARE(mails.size(), 2);
    QCOMPARE(mails.at(0).value(QStringLiteral("subject")).toString(), QStringLiteral("Pozvánka"));
    QCOMPARE(mails.at(0)
                 .value(QStringLiteral("body"))
                 .toString()
                 .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
             QStringLiteral("Milí pretekári,\nčakáme vás.\n"));
    // Nothing the program wrote holds the password.
    QCOMPARE(filesContaining(dir, "Heslo-7731"), QStringList());
    QVERIFY(!r.out.contains(QStringLiteral("Heslo-7731")) && !r.err.contains(QStringLiteral("Heslo-7731")));

    // Without a password nothing goes out; a wrong one stops before the first mail.
    r = runCliOnDb(dir, {QStringLiteral("newsletter"), QStringLiteral("--recipients"),
                         QStringLiteral("vsetci"), QStringLiteral("--send"), QStringLiteral("--subject"),
                         QStringLiteral("S"), QStringLiteral("--text-file"), QStringLiteral("text.txt")});
    QCOMPARE(r.exitCode, 1);
    // The error has to name the variable, so that the operator knows what to set.
    QVERIFY2(r.err.contains(QStringLiteral("KOLMARY_SMTP_PASSWORD")), qPrintable(r.err));
    qputenv("KOLMARY_SMTP_PASSWORD", "zle");
    r = runCliOnDb(dir, {QStringLiteral("newsletter"), QStringLiteral("--recipients"),
                         QStringLiteral("vsetci"), QStringLiteral("--send"), QStringLiteral("--subject"),
                         QStringLiteral("S"), QStringLiteral("--text-file"), QStringLiteral("text.txt")});
    qunsetenv("KOLMARY_SMTP_PASSWORD");
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("odmietol prihlásenie")), qPrintable(r.err));
    // No count is printed when the log-in fails, not even a zero.
    QCOMPARE(r.out, QString());
    // Still the two mails of the successful run, so neither failed run delivered anything.
    QCOMPARE(sink.mails().size(), 2);

    r = runCliOnDb(dir,
                   {QStringLiteral("newsletter"), QStringLiteral("--recipients"), QStringLiteral("iny")});
    // An unknown value of --recipients ends with 2, apart from the 1 of a run that started and did
    // not fully succeed.
    QCOMPARE(r.exitCode, 2);
}

// Nothing here opens a window, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestNewsletter)
#include "tst_newsletter.moc"
