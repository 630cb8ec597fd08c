#pragma once

#include "foundation/Clock.h"
#include "timing/LinkTransport.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

class IniFile;
class Prompts;
class SystemClockSetter;

// The messages of the stopwatch link: exactly 30 bytes of text, no terminator. Bytes 1-10 hold the
// command word, left-aligned and padded with blanks; bytes 11-30 a signed decimal number,
// right-aligned: a reading or a time of day in milliseconds. A receiver knows a command by its
// first five characters.
namespace StopkyMessage {

inline constexpr int Size = 30;
inline constexpr int WordSize = 10;

enum class Command { Hello, Time, Start, Lap, Stop };
struct Message {
    Command command = Command::Hello;
    qint64 number = 0;
};

// The message of a command word with its number.
QByteArray Format(const QString& word, qint64 number);
// A datagram as a message; none for anything that is not exactly a message a server sends: another
// length, an unknown command, a number field that is not a whole number, or a number no server
// sends with that command (a time of day outside the day, a start a day or more ahead, a negative
// lap, anything beyond the 32-bit range of the number field).
std::optional<Message> Parse(const QByteArray& datagram);
// The local date-time a client's clock is set to: the time of day msOfDay on the date that puts it
// nearest to now, so a client a moment past midnight is not set a whole day ahead.
QDateTime ClockTarget(const QDateTime& now, qint64 msOfDay);

} // namespace StopkyMessage

// Where the server sends and the client listens: section [Stopky] of the settings file, keys
// LinkAddress (an IPv4 address: the broadcast address, a directed broadcast such as 192.168.1.255,
// or one PC's address; or several, separated by commas, each may carry a port of its own:
// "192.168.1.21, 192.168.1.22:45264") and LinkPort (where a client listens, and where the server
// sends when an address names no port).
struct LinkSettings {
    struct Target {
        QString address;
        quint16 port = 0;
    };

    static constexpr char DefaultAddress[] = "255.255.255.255";
    static constexpr quint16 DefaultPort = 45263;

    QString address = QString::fromLatin1(DefaultAddress);
    quint16 port = DefaultPort;

    // Missing or unusable values give the defaults.
    static LinkSettings Read(const IniFile& settings);
    // Where each message of the server goes.
    QList<Target> Targets() const;
};

// The stopwatch link between PCs at the finish line: one is the server, which sends its start, its
// laps and its stop; the others are clients, which follow it. The role is chosen by the operator
// and never stored; every run begins standalone. The client's listener stamps each datagram with
// the stopwatch's clock the moment it arrives, and hands it to the interface thread, where the start
// and the lap are taken at that stamp, so a busy window makes neither late.
class StopkyLink : public QObject {
    Q_OBJECT
public:
    enum class Role { Standalone, Server, Client };

    StopkyLink(const Clock& clock, Prompts& prompts, LinkSettings settings, QObject* parent = nullptr);
    ~StopkyLink() override;

    // The network and the system clock come from the program's start-up; without a transport nothing
    // is sent and the client cannot listen, without a setter the client's clock is never set.
    void setTransport(LinkTransport* transport) { m_transport = transport; }
    void setClockSetter(SystemClockSetter* setter) { m_clockSetter = setter; }
    const LinkSettings& settings() const { return m_settings; }

    // A role chosen by the operator. Leaving the client role closes the port at once. Choosing the
    // server greets the clients ("Hello"), or with systemTime sends them the time of day ("Time");
    // choosing the client opens the port. Each says what it did in a notice box.
    void SetRole(Role role, bool systemTime);
    Role role() const { return m_role; }
    bool Listening() const { return m_listener != nullptr; }

    // Sends the command with its value (a reading or a time of day, in days) to the clients; only in
    // the server role. Empty when sent or not meant to be sent, otherwise the error to show.
    QString SendStopkyMessage(const QString& word, double value);
    // Sends the message to every target of the settings, whatever the role; empty when all went,
    // otherwise the errors to show.
    static QString Send(LinkTransport& transport, const LinkSettings& settings, const QString& word,
                        qint64 number);

    // Messages stamped by the listener and not yet handled in the interface thread.
    int pendingMessages() const { return m_pending.load(); }
    // The tick in microseconds at which the message being handled arrived (valid while a remote
    // lap or start is raised).
    qint64 lastArrivalUs() const { return m_lastArrivalUs; }

Q_SIGNALS:
    // The server started with this initial reading: the client starts at it plus 10 ms, counted from
    // the moment the message arrived.
    void remoteStart(double initialReading);
    // The server took a lap: the client takes one at the tick its message arrived.
    void remoteLap(qint64 tick);
    // The server stopped; the client's stopwatch keeps running.
    void remoteStop();

private:
    QString startListening();
    void stopListening();
    void handle(const StopkyMessage::Message& message, qint64 tick);
    void listenerEnded(const QString& error, int generation);
    // A notice of the client's handler; while one is open, further ones are left out, so datagrams
    // cannot pile boxes over the window.
    void clientNotice(const QString& text);

    const Clock& m_clock;
    Prompts& m_prompts;
    LinkSettings m_settings;
    LinkTransport* m_transport = nullptr;
    SystemClockSetter* m_clockSetter = nullptr;
    Role m_role = Role::Standalone;
    std::unique_ptr<LinkListener> m_listener;
    // Counts the listeners, so a message or an end of a listener that is gone is dropped.
    int m_generation = 0;
    std::atomic_int m_pending = 0;
    qint64 m_lastArrivalUs = 0;
    bool m_noticeOpen = false;
};
