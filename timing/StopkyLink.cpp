/*
 * Carries start, lap, stop and time-of-day messages between PCs as datagrams. Going out,
 * SendStopkyMessage turns a value into milliseconds and Send formats it once for all targets of
 * the settings. Coming in, the listener's callback parses a datagram in the listener's thread and
 * queues it to the interface thread, where handle sets the clock, shows a notice or raises a
 * signal. Opening, closing and delivery share m_generation and m_listener, which together decide
 * whether a queued message still counts. The transport has to be set before SetRole is called, or
 * nothing is sent and no port is opened.
 */
#include "timing/StopkyLink.h"

#include "foundation/DateTime.h"
#include "foundation/IniFile.h"
#include "foundation/Prompts.h"
#include "timing/SystemClockSetter.h"

#include <cstdlib>
#include <limits>

// --- the messages

namespace StopkyMessage {

namespace {

constexpr qint64 MsPerDay = 86'400'000;

// The number field: blanks, an optional minus sign, then digits up to its end.
std::optional<qint64> parseNumber(const QByteArray& field) {
    qsizetype i = 0;
    while (i < field.size() && field.at(i) == ' ')
        ++i;
    const qsizetype sign = i;
    if (i < field.size() && field.at(i) == '-')
        ++i;
    // Nothing is left for digits: the field was empty, all blanks, or ended at the minus sign.
    if (i == field.size())
        return std::nullopt;
    // Checked by hand because toLongLong alone also takes a plus sign and blanks after the number.
    for (qsizetype j = i; j < field.size(); ++j)
        if (field.at(j) < '0' || field.at(j) > '9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = field.mid(sign).toLongLong(&ok);
    // ok is false when the up to 20 characters of the field overflow 64 bits; the narrower 32-bit
    // range is then checked on a value known to be right.
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return value;
}

} // namespace

// Always gives exactly Size bytes: a longer word is cut to WordSize, and the longest qint64 has 20
// characters, just the width of the number field. "Time" with 45296789 becomes the word and 6
// blanks, then 12 blanks and the 8 digits.
QByteArray Format(const QString& word, qint64 number) {
    return word.toLatin1().leftJustified(WordSize, ' ', true) +
           QByteArray::number(number).rightJustified(Size - WordSize, ' ');
}

std::optional<Message> Parse(const QByteArray& datagram) {
    if (datagram.size() != Size)
        return std::nullopt;
    const std::optional<qint64> number = parseNumber(datagram.mid(WordSize));
    if (!number)
        return std::nullopt;
    const qint64 n = *number;
    // Five characters tell the commands apart, so shorter words are compared with their padding
    // blanks; bytes 6 to 10 are not looked at.
    const QByteArray word = datagram.left(5);
    if (word == "Hello")
        return Message{Command::Hello, n};
    // The upper bound also keeps the number within what ClockTarget casts to int and QTime
    // accepts.
    if (word == "Time " && n >= 0 && n < MsPerDay)
        return Message{Command::Time, n};
    if (word == "Start" && n > -MsPerDay)
        return Message{Command::Start, n};
    if (word == "Lap  " && n >= 0)
        return Message{Command::Lap, n};
    if (word == "Stop ")
        return Message{Command::Stop, n};
    return std::nullopt;
}

QDateTime ClockTarget(const QDateTime& now, qint64 msOfDay) {
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(msOfDay));
    QDateTime best;
    qint64 bestGap = std::numeric_limits<qint64>::max();
    // Today is tried first and only a smaller gap replaces it, so today wins a tie. With now at
    // 23:59:58 and msOfDay 1000, today is 86,397,000 ms away and tomorrow only 3,000 ms, so
    // tomorrow is taken.
    for (const int days : {0, -1, 1}) {
        const QDateTime candidate(now.date().addDays(days), time, now.timeSpec());
        const qint64 gap = std::abs(now.msecsTo(candidate));
        // msecsTo gives 0 for an invalid date-time, which would otherwise win as the nearest. If
        // no candidate is valid, the result is an invalid QDateTime.
        if (candidate.isValid() && gap < bestGap) {
            best = candidate;
            bestGap = gap;
        }
    }
    return best;
}

} // namespace StopkyMessage

