/*
 * Shows registrations in a list and imports them into the start list. Both ways of opening end in
 * btnOpenFileClick, which loads the file into m_rows and its digest into m_digest and has showRows
 * fill the list; the internet way first downloads the file. btnImportClick works on m_rows, not on
 * the list items, and archives by the digest, so the two members must change together. fitColumns
 * shares out the list's width after each fill and each resize.
 */
#include "exchange/ui/StartListImport.h"

#include "exchange/RegistrationsImport.h"
#include "exchange/WebDownloader.h"
#include "racedata/TDM.h"
#include "widgets/TabSupport.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The titles of the fields in the order of the file, and the widths of the shown ones in
// characters; the last two fields are kept with each row but not shown.
struct ListColumn {
    const char* title;
    int characters;
};
// Rows are made straight from Registration::fields(), so an entry must stand at the position of
// its field; a field added there needs an entry at the same place here.
const ListColumn Columns[] = {
    {"Priezvisko", 16},
    {"Meno", 14},
    {"M/Z", 4},
    {"D.narodenia", 11},
    {"Ulica", 18},
    {"Mesto", 16},
    {"PSC", 7},
    {"Stat", 5},
    {"Telefon", 16},
    {"E-mail", 26},
    {"Klub", 16},
    {"Kolmary", 8},
    {"Dátum prihlásenia", 0},
    {"Úhrada", 0},
};

// While a download runs: a modal box that says so, with "Zrušiť", which stops the download at once.
class DownloadProgress {
public:
    DownloadProgress(QWidget* dialog, WebDownloader& web)
        : m_box(QStringLiteral("Sťahujú sa prihlášky zo servera…"), QStringLiteral("Zrušiť"), 0, 0, dialog) {
        m_box.setObjectName(QStringLiteral("pdStahovanie"));
        m_box.setWindowTitle(QStringLiteral("Import prihlášok z internetu"));
        m_box.setWindowModality(Qt::ApplicationModal);
        m_box.setMinimumDuration(0);
        m_box.setAutoClose(false);
        m_box.setAutoReset(false);
        QObject::connect(&m_box, &QProgressDialog::canceled, &m_box, [&web] { web.cancel(); });
        m_box.show();
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    // As a destructor this also runs when the download throws, so the override cursor set above is
    // taken back on that path too.
    ~DownloadProgress() {
        QApplication::restoreOverrideCursor();
        m_box.close();
    }
    DownloadProgress(const DownloadProgress&) = delete;
    DownloadProgress& operator=(const DownloadProgress&) = delete;

private:
    QProgressDialog m_box;
};

} // namespace

TStartListImportForm::TStartListImportForm(TDM& dm, WebDownloader& web, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_web(web) {
    setObjectName(QStringLiteral("StartListImportForm"));
    setWindowTitle(QStringLiteral("Import prihlášok"));

    lvPrihlasky = new QTreeWidget;
    lvPrihlasky->setObjectName(QStringLiteral("lvPrihlasky"));
    lvPrihlasky->setRootIsDecorated(false);
    lvPrihlasky->setUniformRowHeights(true);
    lvPrihlasky->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPrihlasky->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvPrihlasky->setColumnCount(int(std::size(Columns)));
    QStringList titles;
    for (const ListColumn& c : Columns)
        titles.append(QString::fromUtf8(c.title));
    lvPrihlasky->setHeaderLabels(titles);
    for (int c = 0; c < int(std::size(Columns)); ++c)
        if (Columns[c].characters == 0)
            lvPrihlasky->hideColumn(c);
    lvPrihlasky->header()->setStretchLastSection(false);
    // The widths follow what the rows hold; the first rows are enough to tell.
    lvPrihlasky->header()->setResizeContentsPrecision(200);
    // The viewport is watched rather than the dialog, because its width is what fitColumns shares
    // out, and it also changes when a scroll bar comes or goes.
    lvPrihlasky->viewport()->installEventFilter(this);

    auto button = [](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    btnOpenFile = button("btnOpenFile", QStringLiteral("Otvor vstupný súbor"));
    btnOpenInternet = button("btnOpenInternet", QStringLiteral("Otvor internetové prihlášky"));
    btnImport = button("btnImport", QStringLiteral("Import"));
    connect(btnOpenFile, &QPushButton::clicked, this, &TStartListImportForm::btnOpenFileClick);
    connect(btnOpenInternet, &QPushButton::clicked, this, &TStartListImportForm::btnOpenInternetClick);
    connect(btnImport, &QPushButton::clicked, this, &TStartListImportForm::btnImportClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOpenFile);
    buttons->addWidget(btnOpenInternet);
    buttons->addStretch();
    buttons->addWidget(btnImport);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvPrihlasky);
    layout->addLayout(buttons);
    resize(1040, 460);
}

// The form is a child of the parent and is found again among its direct children; dm and web are
// used only when it is made. The parent is dereferenced, so it must not be null.
void TStartListImportForm::ShowModal(TDM& dm, WebDownloader& web, QWidget* parent) {
    auto* form = parent->findChild<TStartListImportForm*>(QString(), Qt::FindDirectChildrenOnly);
    if (!form)
        form = new TStartListImportForm(dm, web, parent);
    form->exec();
}

bool TStartListImportForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lvPrihlasky->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QDialog::eventFilter(watched, event);
}

