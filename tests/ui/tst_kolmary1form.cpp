#include "app/ui/Kolmary1.h"
#include "app/ui/Kolmary2.h"
#include "desk/ui/StartListTab.h"
#include "foundation/DatabaseCopy.h"
#include "foundation/DateTime.h"
#include "tests/support/Isolation.h"
#include "tests/support/MainWindowFixture.h"
#include "timing/TimesFiles.h"
#include "widgets/DatasetGrid.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

// The menu as lines "path|object name|shortcut|enabled", separators as "path|-".
void listMenu(const QList<QAction*>& actions, const QString& path, QStringList& out) {
    for (QAction* a : actions) {
        if (a->isSeparator()) {
            out << path + QStringLiteral("|-");
            continue;
        }
        const QString entry = path.isEmpty() ? a->text() : path + QStringLiteral(" > ") + a->text();
        if (QMenu* sub = a->menu()) {
            listMenu(sub->actions(), entry, out);
            continue;
        }
        out << entry + QLatin1Char('|') + a->objectName() + QLatin1Char('|') + a->shortcut().toString() +
                   (a->isEnabled() ? QStringLiteral("|on") : QStringLiteral("|off"));
    }
}

struct ModalSeen {
    QString name;
    QString tab;
    bool tabShown = false; // the current page's tab can be seen
};

// Closes the next modal window as soon as it is up and tells which one it was and on which tab.
void closeModalSoon(ModalSeen& seen) {
    QTimer::singleShot(0, [&seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        seen.name = modal->objectName();
        if (auto* pages = modal->findChild<QTabWidget*>(QStringLiteral("pcKolmary"))) {
            seen.tab = pages->currentWidget()->objectName();
            seen.tabShown = pages->isTabVisible(pages->currentIndex());
        }
        modal->close();
    });
}

} // namespace

class TestKolmary1Form : public QObject {
    Q_OBJECT
private slots:
    void tabs();
    void seasonYear_data();
    void seasonYear();
    void windowSize();
    void f11OnTimingTabTogglesBack();
    void mainMenu();
    void settingsEntries_data();
    void settingsEntries();
    void closingCommitsAndDisconnects();
    void windowsOfTestsSeeNothingOfTheMachine();
    void altKeysOfTheStartListTabAreTheirOwn();
    void raceTabGridsTitledAndNamesWhole();
};

void TestKolmary1Form::tabs() {
    TestEnv env;
    const MainWindow w(*env.dm);
    QCOMPARE(w->windowTitle(), QStringLiteral("Kolmary"));
    auto* pages = w->findChild<QTabWidget*>(QStringLiteral("pcKolmary"));
    QVERIFY(pages);
    QStringList tabs;
    for (int i = 0; i < pages->count(); ++i)
        tabs << pages->widget(i)->objectName() + QLatin1Char('|') + pages->tabText(i);
    QCOMPARE(tabs, (QStringList{QStringLiteral("tsKolmary|&Kolmary"),
                                QStringLiteral("tsStartList|Štartovná listina"),
                                QStringLiteral("tsMeranie|Meranie času"),
                                QStringLiteral("tsVyslList|Výsledková listina"),
                                QStringLiteral("tsHistoria|&História")}));
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("tsStartList"));
}

void TestKolmary1Form::seasonYear_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("season");
    QTest::newRow("15 October") << QDate(2024, 10, 15) << 2024;
    QTest::newRow("31 October") << QDate(2024, 10, 31) << 2024;
    QTest::newRow("1 November") << QDate(2024, 11, 1) << 2025;
    QTest::newRow("15 November") << QDate(2024, 11, 15) << 2025;
    QTest::newRow("31 December") << QDate(2024, 12, 31) << 2025;
    QTest::newRow("1 January") << QDate(2025, 1, 1) << 2025;
}

void TestKolmary1Form::seasonYear() {
    QFETCH(QDate, today);
    QFETCH(int, season);
    TestEnv env;
    // The window computes the season from the clock of its own start.
    env.clock.setNow(QDateTime(today, QTime(8, 0)));
    env.dm->SeasonYear = 0;
    const MainWindow w(*env.dm);
    QCOMPARE(env.dm->SeasonYear, season);
}

void TestKolmary1Form::windowSize() {
    TestEnv env;
    MainWindow main(*env.dm);
    TKolmary1Form& w = main.form();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.width(), 620);
    QCOMPARE(w.maximumWidth(), 720);
    const QPoint centre = w.screen()->availableGeometry().center();
    QVERIFY2(qAbs(w.frameGeometry().center().x() - centre.x()) <= 1, "not centred horizontally");
    QVERIFY2(qAbs(w.frameGeometry().center().y() - centre.y()) <= 1, "not centred vertically");
    w.resize(900, w.height());
    QCOMPARE(w.width(), 720);
}

