// qmx-cli COMMAND [options]: the table of commands and the dispatch over it. A new command is a
// Run function in its own file and a row of kCommands.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "rise_options.h"

namespace {

// Main scans these rows in order and runs the first whose name equals argv[1] exactly, so names
// must stay distinct. summary is the one-line entry in PrintUsage's list, and the list follows the
// order of the rows. usage is printed whole for COMMAND --help. The exit statuses quoted in the
// usage texts repeat the constants of cli.h (for example 6 for an unreadable input, 10 for the
// store), so changing a constant means changing these texts too.
const cli::Command kCommands[] = {
    {"detect", "find the instrument on COM1..COM4",
     "usage: qmx-cli detect [--english|--chinese]\n"
     "Opens COM1 to COM4 in turn and asks each for its identity. Prints the port that\n"
     "answered, the model and the group count, tab-separated.\n",
     cli::RunDetect},
    {"read", "take one sample as Start takes the first one",
     "usage: qmx-cli read [--port P] [--model QM-1|QM-2|QM-X] [--groups N] [--english|--chinese]\n"
     "Opens the port, identifies the instrument and takes one sample. Prints one line per used\n"
     "channel: number (from 1), name, reading, tab-separated. Settings not given come from\n"
     "config.ini (qmx-cli settings names the file). --model QM-1 or QM-2 without --groups\n"
     "means one or two groups. P is COM1 to COM4 (mapped to a device as the README says) or a\n"
     "device path beginning with /.\n",
     cli::RunRead},
    {"monitor", "record live and print every sample as it arrives",
     "usage: qmx-cli monitor [--interval S] [--count N] [--hours H] [--port P]\n"
     "                       [--model QM-1|QM-2|QM-X] [--groups N] [--english|--chinese]\n"
     "Starts a recording as the program does (port, identification, sample 0 at time 0) and\n"
     "prints a header of channel names, then one line per sample: elapsed time and the readings\n"
     "of the used channels, tab-separated. Ends after N samples (sample 0 included), when the\n"
     "recording length of H hours (default: SAVE TIME of config.ini) is reached, or on Ctrl-C.\n"
     "Settings not given come from config.ini (qmx-cli settings names the file).\n",
     cli::RunMonitor},
    {"record", "record live into a recording file, as Start in the program",
     "usage: qmx-cli record OUT.qmx [--interval S] [--count N] [--hours H] [--autosave MIN]\n"
     "                      [--port P] [--model QM-1|QM-2|QM-X] [--groups N]\n"
     "                      [rise test options] [--stop-when-steady [MIN]]\n"
     "                      [--store URL | --no-store] [--english|--chinese]\n"
     "Starts a recording as the program does (port, identification, sample 0 at time 0), writes\n"
     "it to OUT.qmx at once, then takes a sample every interval. Prints the channel names, then\n"
     "the time and readings of each sample (on a terminal, one line that is rewritten). The file\n"
     "is written whole every MIN minutes (a fraction is allowed; 0: never; default: AUTO SAVE of\n"
     "config.ini) and when the recording ends: after N samples (sample 0 included), when the\n"
     "length of H hours (default: SAVE TIME of config.ini) is reached, when the store is full,\n"
     "or on Ctrl-C, SIGTERM or SIGHUP. Settings not given come from config.ini (qmx-cli\n"
     "settings names the file). With rise test options the file keeps the test, its events are\n"
     "told on standard error as they happen, and --stop-when-steady ends the recording MIN\n"
     "minutes (default 0) after the steady-state rule is first met.\n"
     "Like the program, it also writes the recording into the store of tests as it runs: the\n"
     "store of --store URL, else [STORE] URL of config.ini, else the default\n"
     "sqlite:$XDG_DATA_HOME/qmx/tests.sqlite (docs/store.md); --no-store writes none. A store\n"
     "that fails is named once on standard error and the recording goes on without waiting.\n",
     cli::RunRecord},
    {"settings", "print the effective settings as config.ini would hold them",
     "usage: qmx-cli settings\n"
     "Reads the settings as the program does and prints every setting as the program would\n"
     "write it back, after two comment lines: the file read (the user's config.ini, else a\n"
     "read-only one beside the program, else none: the defaults) and, when it differs, the\n"
     "file the program writes. Writes nothing.\n",
     cli::RunSettings},
    {"convert", "convert a recording, spreadsheet text or USB-disk file",
     "usage: qmx-cli convert IN OUT [--from qmx|xls|udisk] [--to qmx|xls|csv|xlsx]\n"
     "       [--encoding CODEPAGE] [rise test options] [--english|--chinese]\n"
     "Reads IN as the program opens or imports it and writes OUT as the program saves or\n"
     "exports it. The kind of IN is told from its content unless --from is given (xls reads\n"
     "tab text and CSV, separated by tabs, commas or semicolons); the kind of OUT from its\n"
     "extension (.qmx, .xls, .csv, .xlsx for an Excel workbook) unless --to is given. OUT is\n"
     "replaced whole or left as it was. A recording written from text takes the model of\n"
     "config.ini. Text that is not UTF-8 is read in --encoding (an iconv name such as\n"
     "WINDOWS-1252 or GB18030), else in the code page of the interface language (WINDOWS-1252\n"
     "for English, GB18030 for Chinese), which is then named on standard error. A recording\n"
     "keeps the rise test IN keeps, with the options over it.\n"
     "Exit status: 6 IN cannot be read, 7 IN is of no kind read or damaged, 8 OUT cannot be\n"
     "written.\n",
     cli::RunConvert},
    {"info", "summarise a recording, spreadsheet text or USB-disk file",
     "usage: qmx-cli info IN [--from qmx|xls|udisk] [--encoding CODEPAGE] [--english|--chinese]\n"
     "Prints, tab-separated: model tag, file version, the six header fields, one line per used\n"
     "channel (number from 1, name), the sample count and the duration. Exit status as for\n"
     "convert.\n",
     cli::RunInfo},
    {"chart", "draw the chart of a recording, spreadsheet text or USB-disk file as PNG",
     "usage: qmx-cli chart IN OUT.png [--size WxH] [--from qmx|xls|udisk] [--english|--chinese]\n"
     "Reads IN as convert does and draws the chart as the program shows it right after opening\n"
     "the file: every used channel shown in its colour of config.ini, both scales fitted, no\n"
     "cursor line. The picture is the chart window, WxH pixels (default 1200x800, each side 32\n"
     "to 8192). OUT is replaced whole or left as it was.\n"
     "Exit status: 6 IN cannot be read, 7 IN is of no kind read or damaged, 8 OUT cannot be\n"
     "written.\n",
     cli::RunChart},
    {"report", "print the report of a recording file to PDF",
     "usage: qmx-cli report IN OUT.pdf [--table] [--color|--no-color] [--marks|--no-marks]\n"
     "                      [--header|--no-header] [--page-size A4|Letter] [--english|--chinese]\n"
     "Writes the printed report of the recording file IN as the program prints it: one chart\n"
     "page (scales fitted as after File Open), or with --table the table of every sample over\n"
     "as many pages as it needs. --color prints coloured curves and the legend, --marks the\n"
     "channel names at the curve ends, --header the title line; each defaults to config.ini.\n"
     "The paper is A4 unless --page-size says Letter. Needs no display.\n"
     "Exit status: 6 IN cannot be read, 7 IN is damaged or no recording file, 8 OUT cannot be\n"
     "written.\n",
     cli::RunReport},
    {"tests", "list, add, export and watch the tests of the store; copy them to a lab server",
     "usage: qmx-cli tests list [--json] [--store URL]\n"
     "       qmx-cli tests add FILE.qmx... [--store URL]\n"
     "       qmx-cli tests export ID OUT.qmx [--store URL]\n"
     "       qmx-cli tests sync --store SERVER_URL [--local sqlite:PATH]\n"
     "       qmx-cli tests running [--json] [--store URL]\n"
     "       qmx-cli tests follow ID [--store URL]\n"
     "The store keeps every test added to it. URL is sqlite:PATH (default:\n"
     "sqlite:$XDG_DATA_HOME/qmx/tests.sqlite, made on first use) or a PostgreSQL server,\n"
     "postgresql://HOST/DB?... (the password from ~/.pgpass, PGPASSFILE or PGSERVICE).\n"
     "list and export never make a store. sync copies to the server what it lacks of the\n"
     "station's store (--local, default as above) and prints each test copied; copying again\n"
     "after a break adds nothing twice. list prints one line per\n"
     "test (id, start, station, model, samples, channels, type, number, and running, pass or\n"
     "fail: the rise test's verdict, empty without one), or with --json an\n"
     "array of objects. add reads each file as convert does and stores it; a recording that is\n"
     "already stored (the same bytes as convert would write) is not added again. export writes\n"
     "the test ID as the recording file convert writes for it.\n"
     "running prints one line per test recording now (id, station, model, type, number,\n"
     "elapsed, samples, hottest channel and its newest reading, limits over/within/no limits,\n"
     "steady since when or not yet, \"station silent\" when its newest sample is older than\n"
     "three intervals), or with --json an array of objects. follow prints the samples of the\n"
     "running test ID as monitor does, from the first, as they arrive, and ends when the test\n"
     "ends; a store that goes away is said on standard error and read again once it is back.\n"
     "Exit status: 1 also for a URL of no kind known, 6 no such test or an input unreadable,\n"
     "7 an input damaged (follow: the test was taken out of the store or is damaged there),\n"
     "8 OUT cannot be written, 10 the store cannot be opened or used (for\n"
     "sync: the server cannot be reached, or the copy broke off; run it again).\n",
     cli::RunTests},
    {"summary", "the rise test of a recording: maxima, rises, limits, steady state, verdict",
     "usage: qmx-cli summary IN.qmx [--json] [rise test options] [--from qmx|xls|udisk]\n"
     "                       [--english|--chinese]\n"
     "Prints the rise test of a recording from the setup the file keeps, with the options\n"
     "below over it: the verdict, the rule and when steady state was reached, the ambient\n"
     "channels and the ambient at the end, then per used channel its maximum and when,\n"
     "maximum rise and when, limits, margins and result, then the events, tab-separated.\n"
     "--json prints the same as one JSON object (times in seconds from the start).\n"
     "The verdict is fail when a channel went over a limit, or has a limit that no valid\n"
     "reading could check (its result \"no reading\": no reading, or no rise for a rise limit).\n"
     "Exit status: 0 pass, 9 fail, 1 the setup does not fit the recording, 6 IN cannot be\n"
     "read, 7 IN is of no kind read or damaged.\n",
     cli::RunSummary},
};

// Commands that take the rise test's options list them after their own help.
bool TakesRiseOptions(const char* name) {
    // strcmp returns 0 on equality, hence the negations. The three names are the rows whose usage
    // mentions rise test options. A new command that takes them must be added here, or its --help
    // ends without kRiseOptionsHelp.
    return !std::strcmp(name, "summary") || !std::strcmp(name, "convert") ||
           !std::strcmp(name, "record");
}

// Prints the line that says how to get details, then one line per row of kCommands, then the
// exit-status legend.
void PrintUsage(std::FILE* to) {
    std::fprintf(to, "usage: qmx-cli COMMAND [options]   (qmx-cli COMMAND --help for details)\n");
    // %-10s pads each name to ten columns, so the summaries line up; a name longer than ten
    // characters pushes its summary to the right.
    for (const cli::Command& c : kCommands)
        std::fprintf(to, "  %-10s %s\n", c.name, c.summary);
    // This legend is literal text that repeats the constants of cli.h and must change with them.
    std::fprintf(to, "Exit status: 0 success, 1 usage, 2 port cannot be opened, 3 no answer,\n"
                     "4 first read failed, 5 other failure, 6 input unreadable, 7 wrong format,\n"
                     "8 output unwritable, 9 limit exceeded or unchecked (summary), 10 store\n"
                     "of tests unusable.\n");
}

} // namespace

