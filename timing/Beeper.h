#pragma once

// A tone of a frequency for a time, for the stopwatch and the timing tab. It never blocks and a lost
// tone is no error. The program plays it through platform/Tone; tests leave it out or count beeps.
class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void beep(int hz, int ms) = 0;

    // The low tone of a refusal: a lap the stopwatch does not take, a start number the rules refuse.
    static constexpr int RefusalHz = 500;
    static constexpr int RefusalMs = 200;
};
