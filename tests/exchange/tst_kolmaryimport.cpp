/*
 * Runs the import dialog without an operator. Each test first queues a zero-delay QTimer lambda
 * and then calls run(); the lambda works the widgets once run() processes events. What it sees is
 * copied into locals captured by reference and compared after run() has returned. The two files
 * the tests name are in.csv, which Env writes, and chyba.csv, which it does not.
 */
#include "exchange/ui/KolmaryImport.h"
#include "foundation/DateTime.h"
#include "racedata/EventSchema.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

class TestKolmaryImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void automaticMappingAndImport();
    void separatorAndHeaderSwitches();
    void closedWithoutImportImportsNothing();
    void unreadableFileStopsBeforeTheDialog();
};

namespace {

// One row of sgFields stands for one source column, with its name in column 0. Each row needs an
// item there, because item() gives null for an empty cell.
QStringList sourceNames(const TKolmaryImportForm& d) {
    QStringList names;
    for (int r = 0; r < d.sgFields->rowCount(); ++r)
        names.append(d.sgFields->item(r, 0)->text());
    return names;
}

struct Env {
    TestEnv env;
    Env() {
        addRace(*env.dm, QStringLiteral("10KM"), QStringLiteral("Beh"),
                DateTime::fromDate(QDate(2024, 6, 2)));
        addCategory(*env.dm, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 0, 99);
        // The header mixes upper and lower case and ends with a column that has no target; the
        // second runner has no club.
        env.writeFile(QStringLiteral("in.csv"),
                      "kolmary;PRIEZVISKO;meno;Klub;nic\r\n10KM;NOVAK;Jan;TJ Velbora;x\r\n"
                      "10KM;HRON;Peter;;y\r\n");
    }
};

} // namespace

void TestKolmaryImport::automaticMappingAndImport() {
    Env e;
    TKolmaryImportForm d(*e.env.dm);
    QStringList mapping;
    QString sample;
    QTimer::singleShot(0, [&] {
        mapping = d.mapping();
        // The first runner is expected at grid row 2, although it has index 1 among the lines of
        // the file.
        sample = d.sgData->item(2, 1)->text();
        // The operator leaves the club out.
        qobject_cast<QComboBox*>(d.sgFields->cellWidget(3, 1))->setCurrentText(QString());
        d.btnImport->click();
    });
    d.run(e.env.dm->Qstartlist, e.env.path(QStringLiteral("in.csv")));
    // Names match whatever their case (PRIEZVISKO gives priezvisko) and nic maps to nothing. The
    // club is still listed because the mapping was read before it was cleared.
    QCOMPARE(mapping, (QStringList{QStringLiteral("kolmary"), QStringLiteral("priezvisko"),
                                   QStringLiteral("meno"), QStringLiteral("klub"), QString()}));
    QCOMPARE(sample, QStringLiteral("NOVAK"));
    QCOMPARE(e.env.prompts.texts(QStringLiteral("information")),
             QStringList{QStringLiteral("2 naimportovaných.")});
    QVERIFY(!e.env.dm->DB.inTransaction());
    EventDatabase other(e.env.path(QStringLiteral("Kolmary.sqlite")));
    // NOVAK has a club in the file, so a null there proves that the cleared mapping was obeyed.
    QCOMPARE(other.scalar(QStringLiteral("select count(*) from startlist where klub is null")).toInt(), 2);
    QCOMPARE(
        other
            .scalar(QStringLiteral(
                "select group_concat(priezvisko) from (select priezvisko from startlist order by rowid)"))
            .toString(),
        QStringLiteral("NOVAK,HRON"));
}

void TestKolmaryImport::separatorAndHeaderSwitches() {
    Env e;
    TKolmaryImportForm d(*e.env.dm);
    QStringList commaNames, commaMapping, numbered, numberedMapping;
    QTimer::singleShot(0, [&] {
        // No line of in.csv holds a comma, so the whole header becomes one column that matches no
        // field.
        d.delimiterButtons.at(1)->setChecked(true); // "Čiarka"
        commaNames = sourceNames(d);
        commaMapping = d.mapping();
        d.delimiterButtons.at(0)->setChecked(true);
        d.cbFieldHeaders->setChecked(false);
        numbered = sourceNames(d);
        numberedMapping = d.mapping();
        d.reject();
    });
    d.run(e.env.dm->Qstartlist, e.env.path(QStringLiteral("in.csv")));
    QCOMPARE(commaNames, QStringList{QStringLiteral("kolmary;PRIEZVISKO;meno;Klub;nic")});
    QCOMPARE(commaMapping, QStringList{QString()});
    QCOMPARE(numbered,
             (QStringList{QStringLiteral("Stlpec1"), QStringLiteral("Stlpec2"), QStringLiteral("Stlpec3"),
                          QStringLiteral("Stlpec4"), QStringLiteral("Stlpec5")}));
    QCOMPARE(numberedMapping, QStringList(5, QString()));
}

void TestKolmaryImport::closedWithoutImportImportsNothing() {
    Env e;
    TKolmaryImportForm d(*e.env.dm);
    QTimer::singleShot(0, [&] { d.close(); });
    d.run(e.env.dm->Qstartlist, e.env.path(QStringLiteral("in.csv")));
    QCOMPARE(e.env.dm->DB.scalar(QStringLiteral("select count(*) from startlist")).toInt(), 0);
    QVERIFY(e.env.prompts.shown.isEmpty());
}

void TestKolmaryImport::unreadableFileStopsBeforeTheDialog() {
    Env e;
    TKolmaryImportForm d(*e.env.dm);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        // If the dialog did open, reject() ends run(), so the test fails instead of waiting for
        // ever.
        if (d.isVisible()) {
            shown = true;
            d.reject();
        }
    });
    try {
        d.run(e.env.dm->Qstartlist, e.env.path(QStringLiteral("chyba.csv")));
        QFAIL("no error");
    } catch (const KolmaryError& error) {
        QVERIFY(error.message().contains(QStringLiteral("chyba.csv")));
    }
    QVERIFY(!shown);
    QVERIFY(e.env.prompts.shown.isEmpty());
}

// The dialog needs widgets, hence a main that creates a QApplication.
QTEST_MAIN(TestKolmaryImport)
#include "tst_kolmaryimport.moc"
