#pragma once

#include "app/ui/FrameServices.h"

#include <memory>

class LinkTransport;
class SystemClockSetter;

// The platform's services of one run: the program's start makes them once and hands them to the frame
// (the tone, the serial ports, the web download, the SMTP sender and the live results server), and the
// stopwatch link's network and system clock. Tests of the whole window make them the same way.
class PlatformServices {
public:
    PlatformServices();
    ~PlatformServices();
    PlatformServices(const PlatformServices&) = delete;
    PlatformServices& operator=(const PlatformServices&) = delete;

    // The services for the frame; a beeper given replaces the platform's tone (tests listen to it).
    FrameServices frameServices(Beeper* beeper = nullptr);

    LinkTransport& network();
    SystemClockSetter& systemClock();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
