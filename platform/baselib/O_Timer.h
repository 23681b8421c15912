#pragma once

// Real-time timers in seconds: the frame timer (sample, delta, pause while the program has no focus) and the
// age timers of state machines, characters and input capture (restart, age).

// The time source of a timer. Tests hand a timer their own clock; the default is the monotonic clock.
class O_Clock
{
public:
    virtual ~O_Clock() = default;
    virtual double now() const = 0; // seconds from any fixed origin
    // Gives the processor back for that many seconds of this clock; the default sleeps the calling thread.
    virtual void wait(double seconds) const;
};

class O_Timer
{
public:
    // clock: observed, never owned; null takes the monotonic clock.
    explicit O_Timer(const O_Clock* clock = nullptr);

    // Seconds since the previous sample (or reset), leaving out paused time; also kept for getDelta.
    float sample();
    float getDelta() const { return m_delta; }
    // Starts sampling afresh from now: delta 0 and age 0.
    void reset();
    // While paused, time does not pass for sample and age.
    void pause();
    void resume();
    bool isPaused() const { return m_paused; }
    const O_Clock& getClock() const { return *m_clock; }

    void restart();         // age 0 from now
    float getAge() const;   // seconds since restart, leaving out paused time
    void setAge(float age); // as if restarted age seconds ago

private:
    double now() const;
    double activeNow() const; // now less all paused time

    const O_Clock* m_clock;
    double m_pausedTotal = 0.0;
    double m_pauseStart = 0.0;
    bool m_paused = false;
    double m_lastSample = 0.0; // in active time
    double m_ageStart = 0.0;   // in active time
    float m_delta = 0.0f;
};
