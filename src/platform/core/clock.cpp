#include "platform/core/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <time.h>

namespace platform {

std::int64_t IClock::Seconds() {
    const LocalTime t = Now();
    // Days from 1970-01-01 of the civil date (Howard Hinnant's days_from_civil).
    const int y = t.year - (t.month <= 2);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

std::int64_t IClock::Milliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

class SystemClock final : public IClock {
public:
    LocalTime Now() override {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
    void Sleep(int milliseconds) override {
        if (milliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    // The boot-time clock: like the steady clock it ignores changes to the wall clock, and
    // unlike it, it goes on counting while the machine is suspended, as a recording's time must.
    std::int64_t Seconds() override {
        timespec now{};
        if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
            return std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        return now.tv_sec;
    }
};

SystemClock g_systemClock;
std::atomic<IClock*> g_clock{&g_systemClock};

} // namespace

IClock& Clock() { return *g_clock.load(); }

void SetClock(IClock* clock) { g_clock.store(clock ? clock : &g_systemClock); }

} // namespace platform
