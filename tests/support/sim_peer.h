// qmx-sim as a peer process: started with options, its device path read from its first line,
// commands sent on its standard input and acknowledged on its standard output.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class SimPeer {
public:
    // program: the simulator to start; QMX_SIM when empty.
    explicit SimPeer(const std::vector<std::string>& args, const std::string& program = "") {
        const char* sim = program.empty() ? std::getenv("QMX_SIM") : program.c_str();
        int in[2], out[2];
        if (!sim || ::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        // Built before fork: the child of a threaded process must not allocate.
        std::vector<char*> argv{const_cast<char*>(sim)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            // Nothing else of the test's: a pipe it holds would keep a death test waiting.
            ::close_range(3, ~0U, 0);
            ::execv(sim, argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
        m_path = ReadLine(5000);
    }

    ~SimPeer() { Stop(); }

    // The device path printed on the first line; empty when the simulator did not start.
    const std::string& Path() const { return m_path; }

    // A line of the simulator's output; empty after timeoutMs or at its end.
    std::string ReadLine(int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            std::size_t eol = m_buffer.find('\n');
            if (eol != std::string::npos) {
                std::string line = m_buffer.substr(0, eol);
                m_buffer.erase(0, eol + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
            pollfd p{m_out, POLLIN, 0};
            if (m_out < 0 || left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
                return std::string();
            char chunk[256];
            ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return std::string();
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Sends a command line; its acknowledgement ("ok ..." or "error ...").
    std::string Command(const std::string& line) {
        std::string text = line + "\n";
        if (m_in < 0 ||
            ::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return std::string();
        return ReadLine(5000);
    }

    // Ends the simulator as a user would (SIGTERM, or Ctrl-C); its exit status, or -1.
    int Stop(int signal = SIGTERM) {
        if (m_pid <= 0)
            return -1;
        ::kill(m_pid, signal);
        int status = 0;
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                Reset();
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(10000);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        Reset();
        return -1;
    }

private:
    void Reset() {
        m_pid = -1;
        if (m_in >= 0)
            ::close(m_in);
        if (m_out >= 0)
            ::close(m_out);
        m_in = m_out = -1;
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_path;
    std::string m_buffer;
};
