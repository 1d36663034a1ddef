// Local time and sleeping, replaceable so that tests run hours of recording in moments.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

struct LocalTime {
    int year, month, day; // month 1..12
    int hour, minute, second;
};

class IClock {
public:
    virtual ~IClock() = default;
    virtual LocalTime Now() = 0;
    virtual void Sleep(int milliseconds) = 0;
    // Whole seconds on a clock that only runs forward: setting the wall clock, a time-sync
    // correction or a change to summer time does not move it. Durations are measured on it. By
    // default counted from Now(), for clocks whose wall time is never set back.
    virtual std::int64_t Seconds();
    // Milliseconds on the same forward-only count, for short waits and window timers. By
    // default the steady clock's.
    virtual std::int64_t Milliseconds();
};

// The clock in force; the system clock unless a test installed another.
IClock& Clock();

// Installs a clock (nullptr restores the system clock). The caller keeps it alive while installed.
void SetClock(IClock* clock);

} // namespace platform

// The names the program uses.
inline platform::LocalTime GetLocalTime() { return platform::Clock().Now(); }
inline void Sleep(int milliseconds) { platform::Clock().Sleep(milliseconds); }
