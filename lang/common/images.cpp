/*
 * Holds the eleven 16-by-16 toolbar pictures and the 32-by-32 frame icon as rows of letters, one
 * letter per pixel, and turns them at compile time into the two pixel arrays images.h declares.
 * Strip packs the buttons, in toolbar order, into kToolbarBitmap, and the lone icon into
 * kIconPixels. Both are constinit, so the conversion never runs at load time. LanguageTables in
 * resources.h hands kToolbarBitmap out as a strip kButtonSize * kToolbarImages = 176 pixels wide
 * and 16 high. Its kToolbarIds list the buttons in the same order as the list here, so reordering
 * either list changes which picture a button shows.
 */
#include "common/images.h"

#include "common/art.h"

namespace qmxres {

// Pictures keep one row of pixels a line.
// clang-format off
namespace {

using Button = Art<kButtonSize>;

// Image 0 of the strip, pixel columns 0 to 15, paired with ID_FILE_NEW, the first entry of
// kToolbarIds; sixteen strings of sixteen characters fill the 16 by 16 grid of Art<kButtonSize>.
constexpr Button kNew = {
    "................",
    "..kkkkkkkkk.....",
    "..kwwwwwwwkk....",
    "..kwwwwwwwkwk...",
    "..kwwwwwwwkkkk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kkkkkkkkkkkk..",
    "................",
};

// Image 1, columns 16 to 31, for ID_FILE_OPEN; letters may reach the very first and last character
// of a row, as here, since every character is a pixel.
constexpr Button kOpen = {
    "................",
    "................",
    "................",
    ".kkkk...........",
    "kyyyyk..........",
    "kyyyyykkkkkkk...",
    "kyyyyyyyyyyyk...",
    "kyyykkkkkkkkkkkk",
    "kyykoooooooooook",
    "kyykooooooooook.",
    "kykoooooooooook.",
    "kykooooooooook..",
    "kkoooooooooook..",
    "kkkkkkkkkkkkk...",
    "................",
    "................",
};

// Image 2, columns 32 to 47, for ID_FILE_SAVE, the last file button before the first zero entry of
// kToolbarIds.
constexpr Button kSave = {
    "................",
    ".kkkkkkkkkkkkkk.",
    ".kbbwwwwwwwwbbk.",
    ".kbbwwwwwwwwbbk.",
    ".kbbwwwwwwwwbbk.",
    ".kbbwwwwwwwwbbk.",
    ".kbbbbbbbbbbbbk.",
    ".kbbbbbbbbbbbbk.",
    ".kbbllllllllbbk.",
    ".kbbllkkllllbbk.",
    ".kbbllkkllllbbk.",
    ".kbbllkkllllbbk.",
    ".kbbllllllllbbk.",
    ".kkkkkkkkkkkkkk.",
    "................",
    "................",
};

// Image 3, columns 48 to 63, for ID_RECORD_START; its G letters also fill the triangle in kResume
// and the small mark in kPrint.
constexpr Button kStart = {
    "................",
    "...kk...........",
    "...kGkk.........",
    "...kGGGkk.......",
    "...kGGGGGkk.....",
    "...kGGGGGGGkk...",
    "...kGGGGGGGGGk..",
    "...kGGGGGGGGGGk.",
    "...kGGGGGGGGGGk.",
    "...kGGGGGGGGGk..",
    "...kGGGGGGGkk...",
    "...kGGGGGkk.....",
    "...kGGGkk.......",
    "...kGkk.........",
    "...kk...........",
    "................",
};

// Image 4, columns 64 to 79, for ID_RECORD_PAUSE; kResume reuses its y letters for its single bar.
constexpr Button kPause = {
    "................",
    "................",
    "...kkkkk.kkkkk..",
    "...kyyyk.kyyyk..",
    "...kyyyk.kyyyk..",
    "...kyyyk.kyyyk..",
    "...kyyyk.kyyyk..",
    "...kyyyk.kyyyk..",
    "...kyyyk.kyyyk..",
    "...kyyyk.kyyyk..",
    "...kyyyk.kyyyk..",
    "...kyyyk.kyyyk..",
    "...kyyyk.kyyyk..",
    "...kkkkk.kkkkk..",
    "................",
    "................",
};

// Image 5, columns 80 to 95, for ID_RECORD_RESUME, built from one bar in the letters of kPause and
// a narrower triangle in those of kStart.
constexpr Button kResume = {
    "................",
    "................",
    ".kkkk.kk........",
    ".kyyk.kGkk......",
    ".kyyk.kGGGkk....",
    ".kyyk.kGGGGGkk..",
    ".kyyk.kGGGGGGGk.",
    ".kyyk.kGGGGGGGGk",
    ".kyyk.kGGGGGGGGk",
    ".kyyk.kGGGGGGGk.",
    ".kyyk.kGGGGGkk..",
    ".kyyk.kGGGkk....",
    ".kyyk.kGkk......",
    ".kkkk.kk........",
    "................",
    "................",
};

// Image 6, columns 96 to 111, for ID_RECORD_STOP, the only button picture that uses the letter r.
constexpr Button kStop = {
    "................",
    "................",
    "..kkkkkkkkkkkk..",
    "..krrrrrrrrrrk..",
    "..krrrrrrrrrrk..",
    "..krrrrrrrrrrk..",
    "..krrrrrrrrrrk..",
    "..krrrrrrrrrrk..",
    "..krrrrrrrrrrk..",
    "..krrrrrrrrrrk..",
    "..krrrrrrrrrrk..",
    "..krrrrrrrrrrk..",
    "..krrrrrrrrrrk..",
    "..kkkkkkkkkkkk..",
    "................",
    "................",
};

// Image 7, columns 112 to 127, for ID_VIEW_TABLE, the first id after the second zero entry of
// kToolbarIds.
constexpr Button kTable = {
    "................",
    ".kkkkkkkkkkkkkk.",
    ".kbbbbbbbbbbbbk.",
    ".kbbbbbbbbbbbbk.",
    ".kkkkkkkkkkkkkk.",
    ".kwwwkwwwkwwwwk.",
    ".kwwwkwwwkwwwwk.",
    ".kkkkkkkkkkkkkk.",
    ".kwwwkwwwkwwwwk.",
    ".kwwwkwwwkwwwwk.",
    ".kkkkkkkkkkkkkk.",
    ".kwwwkwwwkwwwwk.",
    ".kwwwkwwwkwwwwk.",
    ".kkkkkkkkkkkkkk.",
    "................",
    "................",
};

// Image 8, columns 128 to 143, for ID_SYSTEM_SETTINGS; its lowercase g is a different letter from
// the G of kStart and kResume.
constexpr Button kSettings = {
    "................",
    ".......kk.......",
    "...kk.kggk.kk...",
    "...kgkggggkgk...",
    "....kggggggk....",
    "..kkggkkkkggkk..",
    ".kgggk....kgggk.",
    "..kggk....kggk..",
    "..kggk....kggk..",
    ".kgggk....kgggk.",
    "..kkggkkkkggkk..",
    "....kggggggk....",
    "...kgkggggkgk...",
    "...kk.kggk.kk...",
    ".......kk.......",
    "................",
};

// Image 9, columns 144 to 159, for ID_FILE_PRINT, the first id after the third zero entry.
constexpr Button kPrint = {
    "................",
    "....kkkkkkkk....",
    "....kwwwwwwk....",
    "....kwkkkkwk....",
    "....kwwwwwwk....",
    ".kkkkkkkkkkkkkk.",
    "kllllllllllllllk",
    "kllllllllllGGllk",
    "kllllllllllllllk",
    "kkkkkkkkkkkkkkkk",
    "kllkwwwwwwwwkllk",
    ".kkkwkkkkkkwkkk.",
    "...kwwwwwwwwk...",
    "...kkkkkkkkkk...",
    "................",
    "................",
};

// Image 10, the last, columns 160 to 175, for ID_APP_ABOUT; the strip ends at 11 * 16 = 176
// columns, the width kToolbar declares.
constexpr Button kAbout = {
    "................",
    ".....kkkkkk.....",
    "...kkbbbbbbkk...",
    "..kbbbbwwbbbbk..",
    "..kbbbbwwbbbbk..",
    ".kbbbbbbbbbbbbk.",
    ".kbbbbwwwbbbbbk.",
    ".kbbbbbwwbbbbbk.",
    ".kbbbbbwwbbbbbk.",
    ".kbbbbbwwbbbbbk.",
    "..kbbbbwwbbbbk..",
    "..kbbbwwwwbbbk..",
    "...kkbbbbbbkk...",
    ".....kkkkkk.....",
    "................",
    "................",
};

// A thermometer beside a chart of two rising curves on a blue tile.
constexpr Art<kIconSize> kIcon = {
    "................................",
    "...bbbbbbbbbbbbbbbbbbbbbbbbbb...",
    "..bbbkkkbbbbbbbbbbbbbbbbbbbbbb..",
    ".bbbkwwwkbbbbbbbbbbbbbbbbbbbbbb.",
    ".bbbkwwwkbbbkwwwwwwwwwwwwwwwwbb.",
    ".bbbkwwwkbbbkwwwlwwwlwwwlwwwlbb.",
    ".bbbkwwwkwbbkwwwwwwwwwwwwwwwwbb.",
    ".bbbkwwwkbbbkwwwlwwwlwwwlwwwlbb.",
    ".bbbkwwwkbbbkwlwlwlwlwlwlwlwlbb.",
    ".bbbkwwwkwbbkwwwlwwwlwwwlwwwlbb.",
    ".bbbkwwwkbbbkwwwwwwwwwwwwwwwwbb.",
    ".bbbkwrwkbbbkwwwlwwwlwwwlwwwlbb.",
    ".bbbkwrwkwbbkwwwwwwwwwwwwwrrrbb.",
    ".bbbkwrwkbbbkwlwlwlwlwrrrrlwlbb.",
    ".bbbkwrwkbbbkwwwwwwwrrwwwwwwwbb.",
    ".bbbkwrwkwbbkwwwlwrrlwwwlwwwlbb.",
    ".bbbkwrwkbbbkwwwwrwwwwwwwwwwwbb.",
    ".bbbkwrwkbbbkwwwlrwwlwwwlwwwlbb.",
    ".bbbkwrwkwbbkwlwrwlwlwlwlwlwlbb.",
    ".bbbkwrwkbbbkwwrlwwwlwwGGGGGGbb.",
    ".bbbkwrwkbbbkwwrwwwwGGGwwwwwwbb.",
    ".bbbkwrwkbbbkwrwlwGGlwwwlwwwlbb.",
    ".bbbkrrrkbbbkwrwGGwwwwwwwwwwwbb.",
    ".bbkkrrrkkbbkwrGlwlwlwlwlwlwlbb.",
    ".bbkrrrrrkbbkrGwwwwwwwwwwwwwwbb.",
    ".bbkrrrrrkbbkGwwlwwwlwwwlwwwlbb.",
    ".bbkrrrrrkbbkwwwwwwwwwwwwwwwwbb.",
    ".bbkkrrrkkbbkkkkkkkkkkkkkkkkkbb.",
    ".bbbkkkkkbbbbbbbbbbbbbbbbbbbbbb.",
    "..bbbbbbbbbbbbbbbbbbbbbbbbbbbb..",
    "...bbbbbbbbbbbbbbbbbbbbbbbbbb...",
    "................................",
};

} // namespace

// constinit: a picture with a typo stops the build instead of failing at load time.
// In the order of the toolbar's buttons.
constinit const std::array<std::uint32_t, kButtonSize * kButtonSize * kToolbarImages> kToolbarBitmap =
    Strip<kButtonSize, kButtonSize>(std::array<Button, kToolbarImages>{
        kNew, kOpen, kSave, kStart, kPause, kResume, kStop, kTable, kSettings, kPrint, kAbout});

// Strip over a one-picture array yields 32 * 32 = 1024 values; kTable in resources.h passes
// kIconSize beside kIconPixels.data(), so the side length and the array stay tied to the one
// constant.
constinit const std::array<std::uint32_t, kIconSize * kIconSize> kIconPixels =
    Strip<kIconSize, kIconSize>(std::array<Art<kIconSize>, 1>{kIcon});

// clang-format on

} // namespace qmxres