void TestKolmary1Form::f11OnTimingTabTogglesBack() {
    TestEnv env;
    MainWindow main(*env.dm);
    TKolmary1Form& w = main.form();
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.pcKolmary->setCurrentWidget(w.tsMeranie);
    auto* grid = w.findChild<QWidget*>(QStringLiteral("sgVysledky"));
    auto* side1 = w.findChild<QWidget*>(QStringLiteral("psSide1"));
    auto* side2 = w.findChild<QWidget*>(QStringLiteral("psSide2"));
    QVERIFY(grid && side1 && side2);
    grid->setFocus();
    const int before = w.width();
    QCOMPARE(before, TKolmary1Form::StartWidth);
    QTRY_VERIFY(side2->width() < 200);
    // F11 widens the window and its information column, F11 again brings both back, and so on.
    for (int round = 1; round <= 2; ++round) {
        QTest::keyClick(grid, Qt::Key_F11);
        QTRY_COMPARE(w.width(), TKolmary1Form::MaxWidth);
        QTRY_VERIFY2(side2->width() >= 200, qPrintable(QString::number(side2->width())));
        QCOMPARE(side1->width(), w.centralWidget()->width() - 240);
        QTest::keyClick(grid, Qt::Key_F11);
        QTRY_COMPARE(w.width(), before);
        QTRY_VERIFY2(side2->width() < 200, qPrintable(QString::number(side2->width())));
    }
    // Pressed on another tab, F11 lays out the timing tab for when it is shown again.
    w.pcKolmary->setCurrentWidget(w.tsStartList);
    QVERIFY(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F11);
    QTRY_COMPARE(w.width(), TKolmary1Form::MaxWidth);
    w.pcKolmary->setCurrentWidget(w.tsMeranie);
    QTRY_COMPARE(side1->width(), w.centralWidget()->width() - 240);
    QVERIFY(side2->width() >= 200);
}

void TestKolmary1Form::mainMenu() {
    TestEnv env;
    MainWindow main(*env.dm, MainWindow::Settings::With);
    TKolmary1Form& w = main.form();
    auto* bar = w.findChild<QMenuBar*>(QStringLiteral("MainMenu"));
    QVERIFY(bar);
    QCOMPARE(w.menuBar(), bar);
    QStringList menu;
    listMenu(bar->actions(), QString(), menu);
    const QStringList expected{
        QStringLiteral("&Kolmary > Štartovná listina > Tlač|mnuSLTlac||on"),
        QStringLiteral("&Kolmary > Štartovná listina > Import > Prihlášky|mnuImportPrihlasky||on"),
        QStringLiteral("&Kolmary > Štartovná listina > Import > Úhrady|mnuImportUhrady||on"),
        QStringLiteral("&Kolmary > Štartovná listina > Export > XML|mnuSLExportXML||on"),
        QStringLiteral("&Kolmary > Štartovná listina > Export > CSV|mnuSLExportCSV||on"),
        QStringLiteral("&Kolmary > Štartovná listina > Export > HTML|mnuSLExportHTML||on"),
        QStringLiteral("&Kolmary > Štartovná listina > Čas štartu|mnuStartListCasStartu||on"),
        QStringLiteral("&Kolmary > Štartovná listina|-"),
        QStringLiteral("&Kolmary > Štartovná listina > Zmaž celú|mnuSLZmazAll||on"),
        QStringLiteral("&Kolmary > Výsledková listina > Tlač|mnuVLTlac||on"),
        QStringLiteral("&Kolmary > Výsledková listina > Import|mnuVLImport||on"),
        QStringLiteral("&Kolmary > Výsledková listina > Export|mnuVLExport||on"),
        QStringLiteral("&Kolmary > Výsledková listina|-"),
        QStringLiteral("&Kolmary > Výsledková listina > Do histórie|mnuVLHist||on"),
        QStringLiteral("&Kolmary > Výsledková listina > Zmaž celú|mnuVLZmazAll||on"),
        QStringLiteral("&Kolmary|-"),
        QStringLiteral("&Kolmary > Kolmary|mnuKolmary|Ctrl+I|on"),
        QStringLiteral("&Kolmary|-"),
        QStringLiteral("&Kolmary > Obnova zo zálohy...|mnuObnovaZalohy||on"),
        QStringLiteral("&Stopky > Štart|mnuStopkyStart|Shift+F1|on"),
        QStringLiteral("&Stopky > Medzičas|mnuStopkyLap|F1|off"),
        QStringLiteral("&Stopky > Stop|mnuStopkyStop||off"),
        QStringLiteral("&Nástroje > Newsletter|mnuNewsletter||on"),
        QStringLiteral("&Nástroje > &Príjmový doklad|mnuPrijmovyDoklad||on"),
        QStringLiteral("&Nástroje > Lístky|mnuListky||on"),
        QStringLiteral("&Nástroje > &Diplom|mnuDiplom||on"),
        QStringLiteral("&Nástroje > Seriál|mnuSerial||on"),
        QStringLiteral("&Koniec|mnuKoniec||on"),
    };
    QCOMPARE(menu, expected);
    QVERIFY(!bar->actions().constLast()->menu());

    // Without a race settings window its two entries cannot be used.
    const MainWindow alone(*env.dm);
    QVERIFY(!alone->mnuKolmary->isEnabled());
    QVERIFY(!alone->mnuStartListCasStartu->isEnabled());
    QVERIFY(!alone->mnuDiplom->isEnabled());
}

