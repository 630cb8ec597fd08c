/*
 * Checks the real Qt dialogs behind QtPrompts: their captions, buttons, icons, default answers and
 * results. These calls block in a modal event loop, so each such test first queues a zero timer,
 * then opens the dialog; the timer fires inside that loop, reads the active modal widget and
 * closes it. What it saw is compared after the call returns. The last test opens nothing modal and
 * inspects a prepared file dialog instead, looking at its proxy model and its list view.
 */
#include "widgets/QtPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputDialog>
#include <QLocale>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

// The icon starts at -1, which is no QMessageBox icon, so a box that was never seen cannot match
// an expected one.
struct BoxSeen {
    QString caption;
    QString text;
    QStringList buttons;
    int icon = -1;
};

// Reads the next message box once it is up, then presses its button with the given text.
void answerBox(BoxSeen& seen, const QString& press) {
    // Must be queued before the box opens, since the caller is blocked afterwards. The result is
    // written through a reference, so the caller's BoxSeen has to live until the box is closed;
    // the button text is copied because this function has returned by then.
    QTimer::singleShot(0, [&seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // There is no second try: if another widget is modal at this moment, the record keeps its
        // starting values.
        if (!box)
            return;
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons()) {
            // The click does not end the loop: the box's own event loop returns only after this
            // handler does, so buttons after the pressed one are still recorded.
            seen.buttons << b->text();
            if (b->text() == press)
                b->click();
        }
    });
}

} // namespace

class TestQtPrompts : public QObject {
    Q_OBJECT
private slots:
    void boxes_data();
    void boxes();
    void inputCancelled();
    void enterTakesTheDefaultButton_data();
    void enterTakesTheDefaultButton();
    void saveDialogOfTypes();
    void fileDialogsGiveDaysInSlovak();
};

void TestQtPrompts::boxes_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("answer");
    const QStringList ok{QStringLiteral("OK")};
    // The ampersands mark the shortcut letters and are part of the button's text. The text to
    // press is compared exactly, so it must carry them too; with no match nothing is clicked and
    // the box stays open.
    const QStringList yesNo{QStringLiteral("&Áno"), QStringLiteral("&Nie")};
    QTest::newRow("error box") << QStringLiteral("error") << QStringLiteral("OK") << QStringLiteral("Chyba")
                               << int(QMessageBox::Critical) << ok << false;
    QTest::newRow("information box") << QStringLiteral("information") << QStringLiteral("OK")
                                     << QStringLiteral("Kolmary") << int(QMessageBox::Information) << ok
                                     << false;
    QTest::newRow("question answered yes")
        << QStringLiteral("question") << QStringLiteral("&Áno") << QStringLiteral("Import databázy")
        << int(QMessageBox::Warning) << yesNo << true;
    QTest::newRow("question answered no")
        << QStringLiteral("question") << QStringLiteral("&Nie") << QStringLiteral("Import databázy")
        << int(QMessageBox::Warning) << yesNo << false;
}

void TestQtPrompts::boxes() {
    QFETCH(QString, kind);
    QFETCH(QString, press);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    QFETCH(QStringList, buttons);
    QFETCH(bool, answer);
    QApplication::setApplicationDisplayName(QStringLiteral("Kolmary"));
    QtPrompts prompts;
    const QString text = QStringLiteral("Kopírovať databázu z externého disku?");
    BoxSeen seen;
    answerBox(seen, press);
    // Only question() gives a result, so the rows for the error and information boxes expect this
    // starting false.
    bool result = false;
    if (kind == QLatin1String("error"))
        prompts.error(text);
    else if (kind == QLatin1String("information"))
        prompts.information(text);
    else
        result = prompts.question(caption, text, Prompts::Icon::Warning);
    QCOMPARE(seen.caption, caption);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.icon, icon);
    // Both lists are sorted because the order of buttons may follow the platform's layout; only
    // the set of labels matters here.
    seen.buttons.sort();
    buttons.sort();
    QCOMPARE(seen.buttons, buttons);
    QCOMPARE(result, answer);
}

void TestQtPrompts::inputCancelled() {
    QtPrompts prompts;
    QString shownInitial;
    // Reads the proposed text first, then rejects the dialog as its Cancel button would.
    QTimer::singleShot(0, [&shownInitial] {
        if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            shownInitial = dialog->textValue();
            dialog->reject();
        }
    });
    const std::optional<QString> answer =
        prompts.input(QStringLiteral("PD"), QStringLiteral("Účel:"), QStringLiteral("štartovné"));
    // Also proves that the timer found the dialog, as the string would be empty otherwise.
    QCOMPARE(shownInitial, QStringLiteral("štartovné"));
    // Cancelling gives no value at all, which a caller can tell from a text left empty.
    QVERIFY(!answer.has_value());
}

void TestQtPrompts::enterTakesTheDefaultButton_data() {
    QTest::addColumn<int>("defaultButton");
    // The enum goes through the table as an int and is cast back for the call to question().
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << int(Prompts::Default::Yes) << true;
    QTest::newRow("no") << int(Prompts::Default::No) << false;
}

