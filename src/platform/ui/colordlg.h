// The colour dialog. Like every modal window it can be answered by a hook instead of a person.
#pragma once

#include <functional>
#include <optional>

#include "platform/ui/customdraw.h"
#include "platform/ui/wnd.h"

class CColorDialog {
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    int DoModal(); // IDOK with the chosen colour, or IDCANCEL
    COLORREF GetColor() const { return m_color; }

private:
    COLORREF m_color;
    CWnd* m_parent;
};

namespace platform {
// Answers colour dialogs instead of a person: given the initial colour, a colour for OK or
// nothing for Cancel. Returns the hook it replaces.
using ColorDialogHook = std::function<std::optional<COLORREF>(COLORREF initial)>;
ColorDialogHook SetColorDialogHook(ColorDialogHook hook);
} // namespace platform
