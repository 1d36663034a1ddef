/*
 * Reads the rise test's command-line options into a RiseOptions, lays them over a CRiseSetup, and
 * prints a finished CRiseSummary as tab-separated text or as JSON. TakeRiseOptions takes the
 * options out of CArgs first. ApplyRiseOptions then replaces only the setup fields that an option
 * set, and CheckRiseSetup checks the merged setup against the recording's used channels before
 * anything is summarised. Channels are numbered from 1 on the command line and in both outputs,
 * but from 0 inside and in the ChannelBit masks. The text and JSON writers share Num, Margin and
 * ChannelList, so both print the same numbers.
 */
#include "rise_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "acquisition/reading_text.h"

namespace cli {

// Printed in a command's --help. The --steady text is handed unchanged to ParseSteadyRule, which
// decides what it accepts.
const char* const kRiseOptionsHelp =
    "Rise test (channels numbered from 1; each option sets or overrides the file's own setup):\n"
    "  --ambient N[,N...]   the ambient channel(s); several: their mean\n"
    "  --watch N[,N...]     the channels the rule watches (default: all used but the ambient)\n"
    "  --limit N=MAX        maximum temperature of channel N in degrees C (repeatable)\n"
    "  --rise-limit N=K     maximum rise of channel N over the ambient in K (repeatable)\n"
    "  --steady RULE        D/W: at most D K change over W minutes (2/60); NxP:D[:rising]: N\n"
    "                       readings P minutes apart, no change above D K [and not rising]\n"
    "                       (3x30:2:rising; D may be - with :rising); or a preset: iec61010\n"
    "                       (2/60), iec60598 (1/60), ul1004 (3x30:2:rising), ul1029\n"
    "                       (3x15:-:rising), iec61810 (3x5:1)\n";

bool RiseOptions::Any() const {
    // An optional counts as given once it holds a value, even zero: a bare --stop-when-steady
    // leaves stopAfterSeconds at 0 and still makes Any true. ConvertedTest uses this to decide
    // whether a file's events must be made again.
    return ambient || watch || !limits.empty() || !riseLimits.empty() || steady || stopAfterSeconds;
}

namespace {

// Turns 1-based text into a 0-based index ("3" gives 2). The range check, with kMaxChannels as the
// upper bound, is left to ParsePositive.
bool ParseChannel(const std::string& text, int* channel) {
    long long n = 0;
    if (!ParsePositive(text, kMaxChannels, &n))
        return false;
    *channel = static_cast<int>(n) - 1;
    return true;
}

// Builds a mask from a comma list: "1,3" sets the bits of channels 0 and 2. A channel named twice
// just sets the same bit again. Any bad piece makes the whole list fail.
bool ParseChannels(const std::string& text, std::uint64_t* bits) {
    *bits = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = text.find(',', from);
        int c = 0;
        // On the last piece comma is npos, so comma - from wraps to a huge count and substr takes
        // the rest of the text.
        if (!ParseChannel(text.substr(from, comma - from), &c))
            return false;
        *bits |= ChannelBit(c);
        if (comma == std::string::npos)
            return true;
        from = comma + 1;
    }
}

// The whole text must be one finite number. "", "5x", "inf" and "nan" are rejected, while
// negatives such as "-5" pass.
bool ParseValue(const std::string& text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(*value);
}

// Every --name N=V of args into out.
int TakeLimits(CArgs& args, const char* command, const char* name,
               std::vector<std::pair<int, double>>* out) {
    bool missing = false;
    // Each pass handles one occurrence of the option, so repeated --limit values are appended in
    // command-line order. Later entries for the same channel win when ApplyRiseOptions assigns
    // them in turn.
    while (const auto value = args.Value(name, &missing)) {
        // Splits at the first '=': "3=85.5" becomes channel 2 with 85.5.
        const std::size_t eq = value->find('=');
        int c = 0;
        double v = 0.0;
        if (eq == std::string::npos || !ParseChannel(value->substr(0, eq), &c) ||
            !ParseValue(value->substr(eq + 1), &v))
            return Fail(command,
                        std::string(name) + " " + *value + " is not N=VALUE with N from 1 to 64",
                        kExitUsage);
        out->emplace_back(c, v);
    }
    if (missing)
        return Fail(command, std::string(name) + " lacks its value", kExitUsage);
    return kExitOk;
}

// Decides whether the argument after --stop-when-steady is that option's minutes or something
// else.
bool LooksLikeNumber(const std::string& text) {
    double v = 0.0;
    return ParseValue(text, &v);
}

std::string Time(std::int32_t seconds) { return FormatElapsed(seconds); }

// %.6g drops trailing zeros and keeps six significant digits: 85.0 prints "85", 1234567 prints
// "1.23457e+06".
std::string Num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// A limit less a reading, to the thousandth the limits are compared to: a reading is a float
// of tenths, and 48 - 48.2f is not -0.2 in doubles.
std::string Margin(double limit, double value) {
    // Trace: limit 48 and reading 48.2f give about -0.2000007. Times 1000 that is -200.0007,
    // rounded to -200, and over 1000 it is -0.2, printed as "-0.2".
    return Num(std::round((limit - value) * 1000.0) / 1000.0);
}

std::string Opt(const std::optional<double>& v, const char* none) {
    return v ? Num(*v) : std::string(none);
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// The channel list "1,2" of bits.
std::string ChannelList(std::uint64_t bits, const char* separator) {
    std::string out;
    for (int c = 0; c < kMaxChannels; ++c)
        if (bits & ChannelBit(c))
            out += (out.empty() ? "" : separator) + std::to_string(c + 1);
    return out;
}

} // namespace

int TakeRiseOptions(CArgs& args, const char* command, bool record, RiseOptions* out) {
    // One missing flag serves --ambient, --watch and --steady and is checked only after all three,
    // so the message cannot say which option lacked its value.
    bool missing = false;
    // target points into out, and it is overwritten only when the option was given, leaving an
    // earlier value otherwise.
    for (auto [name, target] : {std::pair{"--ambient", &out->ambient}, {"--watch", &out->watch}}) {
        const auto value = args.Value(name, &missing);
        std::uint64_t bits = 0;
        if (value && !ParseChannels(*value, &bits))
            return Fail(command,
                        std::string(name) + " " + *value +
                            " is not a list of channels from 1 to 64 (1 or 1,2)",
                        kExitUsage);
        if (value)
            *target = bits;
    }
    if (const auto steady = args.Value("--steady", &missing)) {
        CSteadyRule rule;
        std::string error;
        if (!ParseSteadyRule(*steady, &rule, &error))
            return Fail(command, error, kExitUsage);
        out->steady = rule;
    }
    if (missing)
        return Fail(command, "an option of the rise test lacks its value", kExitUsage);
    // Limits are appended to out's vectors, so anything already in them stays ahead of the new
    // entries.
    if (const int s = TakeLimits(args, command, "--limit", &out->limits); s != kExitOk)
        return s;
    if (const int s = TakeLimits(args, command, "--rise-limit", &out->riseLimits); s != kExitOk)
        return s;
    // Without record, --stop-when-steady is left in args.
    if (!record)
        return kExitOk;
    // --stop-when-steady [MIN]: the minutes are the next argument when it is a number.
    const std::vector<std::string>& rest = args.Rest();
    // The option's minutes are optional, so the raw arguments are scanned to see whether the token
    // after it is a number. Only the first occurrence is handled.
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != "--stop-when-steady")
            continue;
        double minutes = 0.0;
        if (i + 1 < rest.size() && LooksLikeNumber(rest[i + 1])) {
            // "--stop-when-steady 30" takes "30" here and gives 1800 seconds. 1.5 minutes gives 90
            // seconds through lround.
            const auto value = args.Value("--stop-when-steady", &missing);
            if (!ParseValue(*value, &minutes) || minutes < 0.0 || minutes * 60.0 > kMaxRuleSeconds)
                return Fail(command, "--stop-when-steady takes 0 to 10080 minutes, not " + *value,
                            kExitUsage);
        } else {
            // A bare option is consumed as a flag. minutes stays 0, and stopAfterSeconds 0 still
            // switches stopWhenSteady on in ApplyRiseOptions.
            args.Flag("--stop-when-steady");
        }
        out->stopAfterSeconds = static_cast<std::int32_t>(std::lround(minutes * 60.0));
        break;
    }
    return kExitOk;
}

