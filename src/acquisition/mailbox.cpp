/*
 * Publish and Take copy one sample into and out of the shared slot under m_lock; the full flag
 * tells the consumer a sample waits.
 */
#include "acquisition/mailbox.h"

#include <cstring>

CSampleMailbox g_sampleMailbox;

void CSampleMailbox::Publish(std::int32_t time, const float values[kMaxChannels]) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_time = time;
    // A byte copy, so status codes keep their exact bit patterns.
    std::memcpy(m_values, values, sizeof m_values);
    m_full.store(1, std::memory_order_release);
}

void CSampleMailbox::Take(std::int32_t& time, float values[kMaxChannels]) {
    std::lock_guard<std::mutex> hold(m_lock);
    time = m_time;
    std::memcpy(values, m_values, sizeof m_values);
    m_full.store(0, std::memory_order_release);
}
