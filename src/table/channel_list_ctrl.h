// The channel list: a report list that behaves like a small grid. Besides whole rows it keeps a
// current column, starts in-place edits on a second click or F2, shows the 64 channels in 8
// collapsible groups under header rows, and colours each row by its channel. The view fills the
// rows and decides what an edit means.
#pragma once

#include "acquisition/store.h"
#include "platform/ui/framework.h"

class CCellEdit;

// The text colour of a channel row: black or white, whichever stands out more on the channel's
// colour.
COLORREF ContrastingText(COLORREF background);

class CChannelListCtrl : public CListCtrl {
public:
    CChannelListCtrl();
    ~CChannelListCtrl() override;

    // Maps a list row to its channel (-1 for a group header) and group.
    void RowToChannel(int row, int* channel, int* group) const;
    // The row of a channel, -1 while its group is collapsed.
    void ChannelToRow(int channel, int* row) const;
    // Display position of a sub-item in the header's order, or -1.
    int ColumnOrderPosition(int subItem);
    // Scrolls the list sideways so that the column at the display position is in view.
    void EnsureColumnVisible(int column);
    // Puts the editor over the cell; false when the row cannot be shown or the column is
    // missing or narrower than 5 pixels.
    bool PlaceCellEditor(CWnd* editor, int row, int column);

    BOOL PreTranslateMessage(MSG* msg) override;

    int m_nCurColumn = -1;                   // display position; -1 = none
    int m_bChannelUsed[kMaxChannels] = {};   // copy of the store's used flags
    int m_bGroupExpanded[kMaxGroups] = {1};  // group 1 expanded at start
    COLORREF m_crChannel[kMaxChannels] = {}; // copy of the channel colours
    bool m_overLimit[kMaxChannels] = {};     // over a limit of the rise test now

    // Row colours: text and background.
    static constexpr COLORREF kHeaderText = 0xFFFFFF;
    static constexpr COLORREF kHeaderBack = 0x000000;
    static constexpr COLORREF kUnusedText = 0x969696;
    static constexpr COLORREF kUnusedBack = 0xC8C8C8;
    // A channel over its limit: its readings white on red, seen from across the lab.
    static constexpr COLORREF kAlarmText = 0xFFFFFF;
    static constexpr COLORREF kAlarmBack = 0x0000C0;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnCustomDraw(NMHDR* hdr, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    void RowColors(int row, COLORREF* text, COLORREF* back) const;
    void SendBeginLabelEdit(int row, int subItem);
    void DrawCurrentCell(NMLVCUSTOMDRAW* draw);
    // Sum of the widths of the columns before the display position, and its own width.
    void ColumnSpan(int position, int* offset, int* width);
};
