// The results tab's printing and export dialog in the main window, compared with what kolmary-cli
// writes for the same choices.

#include "desk/ui/ResultsTab.h"
#include "foundation/TextCodec.h"
#include "reports/ui/ReportPreview.h"
#include "tests/desk/ResultsFixture.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/PdfText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

// Every slot starts from a fresh Window, so choices, queued answers and files do not carry over.
// Names and answers are queued in env.prompts before the click or trigger, because the export runs
// to its end inside that call. Three of the tests then run the command line on the same database
// directory and compare the results.
class TestResultsOutput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void printPreviewSavesThePdfTheToolWrites();
    void exportDialogWritesWhatTheToolWrites_data();
    void exportDialogWritesWhatTheToolWrites();
    void existingFileIsOverwrittenOnlyWhenConfirmed();
    void failedExportIsShown();
    void intervalStartFromTheRaceSettings();
    void federationFilesFromTheDialog();
};

namespace {

struct Window : MainWindowFixture {
    ResultsTab* tab = nullptr;
    Window() {
        // Today, as for kolmary-cli, whose files are compared: the season tells the juniors.
        env.clock.setNow(QDateTime::currentDateTime());
        ResultsFixture::fill(*env.dm);
        open(&TKolmary1Form::tsVyslList, MainWindow::Settings::With);
        tab = w->resultsTab();
    }
    // The choices of the tab as the operator makes them: an ordering, the race filter, "1.-3.".
    void choose(QRadioButton* ordering, const QString& race, bool topThree) const {
        // Null leaves the radios as the tab opens them. The ordering is clicked before the
        // top-three box, since the box picks category or overall places by the radio checked at
        // the moment it filters.
        if (ordering)
            QTest::mouseClick(ordering, Qt::LeftButton);
        typeKeys(tab->fvKOLMARY, race);
        if (topThree)
            QTest::mouseClick(tab->cbVL123, Qt::LeftButton);
    }
    // The file proposed today.
    QString today() const {
        // The date comes from the fixture's clock; 5 March 2024 would give vysllist_20240305. The
        // export dialog proposes this bare name, while the PDF dialog adds .pdf.
        return QStringLiteral("vysllist_") + env.clock.now().date().toString(QStringLiteral("yyyyMMdd"));
    }
    // Searches from the newest prompt back, so that after several dialogs of one kind the last one
    // is checked. The result points into env.prompts.shown: it is null when no such prompt came,
    // and is to be used before another prompt is added or the list is cleared.
    const ScriptedPrompts::Shown* lastShown(const QString& kind) const {
        for (qsizetype i = env.prompts.shown.size() - 1; i >= 0; --i)
            if (env.prompts.shown.at(i).kind == kind)
                return &env.prompts.shown.at(i);
        return nullptr;
    }
};

// The words of a PDF above the page footer (whose date and time are the moment of printing), with
// their boxes rounded to a tenth of a point, for comparing two PDF files.
QStringList placedWords(const QString& pdf) {
    QStringList out;
    // 297 * 752 / 210.0 is about 1063.5, so words starting 1035.5 units down the page or lower are
    // left out. The 210.0 keeps the division from being cut to a whole number.
    for (const PdfWord& w : PdfWords(pdf))
        if (w.box.top() < UnitsToPoints(297 * 752 / 210.0 - 28))
            out.append(QStringLiteral("%1 %2 %3 %4")
                           .arg(w.page)
                           .arg(w.text)
                           .arg(w.box.left(), 0, 'f', 1)
                           .arg(w.box.top(), 0, 'f', 1));
    return out;
}

} // namespace