// --- the settings

LinkSettings LinkSettings::Read(const IniFile& settings) {
    LinkSettings s;
    const QString section = QStringLiteral("Stopky");
    const QString address = settings.read(section, QStringLiteral("LinkAddress")).trimmed();
    if (!address.isEmpty())
        s.address = address;
    const int port = settings.readInt(section, QStringLiteral("LinkPort"), DefaultPort);
    // Checked before the cast, since a number outside the range would wrap to some other port in
    // quint16.
    if (port > 0 && port <= 65535)
        s.port = quint16(port);
    return s;
}

QList<LinkSettings::Target> LinkSettings::Targets() const {
    QList<Target> targets;
    for (const QString& part : address.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString entry = part.trimmed();
        if (entry.isEmpty())
            continue;
        // "address:port"; anything else is an address at the link's port (an entry that is no
        // address is kept, so its send fails with the reason).
        const QStringList pieces = entry.split(QLatin1Char(':'));
        bool ok = false;
        const int own = pieces.size() == 2 ? pieces.at(1).toInt(&ok) : 0;
        if (ok && own > 0 && own <= 65535)
            targets.append({pieces.at(0), quint16(own)});
        else
            targets.append({entry, port});
    }
    return targets;
}

// --- the link

StopkyLink::StopkyLink(const Clock& clock, Prompts& prompts, LinkSettings settings, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_prompts(prompts)
    , m_settings(std::move(settings)) {}

StopkyLink::~StopkyLink() {
    // Released here, while the members its callbacks use still exist.
    stopListening();
}

void StopkyLink::SetRole(Role role, bool systemTime) {
    // Choosing the client again after its listener ended opens the port again.
    if (role == m_role && !(role == Role::Client && !m_listener))
        return;
    // The role changes before anything is sent, because SendStopkyMessage sends only when m_role
    // is already Server.
    const Role former = std::exchange(m_role, role);
    if (former == Role::Client && role != Role::Client && m_listener) {
        stopListening();
        m_prompts.information(QStringLiteral("Klient stop"));
    }
    if (role == Role::Server) {
        const double timeOfDay = DateTime::fromMs(m_clock.now().time().msecsSinceStartOfDay());
        const QString error = systemTime ? SendStopkyMessage(QStringLiteral("Time"), timeOfDay)
                                         : SendStopkyMessage(QStringLiteral("Hello"), 0);
        if (!error.isEmpty())
            m_prompts.error(error);
        else
            m_prompts.information(systemTime ? QStringLiteral("Server time") : QStringLiteral("Server echo"));
    } else if (role == Role::Client) {
        const QString error = startListening();
        if (!error.isEmpty())
            m_prompts.error(error);
        else
            m_prompts.information(QStringLiteral("Klient start"));
    }
}

QString StopkyLink::SendStopkyMessage(const QString& word, double value) {
    if (m_role != Role::Server || !m_transport)
        return {};
    return Send(*m_transport, m_settings, word, DateTime::toMs(value));
}

QString StopkyLink::Send(LinkTransport& transport, const LinkSettings& settings, const QString& word,
                         qint64 number) {
    // One message serves all targets, and a target that fails does not keep the later ones from
    // being tried.
    const QByteArray message = StopkyMessage::Format(word, number);
    QStringList errors;
    for (const LinkSettings::Target& target : settings.Targets()) {
        const QString error = transport.send(target.address, target.port, message);
        if (!error.isEmpty())
            errors.append(
                QStringLiteral("Správu \"%1\" pre stopky klientov sa nepodarilo odoslať na %2, port "
                               "%3.\nPodrobnosti: %4")
                    .arg(word, target.address, QString::number(target.port), error));
    }
    return errors.join(QLatin1Char('\n'));
}

QString StopkyLink::startListening() {
    // The former listener has to give up its port before the same port is opened again.
    stopListening();
    if (!m_transport)
        return QStringLiteral("Stopky klienta nemajú sieť, na ktorej by počúvali.");
    // Captured by value in both callbacks, so each carries the number of its own listener and
    // m_generation itself is read only in the interface thread.
    const int generation = ++m_generation;
    // Runs in the listener's thread: anything that is not a message of a server stops here, the rest
    // goes to the interface thread with the tick at which it arrived.
    LinkTransport::Arrived arrived = [this, generation](const QByteArray& datagram, qint64 tickUs) {
        const std::optional<StopkyMessage::Message> message = StopkyMessage::Parse(datagram);
        if (!message)
            return;
        // Counted before it is queued, so the interface thread cannot take the count below zero;
        // the count is atomic because the two threads change it.
        ++m_pending;
        QMetaObject::invokeMethod(
            this,
            [this, generation, m = *message, tickUs] {
                // Counted down before the test below, so dropped messages leave the count too.
                --m_pending;
                // Both tests are needed: the number rules out a listener that was closed or
                // replaced, the pointer one that ended by itself, as listenerEnded leaves
                // m_generation unchanged.
                if (generation == m_generation && m_listener) {
                    m_lastArrivalUs = tickUs;
                    handle(m, tickUs / 1000);
                }
            },
            Qt::QueuedConnection);
    };
    LinkTransport::Ended ended = [this, generation](const QString& error) {
        // Queued, so the listener is released in the interface thread and not from inside its own
        // callback.
        QMetaObject::invokeMethod(
            this, [this, generation, error] { listenerEnded(error, generation); }, Qt::QueuedConnection);
    };
    LinkTransport::Listening listening =
        m_transport->listen(m_settings.port, m_clock, std::move(arrived), std::move(ended));
    if (!listening.listener)
        return QStringLiteral("Stopky klienta nemôžu počúvať na porte %1.\nPodrobnosti: %2")
            .arg(QString::number(m_settings.port), listening.error);
    m_listener = std::move(listening.listener);
    return {};
}

void StopkyLink::stopListening() {
    // A new number makes whatever the old listener already queued stale, even when no new listener
    // follows.
    ++m_generation;
    m_listener.reset();
}

void StopkyLink::listenerEnded(const QString& error, int generation) {
    if (generation != m_generation || !m_listener)
        return;
    // The listener is released first; the client role stays chosen, and choosing it again listens anew.
    m_listener.reset();
    m_prompts.error(QStringLiteral("Stopky klienta prestali počúvať na porte %1.\nPodrobnosti: %2")
                        .arg(QString::number(m_settings.port), error));
}

void StopkyLink::handle(const StopkyMessage::Message& message, qint64 tick) {
    using StopkyMessage::Command;
    switch (message.command) {
    case Command::Hello:
        clientNotice(QStringLiteral("Klient echo"));
        break;
    case Command::Time: {
        const QDateTime target = StopkyMessage::ClockTarget(m_clock.now(), message.number);
        // The clock is set before the notice is asked for, so it is set even when clientNotice
        // leaves the notice out.
        const bool set = m_clockSetter && m_clockSetter->setLocalTime(target);
        clientNotice(set ? QStringLiteral("Klient systémový čas nastavený!")
                         : QStringLiteral("Klient systémový čas (Run as Administrator)!"));
        break;
    }
    case Command::Start:
        // 10 ms for the way over the network, and the time the message waited for the window.
        emit remoteStart(DateTime::fromMs(message.number + 10 + (m_clock.tickMs() - tick)));
        break;
    case Command::Lap:
        // The lap uses the client's own arrival tick; the number in the message is not used.
        emit remoteLap(tick);
        break;
    case Command::Stop:
        emit remoteStop();
        break;
    }
}

void StopkyLink::clientNotice(const QString& text) {
    // The flag matters when information() runs an event loop while its box is open: queued
    // messages then reach handle again before the first call has returned.
    if (m_noticeOpen)
        return;
    m_noticeOpen = true;
    m_prompts.information(text);
    m_noticeOpen = false;
}