// A question whose default is No is not answered Yes by a hasty Enter.
void TestQtPrompts::enterTakesTheDefaultButton() {
    QFETCH(int, defaultButton);
    QFETCH(bool, answer);
    QtPrompts prompts;
    bool seen = false;
    QTimer::singleShot(0, [&seen] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = true;
            // The key goes to the box and not to a button, so the dialog itself decides which
            // button Enter presses. One row expects true and the other false, so a box that
            // ignored the given default would fail one of them.
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    const bool result = prompts.question(QStringLiteral("Zmazanie výsledkovej listiny"),
                                         QStringLiteral("Zmazať celú výsledkovú listinu?"),
                                         Prompts::Icon::Warning, Prompts::Default(defaultButton));
    QVERIFY(seen);
    QCOMPARE(result, answer);
}

// The save dialog with file types proposes its file, gives the chosen type's position and the name as
// confirmed, and leaves the question about an existing file to its caller.
void TestQtPrompts::saveDialogOfTypes() {
    QTemporaryDir dir;
    const QString proposed = dir.filePath(QStringLiteral("vysllist_20240601"));
    // The proposed file really exists, so a dialog that asked about overwriting would put up a
    // second box, which nothing here answers.
    QFile existing(proposed);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    const QStringList types{QStringLiteral("Textový súbor (*.txt)"),
                            QStringLiteral("Datový súbor (CSV) (*.csv)"),
                            QStringLiteral("XML súbor (XML) (*.xml)")};
    QtPrompts prompts;
    QString caption;
    QString firstType;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        caption = dialog->windowTitle();
        firstType = dialog->selectedNameFilter();
        dialog->selectNameFilter(types.at(2));
        // QFileDialog makes accept() protected, but as a slot it can still be called by name.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const Prompts::SaveChoice choice =
        prompts.saveFileOfType(QStringLiteral("Súbor s výsledkovou listinou:"), types, proposed);
    QCOMPARE(caption, QStringLiteral("Súbor s výsledkovou listinou:"));
    QCOMPARE(firstType, types.first());
    // The name comes back without an extension although the XML type was chosen: adding one is not
    // the dialog's work.
    QCOMPARE(choice.fileName, proposed);
    // Positions count from 0, so the third type, picked with types.at(2), gives 2.
    QCOMPARE(choice.type, 2);
}

void TestQtPrompts::fileDialogsGiveDaysInSlovak() {
    // Whatever the system's language, the list of a file dialog gives the days in the Slovak form (no
    // English month names).
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("vysllist_20240105.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QDateTime changed(QDate(2024, 1, 5), QTime(10, 7));
    // Setting the time needs the file open, so close() comes after it. Nothing is written, which
    // also leaves the size at 0 for the check below.
    QVERIFY(file.setFileTime(changed, QFileDevice::FileModificationTime));
    file.close();
    QFileDialog dialog(nullptr, QStringLiteral("Súbor"), dir.path());
    // Qt's own dialog is needed here: a native one has no proxy model or tree view to look into.
    // The option is set before prepare() works on the dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QtPrompts::prepare(dialog);
    auto* list = dynamic_cast<SlovakFileDates*>(dialog.proxyModel());
    QVERIFY(list);
    QModelIndex row;
    // QFileSystemModel reads a folder in the background, so the search is repeated, for up to 10
    // seconds, until the file is listed and its date has text.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The folder's index belongs to the source model and must be mapped before the proxy's
            // rows can be walked.
            const QModelIndex root =
                list->mapFromSource(qobject_cast<QFileSystemModel*>(list->sourceModel())->index(dir.path()));
            for (int r = 0; r < list->rowCount(root); ++r)
                if (list->index(r, 0, root).data().toString() == QStringLiteral("vysllist_20240105.txt"))
                    row = list->index(r, 3, root);
            // In QFileSystemModel column 0 is the name, 1 the size and 3 the time of change.
            return row.isValid() && !row.data().toString().isEmpty();
        }(),
        10000);
    const QString shown = row.data().toString();
    const QLocale slovak(QLocale::Slovak, QLocale::Slovakia);
    // The expected text comes from an explicit Slovak locale, so the check does not hang on the
    // system's language.
    QCOMPARE(shown, slovak.toString(changed, QLocale::ShortFormat));
    // The size too: no English "bytes".
    const QString size = row.siblingAtColumn(1).data().toString();
    QCOMPARE(size, slovak.formattedDataSize(0));
    QVERIFY2(!size.contains(QStringLiteral("byte")), qPrintable(size));
    // The day is shown whole: its column is as wide as what it says.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(view);
    QCOMPARE(view->header()->sectionResizeMode(3), QHeaderView::ResizeToContents);
    // The day comes before the month, 5 then 1. Both spacings pass, since that detail comes from
    // the locale data in use.
    QVERIFY2(shown.startsWith(QStringLiteral("5. 1. 2024")) || shown.startsWith(QStringLiteral("5.1.2024")),
             qPrintable(shown));
    QVERIFY(!shown.contains(QStringLiteral("Jan")));
}

QTEST_MAIN(TestQtPrompts)
#include "tst_qtprompts.moc"
