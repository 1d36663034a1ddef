// The channel list's in-place editor: a multi-line edit over one cell. It reports the end of
// the edit to the list's parent when it loses the focus; Escape ends it with no text.
#pragma once

#include <string>

#include "platform/ui/framework.h"

class CCellEdit : public CEdit {
public:
    static constexpr UINT kEditorId = 103;
    static constexpr unsigned kStyle =
        WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL; // 0x50800044

    CCellEdit(int row, int column, const std::string& initText);
    ~CCellEdit() override;

    // Grows the window to its text, within the list.
    void FitToText();
    BOOL PreTranslateMessage(MSG* msg) override;

    int m_nRow;
    int m_nColumn;
    std::string m_strInitText;
    int m_bCancelled = 0;

protected:
    void OnKillFocus(CWnd* newWnd) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    int OnCreate(LPCREATESTRUCT cs) override;

    DECLARE_MESSAGE_MAP()
};
