// How much room a control's text needs, for layouts that must not cut it.
#pragma once

class CWnd;

// The width in pixels the control needs to show its text whole on one line, in its own font and
// with its own margins; 0 for a control without text or without a window.
int TextWidthNeeded(const CWnd* control);
