// The two import windows, offscreen: "Import prihlášok" with its list, its file, its download from a
// server on 127.0.0.1 and its import; "Import úhrad z banky" with its list, the manual pairing and the
// narrowing of the start list; and the main menu entries that open them.

#include "exchange/ui/StartListImport.h"
#include "exchange/ui/UhradyImport.h"
#include "foundation/DateTime.h"
#include "platform/net/HttpDownloader.h"
#include "tests/support/LoopbackHttp.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TestSupport.h"
#include "widgets/DatasetGrid.h"
#include "widgets/DatasetModel.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

// The tests click the buttons of real windows. Those that wait inside a modal dialog or a download
// are driven by a timer set beforehand, because the click or run() returns only when the waiting
// is over.
class TestImportForms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void registrationsLoadAndImport();
    void registrationsDownload();
    void slowDownloadHasACancelButton();
    void registrationLoadedWithACutCharacterSaysSo();
    void paymentsManualPairing();
    void menuEntriesOpenTheDialogs_data();
    void menuEntriesOpenTheDialogs();
};

namespace {

// Hidden columns are skipped, so this is what the operator sees and not everything the list holds.
QStringList titles(const QTreeWidget* list) {
    QStringList out;
    for (int c = 0; c < list->columnCount(); ++c)
        if (!list->isColumnHidden(c))
            out.append(list->headerItem()->text(c));
    return out;
}

// The index counts all columns, hidden ones too. Column 0 of the registrations is the surname and
// column 11 the race.
QStringList column(const QTreeWidget* list, int c) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out.append(list->topLevelItem(i)->text(c));
    return out;
}

// Fourteen fields in the order of the list: the town is the sixth and the race the twelfth. The
// last two, the day of registration and 20, have no visible column in the window.
QByteArray registration(const QString& surname, const QString& race,
                        const QString& birth = QStringLiteral("1985-06-15")) {
    return RegistrationLine({surname,
                             QStringLiteral("peter"),
                             QStringLiteral("M"),
                             birth,
                             {},
                             QStringLiteral("Žilina"),
                             {},
                             {},
                             {},
                             {},
                             {},
                             race,
                             QStringLiteral("2024-05-20"),
                             QStringLiteral("20")}) +
           "\r\n";
}

struct Env {
    TestEnv env;
    // A shorthand for the module owned by env. It is declared after env, so that it is bound only
    // once env exists.
    TDM& dm;
    explicit Env(const QString& ini = {})
        : env(ini)
        , dm(*env.dm) {
        // A fixed day works here, unlike in the command line tests: the window runs in this
        // process, and its archive names show the fixture's clock at 2024-06-01.
        addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh"), DateTime::fromDate(QDate(2024, 6, 15)));
        addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M"), QStringLiteral("M"), 0, 99);
    }
    int count() { return dm.DB.scalar(QStringLiteral("SELECT count(*) FROM startlist")).toInt(); }
};

} // namespace

