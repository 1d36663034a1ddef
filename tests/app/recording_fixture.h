// What the recording tests of the main view share: the program's window with the sampling thread
// and the view's timers on a clock the test moves, a simulated instrument to record from, and
// steps of time instead of waits.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "acquisition/mailbox.h"
#include "acquisition/sampling_thread.h"
#include "app/app.h"
#include "app/main_frame.h"
#include "app/view.h"
#include "link/serial_port.h"
#include "platform/testing/testing.h"
#include "platform/ui/timers.h"
#include "resources/resource.h"
#include "shared/qmx.h"
#include "support/manual_clock.h"
#include "support/program_folder.h"

class RecordingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::EnsureGuiApplication();
        setenv("LC_ALL", "en_US.UTF-8", 1);
        g_samplingRunning = 0;
        g_samplingPaused = 0;
        // The sampling thread paces itself on this clock, and the view's timers count on it.
        platform::SetClock(&clock);
        platform::SetTimersOnClock(true);
        app = std::make_unique<CQMXApp>();
        ASSERT_TRUE(app->InitInstance());
        view = dynamic_cast<CQMXView*>(dynamic_cast<CMainFrame*>(app->m_pMainWnd)->GetActiveView());
        ASSERT_NE(view, nullptr);
        // After start-up, which takes them from config.ini.
        g_instrumentType = kModelQMX;
        g_groupCount = 1;
        g_sampleInterval = 1;
        clock.SetEndedCheck([] { return !SamplingThreadAlive(); });
    }
    void TearDown() override {
        // No thread outlives the test: told to stop (also out of a recovery loop), it ends once
        // its sleeps do.
        RequestSamplingStop();
        clock.Release();
        WaitForSamplingThread(10000);
        app.reset();
        platform::AfxSetResourceHandle(nullptr);
        platform::SetTimersOnClock(false);
        platform::SetClock(nullptr);
        unsetenv("LC_ALL");
        g_serialPort.Close();
        g_serialPort.m_pollsOnClock = false;
        g_sampleMailbox.ClearFull();
        g_samplingPaused = 0;
        g_instrumentType = kModelQMX;
        g_groupCount = 1;
    }

    CRecordingStore& Store() { return view->Store(); }
    CAutoSaveClock& AutoSave() { return view->AutoSaveClock(); }

    // Start through the menu against the given port.
    void StartOn(const std::string& port) {
        Store().m_comPort = port;
        ASSERT_TRUE(platform::test::ChooseMenuItem(ID_RECORD_START));
    }

    // Start into the given file (answering Start's Save As) and take samples samples.
    void RecordInto(const std::string& port, const std::string& file, int samples) {
        files.AnswerNext(file);
        StartOn(port);
        ASSERT_TRUE(clock.WaitUntilSleeping());
        for (int k = 0; k < samples; ++k)
            ASSERT_TRUE(NextSample()) << k;
    }

    // Lets the thread's clock run in steps until the view has taken the next sample; false if
    // none came within the given time, or the thread stopped sleeping.
    bool NextSample(long long withinMs = 5000) {
        const int before = Store().m_lastIndex;
        for (long long run = 0; run < withinMs; run += kStepMs) {
            if (!clock.RunFor(kStepMs))
                return false;
            platform::FireDueTimers();
            if (Store().m_lastIndex == before + 1)
                return true;
        }
        return false;
    }

    // Moves the clock on (a sampling thread runs up to then) and fires the view's timers that
    // came due.
    void Pass(long long ms) {
        clock.Pass(ms);
        platform::FireDueTimers();
    }

    // Passes time in steps until done; false if it is not within the given time.
    bool PassUntil(const std::function<bool()>& done, long long withinMs = 2500) {
        for (long long run = 0; run < withinMs; run += kStepMs) {
            Pass(kStepMs);
            if (done())
                return true;
        }
        return false;
    }

    static constexpr long long kStepMs = 250;

    ManualClock clock;
    uitest::ProgramFolder folder;
    platform::test::MessageBoxLog messages;
    platform::test::FileDialogAnswers files;
    std::unique_ptr<CQMXApp> app;
    CQMXView* view = nullptr;
};
