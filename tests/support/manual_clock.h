#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/core/clock.h"

// A clock that moves only when the test says so. A thread that sleeps on it blocks until the
// test has advanced the time past its wake-up; the test can wait until that thread sleeps, so
// hours of sampling run in a deterministic series of steps. A sleep on the test's own thread
// (the one that made the clock) is such an advance: the other thread runs up to its end.
class ManualClock final : public platform::IClock {
public:
    // Starts at the given time of day on 2026-12-12.
    explicit ManualClock(int hour = 8, int minute = 0, int second = 0)
        : m_nowMs((hour * 3600LL + minute * 60LL + second) * 1000),
          m_testThread(std::this_thread::get_id()) {}

    platform::LocalTime Now() override {
        std::lock_guard<std::mutex> hold(m_lock);
        long long s = m_nowMs / 1000;
        long long day = s / 86400;
        s %= 86400;
        return {2026,
                12,
                12 + static_cast<int>(day),
                static_cast<int>(s / 3600),
                static_cast<int>(s % 3600 / 60),
                static_cast<int>(s % 60)};
    }

    void Sleep(int milliseconds) override {
        if (std::this_thread::get_id() == m_testThread) {
            Pass(milliseconds);
            return;
        }
        std::unique_lock<std::mutex> hold(m_lock);
        const long long wake = m_nowMs + milliseconds;
        m_sleeping = true;
        m_wakeMs = wake;
        ++m_sleeps;
        m_changed.notify_all();
        m_changed.wait(hold, [&] { return m_nowMs >= wake || m_released; });
        m_sleeping = false;
        m_changed.notify_all();
    }

    long long NowMs() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_nowMs;
    }
    std::int64_t Milliseconds() override { return NowMs(); }

    // Moves the time on by ms: a thread that sleeps meanwhile runs up to then (RunFor); with none
    // left to run (ended, or released), the time simply moves.
    void Pass(long long ms) {
        const long long target = NowMs() + ms;
        if (Released() || !RunUntil(target)) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_nowMs = std::max(m_nowMs, target);
            m_changed.notify_all();
        }
    }

    // Waits (real time, bounded) until the other thread sleeps; false if it never does.
    bool WaitUntilSleeping(int timeoutMs = 10000) {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_sleeping || m_released; });
    }

    // Lets the sleeping thread run up to the given time: each of its sleeps that ends by then
    // ends, and its work between sleeps runs in real time. Returns false if it stopped
    // sleeping (ended, or stuck elsewhere) before reaching the time.
    bool RunUntil(long long targetMs, int timeoutMs = 10000) {
        for (;;) {
            std::unique_lock<std::mutex> hold(m_lock);
            if (!WaitForSleeper(hold, timeoutMs))
                return false;
            if (m_wakeMs > targetMs) {
                m_nowMs = targetMs;
                return true;
            }
            m_nowMs = m_wakeMs;
            const long long sleeps = m_sleeps;
            m_changed.notify_all();
            // Wait for the next sleep to begin, so the thread's work in between has run; a
            // thread that ends sleeps no more.
            const auto end =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            while (m_sleeps == sleeps) {
                if (m_ended && m_ended())
                    return false;
                if (std::chrono::steady_clock::now() > end)
                    return false;
                m_changed.wait_for(hold, std::chrono::milliseconds(5));
            }
        }
    }

    bool RunFor(long long ms, int timeoutMs = 10000) { return RunUntil(NowMs() + ms, timeoutMs); }

    // Tells RunUntil that the sleeping thread has ended and will not sleep again.
    void SetEndedCheck(std::function<bool()> ended) { m_ended = std::move(ended); }

    bool Released() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_released;
    }

    // Ends every sleep for good, so a thread can finish.
    void Release() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    // Under the lock: until the thread sleeps; false once it has ended or after timeoutMs.
    bool WaitForSleeper(std::unique_lock<std::mutex>& hold, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!m_sleeping) {
            if ((m_ended && m_ended()) || std::chrono::steady_clock::now() > end)
                return false;
            m_changed.wait_for(hold, std::chrono::milliseconds(5));
        }
        return true;
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    long long m_nowMs;
    long long m_wakeMs = 0;
    long long m_sleeps = 0;
    bool m_sleeping = false;
    bool m_released = false;
    std::function<bool()> m_ended;
    const std::thread::id m_testThread;
};