void TestImportForms::registrationsLoadAndImport() {
    Env e;
    // This test downloads nothing, but the window needs a downloader. It is declared before the
    // window and so outlives it.
    HttpDownloader web;
    TStartListImportForm form(e.dm, web);
    QCOMPARE(form.windowTitle(), QStringLiteral("Import prihlášok"));
    QCOMPARE(titles(form.lvPrihlasky),
             (QStringList{QStringLiteral("Priezvisko"), QStringLiteral("Meno"), QStringLiteral("M/Z"),
                          QStringLiteral("D.narodenia"), QStringLiteral("Ulica"), QStringLiteral("Mesto"),
                          QStringLiteral("PSC"), QStringLiteral("Stat"), QStringLiteral("Telefon"),
                          QStringLiteral("E-mail"), QStringLiteral("Klub"), QStringLiteral("Kolmary")}));
    QCOMPARE(form.btnOpenFile->text(), QStringLiteral("Otvor vstupný súbor"));
    QCOMPARE(form.btnOpenInternet->text(), QStringLiteral("Otvor internetové prihlášky"));

    // There is no file yet: the click must end in a message with the full path, not in an empty
    // list without a word.
    form.btnOpenFile->click();
    QCOMPARE(e.env.prompts.texts(QStringLiteral("error")),
             QStringList{QStringLiteral("Súbor s prihláškami \"%1\" neexistuje!")
                             .arg(e.env.path(QStringLiteral("prihlasky.txt")))});
    e.env.prompts.clear();

    // A good line, one with an impossible birth date and one for an unknown race. The second fails
    // while loading, the third only while importing.
    const QByteArray file =
        registration(QStringLiteral("Horák"), QStringLiteral("10KM")) +
        registration(QStringLiteral("Zlý"), QStringLiteral("10KM"), QStringLiteral("1985-02-31")) +
        registration(QStringLiteral("Malý"), QStringLiteral("99KM"));
    e.env.writeFile(QStringLiteral("prihlasky.txt"), file);
    form.btnOpenFile->click();
    QCOMPARE(column(form.lvPrihlasky, 0), (QStringList{QStringLiteral("Horák"), QStringLiteral("Malý")}));
    QCOMPARE(column(form.lvPrihlasky, 11), (QStringList{QStringLiteral("10KM"), QStringLiteral("99KM")}));
    QCOMPARE(e.env.prompts.texts(QStringLiteral("error")).size(), 1);
    QVERIFY(e.env.prompts.texts(QStringLiteral("error")).first().contains(QStringLiteral("riadok 2:")));
    // Looking at the file must not change or move it; that happens only with the import.
    QCOMPARE(fileBytes(e.env.path(QStringLiteral("prihlasky.txt"))), file);
    e.env.prompts.clear();

    form.btnImport->click();
    // The unknown race is reported first and the summary comes last. Malý is in neither of its two
    // counts.
    QCOMPARE(e.env.prompts.texts(QStringLiteral("information")),
             (QStringList{QStringLiteral("Neznáme kolmary 99KM!"),
                          QStringLiteral("Import ukončený.\r\nNoví pretekári 1, existujúci 0")}));
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(e.count(), 1);
    QVERIFY(!QFileInfo::exists(e.env.path(QStringLiteral("prihlasky.txt"))));
    // The archive is named after the day and time of the import and holds the file byte for byte,
    // the unreadable line too.
    QCOMPARE(fileBytes(e.env.path(QStringLiteral("prihlasky_20240601_100000.txt"))), file);

    // The list keeps its rows; importing them again reports the person as existing.
    e.env.prompts.clear();
    // The file is gone by now, so this import can only work from the rows in the list. Running it
    // twice must not add anyone twice.
    form.btnImport->click();
    QCOMPARE(e.env.prompts.texts(QStringLiteral("information")),
             (QStringList{QStringLiteral("HORÁK Peter uz existuje!"), QStringLiteral("Neznáme kolmary 99KM!"),
                          QStringLiteral("Import ukončený.\r\nNoví pretekári 0, existujúci 1")}));
    QCOMPARE(e.count(), 1);
}

void TestImportForms::slowDownloadHasACancelButton() {
    // Answers so slowly that the download is still running when the timer below fires.
    TricklingHttp server;
    Env e(QStringLiteral("[Nastavenia]\nRegistrationHost=%1\n").arg(server.host()));
    HttpDownloader web;
    TStartListImportForm form(e.dm, web);
    form.show();
    e.env.prompts.inputs = {QStringLiteral("2024-05-31")};
    QString label;
    QString button;
    // The click further down does not return while the download runs, so the cancelling has to
    // come from a timer that fires in the event loop of the wait.
    QTimer::singleShot(300, &form, [&] {
        // If the box is not there the lambda just leaves. The label then stays empty and the
        // comparison after the download fails.
        auto* box = form.findChild<QProgressDialog*>(QStringLiteral("pdStahovanie"));
        if (!box)
            return;
        // The texts are copied out now because the box no longer exists once the click has
        // returned.
        label = box->labelText();
        auto* cancel = box->findChild<QPushButton*>();
        if (!cancel)
            return;
        button = cancel->text();
        cancel->click();
    });
    QElapsedTimer clock;
    clock.start();
    form.btnOpenInternet->click();
    // A generous limit that still proves the point: the cancel button ended the wait, not the end
    // of the slow reply.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(label, QStringLiteral("Sťahujú sa prihlášky zo servera…"));
    QCOMPARE(button, QStringLiteral("Zrušiť"));
    QCOMPARE(
        e.env.prompts.texts(QStringLiteral("error")),
        QStringList{QStringLiteral("Sťahovanie prihlášok zo servera %1 bolo zrušené; súbor s prihláškami "
                                   "sa nezmenil.")
                        .arg(server.host())});
    // The window can be used again after the cancel, and the progress box is gone instead of
    // merely hidden.
    QVERIFY(form.isEnabled());
    QVERIFY(!form.findChild<QProgressDialog*>(QStringLiteral("pdStahovanie")));
}

