// The language libraries as the program sees them: loaded through CResourceLibrary, both
// carrying the same resources, each fit for the place its texts are shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/afxstrings.h"
#include "platform/core/resdata.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"

namespace {

using platform::CResourceLibrary;
using platform::DialogControl;
using platform::DialogTemplate;

// Pairs a library file with the language name it must report. The language also names each
// instance of the parameterized suite.
struct Library {
    const char* file;
    const char* language;
};
// googletest picks up this overload to print a Library parameter in failure output, showing its
// file name instead of raw bytes.
void PrintTo(const Library& library, std::ostream* out) { *out << library.file; }

constexpr Library kEnglish{"QMXEnRes.dll", "English"};
constexpr Library kChinese{"QMXCsRes.dll", "Chinese"};

// From QMX_BIN_DIR when given, else by the program's own name from beside the test program.
std::unique_ptr<CResourceLibrary> Load(const Library& library) {
    // Without QMX_BIN_DIR the bare file name goes to CResourceLibrary::Load, which decides where
    // to look.
    const char* dir = std::getenv("QMX_BIN_DIR");
    std::string name = dir ? std::string(dir) + "/" + library.file : library.file;
    std::string error;
    auto loaded = CResourceLibrary::Load(name, &error);
    // EXPECT rather than ASSERT, so a failed load still returns null. Each caller then ASSERTs on
    // the pointer to stop its own test.
    EXPECT_TRUE(loaded) << library.file << ": " << error;
    return loaded;
}

// Always returns at least one part, one more than the number of separators. For example "" gives
// {""}, and "a|b|" gives {"a", "b", ""}. Part counts therefore check separator counts exactly.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

// Number of integer conversions in a printf format, or -1 when it holds any other conversion
// or a lone '%'.
int IntConversions(const std::string& format) {
    // Scans each '%', skips "%%", then accepts any run of flags followed by width digits, with no
    // precision. For example "Page %d of %d" gives 2, "%0.1f" stops at '.' and gives -1, and "at
    // 50%" ends after the '%' and gives -1.
    int count = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        std::size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            i = j;
            continue;
        }
        // A space counts as a flag, so "50% done" reads as "% d" and counts as one conversion.
        while (j < format.size() && std::string("-+ 0#").find(format[j]) != std::string::npos)
            ++j;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])))
            ++j;
        if (j >= format.size() || (format[j] != 'd' && format[j] != 'i'))
            return -1;
        ++count;
        i = j;
    }
    return count;
}

// The mnemonic letter of a menu text ('&' before it, "&&" is a literal '&'), lower case; 0 when
// there is none, '?' when there is more than one.
char Mnemonic(const std::string& text) {
    // The loop stops one short of the end, so a trailing lone '&' is ignored. For example "Save
    // &As" gives 'a', "A&&B" gives 0, and "&File &Edit" gives '?'.
    char found = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        if (found)
            return '?';
        found = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return found;
}

// The numbers of the %1..%9 placeholders of a text, in order of appearance ("%%" is a '%'); the
// text with them taken out goes into *rest.
std::vector<int> Placeholders(const std::string& text, std::string* rest) {
    // "%%" is copied to *rest as both characters so that IntConversions later skips it. "%0" and a
    // '%' before a non-digit stay in *rest. For example "%2 of %1 (50%%)" gives {2, 1} with rest "
    // of  (50%%)".
    std::vector<int> numbers;
    rest->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            numbers.push_back(text[++i] - '0');
            continue;
        }
        rest->push_back(text[i]);
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            rest->push_back(text[++i]);
    }
    return numbers;
}

// Counts distinct numbers, not the highest. For example "%1 %1 %3" gives 2.
int PlaceholderCount(const std::string& text) {
    std::string rest;
    std::vector<int> numbers = Placeholders(text, &rest);
    return static_cast<int>(std::set<int>(numbers.begin(), numbers.end()).size());
}

// The placeholders a text must carry: each of 1..count at least once, no other.
bool HasPlaceholders(const std::string& text, int count) {
    std::string rest;
    std::vector<int> numbers = Placeholders(text, &rest);
    std::set<int> distinct(numbers.begin(), numbers.end());
    std::set<int> wanted;
    for (int n = 1; n <= count; ++n)
        wanted.insert(n);
    return distinct == wanted && IntConversions(rest) == 0;
}

// Plain and default push buttons both count as buttons.
bool IsPushButton(unsigned kind) { return kind == QMX_CTL_BUTTON || kind == QMX_CTL_DEFBUTTON; }

// Edges are half-open, so controls that only touch do not overlap. For example a.x=0, a.cx=10 and
// b.x=10 gives 10 < 10, which is false.
bool Overlap(const DialogControl& a, const DialogControl& b) {
    return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
}

// Edges are inclusive, so an inner control may share the outer control's border.
bool Contains(const DialogControl& outer, const DialogControl& inner) {
    return outer.x <= inner.x && outer.y <= inner.y && inner.x + inner.cx <= outer.x + outer.cx &&
           inner.y + inner.cy <= outer.y + outer.cy;
}

// Popups and separators carry no command and are left out. The order follows the menu.
std::vector<unsigned> MenuCommands(const CResourceLibrary& lib) {
    std::vector<unsigned> ids;
    for (const auto& item : lib.Menu())
        if (!(item.flags & (QMX_MF_POPUP | QMX_MF_SEPARATOR)))
            ids.push_back(item.id);
    return ids;
}

// Returns the first command item with this id. Popups and separators with the same id are passed
// over.
const platform::MenuItem* MenuItemOf(const CResourceLibrary& lib, unsigned id) {
    for (const auto& item : lib.Menu())
        if (item.id == id && !(item.flags & (QMX_MF_POPUP | QMX_MF_SEPARATOR)))
            return &item;
    return nullptr;
}

TEST(LangFormat, CountsOnlyIntegerConversions) {
    // Each case pairs a format with its expected count, where -1 means the format is rejected.
    const std::tuple<const char*, int> cases[] = {
        {"Ready", 0}, {"100%%", 0},    {"Page %d of %d", 2}, {"%5d", 1},
        {"CH%i", 1},  {"at 50%", -1},  {"%s", -1},           {"%0.1f", -1},
        {"%", -1},    {"50% done", 1}, // "% d" is a conversion with the space flag
    };
    for (const auto& [format, expected] : cases)
        EXPECT_EQ(IntConversions(format), expected) << format;
}

// ---- Both libraries hold the same resources under the same numbers -------------------------

