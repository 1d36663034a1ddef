// The one-slot hand-over from the sampling thread to the user-interface thread. A sample
// published before the previous one was taken replaces it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "acquisition/store.h"

class CSampleMailbox {
public:
    void Publish(std::int32_t time, const float values[kMaxChannels]);
    void Take(std::int32_t& time, float values[kMaxChannels]);
    // Read without the lock: the consumer's cheap check before Take.
    bool IsFull() const { return m_full.load(std::memory_order_acquire) != 0; }
    void ClearFull() { m_full.store(0, std::memory_order_release); }

private:
    std::int32_t m_time = 0;
    std::uint32_t m_values[kMaxChannels] = {}; // raw words: status codes pass bit for bit
    std::mutex m_lock;
    std::atomic<std::int32_t> m_full{0};
};

extern CSampleMailbox g_sampleMailbox;
