/*
 * Uploads the race results in rounds on a worker thread and shows the outcome in the settings
 * window. Ticking the check box builds a Runner, which makes its publisher inside its own thread,
 * runs a round at once and then one per interval. The outcome of a round is posted back to
 * roundDone on the window's thread, so widgets are touched there alone. The two threads share the
 * password under a mutex, and destroying the Runner waits for its thread to end.
 */
#include "app/ui/PublishBox.h"

#include "desk/reports/PublishedReport.h"
#include "foundation/Clock.h"
#include "racedata/TDM.h"
#include "timing/Stopky.h"
#include "widgets/WidgetHelpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

// The rounds of uploads in a thread of their own. The PDFs of the races are written there through a
// data module of its own over the same folder, so that nothing of the window's datasets is touched.
class PublishBox::Runner {
public:
    Runner(PublishBox* box, const TDM& dm, const WebPublish::Settings& settings, const QString& password,
           std::unique_ptr<WebUploader> uploader, const QByteArray& page)
        : m_box(box)
        , m_password(password)
        , m_uploader(std::move(uploader)) {
        // The timer is a child of m_context, so moveToThread takes it along. Both are made before
        // the move; afterwards the timer may be started and stopped only from the worker thread,
        // hence the calls posted to m_context.
        m_context = new QObject;
        m_timer = new QTimer(m_context);
        m_context->moveToThread(&m_thread);
        QObject::connect(m_timer, &QTimer::timeout, m_context, [this] { round(); });
        m_thread.setObjectName(QStringLiteral("Zverejnenie"));
        m_thread.start();
        // Copied on the window's thread, so that the lambdas run by the worker hold no reference
        // to dm.
        const QString dataDir = dm.dataDir();
        const FormatSettings formats = dm.formats();
        QMetaObject::invokeMethod(m_context, [this, dataDir, formats, settings, page] {
            m_publisher = std::make_unique<WebPublish::Publisher>(
                dataDir, settings, *m_uploader, page,
                [this, dataDir, formats](const QString& race, const QString& file) {
                    // The data module is made in the worker at the first PDF asked for and reused
                    // for later ones; Shutdown follows each PDF that was written without an
                    // exception.
                    if (!m_reports) {
                        m_reports = std::make_unique<TDM>(dataDir, m_prompts, m_clock, formats);
                        // Nobody answers a box here: a locked database is waited for, then given up.
                        m_reports->DB.setPrompts(nullptr);
                    }
                    PublishedReport::WriteRacePdf(*m_reports, race, file);
                    m_reports->Shutdown();
                });
            // The first round does not wait for the timer. The interval is given in seconds and
            // the timer counts milliseconds: 60 becomes 60000.
            round();
            m_timer->start(settings.intervalSeconds * 1000);
        });
    }