class LangParity : public testing::Test {
protected:
    // An ASSERT in SetUp ends the test before its body when either library failed to load.
    void SetUp() override {
        en = Load(kEnglish);
        zh = Load(kChinese);
        ASSERT_TRUE(en && zh);
    }
    std::unique_ptr<CResourceLibrary> en, zh;
};

// Compares only which numbers exist, because the texts differ by language.
TEST_F(LangParity, SameStringNumbers) {
    std::set<unsigned> enIds, zhIds;
    for (const auto& [id, text] : en->Strings())
        enIds.insert(id);
    for (const auto& [id, text] : zh->Strings())
        zhIds.insert(id);
    EXPECT_EQ(enIds, zhIds);
}

// Every text the framework layer shows, found by its number in both libraries: in the library's
// language, with the placeholders of the framework's own English.
TEST_F(LangParity, EveryFrameworkTextIsInBothLibraries) {
    // Guards against the loop below passing with nothing to check.
    ASSERT_FALSE(platform::FrameworkStrings().empty());
    for (const platform::FrameworkString& s : platform::FrameworkStrings()) {
        // The placeholder count comes from the framework's English, not from either library.
        const int count = PlaceholderCount(s.english);
        for (const CResourceLibrary* lib : {en.get(), zh.get()}) {
            // ASSERT here, because String on a missing number would give nothing meaningful to
            // check.
            ASSERT_TRUE(lib->HasString(s.id)) << lib->Language() << " lacks " << s.id;
            EXPECT_TRUE(HasPlaceholders(lib->String(s.id), count))
                << lib->Language() << " " << s.id << ": " << lib->String(s.id);
        }
        // A Chinese text equal to the framework English means it was copied and not translated.
        EXPECT_NE(zh->String(s.id), s.english) << s.id;
    }
}

// An ASCII comma right after a Chinese character reads as English punctuation left behind.
TEST_F(LangParity, ChineseTextUsesFullWidthCommas) {
    auto afterHan = [](const std::string& text, std::size_t at) {
        // U+4E00..U+9FFF are three UTF-8 bytes led by 0xE4..0xE9.
        if (at < 3)
            return false;
        const auto lead = static_cast<unsigned char>(text[at - 3]);
        return lead >= 0xE4 && lead <= 0xE9;
    };
    // Every comma in every Chinese string is checked, not only the first one.
    for (const auto& [id, text] : zh->Strings())
        for (std::size_t at = text.find(','); at != std::string::npos; at = text.find(',', at + 1))
            EXPECT_FALSE(afterHan(text, at)) << "string " << id << ": " << text;
}

TEST_F(LangParity, FrameworkTextsComeFromTheInstalledLibraryElseInEnglish) {
    // The null library stands for none installed, where the framework falls back to its own
    // English.
    const struct {
        const CResourceLibrary* library;
        std::string untitled, pageOf;
    } cases[] = {
        {nullptr, "Untitled", "Page 3 of 7"},
        {en.get(), "Untitled", "Page 3 of 7"},
        {zh.get(), "无标题", "第 3 页 共 7 页"},
    };
    for (const auto& c : cases) {
        // This sets process-wide state, so the reset after the loop keeps later tests from
        // inheriting the Chinese library.
        platform::AfxSetResourceHandle(c.library);
        EXPECT_EQ(AfxLoadString(AFX_IDS_UNTITLED), c.untitled);
        // The framework fills %1 and %2 of the preview page text with "3" and "7".
        EXPECT_EQ(AfxFormatString2(AFX_IDS_PREVIEW_PAGE, "3", "7"), c.pageOf);
    }
    platform::AfxSetResourceHandle(nullptr);
}

TEST_F(LangParity, SameMenuStructureInTheSameOrder) {
    // Level, id and flags per item, in order. Texts are left out because they are translated.
    auto shape = [](const CResourceLibrary& lib) {
        std::vector<std::tuple<int, unsigned, unsigned>> items;
        for (const auto& item : lib.Menu())
            items.emplace_back(item.level, item.id, item.flags);
        return items;
    };
    EXPECT_EQ(shape(*en), shape(*zh));
}

TEST_F(LangParity, SameToolbarShortcutsAndPictures) {
    const auto& a = en->ToolbarResource();
    const auto& b = zh->ToolbarResource();
    EXPECT_EQ(a.ids, b.ids);
    // The strip bitmaps can only match pixel for pixel if the buttons are cut to the same size.
    EXPECT_EQ(std::tie(a.buttonWidth, a.buttonHeight), std::tie(b.buttonWidth, b.buttonHeight));
    EXPECT_EQ(a.bitmap.pixels, b.bitmap.pixels);
    EXPECT_EQ(en->Icon().pixels, zh->Icon().pixels);
    ASSERT_EQ(en->Accelerators().size(), zh->Accelerators().size());
    // Accelerators are compared pairwise in order, so the same pairs in a different order fail.
    for (std::size_t i = 0; i < en->Accelerators().size(); ++i)
        EXPECT_EQ(std::tie(en->Accelerators()[i].id, en->Accelerators()[i].keys),
                  std::tie(zh->Accelerators()[i].id, zh->Accelerators()[i].keys));
}

TEST_F(LangParity, SameDialogsWithTheSameControlsAndGeometry) {
    // Counts are compared first, so a dialog that exists only in the Chinese library also fails.
    ASSERT_EQ(en->Dialogs().size(), zh->Dialogs().size());
    for (const auto& [id, a] : en->Dialogs()) {
        const DialogTemplate* b = zh->Dialog(id);
        ASSERT_NE(b, nullptr) << "dialog " << id;
        EXPECT_EQ(std::tie(a.cx, a.cy), std::tie(b->cx, b->cy)) << "dialog " << id;
        ASSERT_EQ(a.controls.size(), b->controls.size()) << "dialog " << id;
        for (std::size_t i = 0; i < a.controls.size(); ++i) {
            const DialogControl& x = a.controls[i];
            const DialogControl& y = b->controls[i];
            // Every field except the control text is compared, because only the text is
            // translated.
            EXPECT_EQ(std::tie(x.kind, x.id, x.x, x.y, x.cx, x.cy, x.style, x.items),
                      std::tie(y.kind, y.id, y.x, y.y, y.cx, y.cy, y.style, y.items))
                << "dialog " << id << " control #" << i << " (id " << x.id << ")";
        }
    }
}

// ---- Each library on its own ---------------------------------------------------------------

