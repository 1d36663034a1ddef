// qmx-sim: an instrument on a pseudo-terminal. Prints the device path on its first line, answers
// as a QM-1, QM-2 or QM-X, and takes commands on standard input or a control FIFO:
//   fault KIND [COUNT]   status CH 7777|error|over|none   vanish SECONDS   quit
// Each command is acknowledged with a line "ok ..." (or "error ...") on standard output. After
// vanish the device is gone (its link too) for SECONDS, then comes back under the same link
// name and the new device path is printed on a line of its own.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "config/config.h"
#include "instrument.h"
#include "link/protocol.h"
#include "platform/core/paths.h"
#include "platform/core/pty.h"
#include "shared/qmx.h"

namespace {

using Clock = std::chrono::steady_clock;

// Printed in full on --help and after an unknown option is named; the sentence about standard
// input applies to the FIFO as well.
const char kUsage[] =
    "usage: qmx-sim [options]\n"
    "  --model QM-1|QM-2|QM-X   instrument model (default QM-X)\n"
    "  --groups N               QM-X groups of 8 channels, 1..8 (default 1)\n"
    "  --link PATH              make PATH a symbolic link to the device\n"
    "  --attach COMn            map COMn to the device in the program's config.ini (the one\n"
    "                           qmx-cli settings names)\n"
    "  --install COMn           as --attach, and make COMn, this model and group count the\n"
    "                           program's instrument in config.ini (what make run does)\n"
    "  --config-dir DIR         the program directory for --attach (default: this program's)\n"
    "  --crc-order high|low     byte order of reply CRCs (default high)\n"
    "  --status CH=7777|error|over   a status code on channel CH (from 1); repeatable\n"
    "  --fault KIND[:COUNT]     silent, wrong-echo, error-reply, wrong-sum, wrong-crc, short,\n"
    "                           late, garbage-before-reply, disconnect-and-return; COUNT\n"
    "                           replies (default: all)\n"
    "  --late-ms MS             delay of a late reply (default 3000)\n"
    "  --reconnect-ms MS        absence of a disconnected device (default 500)\n"
    "  --pace BAUD              send replies at about this line speed (default: at once)\n"
    "  --control FIFO           read commands from this FIFO (created if missing)\n"
    "  --log FILE               log every request received, in hex\n"
    "  --id BYTE                answer Identify with this id byte (0..255, 0x.. for hex)\n"
    "  --heat TAU               a heat run instead of the ramp: channel 1 holds 20.0 (the\n"
    "                           ambient), channel n rises towards 20.0 + 5(n-1) with time\n"
    "                           constant TAU seconds from the first reading (first order)\n"
    "Commands on standard input or the FIFO: fault KIND [COUNT], status CH CODE,\n"
    "vanish SECONDS (the device goes away, as a pulled adapter, and comes back under the same\n"
    "link name; its new path is printed), quit.\n";

// A request still incomplete after this long is dropped, so the next one is read afresh.
constexpr int kPartialRequestMs = 300;

// Set by OnSignal on SIGTERM or SIGINT and checked by the loops in Run, WaitForRequest and
// Disconnect, which all wait in bounded steps so they see it soon after.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// Filled left to right by ParseArgs, so a repeated option keeps its last value, except --status,
// whose entries accumulate.
struct Options {
    int model = kModelQMX;
    int groups = 1;
    std::string link, attach, configDir, control, log;
    bool install = false; // --install: the port, model and groups become the program's choice
    bool crcHighFirst = true;
    // Channel indexes from 0: "--status 3=over" is stored as (2, over).
    std::vector<std::pair<int, sim::Status>> status;
    sim::Fault fault = sim::Fault::None;
    // -1 when no COUNT is given, which the usage calls all replies.
    int faultCount = -1;
    int lateMs = 3000;
    int reconnectMs = 500;
    int pace = 0;
    int id = -1;       // Identify's id byte; -1: the model's own
    double heat = 0.0; // --heat: the time constant in seconds; 0: the ramp
};

// Decimal only. Empty text, trailing characters ("12x") or a value outside low..high give false
// and leave *out untouched.
bool ParseInt(const std::string& text, int low, int high, int* out) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < low || v > high)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// "late:3" gives the fault named late with count 3, and "late" gives count -1. A count outside
// 1..1000000 fails before the name is looked up.
bool ParseFaultOption(const std::string& option, sim::Fault* fault, int* count) {
    std::string name = option;
    *count = -1;
    std::size_t colon = option.find(':');
    if (colon != std::string::npos) {
        name = option.substr(0, colon);
        if (!ParseInt(option.substr(colon + 1), 1, 1000000, count))
            return false;
    }
    auto f = sim::ParseFault(name);
    if (!f)
        return false;
    *fault = *f;
    return true;
}

