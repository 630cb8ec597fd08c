// libFuzzer target: a datagram of the stopwatch link on any bytes. A message it takes is written back
// by Format into the same 30 bytes' meaning: the same command and number.

#include "timing/StopkyLink.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray datagram(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<StopkyMessage::Message> message = StopkyMessage::Parse(datagram);
    if (!message)
        return 0;
    if (datagram.size() != StopkyMessage::Size)
        std::abort();
    static const char* const words[] = {"Hello", "Time", "Start", "Lap", "Stop"};
    const QByteArray again =
        StopkyMessage::Format(QString::fromLatin1(words[int(message->command)]), message->number);
    const std::optional<StopkyMessage::Message> back = StopkyMessage::Parse(again);
    if (again.size() != StopkyMessage::Size || !back || back->command != message->command ||
        back->number != message->number)
        std::abort();
    return 0;
}
