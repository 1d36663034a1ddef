// qmx-cli: the program's core without windows. Each command is one function in its own file and
// one row of the table in commands.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/store.h"
#include "files/recording_file.h"

enum class FileKind;
struct FileResult;
struct CChartState;
class CInstrumentLink;

namespace cli {

// Exit statuses, shared by every command.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitPortOpen = 2;         // the port cannot be opened
constexpr int kExitNoAnswer = 3;         // the instrument does not answer
constexpr int kExitReadFailed = 4;       // the first read failed or its sum is wrong
constexpr int kExitFailed = 5;           // anything else (a library or file that is missing)
constexpr int kExitInputUnreadable = 6;  // an input file cannot be opened or read
constexpr int kExitWrongFormat = 7;      // an input file is not of a kind read, or is damaged
constexpr int kExitOutputUnwritable = 8; // an output file cannot be written
constexpr int kExitLimitExceeded = 9;    // summary: a channel went over a limit
constexpr int kExitStore = 10;           // the store of tests cannot be opened or used

// The arguments after the command name, taken option by option; whatever is left over is an
// error the command reports.
class CArgs {
public:
    explicit CArgs(std::vector<std::string> args) : m_args(std::move(args)) {}
    bool Flag(const std::string& name);
    // The value after name; *missing is set when name is last.
    std::optional<std::string> Value(const std::string& name, bool* missing);
    const std::vector<std::string>& Rest() const { return m_args; }

private:
    std::vector<std::string> m_args;
};

struct Command {
    const char* name;
    const char* summary;
    const char* usage; // full --help text
    int (*run)(CArgs& args);
};

// The link detect, read, monitor and record talk over: the program's own over the serial port,
// unless a caller in the same process has put another in its place (a simulated instrument).
CInstrumentLink& Link();
// nullptr puts the program's own link back.
void UseLink(CInstrumentLink* link);

// Installs the language library as start-up does: QMXEnRes with --english, QMXCsRes with
// --chinese, otherwise by the locale (Chinese for zh*, else English). False, with the reason on
// standard error, when it cannot be loaded.
bool LoadLanguage(CArgs& args);

// A store (on the heap: it is large) with config.ini of the program directory (g_programDir when
// set) read into it, and the program-wide values and the channel mask set from it.
std::unique_ptr<CRecordingStore> LoadSettings();

// --port, --model and --groups, which read and monitor take to override config.ini.
struct Overrides {
    std::optional<std::string> port;
    int model = -1; // -1: from config.ini
    int groups = 0; // 0: from config.ini (or from the model)
};

// Takes the override options out of args; kExitOk, or kExitUsage after naming the fault.
int ParseOverrides(CArgs& args, const char* command, Overrides* out);

// The exit status for a failed step of Start.
int StartExitStatus(int startResult);

// What read, monitor and record do first: the language loaded and the override options taken
// out of args. kExitOk, or the status after naming the fault.
int LoadLanguageAndOverrides(CArgs& args, const char* command, Overrides* overrides);

// The settings of config.ini with the overrides applied.
std::unique_ptr<CRecordingStore> LoadSettings(const Overrides& overrides);

// Start's steps up to the recording: open the port, identify the instrument, take sample 0 into
// values. kExitOk with the port open; otherwise the port is closed and the fault named, with
// interrupted as the text when a stop was requested.
int StartInstrument(const char* command, const std::string& comPort, float* values,
                    const char* interrupted);

// --interval, --count and --hours of monitor and record.
struct SamplingOptions {
    std::optional<std::string> interval, count, hours;
    long long intervalSeconds = 0;
    long long maxSamples = 0;
    float recordHours = 0.0f;