// One option's value into o; false when the value is not one it takes.
bool SetOption(const std::string& a, const std::string& v, Options* o) {
    // An unknown model still sets QM-X here, but the false return makes ParseArgs stop with an
    // error.
    if (a == "--model") {
        o->model = v == "QM-1" ? kModelQM1 : v == "QM-2" ? kModelQM2 : kModelQMX;
        return v == "QM-1" || v == "QM-2" || v == "QM-X";
    }
    if (a == "--groups")
        return ParseInt(v, 1, kMaxGroups, &o->groups);
    // Both options share one field, so the last of them decides: "--install COM3 --attach COM4"
    // leaves COM4 attached and install false.
    if (a == "--attach" || a == "--install") {
        o->attach = v;
        o->install = a == "--install";
        return IsComPortName(v);
    }
    if (a == "--crc-order") {
        o->crcHighFirst = v == "high";
        return v == "high" || v == "low";
    }
    // Without '=' the status is empty and the channel is never parsed. "4=7777" parses 7777 and
    // channel 4, stored as index 3.
    if (a == "--status") {
        std::size_t eq = v.find('=');
        int ch = 0;
        auto s = eq == std::string::npos ? std::nullopt : sim::ParseStatus(v.substr(eq + 1));
        const bool ok = s && ParseInt(v.substr(0, eq), 1, kMaxChannels, &ch);
        if (ok)
            o->status.emplace_back(ch - 1, *s);
        return ok;
    }
    if (a == "--fault")
        return ParseFaultOption(v, &o->fault, &o->faultCount);
    if (a == "--late-ms")
        return ParseInt(v, 0, 600000, &o->lateMs);
    if (a == "--reconnect-ms")
        return ParseInt(v, 0, 600000, &o->reconnectMs);
    if (a == "--pace")
        return ParseInt(v, 0, 1000000, &o->pace);
    // The value is stored even when it is rejected, but a rejection ends argument parsing. A value
    // such as "1.5e2" is accepted as 150 seconds.
    if (a == "--heat") {
        char* end = nullptr;
        o->heat = std::strtod(v.c_str(), &end);
        return !v.empty() && *end == '\0' && o->heat > 0.0 && o->heat <= 1e7;
    }
    // Base 0 lets strtol take "0x1f" as hex and, with a leading 0, "010" as octal 8.
    if (a == "--id") {
        char* end = nullptr;
        long id = std::strtol(v.c_str(), &end, 0);
        o->id = static_cast<int>(id);
        return !v.empty() && *end == '\0' && id >= 0 && id <= 255;
    }
    // Only these four options take any text. Other names never reach here, because ParseArgs
    // rejects unknown options first.
    std::string* text = a == "--link"         ? &o->link
                        : a == "--config-dir" ? &o->configDir
                        : a == "--control"    ? &o->control
                        : a == "--log"        ? &o->log
                                              : nullptr;
    if (text)
        *text = v;
    return text != nullptr;
}

// --help exits at once with status 0, even after options already read. A value is taken as it
// stands, so "--link --model" makes "--model" the link path.
bool ParseArgs(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        // Every option takes a value; an unknown one is named as such, value or not.
        static const char* const kValued[] = {
            "--model",  "--groups", "--link",    "--attach",       "--config-dir", "--crc-order",
            "--status", "--fault",  "--late-ms", "--reconnect-ms", "--pace",       "--control",
            "--log",    "--id",     "--install", "--heat"};
        if (std::find(std::begin(kValued), std::end(kValued), a) == std::end(kValued)) {
            std::fprintf(stderr, "qmx-sim: unknown option %s\n%s", a.c_str(), kUsage);
            return false;
        }
        // A known option given as the last argument has no value.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "qmx-sim: %s needs a value\n", a.c_str());
            return false;
        }
        std::string v = argv[++i];
        if (!SetOption(a, v, o)) {
            std::fprintf(stderr, "qmx-sim: bad value for %s: %s\n", a.c_str(), v.c_str());
            return false;
        }
    }
    return true;
}

