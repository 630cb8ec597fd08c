#include "foundation/KolmaryError.h"
#include "foundation/Prompts.h"
#include "tests/support/TestSupport.h"
#include "widgets/KolmaryApplication.h"
#include "widgets/QtPrompts.h"

#include <QAbstractFileIconProvider>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>

namespace {

// An object whose handling of a posted event runs the given code.
class Thrower : public QObject {
public:
    std::function<void()> action;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            action();
            return true;
        }
        return QObject::event(e);
    }
};

// Prompts whose error box runs code while it is "up", as a real box runs the event loop.
class ReentrantPrompts : public ScriptedPrompts {
public:
    std::function<void()> whileShown;
    void error(const QString& text) override {
        ScriptedPrompts::error(text);
        if (whileShown)
            whileShown();
    }
};

} // namespace

class TestKolmaryApplication : public QObject {
    Q_OBJECT
private slots:
    void errorsReachTheErrorBox_data();
    void errorsReachTheErrorBox();
    void errorWhileTheBoxIsUp();
    void boxOfAShowComesAfterIt();
    void qtDialogsSpeakSlovak();

private:
    KolmaryApplication& app() { return *static_cast<KolmaryApplication*>(QCoreApplication::instance()); }
};

void TestKolmaryApplication::errorsReachTheErrorBox_data() {
    QTest::addColumn<bool>("kolmaryError");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused operation") << true << QStringLiteral("Štartovné číslo 12 už existuje!");
    QTest::newRow("other error") << false << QStringLiteral("Súbor sa nedá čítať");
}

void TestKolmaryApplication::errorsReachTheErrorBox() {
    QFETCH(bool, kolmaryError);
    QFETCH(QString, text);
    ScriptedPrompts prompts;
    app().setPrompts(&prompts);
    Thrower thrower;
    thrower.action = [&] {
        if (kolmaryError)
            throw KolmaryError(text);
        throw std::runtime_error(text.toStdString());
    };
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&thrower);
    QCOMPARE(prompts.texts(QStringLiteral("error")), QStringList{text});

    // The program carries on: the next event is handled as usual.
    bool handled = false;
    thrower.action = [&] {
        handled = true;
    };
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&thrower);
    QVERIFY(handled);
    QCOMPARE(prompts.shown.size(), 1);
    app().setPrompts(nullptr);
}

void TestKolmaryApplication::errorWhileTheBoxIsUp() {
    ReentrantPrompts prompts;
    app().setPrompts(&prompts);
    Thrower thrower;
    int thrown = 0;
    thrower.action = [&] {
        ++thrown;
        throw KolmaryError(QStringLiteral("Chyba %1").arg(thrown));
    };
    // Every box makes the handler fail again; only the first error gets a box.
    prompts.whileShown = [&] {
        QEvent again(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &again);
    };
    QTest::ignoreMessage(QtCriticalMsg, "Chyba 2");
    QEvent first(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &first);
    QCOMPARE(thrown, 2);
    QCOMPARE(prompts.texts(QStringLiteral("error")), QStringList{QStringLiteral("Chyba 1")});

    // After the box is gone the next error gets its own box.
    prompts.whileShown = nullptr;
    QEvent next(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &next);
    QCOMPARE(prompts.texts(QStringLiteral("error")),
             (QStringList{QStringLiteral("Chyba 1"), QStringLiteral("Chyba 3")}));
    app().setPrompts(nullptr);
}

// A window whose tab reads a list as it is shown, and fails: the error box comes once the window and
// all of its children are shown, never in the middle of the show.
void TestKolmaryApplication::boxOfAShowComesAfterIt() {
    class FailingTab : public QWidget {
    public:
        explicit FailingTab(QtPrompts& prompts, QWidget* parent)
            : QWidget(parent)
            , m_prompts(prompts) {}

    protected:
        void showEvent(QShowEvent* event) override {
            QWidget::showEvent(event);
            m_prompts.error(QStringLiteral("Databáza je poškodená."));
        }

    private:
        QtPrompts& m_prompts;
    };
    QtPrompts prompts;
    QWidget window;
    new FailingTab(prompts, &window);
    auto* after = new QLabel(QStringLiteral("ďalší"), &window);
    bool boxSeen = false;
    bool wholeWindowShown = false;
    bool showing = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        boxSeen = true;
        wholeWindowShown = window.isVisible() && after->isVisible();
        showing = app().showing();
        box->accept();
    });
    poll.start(10);
    window.show();
    QVERIFY(!app().showing());
    QTRY_VERIFY(boxSeen);
    QVERIFY(wholeWindowShown);
    QVERIFY(!showing);
}

void TestKolmaryApplication::qtDialogsSpeakSlovak() {
    QDialogButtonBox english(QDialogButtonBox::Cancel);
    QCOMPARE(english.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
    QVERIFY(app().loadQtTranslations());
    // The standard buttons of Qt's own dialogs and questions.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Save | QDialogButtonBox::Open |
                             QDialogButtonBox::Yes | QDialogButtonBox::No);
    const QStringList expected = SplitList("Zrušiť|Uložiť|Otvoriť|Án&o|&Nie");
    const QDialogButtonBox::StandardButton which[] = {QDialogButtonBox::Cancel, QDialogButtonBox::Save,
                                                      QDialogButtonBox::Open, QDialogButtonBox::Yes,
                                                      QDialogButtonBox::No};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(buttons.button(which[i])->text(), expected.at(i));
    QMessageBox question(QMessageBox::Question, QStringLiteral("Kolmary"), QStringLiteral("?"),
                         QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.button(QMessageBox::No)->text(), QStringLiteral("&Nie"));
    // The file dialog: its labels, its buttons and its question before overwriting a file.
    QFileDialog files(nullptr, QStringLiteral("Súbor"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    auto* look = files.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    QVERIFY(look);
    QCOMPARE(look->text(), QStringLiteral("Hľadať v:"));
    auto* box = files.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(box);
    QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Zrušiť"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?"),
             QStringLiteral("%1 už existuje.\nChcete ho nahradiť?"));
    // The kinds in the dialog's list: a folder is no "Folder".
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("zalohy")));
    const QAbstractFileIconProvider kinds;
    QCOMPARE(kinds.type(QFileInfo(dir.filePath(QStringLiteral("zalohy")))), QStringLiteral("Priečinok"));
    QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
             QStringLiteral("Priečinok"));
    // A file's kind in the language of the default locale, Slovak whatever the system's.
    QCOMPARE(QMimeDatabase().mimeTypeForName(QStringLiteral("text/csv")).comment(),
             QStringLiteral("Dokument CSV"));
}

int main(int argc, char** argv) {
    KolmaryApplication application(argc, argv);
    TestKolmaryApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kolmaryapplication.moc"