class LangLibrary : public testing::TestWithParam<Library> {
protected:
    void SetUp() override {
        lib = Load(GetParam());
        ASSERT_TRUE(lib);
    }
    // Throws instead of returning null so that callers can bind a reference. googletest reports
    // the exception as a failure of that test.
    const DialogTemplate& Dialog(unsigned id) {
        const DialogTemplate* d = lib->Dialog(id);
        if (!d)
            throw std::runtime_error("missing dialog " + std::to_string(id));
        return *d;
    }
    std::unique_ptr<CResourceLibrary> lib;
};

TEST_P(LangLibrary, ReportsItsLanguage) { EXPECT_EQ(lib->Language(), GetParam().language); }

// Each number must give a non-empty text in this library.
TEST_P(LangLibrary, HoldsEveryStringTheProgramLoads) {
    const unsigned ids[] = {
        IDR_MAINFRAME,
        AFX_IDS_IDLEMESSAGE,
        ID_INDICATOR_CAPS,
        ID_INDICATOR_NUM,
        ID_INDICATOR_SCRL,
        IDS_COL_INDEX,
        IDS_COL_TIME,
        IDS_CHANNEL_LABEL,
        IDS_UNIT_HOURS,
        IDS_UNIT_MINUTES,
        IDS_UNIT_SECONDS,
        IDS_UNKNOWN_MODEL,
        IDS_PRINT_TITLE_LINE,
        IDS_HEADER_TYPE,
        IDS_HEADER_MANUFACTURER,
        IDS_HEADER_HUMIDITY,
        IDS_HEADER_OPERATOR,
        IDS_HEADER_DATE,
        IDS_HEADER_NUMBER,
        IDS_PRINT_FOOTER,
        IDS_REPORT_TITLE,
        IDS_COL_READING,
        IDS_COMM_FAILED,
        IDS_PORT_OPEN_FAILED,
        IDS_NO_ANSWER,
        IDS_READING_OUT_OF_RANGE,
        IDS_READING_ERROR,
        IDS_COL_NAME,
        IDS_COL_CHANNEL,
        IDS_GROUP_LABEL,
        IDS_GROUP_COLLAPSED,
        IDS_GROUP_EXPANDED,
        IDS_FIRST_READ_FAILED,
        IDS_READING_CODE7777,
        IDS_COL_SHIFT,
        IDS_NOT_UDISK_FILE,
        IDS_TEXT_FILTER,
        IDS_UDISK_FILTER,
        IDS_RANGE_AUTO_SAVE,
        IDS_RANGE_INTERVAL,
        IDS_RANGE_RECORD_HOURS,
        IDS_CLOSE_WHILE_RECORDING,
        IDS_UNSAVED_RECORDING,
        IDS_SAVE_FAILED_WAYS,
        IDS_PATH_TOO_LONG,
        IDS_AUTOSAVE_FAILED,
        IDS_AUTOSAVE_FAILING_STATUS,
        IDS_AUTOSAVE_RECOVERED_STATUS,
        IDS_NO_FILE_STATUS,
        IDS_NOT_A_FILE,
        ID_INDICATOR_RECORDING,
        IDS_STATE_RECORDING,
        IDS_STATE_PAUSED,
        IDS_STATE_RECOVERING,
        IDS_STATE_ENDED,
        IDS_RECORDING_PANE,
        IDS_RECORDING_NO_FILE,
        IDS_CLOSE_WHILE_PAUSED,
        IDS_END_PAUSED_TEST,
        IDS_UNSAVED_PAUSED,
        IDS_REASON_NO_FOLDER,
        IDS_REASON_NO_PERMISSION,
        IDS_REASON_DISK_FULL,
        IDS_REASON_READ_ONLY,
        IDS_REASON_NAME_TOO_LONG,
        IDS_REASON_OTHER,
        IDS_RECOVERY_FOUND,
        IDS_RECOVERY_STATUS,
        IDS_WRONG_INSTRUMENT,
        IDS_QMX_GROUPS,
        IDS_LINK_BUSY,
        IDS_SPREADSHEET_BAD_READING,
        IDS_FILE_LINE_COLUMN,
        IDS_TEXT_CODE_PAGE,
        IDS_XLSX_FILTER,
        IDS_EXPORT_REPLACE,
        IDS_TEST_BLOCK_DAMAGED,
        IDS_SUMMARY_TITLE,
        IDS_SUMMARY_COLUMNS,
        IDS_SUMMARY_PASS,
        IDS_SUMMARY_FAIL,
        IDS_SUMMARY_NO_READING,
        IDS_TEST_BLOCK_MISSING,
        IDS_TEST_BLOCK_ENDS_EARLY,
        IDS_TEST_BLOCK_VERSION,
        IDS_TEST_BLOCK_TRAILING,
        IDS_TEST_BLOCK_CHECK_SUM,
        IDS_TEST_BLOCK_BAD_LIMIT,
        IDS_TEST_BLOCK_BAD_RULE,
        IDS_TEST_BLOCK_TOO_MANY_EVENTS,
        IDS_TEST_BLOCK_BAD_EVENT,
        IDS_TEST_BLOCK_TOO_LONG,
        IDS_TEST_BLOCK_UNREADABLE,
        IDS_RISE_DIVISION,
        IDS_SUMMARY_AMBIENT,
        IDS_SUMMARY_RULE,
        IDS_SUMMARY_NONE,
        IDS_SUMMARY_RULE_CHANGE,
        IDS_SUMMARY_RULE_READINGS,
        IDS_SUMMARY_NOT_RISING,
        IDS_SUMMARY_STEADY,
        IDS_SUMMARY_NOT_REACHED,
        IDS_SUMMARY_VERDICT,
        IDS_SUMMARY_EVENTS,
        IDS_SUMMARY_MORE_EVENTS,
        IDS_SUMMARY_SIGNATURE,
        IDS_SUMMARY_DATE,
        IDS_EVENT_LIMIT,
        IDS_EVENT_LIMIT_BACK,
        IDS_EVENT_RISE_LIMIT,
        IDS_EVENT_RISE_LIMIT_BACK,
        IDS_EVENT_STEADY,
        IDS_EVENT_LOST,
        IDS_EVENT_FOUND,
        IDS_EVENT_PAUSED,
        IDS_EVENT_RESUMED,
        IDS_EVENT_NOTE,
        IDS_RISE_BAD_AMBIENT,
        IDS_RISE_BAD_WATCHED,
        IDS_RISE_BAD_LIMITS,
        IDS_RISE_BAD_RISE_LIMITS,
        IDS_RISE_BAD_RULE,
        IDS_RISE_BAD_STOP_AFTER,
        IDS_RISE_UNUSABLE,
        IDS_RISE_STEADY_STATUS,
        IDS_RISE_OVER_STATUS,
        IDS_EVENT_COLUMNS,
        IDS_LAB_COLUMNS,
        IDS_LAB_STATUS,
        IDS_LAB_AWAY,
        IDS_LAB_NO_LIMITS,
        IDS_LAB_WITHIN,
        IDS_LAB_OVER,
        IDS_LAB_STEADY_SINCE,
        IDS_LAB_NOT_STEADY,
        IDS_LAB_NO_RULE,
        IDS_LAB_SILENT,
        IDS_LAB_RECORDING,
        IDS_WATCHING_TITLE,
        IDS_STATE_WATCHING,
        IDS_STATE_WATCH_ENDED,
        IDS_WATCH_AWAY,
        IDS_WATCH_CANNOT,
    };
    for (unsigned id : ids)
        EXPECT_FALSE(lib->String(id).empty()) << "string " << id;
    // Both ends of the event-kind range are included.
    for (unsigned id = IDS_EVENT_KIND_FIRST; id <= IDS_EVENT_KIND_LAST; ++id)
        EXPECT_FALSE(lib->String(id).empty()) << "string " << id;
    // Four columns means exactly three '|' separators.
    EXPECT_EQ(Split(lib->String(IDS_EVENT_COLUMNS), '|').size(), 4u);
    for (unsigned id : {IDS_STORE_BAD_URL, IDS_STORE_FAILING, IDS_STORE_BACK,
                        IDS_STORE_SERVER_WAITING, IDS_STORE_URL_REFUSED, IDS_ARCHIVE_COUNT,
                        IDS_ARCHIVE_READ_ONLY, IDS_ARCHIVE_FAILED, IDS_ARCHIVE_RUNNING})
        EXPECT_FALSE(lib->String(id).empty()) << "string " << id;
    EXPECT_EQ(Split(lib->String(IDS_ARCHIVE_COLUMNS), '|').size(), 10u);
    EXPECT_EQ(Split(lib->String(IDS_LAB_COLUMNS), '|').size(), 11u);
}

