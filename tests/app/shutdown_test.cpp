// The program ended by its close box while the sampling thread waits for a silent instrument:
// the process ends at once and nothing touches memory that is gone. Built under the sanitizers
// by `make sanitize`.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "acquisition/mailbox.h"
#include "acquisition/sampling_thread.h"
#include "app/app.h"
#include "link/instrument_link.h"
#include "link/serial_port.h"
#include "platform/testing/testing.h"
#include "support/program_folder.h"
#include "support/sim_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A step that went wrong: its message, and the exit code of the process.
int Fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 2;
}

// Whether the simulator's request log holds a QM-X handshake: only recovery sends one.
bool LogHasHandshake(const std::string& path) {
    std::ifstream log(path);
    std::string line;
    while (std::getline(log, line))
        if (line.rfind("85 11", 0) == 0)
            return true;
    return false;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The program's life up to the end of its loop, in a process of its own: started, sampling,
// the instrument silent, the main window closed. 0 when all went as it should.
int CloseDuringRecovery() {
    platform::EnsureGuiApplication();
    uitest::ProgramFolder folder;
    auto app = std::make_unique<CQMXApp>();
    if (!app->InitInstance())
        return Fail("the program did not start");

    const std::string log = folder.dir + "/requests.log";
    SimPeer sim({"--model", "QM-X", "--log", log});
    if (sim.Path().empty())
        return Fail("qmx-sim did not start");
    g_serialPort.Close();
    g_serialPort.m_portName = sim.Path();
    g_serialPort.m_baud = 2400;
    // The program's own read budget (about a second): a close that waited for the read in
    // hand instead of cutting the line would take longer than the bound below.
    if (g_serialPort.Open() != 1)
        return Fail("the simulator's port did not open");
    g_instrumentType = kModelQMX;
    g_groupCount = 1;
    g_sampleInterval = 1;
    g_sampleMailbox.ClearFull();
    if (!StartSamplingThread(g_instrument))
        return Fail("the sampling thread did not start");
    if (!WaitFor([] { return g_sampleMailbox.IsFull(); }, 10000))
        return Fail("no sample from the working instrument");
    if (sim.Command("fault silent").rfind("ok", 0) != 0)
        return Fail("the simulator refused the fault");
    if (!WaitFor([&] { return LogHasHandshake(log); }, 20000))
        return Fail("the thread never entered its recovery loop");

    platform::test::CloseMainWindow();
    const auto closed = Clock::now();
    app->Run();  // ends once the window has closed
    app.reset(); // then frame, view and document go, as after the program's loop
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed).count();
    if (SamplingThreadAlive())
        return Fail("the sampling thread outlived the main window");
    if (ms > 1000)
        return Fail("closing took " + std::to_string(ms) + " ms");
    return 0;
}

// The process then ends as the program's does: the static objects the thread uses are
// destroyed, which a thread still alive would touch. A sanitizer's report changes the exit code.
TEST(Shutdown, ClosingTheMainWindowDuringSilentInstrumentRecoveryEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CloseDuringRecovery()), ::testing::ExitedWithCode(0), "");
}

} // namespace