// Only the fields an option set replace the setup's. Per-channel limits are assigned in order, so
// the last value for a channel stays.
void ApplyRiseOptions(const RiseOptions& options, CRiseSetup* setup) {
    if (options.ambient)
        setup->ambient = *options.ambient;
    if (options.watch)
        setup->watched = *options.watch;
    for (const auto& [c, v] : options.limits)
        setup->maxTemp[c] = v;
    for (const auto& [c, v] : options.riseLimits)
        setup->maxRise[c] = v;
    if (options.steady)
        setup->rule = *options.steady;
    if (options.stopAfterSeconds) {
        setup->stopWhenSteady = true;
        setup->stopAfterSeconds = *options.stopAfterSeconds;
    }
}

// CheckSetup reports a problem as a non-empty string and success as an empty one.
int CheckRiseSetup(const char* command, const CRiseSetup& setup, const CRecordingStore& store) {
    const std::string error = CheckSetup(setup, store.m_channelUsed);
    if (!error.empty())
        return Fail(command, "the rise test cannot be used: " + error, kExitUsage);
    return kExitOk;
}

void WarnAboutTestBlock(const char* command, const std::string& path,
                        const CRecordingFileInfo& info) {
    if (!info.testProblem.empty())
        std::fprintf(stderr, "qmx-cli %s: %s: %s\n", command, path.c_str(),
                     info.testProblem.c_str());
}

