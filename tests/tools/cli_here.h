// qmx-cli's commands run in this process, as the process would run them, over the simulator's
// instrument as a line in process and on a clock the test moves: hours of sampling in moments,
// no pseudo-terminal.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "acquisition/sampling_thread.h"
#include "cli/cli.h"
#include "platform/core/clock.h"
#include "slow_fsync.h"
#include "stepping_clock.h"
#include "support/cli_fixture.h"
#include "support/in_process_line.h"

// Should the run under the clock not end within half a minute of real time: releases the clock
// and asks the command to stop, as Ctrl-C does, so that the test fails instead of hanging.
class CStandstillGuard {
public:
    explicit CStandstillGuard(SteppingClock& clock)
        : m_thread([this, &clock] {
              std::unique_lock<std::mutex> hold(m_lock);
              if (!m_ended.wait_for(hold, std::chrono::seconds(30), [this] { return m_done; })) {
                  m_fired = true;
                  clock.Release();
                  cli::RequestStop();
              }
          }) {}
    ~CStandstillGuard() {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_done = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }
    bool Fired() const { return m_fired; }

private:
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_done = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

class CliHere : public CliTest {
protected:
    void TearDown() override {
        g_slowFsyncMs = 0;
        // No sampling thread outlives the test: told to stop, it ends once its sleeps do.
        RequestSamplingStop();
        m_clock.Release();
        WaitForSamplingThread(10000);
        platform::SetClock(nullptr);
        cli::UseLink(nullptr);
        if (m_instrument)
            m_instrument->line.Close();
        m_instrument.reset();
        CliTest::TearDown();
    }

    // The simulator's instrument in this process as COMn (0: as no port), and the link the
    // commands use.
    sim::CSimulatedLine& UseSimulator(int model, int groups, int port = 1) {
        m_instrument = std::make_unique<InProcessInstrument>(model, groups);
        if (port > 0) {
            EXPECT_TRUE(
                WritePortMapping("COM" + std::to_string(port), sim::CSimulatedLine::kDevice));
        }
        cli::UseLink(&m_instrument->link);
        return m_instrument->line;
    }

    // qmx-cli run in this process on m_clock, as the process would run it: its standard output
    // and error in files, env entries set for the run, the signal handlers it installs taken
    // away again.
    RunResult Here(std::vector<std::string> args, std::vector<std::string> env = {"LANG=C"}) {
        args.insert(args.begin(), "qmx-cli");
        env.push_back("LC_ALL=");
        env.push_back("LC_MESSAGES=");
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        for (const std::string& entry : env) {
            const std::string name = entry.substr(0, entry.find('='));
            const char* old = std::getenv(name.c_str());
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name.c_str(), entry.substr(name.size() + 1).c_str(), 1);
        }
        struct sigaction handlers[4] = {};
        const int signals[4] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
        for (int i = 0; i < 4; ++i)
            ::sigaction(signals[i], nullptr, &handlers[i]);
        const std::string out = m_dir + "/scratch/here.out", err = m_dir + "/scratch/here.err";
        std::fflush(stdout);
        std::fflush(stderr);
        const int keptOut = ::dup(1), keptErr = ::dup(2);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::close(o);
        ::close(e);
        platform::SetClock(&m_clock);
        cli::ClearStopRequest();
        m_samplingSeen = false;
        RunResult r;
        bool stoodStill = false;
        {
            // A run that stands still (a thread waits outside the clock) is let go and fails.
            CStandstillGuard guard(m_clock);
            r.status = cli::Main(args);
            stoodStill = guard.Fired();
        }
        platform::SetClock(nullptr);
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(keptOut, 1);
        ::dup2(keptErr, 2);
        ::close(keptOut);
        ::close(keptErr);
        for (int i = 0; i < 4; ++i)
            ::sigaction(signals[i], &handlers[i], nullptr);
        for (const auto& [name, value] : saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        r.out = Slurp(out);
        r.err = Slurp(err);
        EXPECT_FALSE(stoodStill) << "the run stood still for half a minute";
        return r;
    }

    // The command's loop and the sampling thread sleep on it, and a write on a slow disk. Once
    // sampling has ended the command may wait for that write: it then no longer holds the clock.
    SteppingClock m_clock{[this] {
        const bool alive = SamplingThreadAlive();
        m_samplingSeen = m_samplingSeen || alive;
        const int command = alive || !m_samplingSeen ? 1 : 0;
        return command + (alive ? 1 : 0) + g_slowFsyncsUnderWay.load();
    }};
    std::atomic<bool> m_samplingSeen{false};
    std::unique_ptr<InProcessInstrument> m_instrument;
};