// Saves the PDF from inside the preview, then prints the same choices with the command line.
// Placed words are compared rather than bytes, since the footers carry the moment of printing.
void TestResultsOutput::printPreviewSavesThePdfTheToolWrites() {
    Window win;
    QVERIFY(win.tab->btnVyslListTlac->isEnabled());
    QVERIFY(win.w->mnuVLTlac->isEnabled());
    QVERIFY(win.w->mnuVLExport->isEnabled());
    win.choose(win.tab->rbVLKat, QStringLiteral("10"), false);
    const QString pdf = win.env.path(QStringLiteral("okno.pdf"));
    win.env.prompts.files = {pdf};

    QString title;
    int previewPages = -1;
    bool saveOnToolbar = false;
    // The click on the print button does not return while the modal preview is open. The timer is
    // therefore started first and its function runs in the preview's own event loop; without it
    // nothing would press the save action or close the window.
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<ReportPreview*>(QApplication::activeModalWidget());
        if (!preview)
            return;
        title = preview->windowTitle();
        if (auto* pages = preview->findChild<QPrintPreviewWidget*>())
            previewPages = pages->pageCount();
        for (QToolBar* bar : preview->findChildren<QToolBar*>())
            saveOnToolbar = saveOnToolbar || bar->actions().contains(preview->actUlozitPdf);
        // Saving takes the queued name okno.pdf; reject() then closes the preview and lets the
        // mouse click below return.
        preview->actUlozitPdf->trigger();
        preview->reject();
    });
    QTest::mouseClick(win.tab->btnVyslListTlac, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Výsledková listina"));
    QCOMPARE(previewPages, 1);
    QVERIFY(saveOnToolbar);
    const ScriptedPrompts::Shown* save = win.lastShown(QStringLiteral("save"));
    QVERIFY(save);
    QCOMPARE(save->caption, QStringLiteral("Uložiť ako PDF"));
    QCOMPARE(save->initial, win.env.path(win.today() + QStringLiteral(".pdf")));
    QVERIFY(win.env.prompts.texts(QStringLiteral("error")).isEmpty());
    // The report of the tab's choices: category view of race 10KM.
    const QString text = PdfPageText(PdfWords(pdf), 0);
    QVERIFY2(text.contains(QStringLiteral("Kategória 10KM / M20 (20 - 29 r.) / Muži 20")), qPrintable(text));
    // The preview had a single page, so looking at page 0 is enough to tell that this name was
    // left out.
    QVERIFY(!text.contains(QStringLiteral("JOZEF")));

    // kolmary-cli writes the same pages, every word at the same place.
    const QString cliPdf = win.env.path(QStringLiteral("cli.pdf"));
    const CliRun r = runCliOnDb(win.env.dir.path(),
                                {QStringLiteral("print-results"), cliPdf, QStringLiteral("--mode"),
                                 QStringLiteral("kat"), QStringLiteral("--race"), QStringLiteral("10")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, cliPdf + QLatin1Char('\n'));
    const QStringList fromWindow = placedWords(pdf);
    // Guards the comparison that follows: two PDF files without readable words would also be
    // equal.
    QVERIFY(fromWindow.size() > 100);
    QCOMPARE(placedWords(cliPdf), fromWindow);

    // The menu entry opens the same window.
    title.clear();
    // The title was cleared so that the value from the first preview cannot satisfy the last
    // check.
    QTimer::singleShot(0, [&] {
        if (auto* preview = qobject_cast<ReportPreview*>(QApplication::activeModalWidget())) {
            title = preview->windowTitle();
            preview->reject();
        }
    });
    win.w->mnuVLTlac->trigger();
    QCOMPARE(title, QStringLiteral("Výsledková listina"));
}

// The type is the position of the filter in the save dialog, counted from 0: text, CSV, XML. The
// radio is the object name of the ordering button, and cli holds the arguments for the same
// choices, with FILE in place of the output path.
void TestResultsOutput::exportDialogWritesWhatTheToolWrites_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QString>("race");
    QTest::addColumn<bool>("topThree");
    QTest::addColumn<QStringList>("cli");
    QTest::newRow("text listing, category view of a race")
        << 0 << "rbVLKat"
        << "10" << false << SplitList("export-results|txt|FILE|--mode|kat|--race|10");
    QTest::newRow("CSV of the view, top three of the categories")
        << 1 << "rbVLKat"
        << "" << true << SplitList("export-results|csv|FILE|--mode|kat|--top3");
    QTest::newRow("XML packet, time view, top three of a race")
        << 2 << "rbVLCas"
        << "10" << true << SplitList("export-results|xml|FILE|--mode|cas|--race|10|--top3");
    // With no radio and no --mode, this row compares the defaults of the window and of the command
    // line.
    QTest::newRow("text listing, no ordering chosen") << 0 << ""
                                                      << "" << false << SplitList("export-results|txt|FILE");
}