TEST_P(LangLibrary, FormatStringsCarryExactlyTheConversionsOfTheirRole) {
    const std::map<unsigned, int> required = {
        {IDS_CHANNEL_LABEL, 1},    // channel within its group
        {IDS_GROUP_LABEL, 1},      // group number
        {IDS_PRINT_FOOTER, 2},     // page, page count
        {IDS_FILE_LINE, 1},        // line of a file
        {IDS_FILE_LINE_COLUMN, 2}, // line and column of a file
    };
    // Texts filled by the framework's AfxFormatString: %1, %2, ... instead.
    std::map<unsigned, int> placeholders = {
        {IDS_RANGE_AUTO_SAVE, 2},      // bounds
        {IDS_RANGE_INTERVAL, 3},       // bounds in seconds, the upper one in hours
        {IDS_RANGE_RECORD_HOURS, 2},   // bounds
        {IDS_RECORDING_PANE, 4},       // state, elapsed time, sample count, file
        {IDS_RECOVERY_STATUS, 1},      // the copy's path
        {IDS_WRONG_INSTRUMENT, 2},     // the instrument found, the one the settings name
        {IDS_QMX_GROUPS, 2},           // model tag, group count
        {IDS_TEMP_DIVISION, 1},        // degrees per division
        {IDS_RISE_DIVISION, 1},        // kelvin per division
        {IDS_TIME_DIVISION, 2},        // units per division, the unit
        {IDS_STORE_BAD_URL, 1},        // the URL
        {IDS_STORE_FAILING, 1},        // the reason
        {IDS_STORE_SERVER_WAITING, 1}, // the count
        {IDS_STORE_URL_REFUSED, 1},    // the URL typed
        {IDS_ARCHIVE_COUNT, 2},        // shown, stored
        {IDS_ARCHIVE_READ_ONLY, 1},    // the test's date and station
        {IDS_ARCHIVE_FAILED, 1},       // the reason
        {IDS_LAB_STATUS, 2},           // running tests, the time read
        {IDS_LAB_AWAY, 1},             // the reason
        {IDS_LAB_STEADY_SINCE, 1},     // elapsed time
        {IDS_WATCHING_TITLE, 2},       // station, type
        {IDS_WATCH_AWAY, 1},           // the reason
        {IDS_WATCH_CANNOT, 1},         // the reason
    };
    // A framework text's count from its English overrides any entry above with the same number.
    for (const platform::FrameworkString& s : platform::FrameworkStrings())
        placeholders[s.id] = PlaceholderCount(s.english);
    // Texts the program fills in itself, each %s in turn with a file, a reason or a time.
    const std::map<unsigned, int> filled = {
        {IDS_SAVE_FAILED_WAYS, 1},
        {IDS_PATH_TOO_LONG, 2},
        {IDS_AUTOSAVE_FAILED, 1},
        {IDS_AUTOSAVE_FAILING_STATUS, 1},
        {IDS_AUTOSAVE_RECOVERED_STATUS, 2},
        {IDS_NOT_A_FILE, 1},
        {IDS_REASON_OTHER, 1},
        {IDS_RECOVERY_FOUND, 1},
        {IDS_TEXT_CODE_PAGE, 1},
        {IDS_EXPORT_REPLACE, 1},
        {IDS_SUMMARY_AMBIENT, 1},
        {IDS_SUMMARY_RULE, 1},
        {IDS_SUMMARY_RULE_CHANGE, 2},
        {IDS_SUMMARY_RULE_READINGS, 3},
        {IDS_SUMMARY_STEADY, 1},
        {IDS_SUMMARY_VERDICT, 1},
        {IDS_SUMMARY_MORE_EVENTS, 1},
        {IDS_EVENT_LIMIT, 3},
        {IDS_EVENT_LIMIT_BACK, 2},
        {IDS_EVENT_RISE_LIMIT, 3},
        {IDS_EVENT_RISE_LIMIT_BACK, 2},
        {IDS_EVENT_NOTE, 1},
        {IDS_RISE_STEADY_STATUS, 1},
        {IDS_RISE_OVER_STATUS, 1},
        {IDS_TEST_BLOCK_MISSING, 1},
        {IDS_TEST_BLOCK_VERSION, 1},
        {IDS_TEST_BLOCK_UNREADABLE, 1},
    };
    // A string is checked by the first map that lists it: filled, then placeholders, then
    // required. Strings in none of them fall to the last check.
    for (const auto& [id, text] : lib->Strings()) {
        if (auto f = filled.find(id); f != filled.end()) {
            int count = 0;
            // Each '%' found must start "%s". The next search begins two bytes later, so "%s%s"
            // counts 2. A "%%" counts once and fails the compare, as does a trailing lone '%'.
            for (std::size_t at = text.find('%'); at != std::string::npos;
                 at = text.find('%', at + 2), ++count)
                EXPECT_EQ(text.compare(at, 2, "%s"), 0) << "string " << id << ": " << text;
            EXPECT_EQ(count, f->second) << "string " << id << ": " << text;
            continue;
        }
        if (auto p = placeholders.find(id); p != placeholders.end()) {
            EXPECT_TRUE(HasPlaceholders(text, p->second)) << "string " << id << ": " << text;
            continue;
        }
        auto it = required.find(id);
        // Strings with no listed role must give 0. A stray %s or an unlisted %1 makes
        // IntConversions return -1 and fails too.
        EXPECT_EQ(IntConversions(text), it == required.end() ? 0 : it->second)
            << "string " << id << ": " << text;
    }
}