    // Order matters: cancel comes first so that a running upload is told to end, then the blocking
    // call waits its turn behind that round and clears up in the worker. The publisher goes before
    // m_reports, which its callback uses, and m_context is deleted once the thread has finished.
    // Called from the worker itself, the blocking call would deadlock.
    ~Runner() {
        m_uploader->cancel();
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_timer->stop();
                m_publisher.reset();
                m_reports.reset();
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // A new password: a round with it at once.
    void setPassword(const QString& password) {
        {
            const QMutexLocker lock(&m_mutex);
            m_password = password;
        }
        QMetaObject::invokeMethod(m_context, [this] { round(); });
    }

private:
    // Runs in the worker, from the start, the timer and setPassword alike; being calls in one
    // thread's event queue, they follow one another.
    void round() {
        if (!m_publisher)
            return;
        QString password;
        {
            // The lock covers the copy alone, so setPassword in the window never waits for an
            // upload to finish.
            const QMutexLocker lock(&m_mutex);
            password = m_password;
        }
        const WebPublish::Round result = m_publisher->run(password, QDateTime::currentDateTime());
        if (result.stop)
            m_timer->stop();
        // Posted to the box's thread with the box and a copy of the result, not this, because the
        // Runner may be gone when the call is delivered.
        QMetaObject::invokeMethod(m_box, [box = m_box, result] { box->roundDone(result); });
    }

    PublishBox* m_box;
    // Guards m_password, written on the window's thread and read in the worker.
    QMutex m_mutex;
    QString m_password;
    std::unique_ptr<WebUploader> m_uploader;
    QThread m_thread;
    QObject* m_context = nullptr;
    QTimer* m_timer = nullptr;
    std::unique_ptr<WebPublish::Publisher> m_publisher;
    ScriptedPrompts m_prompts;
    SystemClock m_clock;
    std::unique_ptr<TDM> m_reports;
};

PublishBox::PublishBox(TDM& dm, UploaderFactory makeUploader, std::function<QByteArray()> page,
                       QWidget* parent)
    : QGroupBox(QStringLiteral("Zverejnenie"), parent)
    , m_dm(dm)
    , m_makeUploader(std::move(makeUploader))
    , m_page(std::move(page))
    , m_settings(WebPublish::Settings::Read(dm.Settings, dm.dataDir()))
    , m_log(std::make_unique<StopkyLog>(dm.dataFile(QStringLiteral("kolmary.log")), dm.clock())) {
    setObjectName(QStringLiteral("gbZverejnenie"));
    cbZverejnenie = named(new QCheckBox(QStringLiteral("Zverejňovať výsledky na webovom serveri klubu")),
                          "cbZverejnenie");
    btnZverejnenieHeslo = named(new QPushButton(QStringLiteral("Heslo...")), "btnZverejnenieHeslo");
    // Enter in the window never opens the password box.
    btnZverejnenieHeslo->setAutoDefault(false);
    lZverejnenie = named(new QLabel, "lZverejnenie");
    lZverejnenie->setWordWrap(true);
    lZverejnenie->setTextFormat(Qt::PlainText);
    lZverejnenie->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* top = new QHBoxLayout;
    top->addWidget(cbZverejnenie, 1);
    top->addWidget(btnZverejnenieHeslo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lZverejnenie);
    // Connected before the box is ticked below, since that tick is what makes turn build the first
    // Runner.
    connect(cbZverejnenie, &QCheckBox::toggled, this, &PublishBox::turn);
    connect(btnZverejnenieHeslo, &QPushButton::clicked, this, &PublishBox::btnZverejnenieHesloClick);
    if (!m_settings.error.isEmpty()) {
        m_problem = m_settings.error;
        m_log->write(QStringLiteral("Zverejnenie: ") +
                     QString(m_settings.error).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    cbZverejnenie->setEnabled(m_settings.enabled());
    btnZverejnenieHeslo->setEnabled(m_settings.enabled());
    // Ticking reaches showLine through turn; without a tick nothing is emitted, so the line is
    // filled directly.
    if (m_settings.enabled())
        cbZverejnenie->setChecked(true);
    else
        showLine();
}

// Ends the worker while the other members of the box still exist.
PublishBox::~PublishBox() {
    m_runner.reset();
}

// The old Runner is gone before a new one is made, so two never upload side by side. Turning off
// leaves m_problem and the time of the last upload in the line.
void PublishBox::turn(bool on) {
    m_runner.reset();
    if (on && (!m_makeUploader || !m_page)) {
        m_problem = QStringLiteral("Zverejňovať na webovom serveri tento program nevie.");
    } else if (on) {
        m_problem.clear();
        m_runner = std::make_unique<Runner>(this, m_dm, m_settings, m_password, m_makeUploader(), m_page());
    }
    showLine();
}

void PublishBox::btnZverejnenieHesloClick() {
    const std::optional<QString> typed = m_dm.prompts().password(
        QStringLiteral("Zverejnenie"),
        QStringLiteral("Heslo pre %1 (ostane len v pamäti, kým program beží):").arg(m_settings.shownUrl()));
    if (!typed)
        return;
    // Stored before the tick, because turn hands m_password to the Runner it builds. A running
    // Runner gets the new password directly and starts a round with it; a cancelled box changes
    // nothing.
    m_password = *typed;
    if (m_runner)
        m_runner->setPassword(m_password);
    else
        cbZverejnenie->setChecked(true);
}

// Takes in one round on the window's thread. A failure is logged and announced only when it brings
// a new message, so the same trouble does not fill the log at each interval.
void PublishBox::roundDone(const WebPublish::Round& round) {
    // A round without a valid time keeps the earlier one on show.
    if (round.lastUpload.isValid())
        m_lastUpload = round.lastUpload;
    if (round.failed && round.newMessage) {
        m_problem = round.message;
        m_log->write(QStringLiteral("Zverejnenie: ") +
                     QString(round.message).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        // The status line gets the text before the first carriage return: of "A\r\nB" it shows A,
        // while the log has "A B".
        QString status =
            QStringLiteral("Zverejnenie výsledkov: ") + round.message.section(QLatin1Char('\r'), 0, 0);
        if (round.failure.kind == UploadResult::Kind::LoginDenied)
            status += QStringLiteral(" Heslo zadajte tlačidlom \"Heslo...\" v okne Kolmary (Ctrl+I), záložka "
                                     "Meranie času.");
        emit statusMessage(status);
    } else if (round.recovered) {
        m_problem.clear();
        m_log->write(QStringLiteral("Zverejnenie: opäť funguje."));
        emit statusMessage(QStringLiteral("Zverejnenie výsledkov opäť funguje."));
    }
    if (round.stop) {
        // Another server key: no further round until the operator turns it on again.
        m_runner.reset();
        // Unticking would otherwise call turn, though the Runner is already gone and showLine
        // follows below.
        const QSignalBlocker blocker(cbZverejnenie);
        cbZverejnenie->setChecked(false);
    }
    showLine();
    emit roundShown();
}

// Rebuilds the whole text from the fields, so it can be called after any change. When the settings
// are not enabled because of an error, m_problem alone is shown.
void PublishBox::showLine() {
    QStringList lines;
    if (!m_settings.enabled() && m_settings.error.isEmpty()) {
        lines << QStringLiteral(
            "Výsledky sa môžu zverejňovať na webovom serveri klubu: adresu priečinka zadajte "
            "v nastaveniach (UploadUrl v časti [Web] súboru kolmary.ini).");
    } else if (m_settings.enabled()) {
        lines << (m_lastUpload.isValid()
                      ? QStringLiteral("Naposledy zverejnené: %1")
                            .arg(m_lastUpload.toString(QStringLiteral("d.M.yyyy HH:mm:ss")))
                      : QStringLiteral("Zatiaľ nič nezverejnené."))
              << (m_settings.visitorUrl.isEmpty()
                      ? QStringLiteral("Adresa pre návštevníkov: doplňte PublicUrl v časti [Web] nastavení.")
                      : QStringLiteral("Adresa pre návštevníkov: ") + m_settings.visitorUrl);
        if (!m_runner)
            lines << QStringLiteral("Zverejňovanie je vypnuté.");
    }
    if (!m_problem.isEmpty())
        lines << m_problem.section(QLatin1Char('\r'), 0, 0);
    lZverejnenie->setText(lines.join(QLatin1Char('\n')));
}