namespace {

// A used channel's result as the text and JSON give it.
const char* ResultWord(const CRiseSummary& s, int c) {
    // kNoLimit and any value the switch does not list both end as "no limit".
    switch (ResultOf(s.setup, s.channel[c], c)) {
    case ChannelResult::kFail: return "fail";
    case ChannelResult::kNoReading: return "no reading";
    case ChannelResult::kPass: return "pass";
    case ChannelResult::kNoLimit: break;
    }
    return "no limit";
}

// A channel without a limit counts as passed. Only a failure or a missing reading counts against
// it.
bool ChannelPassed(const CRiseSummary& s, int c) {
    const ChannelResult r = ResultOf(s.setup, s.channel[c], c);
    return r != ChannelResult::kFail && r != ChannelResult::kNoReading;
}

} // namespace

// Writes tab-separated lines: key/value lines, a "#channel" header row, then one "channel" line
// per used channel in channel order, then one "event" line per event. A value that is absent
// prints as "-". Every line ends in a newline, including the last.
std::string SummaryText(const CRiseSummary& s, const CRecordingStore& store) {
    std::string out;
    auto line = [&](std::initializer_list<std::string> fields) {
        std::string l;
        for (const std::string& f : fields)
            l += (l.empty() ? "" : "\t") + f;
        out += l + "\n";
    };
    line({"verdict", s.pass ? "pass" : "fail"});
    line({"rule", FormatSteadyRule(s.setup.rule)});
    line({"steady_at", s.steadyAt ? Time(*s.steadyAt) : "not reached"});
    // An empty ambient mask prints "-" instead of an empty field.
    line({"ambient", s.setup.ambient ? ChannelList(s.setup.ambient, ",") : "-"});
    line({"ambient_end", Opt(s.ambientEnd, "-")});
    line({"duration", Time(s.duration)});
    line({"#channel", "name", "max", "max_at", "max_rise", "max_rise_at", "limit", "rise_limit",
          "margin", "rise_margin", "result"});
    for (int c = 0; c < kMaxChannels; ++c) {
        if (!(s.used & ChannelBit(c)))
            continue;
        const CChannelRise& ch = s.channel[c];
        const std::string max = ch.anyValue ? Num(ch.max) : "-";
        const std::string rise = ch.anyRise ? Num(ch.maxRise) : "-";
        // A margin needs both a reading and a limit. Positive means headroom left; negative means
        // the limit was exceeded.
        const std::string margin =
            ch.anyValue && s.setup.maxTemp[c] ? Margin(*s.setup.maxTemp[c], ch.max) : "-";
        const std::string riseMargin =
            ch.anyRise && s.setup.maxRise[c] ? Margin(*s.setup.maxRise[c], ch.maxRise) : "-";
        // The result column prints "pass" for every channel ChannelPassed accepts, so no-limit
        // channels show "pass" here while the JSON result says "no limit".
        line({"channel", std::to_string(c + 1), store.m_channelName[c], max,
              ch.anyValue ? Time(ch.maxAt) : "-", rise, ch.anyRise ? Time(ch.maxRiseAt) : "-",
              Opt(s.setup.maxTemp[c], "-"), Opt(s.setup.maxRise[c], "-"), margin, riseMargin,
              ChannelPassed(s, c) ? "pass" : ResultWord(s, c)});
    }
    for (const CRiseEvent& e : s.events)
        line({"event", Time(e.time), EventKindName(e.kind),
              e.channel >= 0 ? std::to_string(e.channel + 1) : "-",
              EventText(e, store.m_channelName)});
    return out;
}