// Owns the instrument, the pseudo-terminal, the log file and the control FIFO. main constructs it,
// then calls Start, Run while Start succeeded, and Stop in either case.
class CSimulator {
public:
    // Status entries are applied in the order they were given, after the fault and the id byte.
    explicit CSimulator(const Options& o)
        : m_options(o), m_instrument(o.model, o.groups, o.crcHighFirst) {
        m_instrument.SetFault(o.fault, o.faultCount);
        if (o.id >= 0)
            m_instrument.SetIdByte(static_cast<std::uint8_t>(o.id));
        for (const auto& [channel, status] : o.status)
            m_instrument.SetStatus(channel, status);
        m_instrument.SetHeat(o.heat);
    }

    // Opens the log and the FIFO before the device, so a failure there leaves no link or config
    // entry behind. The log is line buffered, so each request line reaches the file as it is
    // logged.
    bool Start() {
        if (!m_options.log.empty()) {
            m_log = std::fopen(m_options.log.c_str(), "w");
            if (!m_log) {
                std::fprintf(stderr, "qmx-sim: cannot write %s\n", m_options.log.c_str());
                return false;
            }
            std::setvbuf(m_log, nullptr, _IOLBF, 0);
        }
        if (!m_options.control.empty()) {
            struct stat st;
            // mkfifo runs only when nothing exists at the path. An existing path, of any kind, is
            // opened as it is.
            if (::stat(m_options.control.c_str(), &st) != 0 &&
                ::mkfifo(m_options.control.c_str(), 0600) != 0) {
                std::fprintf(stderr, "qmx-sim: cannot create %s\n", m_options.control.c_str());
                return false;
            }
            // Open for writing too, so the FIFO never reads as ended between writers.
            m_controlFd = ::open(m_options.control.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            // O_NONBLOCK lets ReadCommands get EAGAIN instead of blocking when a poll wakes with
            // nothing to read.
            if (m_controlFd < 0) {
                std::fprintf(stderr, "qmx-sim: cannot open %s\n", m_options.control.c_str());
                return false;
            }
        }
        return OpenDevice();
    }

    // Drives everything from one thread. Each round polls the device, standard input and the FIFO,
    // runs commands first, and then feeds device bytes to the instrument. Returns 1 on a poll
    // error and 0 on a signal or quit.
    int Run() {
        std::vector<std::uint8_t> pending; // bytes of a request not yet complete
        Clock::time_point pendingSince{};
        while (!g_stop) {
            int timeout = 200; // bounded, so a signal between the check and the wait is seen
            if (!pending.empty())
                timeout = std::max<int>(0, kPartialRequestMs - MsSince(pendingSince));
            // poll ignores negative descriptors, so standard input drops out once it has ended and
            // the FIFO slot is idle without --control.
            pollfd p[3] = {{m_pty.MasterFd(), POLLIN, 0},
                           {m_stdinOpen ? 0 : -1, POLLIN, 0},
                           {m_controlFd, POLLIN, 0}};
            int n = ::poll(p, 3, timeout);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return 1;
            }
            // POLLHUP is read too, so the read returns 0 and standard input is marked ended
            // instead of waking every poll.
            if (p[1].revents & (POLLIN | POLLHUP))
                ReadCommands(0, m_stdinBuffer, &m_stdinOpen);
            // The open flag is thrown away, because the FIFO is also held for writing and its
            // reads never report an end.
            if (p[2].revents & POLLIN) {
                bool open = true;
                ReadCommands(m_controlFd, m_controlBuffer, &open);
            }
            // Checked before the device, so bytes read in the round of a quit are not answered.
            if (m_quit)
                break;
            if (p[0].revents & POLLIN) {
                std::uint8_t buffer[512];
                ssize_t got = ::read(m_pty.MasterFd(), buffer, sizeof buffer);
                if (got > 0) {
                    // The clock starts at the first byte of an incomplete request, not at the
                    // latest byte.
                    if (pending.empty())
                        pendingSince = Clock::now();
                    pending.insert(pending.end(), buffer, buffer + got);
                    HandleRequests(pending);
                    // If bytes are left over and the old start is more than 300 ms back, the
                    // leftover is timed from now. Otherwise a new partial request following a slow
                    // one, such as a late reply, would be dropped at once.
                    if (!pending.empty() && MsSince(pendingSince) > kPartialRequestMs)
                        pendingSince = Clock::now();
                }
            } else if (!pending.empty() && MsSince(pendingSince) >= kPartialRequestMs) {
                Log("# incomplete request dropped: " + sim::Hex(pending.data(), pending.size()));
                pending.clear();
            }
        }
        return 0;
    }