TEST_P(LangLibrary, StringsFitWhereTheyAreShown) {
    // Rejects empty text and any space, tab or line break.
    auto singleWord = [](const std::string& s) {
        return !s.empty() && s.find_first_of(" \t\r\n") == std::string::npos;
    };
    // A byte of 0x80 or above is not alphanumeric in the default C locale. Text that opens with a
    // multi-byte character passes, as does a leading space or punctuation mark.
    auto readsAfterPortName = [](const std::string& s) {
        return !s.empty() && !std::isalnum(static_cast<unsigned char>(s[0]));
    };
    // Fails when the text ends in ':' or holds the three-byte sequence anywhere, not only at its
    // end.
    auto takesAppendedColon = [](const std::string& s) {
        return !s.empty() && s.back() != ':' && s.find("\xEF\xBC\x9A") == std::string::npos;
    };
    struct Rule {
        const char* why;
        // The captureless lambdas above convert to this plain function pointer.
        bool (*holds)(const std::string&);
        std::vector<unsigned> ids;
    };
    const Rule rules[] = {
        {"one token of spreadsheet text",
         singleWord,
         {IDS_COL_TIME, IDS_READING_OUT_OF_RANGE, IDS_READING_ERROR, IDS_READING_CODE7777}},
        {"shown right after the port name", readsAfterPortName, {IDS_PORT_OPEN_FAILED}},
        {"printed with ':' after it",
         takesAppendedColon,
         {IDS_HEADER_TYPE, IDS_HEADER_MANUFACTURER, IDS_HEADER_HUMIDITY, IDS_HEADER_OPERATOR,
          IDS_HEADER_DATE, IDS_HEADER_NUMBER}},
    };
    // Every string of every rule is checked, and the failure message names the rule's reason.
    for (const Rule& rule : rules)
        for (unsigned id : rule.ids)
            EXPECT_TRUE(rule.holds(lib->String(id)))
                << "string " << id << " \"" << lib->String(id) << "\" is " << rule.why;
}

TEST_P(LangLibrary, DocumentStringHasTheSevenFieldsOfARecordingFile) {
    // Exactly six '\n' separators and no empty field.
    std::vector<std::string> fields = Split(lib->String(IDR_MAINFRAME), '\n');
    ASSERT_EQ(fields.size(), 7u);
    for (const std::string& field : fields)
        EXPECT_FALSE(field.empty());
    // Field 3 must mention the pattern and field 4 must be exactly the extension.
    EXPECT_NE(fields[3].find("(*.qmx)"), std::string::npos) << fields[3];
    EXPECT_EQ(fields[4], ".qmx");
    EXPECT_EQ(fields[5].find_first_of(" \t"), std::string::npos) << "registry type id";
}

TEST_P(LangLibrary, EveryCommandOfTheProgramHasAMenuItem) {
    const unsigned commands[] = {
        ID_FILE_NEW,         ID_FILE_OPEN,         ID_FILE_SAVE,   ID_FILE_OPEN_XLS,
        ID_FILE_EXPORT_XLS,  ID_FILE_IMPORT_UDISK, ID_FILE_PRINT,  ID_FILE_PRINT_PREVIEW,
        ID_FILE_PRINT_SETUP, ID_FILE_MRU_FILE1,    ID_APP_EXIT,    ID_RECORD_START,
        ID_RECORD_PAUSE,     ID_RECORD_RESUME,     ID_VIEW_TABLE,  ID_SYSTEM_SETTINGS,
        ID_REPORT_HEADER,    ID_APP_ABOUT,         ID_RECORD_STOP, ID_VIEW_EVENTS,
        ID_FILE_ARCHIVE,     ID_VIEW_LAB_OVERVIEW, ID_VIEW_RISES,
    };
    // Each command must appear as a command item, not merely as a popup or separator id.
    for (unsigned id : commands)
        EXPECT_NE(MenuItemOf(*lib, id), nullptr) << "command " << id;
}

TEST_P(LangLibrary, MenuNestsUnderPopupsWithOneMnemonicPerItem) {
    const auto& menu = lib->Menu();
    ASSERT_FALSE(menu.empty());
    // Top-level items share the key menu.size(), which is no valid index, so their mnemonics are
    // checked against each other.
    std::map<std::size_t, std::set<char>> usedByPopup; // index of the popup -> mnemonics
    // Entry k holds the index of the popup open at level k, so an item at level L hangs under
    // entry L-1.
    std::vector<std::size_t> openPopups;               // by level
    for (std::size_t i = 0; i < menu.size(); ++i) {
        const auto& item = menu[i];
        ASSERT_GE(item.level, 0);
        // An item may go at most one level deeper than the popups open above it.
        ASSERT_LE(static_cast<std::size_t>(item.level), openPopups.size()) << item.text;
        // Popups must sit exactly at level 0 and every level-0 item must be a popup, so submenus
        // inside popups fail here.
        EXPECT_EQ(item.level == 0, (item.flags & QMX_MF_POPUP) != 0) << item.text;
        if (item.flags & QMX_MF_POPUP) {
            // A popup must be followed right away by at least one child one level down.
            ASSERT_TRUE(i + 1 < menu.size() && menu[i + 1].level == item.level + 1)
                << "empty popup " << item.text;
        }
        std::size_t parent =
            item.level == 0 ? menu.size() : openPopups[static_cast<std::size_t>(item.level - 1)];
        if (!(item.flags & QMX_MF_SEPARATOR)) {
            char m = Mnemonic(item.text);
            EXPECT_TRUE(m && m != '?') << "mnemonic of " << item.text;
            // A mnemonic must be unique among the items under the same parent.
            EXPECT_TRUE(usedByPopup[parent].insert(m).second) << "repeated mnemonic " << item.text;
        }
        // Stepping back out drops the deeper popups. For example after File(0), New(1), Edit(0),
        // the list is cut to size 0 at Edit and then holds only Edit's index.
        openPopups.resize(static_cast<std::size_t>(item.level));
        if (item.flags & QMX_MF_POPUP)
            openPopups.push_back(i);
    }
}

