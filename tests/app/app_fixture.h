// What the window tests of the program share: a clock that does not sleep, the program's
// application made by each test, and the program-wide state put back after every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"
#include "app/main_frame.h"
#include "app/view.h"
#include "platform/testing/testing.h"
#include "shared/qmx.h"
#include "support/program_folder.h"

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::EnsureGuiApplication();
        platform::SetClock(&clock);
        g_samplingRunning = 0;
        g_samplingPaused = 0;
    }
    void TearDown() override {
        app.reset();
        platform::AfxSetResourceHandle(nullptr);
        platform::SetClock(nullptr);
        g_samplingRunning = 0;
        g_samplingPaused = 0;
    }
    CQMXView* ActiveView() const {
        return dynamic_cast<CQMXView*>(dynamic_cast<CMainFrame*>(app->m_pMainWnd)->GetActiveView());
    }

    uitest::NoSleepClock clock;
    std::unique_ptr<CQMXApp> app;
};