    // Also called after a failed Start, so each step works on whatever was opened: the link, the
    // device and the log.
    void Stop() {
        RemoveLink();
        m_pty.Close();
        if (m_log)
            std::fclose(m_log);
        m_log = nullptr;
    }

private:
    // Negative for a time still to come, which WaitForRequest uses to count the milliseconds left.
    static int MsSince(Clock::time_point t) {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
    }

    // Runs at start and after every disconnect. Each time it opens a new pseudo-terminal, repoints
    // the link, rewrites the config mapping with the new path and prints that path.
    bool OpenDevice() {
        std::string error;
        if (!m_pty.Open(&error)) {
            std::fprintf(stderr, "qmx-sim: %s\n", error.c_str());
            return false;
        }
        if (!m_options.link.empty()) {
            // Replace the link in one step, so a reader never finds it missing.
            const std::string temp = m_options.link + ".new";
            ::unlink(temp.c_str());
            if (::symlink(m_pty.SlavePath().c_str(), temp.c_str()) != 0 ||
                ::rename(temp.c_str(), m_options.link.c_str()) != 0) {
                std::fprintf(stderr, "qmx-sim: cannot link %s: %s\n", m_options.link.c_str(),
                             std::strerror(errno));
                return false;
            }
        }
        if (!m_options.attach.empty()) {
            std::string dir =
                m_options.configDir.empty() ? platform::ProgramDirectory() : m_options.configDir;
            // Copied into g_programDir before the config writes, and truncated to the buffer's
            // size.
            std::snprintf(g_programDir, sizeof g_programDir, "%s", dir.c_str());
            if (!WritePortMapping(m_options.attach, m_pty.SlavePath()) ||
                (m_options.install &&
                 !WriteInstrumentChoice(m_options.attach, m_options.model, m_options.groups))) {
                std::fprintf(stderr, "qmx-sim: cannot write %s\n", ConfigPath().c_str());
                return false;
            }
        }
        // Flushed at once, so a reader over a pipe gets the path, or the new one after a vanish,
        // without waiting.
        std::printf("%s\n", m_pty.SlavePath().c_str());
        std::fflush(stdout);
        return true;
    }

    // Removes the link only while it still points at this device's path, so a link repointed by
    // something else stays. Callers run it before m_pty.Close.
    void RemoveLink() {
        if (m_options.link.empty())
            return;
        std::error_code ec;
        if (std::filesystem::read_symlink(m_options.link, ec) == m_pty.SlavePath())
            std::filesystem::remove(m_options.link, ec);
    }

    // Does nothing without --log.
    void Log(const std::string& line) {
        if (m_log)
            std::fprintf(m_log, "%s\n", line.c_str());
    }

    void Reply(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    // Log lines from the answering code go to the log file. Each reply goes through Send, which
    // also gets pending so a disconnect can empty it.
    void HandleRequests(std::vector<std::uint8_t>& pending) {
        sim::AnswerRequests(
            m_instrument, pending, [this](const std::string& line) { Log(line); },
            [this, &pending](const sim::Reply& reply) { Send(reply, pending); });
    }

    // The reply's fault decides what is written. Silent writes nothing, garbage bytes come before
    // the reply, and a disconnect writes nothing and empties the partial request, so bytes sent to
    // the old device are not answered on the new one.
    void Send(const sim::Reply& reply, std::vector<std::uint8_t>& pending) {
        switch (reply.fault) {
        case sim::Fault::Silent: return;
        case sim::Fault::GarbageBeforeReply: WriteBytes(sim::kGarbage, sizeof sim::kGarbage); break;
        case sim::Fault::Disconnect:
            Disconnect(m_options.reconnectMs);
            pending.clear();
            return;
        case sim::Fault::Late:
            // A new request before the pause ends replaces this one, as on the instrument.
            if (WaitForRequest(m_options.lateMs)) {
                // The new request is left unread in the device and answered on Run's next round.
                Log("# late reply dropped");
                return;
            }
            break;
        default: break;
        }
        WriteBytes(reply.bytes.data(), reply.bytes.size());
    }

    // True when a request arrives within ms.
    bool WaitForRequest(int ms) {
        // Polls without reading, so a request that arrives stays for Run to read.
        pollfd p{m_pty.MasterFd(), POLLIN, 0};
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!g_stop) {
            // Milliseconds left until end; with --late-ms 3000 the first wait is about 3000.
            int left = -MsSince(end);
            if (left <= 0)
                return false;
            int n = ::poll(&p, 1, left);
            // A timeout returns 0 and an interruption returns -1. Either way the loop recomputes
            // what is left, rechecks g_stop and ends when no time remains.
            if (n > 0)
                return true;
        }
        return false;
    }