    // Takes the options out of args; *missing is set when one lacks its value.
    void Take(CArgs& args, bool* missing);
    // Checks and converts the values given: kExitOk, or kExitUsage after naming the fault.
    int Check(const char* command);
};

// Applies the overrides to the settings just read.
void ApplyOverrides(const Overrides& overrides, CRecordingStore& store);

// A numbered string of the installed library.
std::string Message(unsigned id);

// True when no argument is left; otherwise names the first one on standard error.
bool NoneLeft(const CArgs& args, const char* command);

// Prints "qmx-cli <command>: <text>" on standard error; returns status.
int Fail(const char* command, const std::string& text, int status);

// The lines monitor and record print: a heading of the used channels' names, and a sample's
// time and readings. Sample 0 and QM-X rows use the list's text; QM-1 and QM-2 live rows their
// own.
struct SampleRow {
    const CRecordingStore& store;
    int channels;

    std::string Header() const;
    std::string Line(std::int32_t time, const float* values, bool live) const;
};

// A whole line in one write, so an interrupted run never leaves half a line. False when the
// output has closed (the reader of a pipe has gone).
bool PrintLine(std::FILE* out, const std::string& line);

// A whole number from 1 to limit.
bool ParsePositive(const std::string& text, long long limit, long long* out);

// SIGINT, SIGTERM and SIGHUP end a run at its next step (RequestStop); SIGPIPE is ignored, so
// a closed output shows as a failed write. Installed before the port is first opened, so that
// every way out passes through closing the port.
void InstallStopHandlers();
// Ends a run at its next step and cuts short the exchange under way. Safe in a signal handler.
void RequestStop();
bool StopRequested();
// For a caller that runs commands in-process one after another.
void ClearStopRequest();

// How long a command waits for the sampling thread it stops.
constexpr int kThreadStopMs = 1000;

// For a sampling thread that did not end: gives up the port's exclusive claim and ends the
// process at once, without tearing down what the thread still uses.
[[noreturn]] void LeaveWithoutTheThread(const char* command, int status);

// Stops the sampling thread and waits for it on the clock, at most kThreadStopMs; false when it
// has not ended.
bool EndSamplingThread();

// Stops the sampling thread and closes the port; LeaveWithoutTheThread when it does not end.
void StopSamplingAndClose(const char* command);

// Input files of convert, info and chart.
// The exit status for a failed file operation.
int FileExitStatus(const FileResult& r);
// The language loaded and --from KIND taken out of args (kUnknown when absent); kExitOk, or the
// status after naming the fault.
int LoadLanguageAndFrom(CArgs& args, const char* command, FileKind* kind);
// An input file read over the settings of config.ini.
struct Input {
    std::unique_ptr<CRecordingStore> store;
    CRecordingFileInfo info;
    int model = 0;
};
// The input read into the store the way the program opens or imports it. The model is the one
// the recording belongs to: the file's tag, QM-X for a USB-disk file, the configured model for
// text. kExitOk, or the status after naming the file and the reason.
int ReadInput(const char* command, const std::string& path, FileKind kind, Input* input);

// The chart as the view shows it right after opening the recording in store, on a chart window
// of width × height: all used channels shown, the group count from the used channels, both fits.
void PrepareOpenedChart(CChartState& state, CRecordingStore& store, int width, int height);

// What main does: runs the command argv[1] with the arguments after it and returns the exit
// status. A caller in the same process passes argv as the shell would.
int Main(const std::vector<std::string>& argv);

// Command entry points.
int RunDetect(CArgs& args);
int RunRead(CArgs& args);
int RunSettings(CArgs& args);
int RunMonitor(CArgs& args);
int RunRecord(CArgs& args);
int RunConvert(CArgs& args);
int RunInfo(CArgs& args);
int RunChart(CArgs& args);
int RunReport(CArgs& args);
int RunTests(CArgs& args);
int RunSummary(CArgs& args);

// The monitor command without its process, for a caller that runs it in-process: prints to out
// and ends early at StopMonitor (what Ctrl-C does). Should the sampling thread not end when
// told (it always has been), sets *abandoned and returns kExitFailed with the thread running
// and the port open: the caller ends the process without closing it.
int Monitor(CArgs& args, std::FILE* out, bool* abandoned);
void StopMonitor();

} // namespace cli
