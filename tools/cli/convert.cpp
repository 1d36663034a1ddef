// convert and info: recordings, spreadsheet text and USB-disk files through the program's own
// readers and writers.
#include <cstdio>
#include <memory>
#include <string>
#include <strings.h>

#include "acquisition/reading_text.h"
#include "cli.h"
#include "files/file_io.h"
#include "files/file_kind.h"
#include "files/recording_file.h"
#include "files/spreadsheet_text.h"
#include "files/udisk_file.h"
#include "files/workbook_export.h"
#include "platform/core/text.h"
#include "rise_options.h"

namespace cli {

// Turns a failed file result into the exit status: an unopenable input and an unwritable output
// each get their own code, and every other status falls to the wrong-format code. Callers pass
// only results that are not Ok.
int FileExitStatus(const FileResult& r) {
    switch (r.status) {
    case FileStatus::kCannotOpen: return kExitInputUnreadable;
    case FileStatus::kCannotWrite: return kExitOutputUnwritable;
    default: return kExitWrongFormat;
    }
}

namespace {

// Only the exact names FileKindName gives the three kinds match; with no match *kind is left
// untouched and false is returned, which callers turn into a usage failure.
bool KindFromName(const std::string& name, FileKind* kind) {
    for (FileKind k : {FileKind::kRecording, FileKind::kSpreadsheet, FileKind::kUdisk})
        if (name == FileKindName(k)) {
            *kind = k;
            return true;
        }
    return false;
}

// --encoding: the code page of spreadsheet text that is not UTF-8 (empty: the interface
// language's).
std::string g_codePage;

// The tail is compared case-insensitively, so "DATA.XLSX" matches ".xlsx"; the size test keeps the
// pointer inside the string when the path is shorter than the extension.
bool EndsWith(const std::string& path, const char* extension) {
    const std::size_t n = std::char_traits<char>::length(extension);
    return path.size() >= n && strcasecmp(path.c_str() + path.size() - n, extension) == 0;
}

} // namespace

// The settings are loaded into a fresh store first and the file is decoded into that store, so the
// file's contents are read over the configured ones. An unknown kind means the bytes are sniffed.
// The model starts as the configured instrument type and changes only for a recording with a known
// tag, or to QM-X for a USB-disk file.
int ReadInput(const char* command, const std::string& path, FileKind kind, Input* input) {
    input->store = LoadSettings();
    CRecordingStore& store = *input->store;
    CRecordingFileInfo* info = &input->info;
    int* model = &input->model;
    platform::CFileContents file;
    FileResult r = ReadFileBytes(path, &file);
    const std::string_view bytes = file.Bytes();
    if (!r.Ok())
        return Fail(command, r.message, FileExitStatus(r));
    if (kind == FileKind::kUnknown)
        kind = DetectFileKind(bytes);
    *model = g_instrumentType;
    switch (kind) {
    case FileKind::kRecording:
        r = DecodeRecording(bytes, path, store, info);
        // Only a tag equal to one of the three model tags changes the model; any other tag keeps
        // the configured type.
        for (int m : {kModelQM1, kModelQM2, kModelQMX})
            if (info->tag == ModelTag(m))
                *model = m;
        break;
    case FileKind::kSpreadsheet:
        r = DecodeSpreadsheetText(bytes, path, store, g_codePage);
        // A code page in the result means the text was not UTF-8 and was read in that page; this
        // is only a warning, and the read carries on.
        if (!r.codePage.empty())
            std::fprintf(
                stderr,
                "qmx-cli %s: %s: not UTF-8; read in the code page %s (--encoding to choose)\n",
                command, path.c_str(), r.codePage.c_str());
        break;
    case FileKind::kUdisk:
        r = DecodeUdiskFile(bytes, path, store);
        *model = kModelQMX;
        break;
    default:
        return Fail(command,
                    path + ": neither a recording file, spreadsheet text nor a USB-disk file",
                    kExitWrongFormat);
    }
    if (!r.Ok()) {
        // A nonzero string id appends the localised message after the decoder's own text.
        if (r.stringId)
            r.message += " (" + Message(r.stringId) + ")";
        return Fail(command, r.message, FileExitStatus(r));
    }
    // A recording keeps its own tag, a USB-disk file is labelled "QM-X", and spreadsheet text gets
    // an empty tag, which info prints as "-".
    info->tag = kind == FileKind::kRecording ? info->tag : kind == FileKind::kUdisk ? "QM-X" : "";
    return kExitOk;
}

// Option parsing shared by convert and info. Without --from the kind stays kUnknown, so ReadInput
// sniffs the file. The --encoding value is tested by converting an empty text with it, and it is
// kept in g_codePage for ReadInput.
int LoadLanguageAndFrom(CArgs& args, const char* command, FileKind* kind) {
    if (!LoadLanguage(args))
        return kExitFailed;
    bool missing = false;
    const auto from = args.Value("--from", &missing);
    if (missing)
        return Fail(command, "--from lacks its value (qmx, xls or udisk)", kExitUsage);
    *kind = FileKind::kUnknown;
    if (from && !KindFromName(*from, kind))
        return Fail(command, "unknown input kind " + *from + " (qmx, xls or udisk)", kExitUsage);
    const auto encoding = args.Value("--encoding", &missing);
    if (missing)
        return Fail(command, "--encoding lacks its value (e.g. WINDOWS-1252, GB18030)", kExitUsage);
    // Set on every call, so an absent --encoding leaves the code page empty and not whatever an
    // earlier call stored.
    g_codePage = encoding ? *encoding : std::string();
    bool known = true;
    // The empty conversion only probes the name; with no page given, known stays true.
    if (!g_codePage.empty())
        platform::ConvertToUtf8({}, g_codePage.c_str(), &known);
    if (!known)
        return Fail(command, "the system knows no code page " + g_codePage, kExitUsage);
    return kExitOk;
}

// Every usage check (options, exactly IN and OUT, output kind, rise options only for a recording)
// comes before the input is read, so a usage error never costs a read.
int RunConvert(CArgs& args) {
    constexpr const char* kName = "convert";
    FileKind from;
    if (const int status = LoadLanguageAndFrom(args, kName, &from); status != kExitOk)
        return status;
    bool missing = false;
    const auto to = args.Value("--to", &missing);
    if (missing)
        return Fail(kName, "--to lacks its value (qmx, xls, csv or xlsx)", kExitUsage);
    RiseOptions rise;
    if (const int status = TakeRiseOptions(args, kName, false, &rise); status != kExitOk)
        return status;
    if (args.Rest().size() != 2)
        return Fail(kName, "give IN and OUT (see qmx-cli convert --help)", kExitUsage);
    const std::string in = args.Rest()[0], out = args.Rest()[1];
    FileKind target = FileKind::kUnknown;
    bool csv = false;      // spreadsheet text as CSV
    bool workbook = false; // an Excel workbook
    // An explicit --to wins over the extension; "csv" and "xlsx" are spreadsheet variants, and
    // udisk is accepted only as an input kind.
    if (to) {
        csv = *to == "csv";
        workbook = *to == "xlsx";
        if (csv || workbook)
            target = FileKind::kSpreadsheet;
        else if (!KindFromName(*to, &target) || target == FileKind::kUdisk)
            return Fail(kName, "unknown output kind " + *to + " (qmx, xls, csv or xlsx)",
                        kExitUsage);
    } else if (EndsWith(out, ".qmx")) {
        target = FileKind::kRecording;
    } else if (EndsWith(out, ".xls") || EndsWith(out, ".csv") || EndsWith(out, ".xlsx")) {
        target = FileKind::kSpreadsheet;
        // For example, "out.CSV" gives a spreadsheet with csv true, while ".xls" leaves csv and
        // workbook both false, so plain spreadsheet text is written.
        csv = EndsWith(out, ".csv");
        workbook = EndsWith(out, ".xlsx");
    } else {
        return Fail(kName, out + ": the extension is neither .qmx, .xls, .csv nor .xlsx; give --to",
                    kExitUsage);
    }

    if (rise.Any() && target != FileKind::kRecording)
        return Fail(kName, "the rise test's options go only into a recording (.qmx)", kExitUsage);

    Input input;
    if (const int status = ReadInput(kName, in, from, &input); status != kExitOk)
        return status;
    WarnAboutTestBlock(kName, in, input.info);
    CRecordedTest test;
    // When ConvertedTest yields a test, its setup is checked against the input's channels before
    // anything is written.
    const bool withTest = ConvertedTest(input, rise, &test);
    if (withTest)
        if (const int status = CheckRiseSetup(kName, test.setup, *input.store); status != kExitOk)
            return status;
    // A recording gets the model found by ReadInput and the test only when there is one; otherwise
    // the workbook is tried first, then CSV, then spreadsheet text.
    const FileResult written =
        target == FileKind::kRecording
            ? WriteRecordingFile(out, *input.store, input.model, withTest ? &test : nullptr)
        : workbook ? ExportWorkbook(out, *input.store)
        : csv      ? ExportSpreadsheetCsv(out, *input.store)
                   : ExportSpreadsheetText(out, *input.store);
    if (!written.Ok())
        return Fail(kName, written.message, FileExitStatus(written));
    return kExitOk;
}

// Prints tab-separated key and value lines: model, version, the six header fields, one line per
// used channel numbered from 1, then the sample count and duration.
int RunInfo(CArgs& args) {
    constexpr const char* kName = "info";
    FileKind from;
    if (const int status = LoadLanguageAndFrom(args, kName, &from); status != kExitOk)
        return status;
    if (args.Rest().size() != 1)
        return Fail(kName, "give one file (see qmx-cli info --help)", kExitUsage);
    Input input;
    if (const int status = ReadInput(kName, args.Rest()[0], from, &input); status != kExitOk)
        return status;
    const CRecordingStore& s = *input.store;
    const CRecordingFileInfo& info = input.info;
    std::printf("model\t%s\n", info.tag.empty() ? "-" : info.tag.c_str());
    // A version of 0 is printed as "-".
    std::printf("version\t%s\n", info.version ? std::to_string(info.version).c_str() : "-");
    const std::pair<const char*, const std::string*> header[] = {
        {"humidity", &s.m_humidity},       {"manufacturer", &s.m_manufacturer},
        {"number", &s.m_instrumentNumber}, {"operator", &s.m_operatorName},
        {"type", &s.m_instrumentType},     {"date", &s.m_testDate},
    };
    for (const auto& [key, value] : header)
        std::printf("%s\t%s\n", key, value->c_str());
    for (int c = 0; c < kMaxChannels; ++c)
        if (s.m_channelUsed[c])
            std::printf("channel\t%d\t%s\n", c + 1, s.m_channelName[c].c_str());
    // m_lastIndex indexes the last sample, so the count is one more: index 99 gives 100 samples,
    // and the duration is the time of sample 99.
    std::printf("samples\t%d\n", s.m_lastIndex + 1);
    std::printf("duration\t%s\n", FormatElapsed(s.m_sampleTime[s.m_lastIndex]).c_str());
    return kExitOk;
}

} // namespace cli