    // With --pace 9600 each byte is written alone, followed by a sleep of 10000000 / 9600 = 1041
    // µs. A failed or zero write ends the reply where it stands.
    void WriteBytes(const std::uint8_t* bytes, std::size_t count) {
        // Ten bit times per byte at the paced line speed.
        const auto perByte = m_options.pace > 0
                                 ? std::chrono::microseconds(10000000 / m_options.pace)
                                 : std::chrono::microseconds(0);
        std::size_t done = 0;
        while (done < count) {
            std::size_t chunk = m_options.pace > 0 ? 1 : count - done;
            ssize_t n = ::write(m_pty.MasterFd(), bytes + done, chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
            if (m_options.pace > 0)
                std::this_thread::sleep_for(perByte);
        }
    }

    // Blocks the whole loop: during the absence no command is read and no request is answered. The
    // 10 ms steps let a signal end the wait. If the device cannot reopen, g_stop makes Run return.
    void Disconnect(int absentMs) {
        Log("# disconnect");
        RemoveLink();
        m_pty.Close();
        const auto end = Clock::now() + std::chrono::milliseconds(absentMs);
        while (!g_stop && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (g_stop || !OpenDevice()) {
            g_stop = 1;
            return;
        }
        Log("# back as " + m_pty.SlavePath());
    }

    // One read of up to 256 bytes per call. Each complete line becomes a command, and an
    // unfinished line stays in buffer, one buffer per source, for the next call.
    void ReadCommands(int fd, std::string& buffer, bool* open) {
        char chunk[256];
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                *open = false; // standard input ended: go on answering the line
            return;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
        std::size_t eol;
        while ((eol = buffer.find('\n')) != std::string::npos) {
            Command(buffer.substr(0, eol));
            buffer.erase(0, eol + 1);
        }
    }

    // Only the first three words are read and extra words are ignored. Each reply echoes the whole
    // line, and blank lines get no reply.
    void Command(const std::string& line) {
        std::istringstream in(line);
        std::string verb, a, b;
        in >> verb >> a >> b;
        if (verb.empty())
            return;
        if (verb == "quit") {
            m_quit = true;
            Reply("ok quit");
        } else if (verb == "fault") {
            auto fault = sim::ParseFault(a);
            int count = -1;
            // Without a count the fault applies with -1, as on the command line.
            if (!fault || (!b.empty() && !ParseInt(b, 1, 1000000, &count))) {
                Reply("error " + line);
                return;
            }
            m_instrument.SetFault(*fault, count);
            Reply("ok " + line);
        } else if (verb == "vanish") {
            int seconds = 0;
            // "vanish 0" closes the device and opens a new one at once.
            if (!ParseInt(a, 0, 3600, &seconds)) {
                Reply("error " + line);
                return;
            }
            // Sent before the disconnect, so the ok line comes before the new device path.
            Reply("ok " + line);
            Disconnect(seconds * 1000);
        } else if (verb == "status") {
            int ch = 0;
            auto status = sim::ParseStatus(b);
            if (!status || !ParseInt(a, 1, kMaxChannels, &ch)) {
                Reply("error " + line);
                return;
            }
            // The channel is given from 1 and stored from 0, as with --status.
            m_instrument.SetStatus(ch - 1, *status);
            Reply("ok " + line);
        } else {
            Reply("error " + line);
        }
    }

    Options m_options;
    sim::CInstrument m_instrument;
    platform::CPseudoTerminal m_pty;
    std::FILE* m_log = nullptr;
    // -1 without --control.
    int m_controlFd = -1;
    // Cleared once standard input has ended. Answering goes on.
    bool m_stdinOpen = true;
    // Set by the quit command. Run leaves its loop in the same round.
    bool m_quit = false;
    std::string m_stdinBuffer, m_controlBuffer;
};

} // namespace

// Exits with 2 on bad arguments, 1 when Start fails or polling fails, and 0 otherwise. The
// handlers are installed without SA_RESTART, so a signal interrupts a blocking poll with EINTR.
// With SIGPIPE ignored, writing to a closed pipe fails with an error instead of ending the
// process.
int main(int argc, char** argv) {
    Options options;
    if (!ParseArgs(argc, argv, &options))
        return 2;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    CSimulator simulator(options);
    if (!simulator.Start()) {
        simulator.Stop();
        return 1;
    }
    int rc = simulator.Run();
    simulator.Stop();
    return rc;
}
