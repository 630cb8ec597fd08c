#pragma once

#include "timing/Beeper.h"

#include <QObject>

// Beeps as sine tones through the default audio output. Never blocks; without an audio device the
// tone is silently lost.
class Tone : public QObject, public Beeper {
    Q_OBJECT
public:
    explicit Tone(QObject* parent = nullptr);
    void beep(int hz, int ms) override;
    // The samples of a tone: 16-bit signed, mono, at SampleRate.
    static QByteArray samples(int hz, int ms);
    static constexpr int SampleRate = 22050;
};