namespace cli {

// argv[0] is never read; argv[1] is the command and the rest belong to it. Example: {"qmx-cli"}
// prints the list on standard error and returns 1. {"qmx-cli", "-h"} prints it on standard output
// and returns 0. {"qmx-cli", "--HELP"} falls through to "unknown command", because every
// comparison is exact and case-sensitive.
int Main(const std::vector<std::string>& argv) {
    const std::size_t argc = argv.size();
    if (argc < 2 || argv[1] == "--help" || argv[1] == "-h") {
        // Standard error only when the command is missing, since that is a usage fault; asking for
        // help is not a fault and goes to standard output.
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? kExitUsage : kExitOk;
    }
    for (const Command& c : kCommands) {
        if (argv[1] != c.name)
            continue;
        // Copies only the arguments after the command. The command's run takes its options out of
        // args one by one and reports whatever is left over.
        CArgs args(std::vector<std::string>(argv.begin() + 2, argv.end()));
        // Flag finds --help anywhere among the arguments, not only first. For example, "qmx-cli
        // chart in.qmx out.png --help" prints chart's help and returns 0 without calling run, so
        // nothing is read, loaded or opened.
        if (args.Flag("--help") || args.Flag("-h")) {
            std::fputs(c.usage, stdout);
            if (TakesRiseOptions(c.name))
                std::fputs(kRiseOptionsHelp, stdout);
            return kExitOk;
        }
        // The command's own exit status is returned unchanged as the process status.
        return c.run(args);
    }
    // Reached only when no row's name matched. The unknown name is said first, then the full list,
    // both on standard error.
    std::fprintf(stderr, "qmx-cli: unknown command %s\n", argv[1].c_str());
    PrintUsage(stderr);
    return kExitUsage;
}

} // namespace cli