void TestKolmary1Form::settingsEntries_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("tab");
    // "Kolmary" keeps the tab the window was left on; "Diplom" always opens on the diploma tab.
    QTest::newRow("Kolmary keeps the tab") << QStringLiteral("mnuKolmary") << QStringLiteral("tsStartCisla");
    QTest::newRow("Diplom selects its tab") << QStringLiteral("mnuDiplom") << QStringLiteral("tsDiplom");
    // The start-time tab belongs to interval starts; the menu entry shows it also for a mass start.
    QTest::newRow("Čas štartu shows and selects the start-time tab")
        << QStringLiteral("mnuStartListCasStartu") << QStringLiteral("tsStartCas");
}

void TestKolmary1Form::settingsEntries() {
    QFETCH(QString, entry);
    QFETCH(QString, tab);
    TestEnv env;
    MainWindow main(*env.dm, MainWindow::Settings::With);
    TKolmary1Form& w = main.form();
    TKolmary2Form& settings = *main.settings();
    w.show();
    settings.selectPage(TKolmary2Form::Page::StartNumbers);

    ModalSeen seen;
    closeModalSoon(seen);
    w.findChild<QAction*>(entry)->trigger();
    QCOMPARE(seen.name, settings.objectName());
    QCOMPARE(seen.tab, tab);
    QVERIFY(seen.tabShown);
    QVERIFY(!settings.isVisible());
    QVERIFY(w.isVisible());
}

void TestKolmary1Form::closingCommitsAndDisconnects() {
    TestEnv env;
    MainWindow main(*env.dm);
    TKolmary1Form& w = main.form();
    w.show();
    // A change still in the shared transaction when the program ends.
    env.dm->DB.exec(QStringLiteral("INSERT INTO kolmary (kolmary, nazov) VALUES ('K10', 'Beh')"));
    QVERIFY(env.dm->DB.inTransaction());

    w.findChild<QAction*>(QStringLiteral("mnuKoniec"))->trigger();
    QVERIFY(!w.isVisible());
    QVERIFY(!env.dm->DB.connected());

    TDM& again = env.reopen();
    QCOMPARE(again.DB.scalar(QStringLiteral("SELECT count(*) FROM kolmary WHERE kolmary='K10'")).toInt(), 1);
    QVERIFY(env.prompts.shown.isEmpty());
}

// A test program has a temporary folder of its own, where the stopwatch's recovery file goes, and
// sees no removable disk: a stopwatch running in another copy of the program on the machine, or a
// stick with a database on it, cannot change what a window does in a test.
void TestKolmary1Form::windowsOfTestsSeeNothingOfTheMachine() {
    const QString own = QFileInfo(IsolatedTempFolder()).canonicalFilePath();
    QVERIFY(!own.isEmpty());
    QVERIFY(own != QFileInfo(InheritedTempFolder()).canonicalFilePath());
    for (const char* name : {"TEMP", "TMP", "TMPDIR"})
        QCOMPARE(QFileInfo(qEnvironmentVariable(name)).canonicalFilePath(), own);
    QCOMPARE(QDir::tempPath(), own);
    QCOMPARE(QFileInfo(TimesFiles::RecoveryFilePath()).absolutePath(), own);
    QVERIFY(!QFile::exists(TimesFiles::RecoveryFilePath()));
    QCOMPARE(CurrentRemovableMedia().folders(), QStringList());

    TestEnv env;
    QVERIFY(QFileInfo(env.dir.path()).canonicalFilePath().startsWith(own + QLatin1Char('/')));
    MainWindow main(*env.dm);
    TKolmary1Form& w = main.form();
    w.show();
    // No question about a disk, no stopwatch recovered: the start list is the tab shown.
    QVERIFY(env.prompts.shown.isEmpty());
    QCOMPARE(w.pcKolmary->currentWidget(), w.tsStartList);
}