void TestResultsOutput::exportDialogWritesWhatTheToolWrites() {
    QFETCH(int, type);
    QFETCH(QString, radio);
    QFETCH(QString, race);
    QFETCH(bool, topThree);
    QFETCH(QStringList, cli);
    Window win;
    win.choose(radio.isEmpty() ? nullptr : win.tab->findChild<QRadioButton*>(radio), race, topThree);
    // The name has a blank and no extension and is read back exactly so; an export that added .txt
    // or .csv would leave nothing to read here.
    const QString file = win.env.path(QStringLiteral("z okna"));
    win.env.prompts.files = {file};
    win.env.prompts.fileTypes = {type};
    win.w->mnuVLExport->trigger();
    const ScriptedPrompts::Shown* save = win.lastShown(QStringLiteral("save"));
    QVERIFY(save);
    QCOMPARE(save->caption, QStringLiteral("Súbor s výsledkovou listinou:"));
    QCOMPARE(save->text, QStringLiteral("Textový súbor (*.txt);;Datový súbor (CSV) (*.csv);;XML súbor (XML) "
                                        "(*.xml);;FIS XML (XML) (*.xml)"));
    QCOMPARE(save->initial, win.env.path(win.today()));
    QVERIFY(win.env.prompts.texts(QStringLiteral("error")).isEmpty());
    const QByteArray written = fileBytes(file);
    QVERIFY(written.size() > 100);

    const QString cliFile = win.env.path(QStringLiteral("z nastroja"));
    cli.replace(cli.indexOf(QStringLiteral("FILE")), cliFile);
    const CliRun r = runCliOnDb(win.env.dir.path(), cli);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(fileBytes(cliFile), written);
}

void TestResultsOutput::existingFileIsOverwrittenOnlyWhenConfirmed() {
    Window win;
    const QString taken = win.env.path(QStringLiteral("vysllist.txt"));
    const QString other = win.env.path(QStringLiteral("iny.txt"));
    win.env.writeFile(QStringLiteral("vysllist.txt"), "older");
    // No: the dialog comes again and the other name is written.
    win.env.prompts.files = {taken, other};
    // One answer is enough: the second name does not exist yet, so no question comes for it.
    win.env.prompts.answers = {false};
    win.w->mnuVLExport->trigger();
    const ScriptedPrompts::Shown* question = win.lastShown(QStringLiteral("question"));
    QVERIFY(question);
    QCOMPARE(question->text, QStringLiteral("Súbor \"vysllist.txt\" už existuje.\r\nPrepísať ho?"));
    QCOMPARE(question->defaultButton, Prompts::Default::No);
    QCOMPARE(win.env.prompts.texts(QStringLiteral("save")).size(), 2);
    QCOMPARE(fileBytes(taken), QByteArray("older"));
    // The listing is written in the ANSI code page, so the expected heading is converted before
    // the bytes are compared.
    QVERIFY(fileBytes(other).startsWith(Utf8ToAnsi(QStringLiteral("Výsledková listina - "))));
    // Yes: overwritten.
    win.env.prompts.files = {taken};
    win.env.prompts.answers = {true};
    win.w->mnuVLExport->trigger();
    // Nothing in the tab changed between the two exports, so the file written after the refusal
    // serves as the expected content.
    QCOMPARE(fileBytes(taken), fileBytes(other));
}

void TestResultsOutput::failedExportIsShown() {
    Window win;
    // A plain file takes this name, so a path that uses it as a folder cannot be created. The
    // failure needs no change of permissions.
    win.env.writeFile(QStringLiteral("subor"), "x");
    const QString file = win.env.path(QStringLiteral("subor/vysllist.txt"));
    win.env.prompts.files = {file};
    win.w->mnuVLExport->trigger();
    const QStringList errors = win.env.prompts.texts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("Súbor \"%1\" nie je možné vytvoriť").arg(file)),
             qPrintable(errors.first()));
}

