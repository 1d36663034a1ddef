// A notice that needs no answer: a small window beside the program that tells of something the
// user should know (auto-save failing) without holding anything up. It takes no focus, and while
// a modal box or dialog is open it waits until that closes, so that no second box lands on a
// question. A newer notice replaces the one shown.
#pragma once

#include <string>

void AfxShowNotice(const std::string& text);
// The notice goes (its cause has gone); one still waiting is not shown.
void AfxHideNotice();

namespace platform::test {
// The text of the notice shown or waiting to be shown; empty for none. Whether it is on screen
// now (false while it waits for a modal window to close).
std::string NoticeText();
bool NoticeOnScreen();
} // namespace platform::test
