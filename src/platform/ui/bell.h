// What the user should notice without a box: the desktop's bell for an alarm, and a tip that
// names what the pointer rests on.
#pragma once

#include <string>

#include "platform/ui/wnd.h"

void MessageBeep();

// Shows text in a tip beside point of wnd's client area; empty text hides the tip.
void AfxShowTip(CWnd* wnd, CPoint point, const std::string& text);

namespace platform::test {
// How many times the bell was rung since the program started.
int BeepCount();
// The text of the tip last shown, empty once hidden.
std::string TipText();
} // namespace platform::test
