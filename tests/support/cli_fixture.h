// qmx-cli copied with its language libraries into a program directory of its own, so that each
// test has its own config.ini; and a way to run it and collect what it printed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "acquisition/store.h"
#include "config/config.h"
#include "platform/core/profile.h"
#include "platform/core/reslib.h"
#include "support/sim_peer.h"

struct RunResult {
    int status = -1; // exit status; -1 when it did not end by itself
    std::string out, err;
};

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs argv with env entries added; ends it after timeoutMs (then status is -1).
inline RunResult RunProgram(const std::vector<std::string>& argv,
                            const std::vector<std::string>& env, const std::string& scratch,
                            int timeoutMs = 60000) {
    // Output goes to files that are read only after the child ends, so a child that prints a lot
    // cannot stall on a full pipe.
    RunResult r;
    const std::string out = scratch + "/run.out", err = scratch + "/run.err";
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    // An inherited entry is dropped when an entry of env has the same name. The name keeps its
    // '=', so LANG=C replaces LANG but not LANGUAGE; the entries of env are then appended.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& x : env)
            replaced = replaced || x.compare(0, name.size(), name) == 0;
        if (!replaced)
            envStrings.push_back(entry);
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (const std::string& e : envStrings)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // The argument and environment arrays are built before fork and point into strings that live
    // until execve.
    pid_t pid = ::fork();
    // In the child, stdout and stderr go to the files and stdin comes from /dev/null. Execve does
    // not search PATH, so args[0] must be a path. _exit(127) on failure leaves without running the
    // parent's exit handlers.
    if (pid == 0) {
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::dup2(in, 0);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls every 5 ms. On timeout the child is killed and reaped, so no zombie remains, and
    // status -1 marks that.
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        ::usleep(5000);
    }
    // Only a normal exit sets r.status; ending by a signal leaves -1.
    if (status != -1 && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

class CliTest : public ::testing::Test {
protected:
    // The program and its language libraries are copied into the test's own folder, so qmx-cli
    // finds its config.ini there. g_programDir is pointed at the same folder so this process's
    // ReadConfig and WriteConfig use that file too.
    void SetUp() override {
        const char* bin = std::getenv("QMX_BIN_DIR");
        ASSERT_NE(bin, nullptr) << "QMX_BIN_DIR not set";
        m_dir = ::testing::TempDir() + "qmx-cli-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir + "/scratch");
        for (const char* f : {"qmx-cli", "QMXEnRes.so", "QMXCsRes.so"})
            std::filesystem::copy_file(std::string(bin) + "/" + f, m_dir + "/" + f);
        m_english = platform::CResourceLibrary::Load(m_dir + "/QMXEnRes.so", nullptr);
        ASSERT_NE(m_english, nullptr);
        std::snprintf(g_programDir, sizeof g_programDir, "%s", m_dir.c_str());
    }

    void TearDown() override {
        m_sim.reset();
        std::filesystem::remove_all(m_dir);
    }

    // config.ini as the program writes it, after edit changed a default store.
    template <typename Edit>
    void WriteSettings(Edit edit) {
        // The current config.ini is read into a fresh store first, so edit changes only what it
        // touches and the rest stays as already written.
        auto store = std::make_unique<CRecordingStore>();
        ReadConfig(*store);
        edit(*store);
        ASSERT_TRUE(WriteConfig(*store));
    }

    // Maps COMn to a device that does not exist, so nothing is tried on this machine's ports.
    void MapMissing(int n) {
        ASSERT_TRUE(WritePortMapping("COM" + std::to_string(n), m_dir + "/no-such-device"));
    }

    void StartSim(std::vector<std::string> args) {
        args.insert(args.end(), {"--config-dir", m_dir});
        m_sim = std::make_unique<SimPeer>(args);
        ASSERT_FALSE(m_sim->Path().empty());
    }

    RunResult Cli(std::vector<std::string> args, std::vector<std::string> env = {"LANG=C"}) {
        args.insert(args.begin(), m_dir + "/qmx-cli");
        // Empty LC_ALL and LC_MESSAGES replace any inherited values, so LANG, C by default, alone
        // picks the language.
        env.push_back("LC_ALL=");
        env.push_back("LC_MESSAGES=");
        return RunProgram(args, env, m_dir + "/scratch");
    }

    std::string En(unsigned id) const { return m_english->String(id); }

    std::string m_dir;
    std::unique_ptr<platform::CResourceLibrary> m_english;
    std::unique_ptr<SimPeer> m_sim;
};
