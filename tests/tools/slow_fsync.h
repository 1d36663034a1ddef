// A slow disk for the commands run in process: with g_slowFsyncMs above 0, each fsync of a
// regular file takes that long on the clock in force (slow_fsync.cpp, test_tools only), and the
// thread that waits on it takes part in that clock meanwhile.
#pragma once

#include <atomic>

inline std::atomic<int> g_slowFsyncMs{0};
inline std::atomic<int> g_slowFsyncsUnderWay{0};
