/*
 * Converts a CRiseSetup to and from the texts of its dialog fields. SetupText turns each channel
 * mask and limit array into a list of 1-based channel numbers, and the rule into
 * FormatSteadyRule's form. ParseSetupText reads the fields back in a fixed order and stops at the
 * first that fails, naming it through *field and *error. The setup is built in a local and copied
 * to *setup only when every field passes, so a failure leaves *setup untouched.
 */
#include "rise/rise_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    // The length runs from the first to the last non-blank inclusive: "  2/60 " has first 2 and
    // last 5, so its length is 4 and the result is "2/60".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Items separated by commas or blanks.
std::vector<std::string> Items(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    // The appended comma flushes the last item, so no check is needed after the loop; runs of
    // separators add no empty items, so "3,, 4" gives {"3", "4"}.
    for (char ch : text + ",") {
        if (ch == ',' || ch == ' ' || ch == '\t') {
            if (!item.empty())
                items.push_back(item);
            item.clear();
        } else {
            item += ch;
        }
    }
    return items;
}

bool Channel(const std::string& text, int* channel) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // Rejects empty text, trailing characters such as "3a", and numbers outside 1..kMaxChannels;
    // the stored channel is 0-based, so "1" becomes 0.
    if (text.empty() || *end != '\0' || n < 1 || n > kMaxChannels)
        return false;
    *channel = static_cast<int>(n) - 1;
    return true;
}

bool Value(const std::string& text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // strtod accepts "inf" and "nan"; isfinite turns them away.
    return !text.empty() && *end == '\0' && std::isfinite(*value);
}

bool Channels(const std::string& text, std::uint64_t* bits) {
    *bits = 0;
    for (const std::string& item : Items(text)) {
        int c = 0;
        if (!Channel(item, &c))
            return false;
        *bits |= ChannelBit(c);
    }
    return true;
}

bool Limits(const std::string& text, std::optional<double> (&limits)[kMaxChannels]) {
    for (auto& limit : limits)
        limit.reset();
    for (const std::string& item : Items(text)) {
        const std::size_t eq = item.find('=');
        int c = 0;
        double v = 0.0;
        if (eq == std::string::npos || !Channel(item.substr(0, eq), &c) ||
            !Value(item.substr(eq + 1), &v))
            return false;
        // A repeated channel keeps its last value: "3=40, 3=45" stores 45.
        limits[c] = v;
    }
    return true;
}

std::string ChannelsText(std::uint64_t bits) {
    std::string text;
    for (int c = 0; c < kMaxChannels; ++c)
        if (bits & ChannelBit(c))
            text += (text.empty() ? "" : ",") + std::to_string(c + 1);
    return text;
}

std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string LimitsText(const std::optional<double> (&limits)[kMaxChannels]) {
    std::string text;
    for (int c = 0; c < kMaxChannels; ++c)
        if (limits[c])
            text += (text.empty() ? "" : ", ") + std::to_string(c + 1) + "=" + Number(*limits[c]);
    return text;
}

// A week in minutes, 10080, the bound the error text names.
constexpr double kMaxStopAfterMinutes = 7 * 24 * 60; // what the file's block keeps

} // namespace

CRiseSetupText SetupText(const CRiseSetup& s) {
    CRiseSetupText t;
    t.ambient = ChannelsText(s.ambient);
    t.watched = ChannelsText(s.watched);
    t.limits = LimitsText(s.maxTemp);
    t.riseLimits = LimitsText(s.maxRise);
    // No rule gives "" rather than "none"; ParseSetupText reads both as no rule.
    t.rule = s.rule.form == CSteadyRule::kNone ? "" : FormatSteadyRule(s.rule);
    t.stopWhenSteady = s.stopWhenSteady;
    // Seconds are shown as minutes, 90 s as "1.5"; zero gives "", which reads back as 0.
    t.stopAfter = s.stopAfterSeconds ? Number(s.stopAfterSeconds / 60.0) : "";
    return t;
}

bool ParseSetupText(const CRiseSetupText& t, CRiseSetup* setup, RiseField* field,
                    std::string* error) {
    CRiseSetup s;
    auto fail = [&](RiseField f, const std::string& why) {
        *field = f;
        *error = why;
        return false;
    };
    if (!Channels(t.ambient, &s.ambient))
        return fail(RiseField::kAmbient, "the ambient is not channel numbers from 1 to 64");
    if (!Channels(t.watched, &s.watched))
        return fail(RiseField::kWatched, "the watched channels are not numbers from 1 to 64");
    if (!Limits(t.limits, s.maxTemp))
        return fail(RiseField::kLimits, "the limits are not N=VALUE with N from 1 to 64");
    if (!Limits(t.riseLimits, s.maxRise))
        return fail(RiseField::kRiseLimits, "the rise limits are not N=VALUE with N from 1 to 64");
    const std::string rule = Trim(t.rule);
    std::string why;
    // An empty field or "none" leaves s.rule at form kNone.
    if (!rule.empty() && rule != "none" && !ParseSteadyRule(rule, &s.rule, &why))
        return fail(RiseField::kRule, why);
    s.stopWhenSteady = t.stopWhenSteady;
    const std::string after = Trim(t.stopAfter);
    double minutes = 0.0;
    if (!after.empty() &&
        (!Value(after, &minutes) || minutes < 0.0 || minutes > kMaxStopAfterMinutes))
        return fail(RiseField::kStopAfter, "the minutes after steady state are not 0 to 10080");
    // Rounded to whole seconds: "0.51" minutes is 30.6 s, stored as 31; an empty field leaves 0.
    s.stopAfterSeconds = static_cast<std::int32_t>(std::lround(minutes * 60.0));
    *setup = s;
    return true;
}
