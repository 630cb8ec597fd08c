#pragma once

#include "desk/LiveResults.h"
#include "exchange/MailSender.h"
#include "foundation/WebUploader.h"
#include "timing/ComPort.h"

#include <QStringList>
#include <functional>
#include <memory>

class Beeper;
class WebDownloader;

// The platform's services that the frame hands to the windows. The program's start makes them (see
// app/services/PlatformServices); the frame and the windows know only the interfaces. A service left
// empty is missing: the window says so where the operator asks for it.
struct FrameServices {
    Beeper* beeper = nullptr;                                        // the stopwatch's tones
    ComPortFactory comPorts;                                         // the serial port of the timing device
    std::function<QStringList()> portNames;                          // the serial ports the port box offers
    WebDownloader* downloader = nullptr;                             // web registrations
    std::function<std::unique_ptr<MailSender>()> mailSender;         // the newsletter
    std::function<std::unique_ptr<LiveResults::Server>()> webServer; // the live results page
    std::function<std::unique_ptr<WebUploader>()> uploader;          // results on the club's web server
    std::function<QByteArray()> staticResultsPage;                   // the page uploaded with them
};