void TestImportForms::registrationLoadedWithACutCharacterSaysSo() {
    Env e;
    HttpDownloader web;
    TStartListImportForm form(e.dm, web);
    // The first 20 bytes of the line, the surname field, are swapped for exactly 20 others: 19
    // bytes of whole characters and the lone first byte of Á. The later fields keep their places.
    // The literal is split before ASTN because the A would otherwise be read as part of the hex
    // escape.
    QByteArray line = registration(QStringLiteral("Horák"), QStringLiteral("10KM"));
    // The server cut the surname's last letter in two: "HORÁKOVÁ-ŠŤASTNÁ" kept to 20 bytes.
    line.replace(0, 20,
                 QByteArray("HOR\xC3\x81KOV\xC3\x81-\xC5\xA0\xC5\xA4"
                            "ASTN\xC3"));
    e.env.writeFile(QStringLiteral("prihlasky.txt"), line);
    form.btnOpenFile->click();
    // Only the half character is dropped; the 15 letters and signs before it survive.
    QCOMPARE(column(form.lvPrihlasky, 0), QStringList{QStringLiteral("HORÁKOVÁ-ŠŤASTN")});
    // The line was loaded after all, so the notice is an information and not an error.
    QCOMPARE(e.env.prompts.texts(QStringLiteral("error")), QStringList());
    QCOMPARE(
        e.env.prompts.texts(QStringLiteral("information")),
        QStringList{QStringLiteral("1 riadkov súboru s prihláškami sa načítalo so zmenou:\r\nriadok 1: pole "
                                   "Priezvisko bolo orezané uprostred znaku; neúplný znak sa vynechal, "
                                   "prihláška sa načítala")});
}

void TestImportForms::registrationsDownload() {
    LoopbackHttp server(
        LoopbackHttp::reply("200 OK", registration(QStringLiteral("Horák"), QStringLiteral("10KM"))));
    Env e(QStringLiteral("[Nastavenia]\nRegistrationHost=%1\n").arg(server.host()));
    HttpDownloader web;
    TStartListImportForm form(e.dm, web);
    // An empty optional is the operator pressing Cancel in the question for the day.
    e.env.prompts.inputs = {std::nullopt};
    form.btnOpenInternet->click(); // cancelled: nothing is asked of the server
    QVERIFY(server.requests.isEmpty());
    QCOMPARE(e.env.prompts.shown.first().caption, QStringLiteral("Import prihlášok z internetu"));
    QCOMPARE(e.env.prompts.shown.first().text, QStringLiteral("Od:"));
    // The proposed day is the one before the fixture's 2024-06-01.
    QCOMPARE(e.env.prompts.shown.first().initial, QStringLiteral("2024-05-31"));

    e.env.prompts.inputs = {QStringLiteral("2024-05-31")};
    form.btnOpenInternet->click();
    // The cancelled attempt sent nothing, so this is the first request the server has seen.
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(column(form.lvPrihlasky, 0), QStringList{QStringLiteral("Horák")});
    QVERIFY(form.isEnabled());

    // An error page of the server is no list of registrations: the list and the file stay.
    e.env.prompts.clear();
    // The body of the error page is a well-formed registration on purpose. If the window read it
    // in spite of the status, Chyba would appear in the list.
    server.setReply(
        LoopbackHttp::reply("500 Internal Server Error", registration(QStringLiteral("Chyba"), {})));
    e.env.prompts.inputs = {QStringLiteral("2024-05-31")};
    form.btnOpenInternet->click();
    QCOMPARE(e.env.prompts.texts(QStringLiteral("error")).size(), 1);
    QVERIFY(e.env.prompts.texts(QStringLiteral("error")).first().contains(QStringLiteral("500")));
    QCOMPARE(column(form.lvPrihlasky, 0), QStringList{QStringLiteral("Horák")});

    // An empty reply empties the list and writes no file.
    e.env.prompts.clear();
    // The successful download above left this file behind. Deleted first, it could only be there
    // again if the empty reply had been written out.
    QFile::remove(e.env.path(QStringLiteral("prihlasky.txt")));
    server.setReply(LoopbackHttp::reply("200 OK", {}));
    e.env.prompts.inputs = {QStringLiteral("2024-05-31")};
    form.btnOpenInternet->click();
    // Unlike the error page, an empty reply is a valid answer, so the old rows must go.
    QCOMPARE(form.lvPrihlasky->topLevelItemCount(), 0);
    QVERIFY(!QFileInfo::exists(e.env.path(QStringLiteral("prihlasky.txt"))));
    QCOMPARE(e.env.prompts.texts(QStringLiteral("information")),
             QStringList{QStringLiteral("Server neposlal žiadne prihlášky od 2024-05-31.")});
}

