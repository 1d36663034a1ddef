/*
 * Divides items 0…count−1 between the calling thread, which claims from the front in CallerTakes,
 * and a helper thread started by the constructor, which claims from the back in Help. Both claims
 * move m_front and m_back under m_claims, so no item is claimed twice. The helper publishes each
 * outcome in m_status, where the caller waits for items the helper took.
 */
#include "chart/two_ended_work.h"

#include <system_error>
#include <utility>

CTwoEndedWork::CTwoEndedWork(int count, std::size_t budget, std::function<std::size_t(int)> help)
    : m_count(count), m_budget(budget), m_help(std::move(help)),
      m_status(std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(count))),
      m_back(count) {
    if (count < 2)
        return;
    try {
        m_helper = std::thread([this] { Help(); });
    } catch (const std::system_error&) {
        // No second thread: the caller does every item itself.
    }
}

CTwoEndedWork::~CTwoEndedWork() {
    {
        std::lock_guard<std::mutex> lock(m_claims);
        // Makes m_back <= m_front, so Help's next claim returns; the join then waits only for the
        // item in progress.
        m_front = m_count;
    }
    if (m_helper.joinable())
        m_helper.join();
}

bool CTwoEndedWork::CallerTakes(int i) {
    {
        std::lock_guard<std::mutex> lock(m_claims);
        if (i < m_back) {
            m_front = i + 1;
            return true;
        }
    }
    std::atomic<int>& status = m_status[static_cast<std::size_t>(i)];
    status.wait(kPending, std::memory_order_acquire);
    return status.load(std::memory_order_acquire) != kDone; // the helper failed at it
}

void CTwoEndedWork::Help() {
    std::size_t spent = 0;
    for (;;) {
        int j;
        {
            std::lock_guard<std::mutex> lock(m_claims);
            // The check comes before the claim, so the last item can take spent past the budget:
            // with budget 10 and costs of 6, the helper stops after two items with spent at 12.
            if (m_back <= m_front || spent > m_budget)
                return;
            j = --m_back;
        }
        int result = kDone;
        try {
            spent += m_help(j);
        } catch (...) {
            result = kFailed;
        }
        std::atomic<int>& status = m_status[static_cast<std::size_t>(j)];
        status.store(result, std::memory_order_release);
        status.notify_one();
        if (result == kFailed)
            return;
    }
}
