// Items 0 … count−1 shared by the calling thread and one helper thread: the caller takes them
// from the front, in order, and the helper from the back, until they meet or the helper has
// spent its budget. The caller uses each item in order, whoever did it; the helper's thread
// lives as long as this object.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CTwoEndedWork {
public:
    // help(item) does an item on the helper thread and returns its cost against budget. An
    // exception, or no thread to be had, leaves the rest to the caller.
    CTwoEndedWork(int count, std::size_t budget, std::function<std::size_t(int)> help);
    // The helper takes no further item and is waited for.
    ~CTwoEndedWork();
    CTwoEndedWork(const CTwoEndedWork&) = delete;
    CTwoEndedWork& operator=(const CTwoEndedWork&) = delete;

    // The caller's turn at item i (0, 1, … in order): true when the caller is to do it, false
    // when the helper has done it (this waits until it has).
    bool CallerTakes(int i);

private:
    static constexpr int kPending = 0, kDone = 1, kFailed = 2;
    void Help();

    int m_count;
    std::size_t m_budget;
    std::function<std::size_t(int)> m_help;
    std::unique_ptr<std::atomic<int>[]> m_status;
    std::mutex m_claims;
    int m_front = 0; // items below are the caller's
    int m_back;      // items from here on are the helper's
    std::thread m_helper;
};