void TestImportForms::paymentsManualPairing() {
    Env e;
    // Two runners whom the payment names and a third, INÝ Karol, whom it does not. He is there to
    // be filtered out.
    e.dm.DB.exec(
        QStringLiteral(
            "INSERT INTO startlist (kolmary, kategoria, priezvisko, meno, pohlavie, d_narodenia) "
            "VALUES ('10KM', 'M', 'NOVÁK', 'Ján', 'M', :d1), ('10KM', 'M', 'NOVÁKOVÁ', 'Eva', 'M', :d2), "
            "('10KM', 'M', 'INÝ', 'Karol', 'M', :d2)"),
        {{QStringLiteral("d1"), SqlValue::dateTime(DateTime::fromDate(QDate(1980, 1, 1)))},
         {QStringLiteral("d2"), SqlValue::dateTime(DateTime::fromDate(QDate(1982, 2, 2)))}});
    e.dm.CommitWork();
    // One payment of 40 for two people: the account holder is Novák Ján and the note adds Nováková
    // Eva. The number column is empty, so only the names can lead to the runners.
    e.env.writeFile(
        QStringLiteral("uhrady.csv"),
        "Datum\tSuma\tMena\tUcet\r\n4.6.2024\t40\tEUR\tNovák Ján\t\t\t\t\t\t\t\t\t\t\ta Nováková Eva\r\n");
    // Opened on purpose, so that it can be seen that the dialog closes it on starting.
    e.dm.Qstartlist.open();
    TUhradyImportForm form(e.dm);
    QCOMPARE(form.windowTitle(), QStringLiteral("Import úhrad z banky"));
    QCOMPARE(titles(form.lvUhrady),
             (QStringList{QStringLiteral("Dátum úhrady"), QStringLiteral("Meno účtu"),
                          QStringLiteral("Čiastka"), QStringLiteral("VS"), QStringLiteral("Info")}));
    // The answers for the three amount questions: half of the 40, something that is no number, and
    // the other half written with a decimal comma.
    e.env.prompts.inputs = {QStringLiteral("20"), QStringLiteral("abc"), QStringLiteral("20,00")};
    QStringList candidates, loaded, before, gridTitles;
    QString afterFirst;
    int listAfterFirst = -1;
    bool closedStartList = false;
    // run() blocks until the dialog closes, so the operator's steps are queued first and start in
    // its event loop. They only collect values; a failed check in here would leave the lambda
    // before reject() and the dialog would stay open.
    QTimer::singleShot(0, &form, [&] {
        closedStartList = !e.dm.Qstartlist.active();
        gridTitles = ShownTitles(form.DBgSTL);
        // Nothing is loaded or selected yet, so this must give only the request to mark a payment.
        form.btnParujMENO->click();
        before = e.env.prompts.texts(QStringLiteral("information"));
        form.btnOpen->click();
        loaded = column(form.lvUhrady, 1);
        form.lvUhrady->setCurrentItem(form.lvUhrady->topLevelItem(0));
        // Now that a payment is selected, the same button narrows the start list to the people its
        // name and note mention.
        form.btnParujMENO->click();
        for (int r = 0; r < form.DBgSTL->model()->rowCount(); ++r)
            candidates.append(form.DBgSTL->model()->index(r, 1).data().toString());
        form.DBgSTL->setCurrentIndex(form.DBgSTL->model()->index(0, 0)); // NOVÁK
        // Books 20 of the 40 for NOVÁK. With 20 left over the payment stays in the list for the
        // next runner.
        form.DBgSTLDblClick();
        afterFirst = form.lZostatok->text();
        listAfterFirst = form.lvUhrady->topLevelItemCount();
        form.DBgSTL->setCurrentIndex(form.DBgSTL->model()->index(1, 0)); // NOVÁKOVÁ
        form.DBgSTLDblClick();                                           // "abc" is refused
        // The refused entry booked nothing, so 20 is still open. This one takes it down to 0 and
        // the payment leaves the list.
        form.DBgSTLDblClick();
        // Ends run(), otherwise the test would wait forever.
        form.reject();
    });
    form.run();
    QVERIFY(closedStartList);
    QCOMPARE(gridTitles, (QStringList{QStringLiteral("Meno"), QStringLiteral("Priezvisko"),
                                      QStringLiteral("Dátum narodenia"), QStringLiteral("Kolmary"),
                                      QStringLiteral("Úhrada"), QStringLiteral("Dátum úhr.")}));
    QCOMPARE(before, QStringList{QStringLiteral("Označ úhradu!")});
    QCOMPARE(loaded, QStringList{QStringLiteral("Novák Ján")});
    // Column 1 of the grid is the surname. INÝ does not appear.
    QCOMPARE(candidates, (QStringList{QStringLiteral("NOVÁK"), QStringLiteral("NOVÁKOVÁ")}));
    QCOMPARE(afterFirst, QStringLiteral("Zostáva: 20"));
    QCOMPARE(listAfterFirst, 1);
    QCOMPARE(form.lvUhrady->topLevelItemCount(), 0);
    QList<ScriptedPrompts::Shown> inputs;
    for (const ScriptedPrompts::Shown& s : e.env.prompts.shown)
        if (s.kind == QLatin1String("input"))
            inputs.append(s);
    QCOMPARE(inputs.size(), 3);
    QCOMPARE(inputs.at(0).caption, QStringLiteral("Úhrada"));
    QCOMPARE(inputs.at(0).text, QStringLiteral("Čiastka:"));
    // The question proposes what is left of the payment: first the whole 40, then 20 after the
    // first booking.
    QCOMPARE(inputs.at(0).initial, QStringLiteral("40"));
    QCOMPARE(inputs.at(1).initial, QStringLiteral("20"));
    QCOMPARE(e.env.prompts.texts(QStringLiteral("error")),
             QStringList{QStringLiteral("\"abc\" nie je platná čiastka!")});
    // The two shares add up to the 40 of the payment, and INÝ has nothing.
    QCOMPARE(e.dm.DB
                 .scalar(QStringLiteral(
                     "SELECT group_concat(priezvisko || '=' || uhrada) FROM startlist WHERE uhrada > 0"))
                 .toString(),
             QStringLiteral("NOVÁK=20.0,NOVÁKOVÁ=20.0"));
    // Closed, the dialog leaves the start list without its narrowing, for its owner to open again.
    QVERIFY(!e.dm.Qstartlist.active());
    QCOMPARE(e.dm.Qstartlist.sqlLine(2), QString());
}