void TestResultsOutput::intervalStartFromTheRaceSettings() {
    Window win;
    const QString file = win.env.path(QStringLiteral("v.txt"));
    win.env.prompts.files = {file};
    win.w->mnuVLExport->trigger();
    QVERIFY(!AnsiToUtf8(fileBytes(file)).contains(QStringLiteral("Štart---Cieľ")));
    control<QRadioButton>(win.window->settings(), "rbIntervalovyStart")->setChecked(true);
    win.env.prompts.files = {file};
    // The first export left v.txt behind, so the second one asks before overwriting and needs a
    // Yes.
    win.env.prompts.answers = {true};
    win.w->mnuVLExport->trigger();
    QVERIFY(AnsiToUtf8(fileBytes(file)).contains(QStringLiteral("Štart---Cieľ")));
    // Start 10:00:00 and finish 11:00:00 give 1:00:00,0: both clock times stand before the result,
    // which has tenths after a comma.
    QVERIFY(AnsiToUtf8(fileBytes(file)).contains(QStringLiteral("10:00:00-11:00:00  1:00:00,0")));
}

void TestResultsOutput::federationFilesFromTheDialog() {
    Window win;
    TDM& dm = *win.env.dm;
    dm.DB.exec(QStringLiteral("UPDATE kolmary SET obtiaznost = 800, category = 'FIS', discipline = '10KMF' "
                              "WHERE kolmary = '10KM'"));
    dm.DB.exec(
        QStringLiteral("UPDATE vysllist SET osobne_cislo = 2000 + start_cislo WHERE kolmary = '10KM'"));
    dm.CommitWork();
    // Starting in the time view means that the category view found after the export was selected
    // by the export.
    win.choose(win.tab->rbVLCas, QStringLiteral("10"), false);
    const QString folder = win.env.path(QStringLiteral("fis"));
    QVERIFY(QDir().mkpath(folder));
    // Only the folder of the name counts.
    win.env.prompts.files = {folder + QStringLiteral("/vysllist")};
    win.env.prompts.fileTypes = {3};
    win.w->mnuVLExport->trigger();
    QVERIFY(win.env.prompts.texts(QStringLiteral("error")).isEmpty());
    // The category view is selected, and the list shows it.
    QVERIFY(win.tab->rbVLKat->isChecked());
    const QStringList files = {QStringLiteral("FIS_M20_M20.xml"), QStringLiteral("FIS_M40_M40.xml"),
                               QStringLiteral("FIS_Z20_Z20.xml")};
    // The whole folder is compared, sorted by name as entryList does by default, so an extra file
    // such as one named vysllist would fail here.
    QCOMPARE(QDir(folder).entryList(QDir::Files), files);
    // The race points stand in the results list: 9 % behind with F 800 is 72.00, and nobody has points
    // in a points list, so the penalty is 140.80.
    Dataset& view = dm.Qvysllist;
    QVERIFY(view.locate(QStringLiteral("start_cislo"), 2));
    // 800 * 0.09 = 72.00, and 72.00 + 140.80 = 212.80, shown with a decimal comma and without the
    // last zero.
    QCOMPARE(view.displayText(QStringLiteral("body")), QStringLiteral("212,8"));

    const QString cliFolder = win.env.path(QStringLiteral("fis-cli"));
    QVERIFY(QDir().mkpath(cliFolder));
    const CliRun r = runCliOnDb(win.env.dir.path(), {QStringLiteral("export-fis"), cliFolder,
                                                     QStringLiteral("--race"), QStringLiteral("10")});
    QCOMPARE(r.exitCode, 0);
    for (const QString& file : files) {
        QVERIFY(r.out.contains(cliFolder + QLatin1Char('/') + file));
        QCOMPARE(fileBytes(cliFolder + QLatin1Char('/') + file), fileBytes(folder + QLatin1Char('/') + file));
    }
}

// The .moc include below is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestResultsOutput)
#include "tst_resultsoutput.moc"
