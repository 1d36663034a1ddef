// Window timers counted on the replaceable clock, for tests that step time instead of waiting.
#pragma once

namespace platform {

// On: timers set from now on fall due on Clock().Milliseconds() and fire only through
// FireDueTimers; off (the default): the toolkit fires them in real time.
void SetTimersOnClock(bool on);

// Fires each clock timer whose time has come, earliest first, once, as a late real timer fires
// once; a timer then falls due a period after the clock's time. Returns how many fired.
int FireDueTimers();

} // namespace platform
