#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "platform/core/clock.h"

// A clock for several threads that sleep on it, as the monitor's loop and the sampling thread
// do: time stands still while any of them works and moves to the earliest wake-up once all of
// them sleep. How many threads take part is asked each time, as threads come and go. Actions
// set for a time run when the clock reaches it, before any sleeper wakes.
class SteppingClock final : public platform::IClock {
public:
    explicit SteppingClock(std::function<int()> threads) : m_threads(std::move(threads)) {}

    // 2026-12-12 08:00:00 plus the time run so far.
    platform::LocalTime Now() override {
        std::lock_guard<std::mutex> hold(m_lock);
        long long s = 8 * 3600 + m_nowMs / 1000;
        return {2026,
                12,
                12 + static_cast<int>(s / 86400),
                static_cast<int>(s % 86400 / 3600),
                static_cast<int>(s % 3600 / 60),
                static_cast<int>(s % 60)};
    }

    void Sleep(int milliseconds) override {
        std::unique_lock<std::mutex> hold(m_lock);
        const long long wake = m_nowMs + std::max(milliseconds, 0);
        auto mine = m_wakes.insert(wake);
        m_changed.notify_all();
        while (m_nowMs < wake && !m_released) {
            // Sleepers still to wake; those already due are on their way out.
            const auto pending = std::distance(m_wakes.upper_bound(m_nowMs), m_wakes.end());
            if (pending >= m_threads())
                Advance();
            else
                m_changed.wait_for(hold, std::chrono::milliseconds(1));
        }
        m_wakes.erase(mine);
        m_changed.notify_all();
    }

    void At(long long ms, std::function<void()> action) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_actions.emplace(ms, std::move(action));
    }

    long long NowMs() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_nowMs;
    }
    std::int64_t Milliseconds() override { return NowMs(); }

    // Ends every sleep for good, so that threads still sleeping can finish.
    void Release() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    // Under the lock: to the earliest wake-up still to come, running the actions due by then.
    void Advance() {
        const long long next = *m_wakes.upper_bound(m_nowMs);
        while (!m_actions.empty() && m_actions.begin()->first <= next) {
            m_nowMs = std::max(m_nowMs, m_actions.begin()->first);
            auto action = std::move(m_actions.begin()->second);
            m_actions.erase(m_actions.begin());
            action();
        }
        m_nowMs = next;
        m_changed.notify_all();
    }

    std::function<int()> m_threads;
    std::mutex m_lock;
    std::condition_variable m_changed;
    long long m_nowMs = 0;
    std::multiset<long long> m_wakes;
    std::multimap<long long, std::function<void()>> m_actions;
    bool m_released = false;
};