void TestImportForms::menuEntriesOpenTheDialogs_data() {
    // The object names of the menu action and of the dialog it must open.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("Prihlášky") << QStringLiteral("mnuImportPrihlasky")
                               << QStringLiteral("StartListImportForm");
    QTest::newRow("Úhrady") << QStringLiteral("mnuImportUhrady") << QStringLiteral("UhradyImportForm");
}

void TestImportForms::menuEntriesOpenTheDialogs() {
    QFETCH(QString, entry);
    QFETCH(QString, dialog);
    Env e;
    MainWindow window(e.dm);
    TKolmary1Form& w = window.form();
    w.show();
    auto* surname = control<QLineEdit>(&w, "fPRIEZVISKO");
    // Gives the start list tab a filter of its own, which has to be in force again after the
    // dialogs have changed the query.
    surname->setText(QStringLiteral("NOV"));
    QString seen;
    QWidget* first = nullptr;
    // Opened twice, because the second use must show the same dialog object again and not a new
    // one.
    for (int use = 0; use < 2; ++use) {
        // Queued before the trigger, which returns only when the modal dialog has been closed.
        QTimer::singleShot(0, &w, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // With no modal window the name stays empty and the comparison below fails, instead of
            // a null pointer being used.
            seen = modal ? modal->objectName() : QString();
            if (!first)
                first = modal;
            else if (modal != first)
                seen = QStringLiteral("another dialog");
            // Without this the trigger below would never return.
            if (modal)
                modal->close();
        });
        control<QAction>(&w, qPrintable(entry))->trigger();
        QCOMPARE(seen, dialog);
    }
    // The start list is open again with the tab's own filter.
    QVERIFY(e.dm.Qstartlist.active());
    QVERIFY(e.dm.Qstartlist.sqlLine(2).contains(QStringLiteral("priezvisko")));
}

QTEST_MAIN(TestImportForms)
#include "tst_importforms.moc"