TEST_P(LangLibrary, MenuShortcutTextsMatchTheAccelerators) {
    // The shortcut text is whatever follows the first tab in a menu text, keyed by command id.
    std::map<unsigned, std::string> shown;
    for (const auto& item : lib->Menu()) {
        std::size_t tab = item.text.find('\t');
        if (tab != std::string::npos)
            shown[item.id] = item.text.substr(tab + 1);
    }
    std::map<unsigned, std::string> accels;
    for (const auto& a : lib->Accelerators())
        EXPECT_TRUE(accels.emplace(a.id, a.keys).second) << "two shortcuts for " << a.id;
    EXPECT_FALSE(accels.empty());
    // The maps must be equal both ways, so a shortcut missing from the menu fails, as does menu
    // text with no accelerator.
    EXPECT_EQ(shown, accels);
}

// Each id's string must split on '\n' into exactly two non-empty parts.
TEST_P(LangLibrary, EveryCommandHasAPromptAndATooltip) {
    std::vector<unsigned> ids = MenuCommands(*lib);
    // Zero ids in the toolbar are not buttons and have no string.
    for (unsigned id : lib->ToolbarResource().ids)
        if (id != 0)
            ids.push_back(id);
    for (unsigned id : ids) {
        std::vector<std::string> parts = Split(lib->String(id), '\n');
        EXPECT_TRUE(parts.size() == 2 && !parts[0].empty() && !parts[1].empty())
            << "string " << id << ": \"" << lib->String(id) << "\"";
    }
}

TEST_P(LangLibrary, ToolbarButtonsAreMenuCommandsWithAPictureEach) {
    const auto& tb = lib->ToolbarResource();
    std::vector<unsigned> menu = MenuCommands(*lib);
    int buttons = 0;
    for (unsigned id : tb.ids)
        if (id != 0) {
            ++buttons;
            // A button must also be reachable from the menu.
            EXPECT_NE(std::find(menu.begin(), menu.end(), id), menu.end()) << "button " << id;
        }
    ASSERT_GT(buttons, 0);
    // The bitmap is one strip of equal button cells. For example 5 buttons 16 wide need a width of
    // 80.
    ASSERT_EQ(tb.bitmap.width, buttons * tb.buttonWidth);
    ASSERT_EQ(tb.bitmap.height, tb.buttonHeight);
    std::set<std::vector<std::uint32_t>> pictures;
    for (int b = 0; b < buttons; ++b) {
        std::vector<std::uint32_t> picture;
        // Cell b's pixel (x, y) sits at y * width + b * buttonWidth + x in the row-major strip.
        for (int y = 0; y < tb.bitmap.height; ++y)
            for (int x = 0; x < tb.buttonWidth; ++x)
                picture.push_back(tb.bitmap.pixels[static_cast<std::size_t>(
                    y * tb.bitmap.width + b * tb.buttonWidth + x)]);
        // A cell whose pixels all have a zero top byte counts as blank.
        EXPECT_TRUE(std::any_of(picture.begin(), picture.end(),
                                [](std::uint32_t p) { return (p >> 24) != 0; }))
            << "button " << b << " is blank";
        // Whole cells are compared, so two buttons must not share the same picture.
        EXPECT_TRUE(pictures.insert(picture).second) << "button " << b << " repeats a picture";
    }
}

TEST_P(LangLibrary, FrameIconIsASquarePicture) {
    const auto& icon = lib->Icon();
    // ASSERT first, so a 0 by 0 icon cannot pass the equality check below.
    ASSERT_GT(icon.width, 0);
    EXPECT_EQ(icon.width, icon.height);
    EXPECT_TRUE(std::any_of(icon.pixels.begin(), icon.pixels.end(),
                            [](std::uint32_t p) { return (p >> 24) != 0; }));
}