void TStartListImportForm::fitColumns() {
    // Each column as wide as its title and its texts (the first rows tell), up to its widest; when
    // they need more room than the list has, the wide ones give up some, so that all are in view.
    const int charWidth = lvPrihlasky->fontMetrics().averageCharWidth();
    QList<int> wanted, least;
    int total = 0, spare = 0;
    for (int c = 0; c < int(std::size(Columns)); ++c) {
        // With 7 pixels a character, "Priezvisko" may take 16 * 7 + 12 = 124. If its title needs
        // 80 and its content 100, wanted is 100 and least is 80, so the column can give up 20.
        const int widest = Columns[c].characters * charWidth + 12;
        const int title = lvPrihlasky->header()->sectionSizeHint(c);
        // An empty list has nothing to measure, so the widest width stands in. The cast is needed
        // because sizeHintForColumn is public in QAbstractItemView but protected in the tree
        // classes.
        const int content = lvPrihlasky->topLevelItemCount()
                                ? static_cast<QAbstractItemView*>(lvPrihlasky)->sizeHintForColumn(c) + 12
                                : widest;
        wanted.append(Columns[c].characters == 0 ? 0 : std::max(title, std::min(content, widest)));
        least.append(Columns[c].characters == 0 ? 0
                                                : std::min(wanted.last(), std::max(title, 4 * charWidth)));
        total += wanted.last();
        spare += wanted.last() - least.last();
    }
    const int room = lvPrihlasky->viewport()->width();
    // No more than spare can be taken back; when even that is too little, the columns stop at
    // their least widths and the list scrolls sideways.
    const int over = std::min(total - room, spare);
    for (int c = 0; c < int(std::size(Columns)); ++c) {
        if (Columns[c].characters == 0)
            continue;
        // Each column gives in proportion to its own slack: with over 50 and spare 200, a slack of
        // 40 gives 40 * 50 / 200 + 1 = 11. The 1 makes up for the division rounding down, and the
        // min below keeps a column from falling under its least width.
        const int give = over > 0 && spare > 0 ? (wanted.at(c) - least.at(c)) * over / spare + 1 : 0;
        lvPrihlasky->setColumnWidth(c, wanted.at(c) - std::min(give, wanted.at(c) - least.at(c)));
    }
}

void TStartListImportForm::showRows() {
    lvPrihlasky->setUpdatesEnabled(false);
    lvPrihlasky->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(m_rows.size());
    for (const Registration& r : std::as_const(m_rows))
        items.append(new QTreeWidgetItem(r.fields()));
    lvPrihlasky->addTopLevelItems(items);
    fitColumns();
    lvPrihlasky->setUpdatesEnabled(true);
}

void TStartListImportForm::btnOpenFileClick() {
    ReportErrors(m_dm.prompts(), [this] {
        // The file stays where it is until its registrations have been imported.
        RegistrationsImport::Loaded loaded = RegistrationsImport::Load(RegistrationsImport::FilePath(m_dm));
        // Reached only when Load has returned, so a file that fails to load leaves the former rows
        // and digest in place.
        m_rows = std::move(loaded.parse.rows);
        m_digest = loaded.digest;
        showRows();
        const QString problems = RegistrationsImport::ProblemsMessage(loaded.parse.problems);
        if (!problems.isEmpty())
            m_dm.prompts().error(problems);
        const QString notices = RegistrationsImport::NoticesMessage(loaded.parse.notices);
        if (!notices.isEmpty())
            m_dm.prompts().information(notices);
    });
}

void TStartListImportForm::btnOpenInternetClick() {
    const QString yesterday = m_dm.clock().now().date().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    const std::optional<QString> since = m_dm.prompts().input(QStringLiteral("Import prihlášok z internetu"),
                                                              QStringLiteral("Od:"), yesterday);
    if (!since)
        return;
    bool stored = false;
    // Starts as true and is cleared only after Download returns, so an error ends the handler
    // below instead of passing for an empty answer from the server.
    bool failed = true;
    ReportErrors(m_dm.prompts(), [&] {
        const DownloadProgress progress(this, m_web);
        stored = RegistrationsImport::Download(m_dm, m_web, *since);
        failed = false;
    });
    if (failed)
        return;
    if (!stored) {
        // The old rows and their digest go as well, or Import would take in registrations that do
        // not belong to this download.
        m_rows.clear();
        m_digest.clear();
        showRows();
        m_dm.prompts().information(QStringLiteral("Server neposlal žiadne prihlášky od %1.").arg(*since));
        return;
    }
    btnOpenFileClick();
}

void TStartListImportForm::btnImportClick() {
    bool imported = false;
    ReportErrors(m_dm.prompts(), [this, &imported] {
        m_dm.BulkChangeAhead();
        const RegistrationsImport::Result result = RegistrationsImport::Import(
            m_dm, m_rows, [this](const QString& notice) { m_dm.prompts().information(notice); });
        // Set before the summary and the archiving: the import is done by then, so the dialog
        // closes even when Archive fails, while a failed Import keeps it open.
        imported = true;
        m_dm.prompts().information(RegistrationsImport::SummaryText(result));
        RegistrationsImport::Archive(m_dm, m_digest);
    });
    if (imported)
        accept();
}