// The letter of a mnemonic ("&Nový" gives N), upper case; none when the text has none.
QChar mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toUpper();
    }
    return {};
}

void TestKolmary1Form::altKeysOfTheStartListTabAreTheirOwn() {
    // Alt and a letter on the start-list tab: each button of the tab has a letter of its own, taken
    // by no main menu and no other button ("&Nový" and the menu "&Nástroje" both had N).
    MainWindowFixture f;
    f.open(&TKolmary1Form::tsStartList);
    QHash<QChar, QStringList> menus;
    for (QAction* menu : f.w->menuBar()->actions())
        if (const QChar c = mnemonic(menu->text()); !c.isNull())
            menus[c].append(menu->text());
    QHash<QChar, QStringList> buttons;
    for (QPushButton* button : f.w->startListTab()->findChildren<QPushButton*>())
        if (const QChar c = mnemonic(button->text()); !c.isNull() && button->isVisible())
            buttons[c].append(button->text());
    QVERIFY(buttons.size() >= 3);
    for (auto it = buttons.cbegin(); it != buttons.cend(); ++it)
        QVERIFY2(it->size() == 1 && !menus.contains(it.key()),
                 qPrintable(QStringLiteral("Alt+%1: %2")
                                .arg(it.key())
                                .arg((*it + menus.value(it.key())).join(QStringLiteral(", ")))));
    QCOMPARE(mnemonic(f.w->startListTab()->btnStartListNovy->text()), QLatin1Char('V'));
    QVERIFY(menus.contains(QLatin1Char('N'))); // "&Nástroje"
}

void TestKolmary1Form::raceTabGridsTitledAndNamesWhole() {
    MainWindowFixture f;
    addRace(*f.env.dm, QStringLiteral("10KM"),
            QStringLiteral("Memoriál Jána Nováka v behu na lyžiach na 10 km"),
            DateTime::fromDate(QDate(2027, 2, 13)) + DateTime::fromTime(10, 0, 0));
    addCategory(*f.env.dm, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 20, 39,
                QStringLiteral("Muži 20"));
    f.open(&TKolmary1Form::tsKolmary);
    auto* categories = control<DatasetGrid>(f.w, "DBgKATEGORIE");
    QStringList titles;
    for (int c = 0; c < categories->model()->columnCount(); ++c)
        titles << categories->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titles,
             (QStringList{QStringLiteral("Kolmary"), QStringLiteral("Kategória"), QStringLiteral("Pohlavie"),
                          QStringLiteral("Vek od"), QStringLiteral("Vek do"), QStringLiteral("Názov")}));
    QCOMPARE(categories->model()->data(categories->model()->index(0, 5)).toString(),
             QStringLiteral("Muži 20"));

    // The race name takes the room beside the other columns: a long name fills the grid to its
    // right edge instead of being cut beside empty space.
    auto* races = control<DatasetGrid>(f.w, "DBgKOLMARY");
    QHeaderView* header = races->horizontalHeader();
    QCOMPARE(header->sectionResizeMode(1), QHeaderView::Stretch);
    int used = 0;
    for (int c = 0; c < header->count(); ++c)
        used += header->sectionSize(c);
    QVERIFY2(std::abs(used - races->viewport()->width()) <= 2,
             qPrintable(QStringLiteral("%1 of %2").arg(used).arg(races->viewport()->width())));
    QVERIFY(header->sectionSize(1) > header->sectionSize(3));
    // The race's day and time whole: the column as wide as its text.
    const QString termin = races->model()->data(races->model()->index(0, 3)).toString();
    QVERIFY(!termin.isEmpty());
    QVERIFY2(header->sectionSize(3) >= races->fontMetrics().horizontalAdvance(termin), qPrintable(termin));
    // The categories' name, likewise, to the grid's edge.
    QCOMPARE(categories->horizontalHeader()->sectionResizeMode(5), QHeaderView::Stretch);
}

QTEST_MAIN(TestKolmary1Form)
#include "tst_kolmary1form.moc"
