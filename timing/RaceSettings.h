#pragma once

#include <QString>

// The race settings the timing tab works with. The race settings window holds them in its controls
// and answers through this; the timing tab never reads that window's controls.
class RaceSettings {
public:
    virtual ~RaceSettings() = default;
    // "Intervalový štart" is chosen; otherwise the race is a mass start.
    virtual bool intervalStart() const = 0;
    // "Viac kôl": a start number may finish several times; the results list keeps the best time.
    virtual bool multiLap() const = 0;
    // The serial port of the timing device, as typed or picked.
    virtual QString comPort() const = 0;
    // The results board pages by category ("Kategórie"); otherwise by race.
    virtual bool resultsBoardByCategory() const = 0;
};