TEST_P(LangLibrary, DialogsHoldTheControlsTheProgramBinds) {
    struct Required {
        unsigned dialog, id, kind;
        // Only these bits are checked. Other style bits on the control are allowed.
        unsigned style = 0; // bits that must be set
    };
    std::vector<Required> required = {
        {IDD_ABOUTBOX, IDOK, QMX_CTL_DEFBUTTON},
        {IDD_MAIN_FORM, IDC_TIME_SCROLL, QMX_CTL_HSCROLL},
        {IDD_MAIN_FORM, IDC_TIME_DIV_EDIT, QMX_CTL_EDIT},
        {IDD_MAIN_FORM, IDC_TIME_DIV_SPIN, QMX_CTL_SPIN},
        {IDD_MAIN_FORM, IDC_TEMP_DIV_EDIT, QMX_CTL_EDIT},
        {IDD_MAIN_FORM, IDC_TEMP_DIV_SPIN, QMX_CTL_SPIN},
        {IDD_MAIN_FORM, IDC_TEMP_BOTTOM_EDIT, QMX_CTL_EDIT},
        {IDD_MAIN_FORM, IDC_TEMP_BOTTOM_SPIN, QMX_CTL_SPIN},
        {IDD_MAIN_FORM, IDC_DATA_LIST, QMX_CTL_LISTVIEW},
        {IDD_MAIN_FORM, IDC_CHANNEL_LIST, QMX_CTL_LISTVIEW, QMX_CS_CHECKBOXES},
        {IDD_MAIN_FORM, IDC_SHOW_ALL, QMX_CTL_BUTTON},
        {IDD_MAIN_FORM, IDC_APPLY, QMX_CTL_BUTTON},
        {IDD_MAIN_FORM, IDC_FIT_TIME, QMX_CTL_BUTTON},
        {IDD_MAIN_FORM, IDC_FIT_TEMP, QMX_CTL_BUTTON},
        {IDD_MAIN_FORM, IDC_FIT_TEMP2, QMX_CTL_BUTTON},
        {IDD_MAIN_FORM, IDC_ELAPSED_TIME, QMX_CTL_EDIT},
        {IDD_MAIN_FORM, IDC_CHART, QMX_CTL_CHILD},
        {IDD_MAIN_FORM, IDC_SCALE_FRAME, QMX_CTL_GROUPBOX},
        {IDD_MAIN_FORM, IDC_TIME_UNIT, QMX_CTL_STATIC},
        {IDD_MAIN_FORM, IDC_TEMP_DIV_LABEL, QMX_CTL_STATIC},
        {IDD_MAIN_FORM, IDC_TEMP_BOTTOM_LABEL, QMX_CTL_STATIC},
        {IDD_MAIN_FORM, IDC_ELAPSED_LABEL, QMX_CTL_STATIC},
        {IDD_SETTINGS, IDC_DETECT, QMX_CTL_BUTTON},
        {IDD_SETTINGS, IDC_READ_CHANNELS, QMX_CTL_BUTTON},
        {IDD_SETTINGS, IDC_WRITE_CHANNELS, QMX_CTL_BUTTON},
        {IDD_SETTINGS, IDC_COM_PORT, QMX_CTL_COMBOBOX},
        {IDD_SETTINGS, IDC_INSTRUMENT_TYPE, QMX_CTL_COMBOBOX},
        {IDD_SETTINGS, IDC_GROUP_COUNT, QMX_CTL_COMBOBOX},
        {IDD_SETTINGS, IDC_SAMP_INTERVAL, QMX_CTL_EDIT},
        {IDD_SETTINGS, IDC_AUTO_SAVE, QMX_CTL_EDIT},
        {IDD_SETTINGS, IDC_SAVE_TIME, QMX_CTL_EDIT},
        {IDD_SETTINGS, IDC_COLOR_PRINT, QMX_CTL_CHECKBOX},
        {IDD_SETTINGS, IDC_PRINT_CH_MARK, QMX_CTL_CHECKBOX},
        {IDD_SETTINGS, IDC_PRINT_HEADER, QMX_CTL_CHECKBOX},
        {IDD_SETTINGS, IDOK, QMX_CTL_DEFBUTTON},
        {IDD_SETTINGS, IDCANCEL, QMX_CTL_BUTTON},
        {IDD_REPORT_HEADER, IDC_HEADER_MANUFACTURER, QMX_CTL_EDIT},
        {IDD_REPORT_HEADER, IDC_HEADER_TYPE, QMX_CTL_EDIT},
        {IDD_REPORT_HEADER, IDC_HEADER_NUMBER, QMX_CTL_EDIT},
        {IDD_REPORT_HEADER, IDC_HEADER_HUMIDITY, QMX_CTL_EDIT},
        {IDD_REPORT_HEADER, IDC_HEADER_OPERATOR, QMX_CTL_EDIT},
        {IDD_REPORT_HEADER, IDC_HEADER_DATE, QMX_CTL_EDIT},
        {IDD_REPORT_HEADER, IDOK, QMX_CTL_DEFBUTTON},
        {IDD_REPORT_HEADER, IDCANCEL, QMX_CTL_BUTTON},
        {IDD_TEST_SETUP, IDC_RISE_AMBIENT, QMX_CTL_EDIT},
        {IDD_TEST_SETUP, IDC_RISE_WATCHED, QMX_CTL_EDIT},
        {IDD_TEST_SETUP, IDC_RISE_LIMITS, QMX_CTL_EDIT},
        {IDD_TEST_SETUP, IDC_RISE_RISE_LIMITS, QMX_CTL_EDIT},
        {IDD_TEST_SETUP, IDC_RISE_RULE, QMX_CTL_EDIT},
        {IDD_TEST_SETUP, IDC_RISE_STOP, QMX_CTL_CHECKBOX},
        {IDD_TEST_SETUP, IDC_RISE_STOP_AFTER, QMX_CTL_EDIT},
        {IDD_TEST_SETUP, IDOK, QMX_CTL_DEFBUTTON},
        {IDD_TEST_SETUP, IDCANCEL, QMX_CTL_BUTTON},
        {IDD_NOTE, IDC_NOTE_TEXT, QMX_CTL_EDIT},
        {IDD_NOTE, IDOK, QMX_CTL_DEFBUTTON},
        {IDD_EVENTS, IDC_EVENT_LIST, QMX_CTL_LISTVIEW},
        {IDD_EVENTS, IDOK, QMX_CTL_DEFBUTTON},
        {IDD_SETTINGS, IDC_STORE_URL, QMX_CTL_EDIT},
        {IDD_SETTINGS, IDC_STORE_STATION, QMX_CTL_EDIT},
        {IDD_ARCHIVE, IDC_ARCHIVE_SEARCH, QMX_CTL_EDIT},
        {IDD_ARCHIVE, IDC_ARCHIVE_LIST, QMX_CTL_LISTVIEW},
        {IDD_ARCHIVE, IDC_ARCHIVE_COUNT, QMX_CTL_STATIC},
        {IDD_ARCHIVE, IDC_ARCHIVE_OPEN, QMX_CTL_DEFBUTTON},
        {IDD_ARCHIVE, IDC_ARCHIVE_EXPORT, QMX_CTL_BUTTON},
        {IDD_ARCHIVE, IDCANCEL, QMX_CTL_BUTTON},
        {IDD_LAB_OVERVIEW, IDC_LAB_LIST, QMX_CTL_LISTVIEW},
        {IDD_LAB_OVERVIEW, IDC_LAB_STATUS, QMX_CTL_STATIC},
        {IDD_LAB_OVERVIEW, IDC_LAB_WATCH, QMX_CTL_DEFBUTTON},
        {IDD_LAB_OVERVIEW, IDCANCEL, QMX_CTL_BUTTON},
    };
    // Group and channel boxes are looked up by consecutive ids: IDC_GROUP1 to IDC_GROUP1+7, and
    // IDC_CH1 to IDC_CH1+63.
    for (unsigned g = 0; g < 8; ++g)
        required.push_back({IDD_SETTINGS, IDC_GROUP1 + g, QMX_CTL_CHECKBOX});
    for (unsigned c = 0; c < 64; ++c)
        required.push_back({IDD_SETTINGS, IDC_CH1 + c, QMX_CTL_CHECKBOX});

    for (const Required& r : required) {
        // Dialog throws when the dialog itself is missing.
        const DialogControl* control = Dialog(r.dialog).Find(r.id);
        ASSERT_NE(control, nullptr) << "dialog " << r.dialog << " control " << r.id;
        EXPECT_EQ(control->kind, r.kind) << "dialog " << r.dialog << " control " << r.id;
        EXPECT_EQ(control->style & r.style, r.style)
            << "dialog " << r.dialog << " control " << r.id;
    }
    // The about box must also hold an icon control, whatever its id.
    const auto& about = Dialog(IDD_ABOUTBOX).controls;
    EXPECT_TRUE(std::any_of(about.begin(), about.end(),
                            [](const DialogControl& c) { return c.kind == QMX_CTL_ICON; }));
}

