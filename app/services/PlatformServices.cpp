/*
 * Builds the platform's implementations of the service interfaces and hands them out in two ways:
 * long-lived objects by pointer or reference, and per-use objects through factories.
 */
#include "app/services/PlatformServices.h"

#include "platform/LocalClockSetter.h"
#include "platform/SerialComPort.h"
#include "platform/Tone.h"
#include "platform/UdpLink.h"
#include "platform/net/HttpDownloader.h"
#include "platform/net/ResultsWebServer.h"

struct PlatformServices::Parts {
    Tone tone;
    HttpDownloader downloader;
    UdpLinkTransport network;
    LocalClockSetter systemClock;
};

PlatformServices::PlatformServices()
    : m_parts(std::make_unique<Parts>()) {}

// Defined here, where Parts is complete, because unique_ptr needs the full type to delete it.
PlatformServices::~PlatformServices() = default;

FrameServices PlatformServices::frameServices(Beeper* beeper) {
    FrameServices services;
    // These pointers lead into m_parts, so this object must outlive every FrameServices it filled.
    services.beeper = beeper ? beeper : &m_parts->tone;
    services.comPorts = SerialComPort::factory();
    services.portNames = &ListComPorts;
    services.downloader = &m_parts->downloader;
    services.mailSender = [] {
        return MakeSmtpSender();
    };
    // Each call makes a new server, owned by the caller.
    services.webServer = []() -> std::unique_ptr<LiveResults::Server> {
        return std::make_unique<ResultsWebServer>();
    };
    services.uploader = [] {
        return MakeCurlUploader();
    };
    services.staticResultsPage = &StaticResultsPage;
    return services;
}

LinkTransport& PlatformServices::network() {
    return m_parts->network;
}

SystemClockSetter& PlatformServices::systemClock() {
    return m_parts->systemClock;
}
