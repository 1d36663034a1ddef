// chart: the chart of a recording, spreadsheet text or USB-disk file as the program shows it
// right after opening the file, drawn by the program's chart code on a picture without a window.
#include <cstdio>
#include <memory>
#include <string>

#include "chart/chart_draw.h"
#include "chart/scale.h"
#include "cli.h"
#include "files/file_io.h"
#include "files/file_kind.h"
#include "files/recording_file.h"

namespace cli {
namespace {

constexpr int kDefaultWidth = 1200;
constexpr int kDefaultHeight = 800;
constexpr int kSmallest = 32;
constexpr int kLargest = 8192;

// "WxH" with both sides within the bounds.
bool ParseSize(const std::string& text, int* width, int* height) {
    int w = 0, h = 0, used = 0;
    if (std::sscanf(text.c_str(), "%dx%d%n", &w, &h, &used) != 2 ||
        used != static_cast<int>(text.size()))
        return false;
    if (w < kSmallest || h < kSmallest || w > kLargest || h > kLargest)
        return false;
    *width = w;
    *height = h;
    return true;
}

} // namespace

void PrepareOpenedChart(CChartState& state, CRecordingStore& store, int width, int height) {
    for (int c = 0; c < kMaxChannels; ++c)
        store.m_channelShown[c] = store.m_channelUsed[c];
    ResetChartScales(state);
    // The picture is the chart window; the label font follows the width of a form whose chart
    // window is this wide (the chart takes 78 % of it).
    state.m_chartRect = CRect(0, 0, width, height);
    state.m_clientWidth = width * 100 / 78;
    state.m_clientHeight = height * 1000 / 975;
    state.m_cursorX = -1; // no cursor line until a click places one
    PrepareOpenedRecording(state, store);
}

int RunChart(CArgs& args) {
    constexpr const char* kName = "chart";
    FileKind from;
    if (const int status = LoadLanguageAndFrom(args, kName, &from); status != kExitOk)
        return status;
    bool missing = false;
    const auto size = args.Value("--size", &missing);
    if (missing)
        return Fail(kName, "--size lacks its value (WxH)", kExitUsage);
    int width = kDefaultWidth, height = kDefaultHeight;
    if (size && !ParseSize(*size, &width, &height))
        return Fail(kName,
                    "size " + *size + " is not WxH with sides from " + std::to_string(kSmallest) +
                        " to " + std::to_string(kLargest),
                    kExitUsage);
    if (args.Rest().size() != 2)
        return Fail(kName, "give IN and OUT.png (see qmx-cli chart --help)", kExitUsage);
    const std::string in = args.Rest()[0], out = args.Rest()[1];

    Input input;
    if (const int status = ReadInput(kName, in, from, &input); status != kExitOk)
        return status;

    auto state = std::make_unique<CChartState>();
    PrepareOpenedChart(*state, *input.store, width, height);
    EnsureLabelFont(*state);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap picture;
    if (!picture.CreateBitmap(width, height))
        return Fail(kName, "no memory for the picture", kExitFailed);
    CBitmap* previous = dc.SelectObject(&picture);
    DrawChart(dc, *state, *input.store);
    dc.SelectObject(previous);
    std::string error;
    if (!picture.SaveAsPng(out, &error))
        return Fail(kName, out + ": " + error, kExitOutputUnwritable);
    return kExitOk;
}

} // namespace cli