TEST_P(LangLibrary, SpinsFollowTheirBuddyEditsDirectly) {
    const std::map<unsigned, unsigned> buddies = {
        {IDC_TIME_DIV_SPIN, IDC_TIME_DIV_EDIT},
        {IDC_TEMP_DIV_SPIN, IDC_TEMP_DIV_EDIT},
        {IDC_TEMP_BOTTOM_SPIN, IDC_TEMP_BOTTOM_EDIT},
    };
    int spins = 0;
    // Spins are gathered from every dialog, not only the main form.
    for (const auto& [dialogId, dialog] : lib->Dialogs())
        for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
            const DialogControl& spin = dialog.controls[i];
            if (spin.kind != QMX_CTL_SPIN)
                continue;
            ++spins;
            // A spin's buddy is the control just before it in tab order, so a spin cannot come
            // first.
            ASSERT_GT(i, 0u) << "spin " << spin.id << " has no buddy";
            const DialogControl& buddy = dialog.controls[i - 1];
            // at throws for a spin not listed in buddies, which fails the test.
            EXPECT_EQ(buddy.id, buddies.at(spin.id));
            EXPECT_EQ(buddy.kind, QMX_CTL_EDIT) << "buddy of " << spin.id;
            // For example an edit at x=10 with cx=40 needs its spin at x=50, on the same row.
            EXPECT_EQ(spin.x, buddy.x + buddy.cx) << "spin " << spin.id << " beside its buddy";
            EXPECT_EQ(spin.y, buddy.y) << "spin " << spin.id;
        }
    // The total across all dialogs must match the map, so extra spins fail.
    EXPECT_EQ(spins, static_cast<int>(buddies.size()));
}

TEST_P(LangLibrary, ComboBoxesOfferTheirItemsInOrder) {
    const DialogTemplate& settings = Dialog(IDD_SETTINGS);
    const std::pair<unsigned, std::vector<std::string>> fixed[] = {
        {IDC_INSTRUMENT_TYPE, {"QM-1", "QM-2", "QM-X"}},
        {IDC_COM_PORT, {"COM1", "COM2", "COM3", "COM4"}},
    };
    for (const auto& [id, items] : fixed) {
        ASSERT_NE(settings.Find(id), nullptr) << "combo " << id;
        EXPECT_EQ(settings.Find(id)->items, items) << "combo " << id;
    }
    ASSERT_NE(settings.Find(IDC_GROUP_COUNT), nullptr);
    const auto& groups = settings.Find(IDC_GROUP_COUNT)->items;
    ASSERT_EQ(groups.size(), 8u);
    // atoi reads only the leading digits, so the texts must start "1" to "8" in order but may
    // carry translated text after the number.
    for (std::size_t i = 0; i < groups.size(); ++i)
        EXPECT_EQ(std::atoi(groups[i].c_str()), static_cast<int>(i + 1)) << groups[i];
}

TEST_P(LangLibrary, ChannelBoxesSitInOneRowPerGroup) {
    const DialogTemplate& settings = Dialog(IDD_SETTINGS);
    for (unsigned g = 0; g < 8; ++g) {
        const DialogControl* group = settings.Find(IDC_GROUP1 + g);
        ASSERT_NE(group, nullptr);
        int left = group->x;
        for (unsigned k = 0; k < 8; ++k) {
            // Channel ids run eight per group: group g, box k is IDC_CH1 + 8g + k.
            const DialogControl* channel = settings.Find(IDC_CH1 + 8 * g + k);
            ASSERT_NE(channel, nullptr);
            EXPECT_EQ(channel->y, group->y) << "channel " << 8 * g + k + 1;
            // Boxes sit strictly left to right, starting to the right of their group's checkbox.
            EXPECT_GT(channel->x, left) << "channel " << 8 * g + k + 1;
            left = channel->x;
        }
    }
}

TEST_P(LangLibrary, ControlsStayInsideTheirDialogApartAndUniquelyNumbered) {
    for (const auto& [dialogId, dialog] : lib->Dialogs()) {
        std::set<unsigned> ids;
        const auto& controls = dialog.controls;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const DialogControl& a = controls[i];
            std::string where = "dialog " + std::to_string(dialogId) + " control #" +
                                std::to_string(i) + " (id " + std::to_string(a.id) + ")";
            // Sizes must be positive and the whole control must lie within the dialog's own width
            // and height.
            EXPECT_TRUE(a.cx > 0 && a.cy > 0 && a.x >= 0 && a.y >= 0 && a.x + a.cx <= dialog.cx &&
                        a.y + a.cy <= dialog.cy)
                << where << " lies outside the dialog";
            // Id 0 is exempt, because several controls may share it.
            if (a.id != 0) {
                EXPECT_TRUE(ids.insert(a.id).second) << where << " repeats its id";
            }
            // Each pair is checked once. Overlap is allowed only when one of the two is a group
            // box that fully contains the other.
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                const DialogControl& b = controls[j];
                bool framed = (a.kind == QMX_CTL_GROUPBOX && Contains(a, b)) ||
                              (b.kind == QMX_CTL_GROUPBOX && Contains(b, a));
                EXPECT_FALSE(Overlap(a, b) && !framed) << where << " overlaps id " << b.id;
            }
        }
    }
}

TEST_P(LangLibrary, LabelsAndButtonsHaveText) {
    for (const auto& [dialogId, dialog] : lib->Dialogs())
        for (const DialogControl& c : dialog.controls) {
            // Checked only for kinds that show their own caption.
            if (c.kind == QMX_CTL_STATIC || c.kind == QMX_CTL_GROUPBOX ||
                c.kind == QMX_CTL_CHECKBOX || IsPushButton(c.kind)) {
                EXPECT_FALSE(c.text.empty()) << "dialog " << dialogId << " control " << c.id;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Both, LangLibrary, testing::Values(kEnglish, kChinese),
                         [](const testing::TestParamInfo<Library>& paramInfo) {
                             // The instance suffix is the language name, which gives test names
                             // such as Both/LangLibrary.ReportsItsLanguage/English.
                             return std::string(paramInfo.param.language);
                         });

} // namespace
