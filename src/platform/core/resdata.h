// The layout of a language library: plain constant data behind one exported function, the way a
// resource script compiles into a module. Texts are UTF-8. A library built against another
// version of this layout is refused by the loader.
#pragma once

#include <cstdint>

#define QMX_RESOURCE_VERSION 1u
#define QMX_RESOURCE_ENTRY "QmxGetResources"

extern "C" {

struct QmxResString {
    unsigned id;
    const char* text;
};

// Menu items in document order; level 0 items are the menu bar's popups.
enum QmxMenuFlags : unsigned {
    QMX_MF_POPUP = 1u,     // opens the items of level + 1 that follow it
    QMX_MF_SEPARATOR = 2u, // a line; id and text unused
};
struct QmxResMenuItem {
    int level;
    unsigned id; // command id; 0 for popups and separators
    unsigned flags;
    const char* text; // '&' marks the mnemonic, '\t' leads the shortcut text
};

// Keyboard shortcuts of the main frame, in QKeySequence portable text ("Ctrl+N", "F2").
struct QmxResAccel {
    unsigned id;
    const char* keys;
};

// Toolbar: command ids in order, 0 for a separator; button i (not counting separators) shows
// image i of the bitmap, which holds the images side by side.
struct QmxResToolbar {
    int buttonWidth;
    int buttonHeight;
    int count;
    const unsigned* ids;
    int bitmapWidth;
    int bitmapHeight;
    const std::uint32_t* pixels; // 0xAARRGGBB rows, top row first
};

enum QmxControlKind : unsigned {
    QMX_CTL_STATIC = 1,    // text label
    QMX_CTL_GROUPBOX = 2,  // frame with a caption
    QMX_CTL_BUTTON = 3,    // push button
    QMX_CTL_DEFBUTTON = 4, // default push button
    QMX_CTL_CHECKBOX = 5,  // automatic check box
    QMX_CTL_EDIT = 6,      // single-line edit
    QMX_CTL_COMBOBOX = 7,  // drop-down list; items below
    QMX_CTL_LISTVIEW = 8,  // report-style list
    QMX_CTL_HSCROLL = 9,   // horizontal scroll bar
    QMX_CTL_SPIN = 10,     // up-down control bound to the control before it (its buddy)
    QMX_CTL_CHILD = 11,    // plain child window (drawn by the program)
    QMX_CTL_ICON = 12,     // the program's icon
};

enum QmxControlStyle : unsigned {
    QMX_CS_DISABLED = 1u,
    QMX_CS_HIDDEN = 2u,
    QMX_CS_CHECKBOXES = 4u, // list view with a check box per row
    QMX_CS_READONLY = 8u,   // edit
    QMX_CS_NUMBER = 16u,    // edit taking digits only
    QMX_CS_CENTER = 32u,    // static or edit text centred
    QMX_CS_RIGHT = 64u,     // static text right-aligned
    QMX_CS_BORDER = 128u,
    QMX_CS_TABSTOP = 256u,
    QMX_CS_SPIN_ALIGNRIGHT = 512u, // spin sits at the right of its buddy
};

// A control of a dialog template; the rectangle is in dialog units (a quarter of the average
// character width, an eighth of the character height of the template's font).
struct QmxResControl {
    unsigned kind;
    unsigned id;
    const char* text;
    short x, y, cx, cy;
    unsigned style;
    const char* items; // combo box items separated by '\n', else null
};

struct QmxResDialog {
    unsigned id;
    const char* caption;
    short cx, cy; // size in dialog units
    const char* fontFace;
    int fontPoints;
    int controlCount;
    const QmxResControl* controls;
};

struct QmxResourceTable {
    unsigned version;     // QMX_RESOURCE_VERSION
    const char* language; // "English" or "Chinese"
    int stringCount;
    const QmxResString* strings;
    int menuItemCount; // the main frame's menu
    const QmxResMenuItem* menu;
    int accelCount;
    const QmxResAccel* accels;
    const QmxResToolbar* toolbar; // the main frame's toolbar
    int dialogCount;
    const QmxResDialog* dialogs;
    int iconSize;                    // the main frame's square icon, iconSize x iconSize pixels
    const std::uint32_t* iconPixels; // 0xAARRGGBB rows, top row first
};

typedef const QmxResourceTable* (*QmxGetResourcesFn)(void);

} // extern "C"