// Builds the JSON by hand. Times are plain seconds here, not FormatElapsed text, and absent values
// are null. The first flag puts a comma before every object but the first.
std::string SummaryJson(const CRiseSummary& s, const CRecordingStore& store) {
    auto opt = [](const std::optional<double>& v) { return v ? Num(*v) : std::string("null"); };
    std::string out = "{\n";
    out += "  \"verdict\": \"" + std::string(s.pass ? "pass" : "fail") + "\",\n";
    out += "  \"steady_at\": " + (s.steadyAt ? std::to_string(*s.steadyAt) : "null") + ",\n";
    out += "  \"rule\": " + JsonString(FormatSteadyRule(s.setup.rule)) + ",\n";
    // An empty ambient mask gives an empty array.
    out += "  \"ambient\": [" + ChannelList(s.setup.ambient, ", ") + "],\n";
    out += "  \"ambient_end\": " + opt(s.ambientEnd) + ",\n";
    out += "  \"duration\": " + std::to_string(s.duration) + ",\n";
    out += "  \"channels\": [";
    bool first = true;
    for (int c = 0; c < kMaxChannels; ++c) {
        if (!(s.used & ChannelBit(c)))
            continue;
        const CChannelRise& ch = s.channel[c];
        out += std::string(first ? "" : ",") + "\n    {\"channel\": " + std::to_string(c + 1) +
               ", \"name\": " + JsonString(store.m_channelName[c]) +
               ", \"max\": " + (ch.anyValue ? Num(ch.max) : "null") +
               ", \"max_at\": " + (ch.anyValue ? std::to_string(ch.maxAt) : "null") +
               ", \"max_rise\": " + (ch.anyRise ? Num(ch.maxRise) : "null") +
               ", \"max_rise_at\": " + (ch.anyRise ? std::to_string(ch.maxRiseAt) : "null") +
               ", \"limit\": " + opt(s.setup.maxTemp[c]) +
               ", \"rise_limit\": " + opt(s.setup.maxRise[c]) +
               ", \"pass\": " + (ChannelPassed(s, c) ? "true" : "false") + ", \"result\": \"" +
               ResultWord(s, c) + "\"}";
        first = false;
    }
    out += "\n  ],\n  \"events\": [";
    first = true;
    for (const CRiseEvent& e : s.events) {
        out += std::string(first ? "" : ",") + "\n    {\"time\": " + std::to_string(e.time) +
               ", \"kind\": \"" + EventKindName(e.kind) + "\"" +
               (e.channel >= 0 ? ", \"channel\": " + std::to_string(e.channel + 1) : "") +
               ", \"text\": " + JsonString(EventText(e, store.m_channelName)) + "}";
        first = false;
    }
    out += "\n  ]\n}\n";
    return out;
}

} // namespace cli
