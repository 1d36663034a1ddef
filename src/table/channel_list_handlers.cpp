/*
 * Fills and updates the two lists of the channel view and answers their notifications.
 * CDataTableSource gives the virtual data table its cell texts on request: sample index, elapsed
 * time, then one column per shown channel. CChannelListHandlers works through the references
 * gathered by Bind. BuildChannelList makes the grid's columns and group rows, the Refresh methods
 * update reading columns in place, and the click handlers toggle shown channels, fold groups and
 * pick colours. OnBeginLabelEdit creates the CCellEdit kept in *cellEdit, and OnEndLabelEdit
 * stores its name or shift and deletes it.
 */
#include "table/channel_list_handlers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "acquisition/listed_samples.h"
#include "acquisition/reading_text.h"
#include "resources/resource.h"

namespace {

std::string HeaderLabel(int group, bool expanded) {
    // Expanded headers start with "-", collapsed ones with "+"; the group is numbered from 1.
    return std::string(expanded ? "-" : "+") + FormatResString(IDS_GROUP_LABEL, group + 1);
}

// A heading longer than its column's width in one of the languages widens the column.
void WidenToHeading(CListCtrl& list, int column) {
    // Autosizing to the heading may only widen: the old width comes back when the autosized one is
    // narrower.
    const int width = list.GetColumnWidth(column);
    list.SetColumnWidth(column, LVSCW_AUTOSIZE_USEHEADER);
    if (list.GetColumnWidth(column) < width)
        list.SetColumnWidth(column, width);
}

} // namespace

void CDataTableSource::GetCellText(int row, int column, std::string& text) const {
    // For rows outside the listed samples or past kMaxSamples, the text is left as the caller
    // passed it.
    if (row < 0 || row >= ListedSampleCount(m_store) || row >= kMaxSamples)
        return;
    if (column == 0) {
        char digits[16];
        // to_chars writes the digits with no terminator, so only the range up to end is taken.
        auto end = std::to_chars(digits, digits + sizeof digits, row).ptr;
        text.assign(digits, end);
    } else if (column == 1) {
        text = FormatElapsed(m_store.m_sampleTime[row]);
    } else if (column - 2 < static_cast<int>(m_channels.size())) {
        const float value = m_store.Reading(m_channels[AsIndex(column - 2)], row);
        // Rows from m_liveRowsFrom on take the live text; -1 turns that off.
        const bool live = m_liveRowsFrom >= 0 && row >= m_liveRowsFrom;
        text = live ? LiveReadingTextQM12(value) : ReadingText(value);
    }
}

CChannelListHandlers::Bindings CChannelListHandlers::Bind(
    CRecordingStore& store, CChannelListCtrl& channelList, CListCtrl& dataList,
    float (&channelShift)[kMaxChannels], const float (&currentValues)[kMaxChannels],
    std::string (&readingText)[kMaxChannels], CCellEdit*& cellEdit, int& listRefillPending,
    const int& clientWidth, std::function<void()> redrawChart, std::function<bool()> writeConfig) {
    // Bind keeps only addresses, so every referenced object must outlive the handlers. cellEdit is
    // written back through this pointer.
    Bindings b;
    b.store = &store;
    b.channelList = &channelList;
    b.dataList = &dataList;
    b.channelShift = channelShift;
    b.currentValues = currentValues;
    b.readingText = readingText;
    b.cellEdit = &cellEdit;
    b.listRefillPending = &listRefillPending;
    b.clientWidth = &clientWidth;
    b.redrawChart = std::move(redrawChart);
    b.writeConfig = std::move(writeConfig);
    return b;
}

CChannelListHandlers::CChannelListHandlers(Bindings bindings)
    : m_b(std::move(bindings)), m_dataSource(*m_b.store) {}

void CChannelListHandlers::BuildChannelList() {
    CChannelListCtrl& list = *m_b.channelList;
    list.DeleteAllItems();
    // Up to six columns are removed, the most the grid ever has.
    for (int i = 0; i < 6; ++i)
        list.DeleteColumn(0);
    list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    // Beside the newest readings the cursor's are named as such, in a heading short enough for
    // both to show.
    const unsigned titles[] = {
        IDS_COL_CHANNEL, IDS_COL_NAME,   m_newestColumn ? IDS_COL_AT_CURSOR : IDS_COL_READING,
        IDS_COL_SHIFT,   IDS_COL_NEWEST, IDS_COL_RISE};
    const int columns = ChannelColumns();
    for (int column = 0; column < columns; ++column)
        list.InsertColumn(column, LoadResString(titles[column]), LVCFMT_CENTER,
                          ChannelColumnWidth(column));
    for (int g = 0; g < kMaxGroups; ++g) {
        // Each group's header is appended at the current end, and its channel rows, while
        // expanded, follow it directly.
        int header = list.InsertItem(list.GetItemCount(), "");
        SetHeaderTexts(header, g);
        SetGroupHeaderCheck(header, g);
        if (list.m_bGroupExpanded[g])
            InsertChannelRows(header, g);
    }
    FitChannelColumns();
}

// The shares of the client width above put 24 % of the window into a list 20.5 % wide, which hid
// the shift column, and cut "Temperature (°C)" short. Every column gets at least its heading
// and its texts; what the list has left over is
// shared in the same proportions, so that all four columns show without a sideways scroll bar.
namespace {

// A column given way to still shows a reading such as "-100.0".
constexpr int kNarrowestColumn = 44;

} // namespace

// Works in three passes. It measures each column's heading and text into need, then cuts columns
// in a fixed order while the total passes room, then shares what is left by kShares. Example: room
// 400, needs totalling 360, shares 65+60+58+58=241. The spare is 40, so column 0 gets
// need+40*65/241, that is need+10.
void CChannelListHandlers::FitChannelColumns() {
    CChannelListCtrl& list = *m_b.channelList;
    constexpr int kMostColumns = 6;
    constexpr int kShares[kMostColumns] = {65, 60, 58, 58, 58, 50};
    const int kChannelColumns = ChannelColumns();
    int need[kMostColumns] = {};
    int total = 0, shares = 0;
    for (int c = 0; c < kChannelColumns; ++c) {
        list.SetColumnWidth(c, LVSCW_AUTOSIZE_USEHEADER);
        need[c] = list.GetColumnWidth(c);
        total += need[c];
        shares += kShares[c];
    }
    CRect bounds;
    list.GetWindowRect(&bounds);
    // The room inside the borders beside a vertical scroll bar, which 72 rows need.
    const int room =
        bounds.Width() - 2 * GetSystemMetrics(SM_CXEDGE) - GetSystemMetrics(SM_CXVSCROLL);
    // More than the list holds (the newest column during a recording): the columns whose heading
    // is wider than their texts give way first, their headings ending in "…"; the texts stay whole.
    for (int c : {2, 4, 5, 1, 3, 0}) {
        if (c >= kChannelColumns || total <= room)
            continue;
        list.SetColumnWidth(c, LVSCW_AUTOSIZE);
        const int texts = std::max(list.GetColumnWidth(c), kNarrowestColumn);
        // A column gives up at most down to its texts, never below kNarrowestColumn, and no more
        // than the total overshoot. Example: need 120, texts 70, total 30 over room: take is
        // clamp(50,0,30)=30, so the column becomes 90 and the total meets room.
        const int take = std::clamp(need[c] - texts, 0, total - room);
        need[c] -= take;
        total -= take;
    }
    // When the columns still pass the room, spare is 0 and each keeps its need.
    const int spare = std::max(0, room - total);
    for (int c = 0; c < kChannelColumns; ++c)
        list.SetColumnWidth(c, need[c] + spare * kShares[c] / shares);
}

int CChannelListHandlers::ChannelColumnWidth(int column) const {
    static constexpr int kPerMille[] = {65, 60, 58, 58, 58, 50};
    // For example, a client width of 1000 gives column 0 a width of 65.
    return *m_b.clientWidth * kPerMille[column] / 1000;
}

void CChannelListHandlers::SizeChannelColumns() { FitChannelColumns(); }

int CChannelListHandlers::ChannelListWidthNeeded() {
    CChannelListCtrl& list = *m_b.channelList;
    const int columns = list.GetItemCount() > 0 ? ChannelColumns() : 0;
    int total = 0;
    for (int c = 0; c < columns; ++c) {
        const int width = list.GetColumnWidth(c);
        list.SetColumnWidth(c, LVSCW_AUTOSIZE_USEHEADER);
        total += list.GetColumnWidth(c);
        list.SetColumnWidth(c, width); // measured, not resized
    }
    // The borders and a vertical scroll bar are added as in FitChannelColumns; a list with no rows
    // needs 0.
    return columns ? total + 2 * GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXVSCROLL) : 0;
}

void CChannelListHandlers::SetHeaderTexts(int header, int group) {
    CChannelListCtrl& list = *m_b.channelList;
    bool expanded = list.m_bGroupExpanded[group] != 0;
    list.SetItemText(header, 0, HeaderLabel(group, expanded));
    list.SetItemText(header, 1, LoadResString(expanded ? IDS_GROUP_EXPANDED : IDS_GROUP_COLLAPSED));
    list.SetItemText(header, 2, expanded ? "-" : "+");
}

bool CChannelListHandlers::GroupShown(int group) const {
    for (int k = 0; k < kChannelsPerGroup; ++k)
        if (m_b.store->m_channelShown[group * kChannelsPerGroup + k])
            return true;
    return false;
}

void CChannelListHandlers::SetGroupHeaderCheck(int header, int group) {
    // The header is checked while any channel of its group is shown.
    m_b.channelList->SetCheck(header, GroupShown(group));
}

void CChannelListHandlers::InsertChannelRows(int header, int group) {
    CChannelListCtrl& list = *m_b.channelList;
    const CRecordingStore& store = *m_b.store;
    for (int k = 0; k < kChannelsPerGroup; ++k) {
        int c = group * kChannelsPerGroup + k;
        // Channel k of the group goes k+1 rows below its header and is labelled from 1.
        int row = list.InsertItem(header + 1 + k, FormatResString(IDS_CHANNEL_LABEL, k + 1));
        list.SetItemText(row, 1, store.m_channelName[c]);
        list.SetItemText(row, 2, m_b.readingText[c]);
        list.SetItemText(row, 3, OneDecimal(m_b.channelShift[c]));
        if (m_newestColumn)
            list.SetItemText(row, 4, m_newestText[c]);
        if (RiseColumn())
            list.SetItemText(row, 5, m_riseText[c]);
        list.SetCheck(row, store.m_channelShown[c] != 0);
    }
}

void CChannelListHandlers::RefreshNewest() {
    CChannelListCtrl& list = *m_b.channelList;
    const CRecordingStore& store = *m_b.store;
    // m_lastIndex is clamped into the sample range, so -1 before any sample reads index 0;
    // NoSamples then blanks the text anyway.
    const int newest = std::clamp(store.m_lastIndex, 0, kMaxSamples - 1);
    for (int c = 0; c < kMaxChannels; ++c) {
        std::string text = store.m_channelUsed[c] && !NoSamples()
                               ? ReadingText(store.Reading(c, newest))
                               : std::string();
        int row;
        list.ChannelToRow(c, &row);
        // Only rows of expanded groups are written, and only when the text changed. m_newestText
        // keeps every channel's text so that InsertChannelRows can fill a group opened later.
        if (m_newestColumn && row >= 0 && list.GetItemText(row, 4) != text)
            list.SetItemText(row, 4, text);
        m_newestText[c] = std::move(text);
    }
}

void CChannelListHandlers::RefreshRises(
    const std::function<std::optional<double>(int channel)>& rise) {
    CChannelListCtrl& list = *m_b.channelList;
    for (int c = 0; c < kMaxChannels; ++c) {
        // Unused channels get no rise and an empty text; rise is called only for used channels.
        const std::optional<double> r = m_b.store->m_channelUsed[c] ? rise(c) : std::nullopt;
        char text[48] = "";
        if (r)
            std::snprintf(text, sizeof text, "%0.1f", *r);
        int row;
        list.ChannelToRow(c, &row);
        if (RiseColumn() && row >= 0 && list.GetItemText(row, 5) != text)
            list.SetItemText(row, 5, text);
        m_riseText[c] = text;
    }
}

void CChannelListHandlers::RefreshReadings() {
    CChannelListCtrl& list = *m_b.channelList;
    for (int c = 0; c < kMaxChannels; ++c) {
        std::string text = m_b.store->m_channelUsed[c] && !NoSamples()
                               ? ReadingText(m_b.currentValues[c])
                               : std::string();
        int row;
        list.ChannelToRow(c, &row);
        // Unlike the other refreshes this writes the text even when unchanged; readingText keeps
        // it for rows inserted later.
        if (row >= 0)
            list.SetItemText(row, 2, text);
        m_b.readingText[c] = std::move(text);
    }
}

void CChannelListHandlers::FillDataTable() {
    CListCtrl& list = *m_b.dataList;
    m_tableFollows = true; // a new table starts at its top, unscrolled
    m_tableTop = 0;
    const CRecordingStore& store = *m_b.store;
    list.DeleteAllItems();
    list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_TRACKSELECT | LVS_EX_HEADERDRAGDROP |
                          LVS_EX_FULLROWSELECT);
    while (list.GetColumnCount() > 0)
        list.DeleteColumn(0);
    list.InsertColumn(0, LoadResString(IDS_COL_INDEX), LVCFMT_CENTER, 50);
    list.InsertColumn(1, LoadResString(IDS_COL_TIME), LVCFMT_CENTER, 80);
    for (int c = 0; c < 2; ++c)
        WidenToHeading(list, c);
    std::vector<int> channels;
    // g_groupCount is clamped to 1..kMaxGroups, and only channels of that many groups are checked;
    // 3 groups of 8 check channels 0 to 23.
    int groups = std::clamp<int>(g_groupCount, 1, kMaxGroups);
    for (int c = 0; c < groups * kChannelsPerGroup; ++c)
        if (store.m_channelShown[c]) {
            // The name is the heading as it stands, never a format.
            list.InsertColumn(2 + static_cast<int>(channels.size()), store.m_channelName[c],
                              LVCFMT_CENTER, 50);
            channels.push_back(c);
        }
    // The channel order given to the source matches the inserted columns: column 2+i shows
    // channels[i].
    m_dataSource.SetChannels(std::move(channels));
    m_dataSource.SetLiveRowsFrom(-1);
    list.SetTextSource(&m_dataSource);
    // The table is virtual, so only the row count is set and the source gives every text.
    list.SetItemCountEx(NoSamples() ? 0 : ListedSampleCount(store));
    if (m_b.listRefillPending)
        *m_b.listRefillPending = 0;
}

// liveQM12 marks rows from the first live append on. The first live call sets the start to the
// newest row, later live calls keep it, and a non-live call clears it.
void CChannelListHandlers::AppendDataRow(bool liveQM12) {
    CListCtrl& list = *m_b.dataList;
    int count = ListedSampleCount(*m_b.store);
    if (!liveQM12)
        m_dataSource.SetLiveRowsFrom(-1);
    else if (m_dataSource.LiveRowsFrom() < 0)
        m_dataSource.SetLiveRowsFrom(count - 1);
    // The table follows only from its end: rows the user scrolled back to stay put. A table
    // nobody scrolled since it was filled or followed keeps following.
    const int before = list.GetItemCount();
    const int top = list.GetTopIndex();
    // The last row is in view, wholly or in part (the top row may be cut off).
    const bool atEnd = before == 0 || before - 1 <= top + list.GetCountPerPage();
    // Example: 100 rows, top 80, 20 per page gives 99 <= 100, so it follows. A table scrolled away
    // from its end still follows when its top has not moved since the last append.
    const bool follow = atEnd || (m_tableFollows && top == m_tableTop);
    list.SetItemCountEx(count);
    if (follow)
        list.EnsureVisible(count - 1, FALSE);
    m_tableFollows = follow;
    // This top is what the next append compares against to tell whether the user scrolled.
    m_tableTop = list.GetTopIndex();
}

UINT CChannelListHandlers::HitFlagsAtCursor() const {
    CPoint point;
    GetCursorPos(&point);
    // Hit flags are measured at the cursor's current position, converted into the list's client
    // coordinates.
    m_b.channelList->ScreenToClient(&point);
    LVHITTESTINFO hit;
    hit.pt = point;
    m_b.channelList->SubItemHitTest(&hit);
    return hit.flags;
}

void CChannelListHandlers::ToggleShown(int row, int channel, int group) {
    CChannelListCtrl& list = *m_b.channelList;
    // The new state is the opposite of the clicked row's check. A header sets the boxes of its
    // channel rows only while the group is expanded, since collapsed rows do not exist, but sets
    // all its channels' shown flags.
    int shown = list.GetCheck(row) ? 0 : 1;
    if (channel < 0) {
        for (int i = 1; i <= kChannelsPerGroup; ++i) {
            if (list.m_bGroupExpanded[group])
                list.SetCheck(row + i, shown);
            m_b.store->m_channelShown[group * kChannelsPerGroup + i - 1] = shown;
        }
    } else {
        m_b.store->m_channelShown[channel] = shown;
    }
    m_b.redrawChart();
    // The data table is rebuilt so its columns match the shown channels.
    FillDataTable();
}

bool CChannelListHandlers::HitRow(NMHDR* hdr, RowHit* hit) const {
    auto* item = reinterpret_cast<NMITEMACTIVATE*>(hdr);
    if (!item || item->iItem < 0)
        return false;
    hit->flags = HitFlagsAtCursor();
    hit->row = item->iItem;
    hit->subItem = item->iSubItem;
    m_b.channelList->RowToChannel(hit->row, &hit->channel, &hit->group);
    // Only channel rows whose channel is not used are refused; headers never are.
    hit->refused = hit->channel >= 0 && !m_b.store->m_channelUsed[hit->channel];
    return true;
}

void CChannelListHandlers::OnClick(NMHDR* hdr, LRESULT* result) {
    RowHit hit;
    if (!HitRow(hdr, &hit))
        return;
    if (hit.refused) {
        *result = -1; // not recorded: refused
        return;
    }
    CChannelListCtrl& list = *m_b.channelList;
    const int row = hit.row, channel = hit.channel, group = hit.group;
    // A check-box click toggles the row. Elsewhere a header click folds or opens its group, and a
    // click on sub-item 0 of a channel row toggles it too.
    if (hit.flags == LVHT_ONITEMSTATEICON) {
        ToggleShown(row, channel, group);
    } else if (channel < 0) {
        bool expanded = !list.m_bGroupExpanded[group];
        list.m_bGroupExpanded[group] = expanded;
        SetHeaderTexts(row, group);
        if (expanded) {
            InsertChannelRows(row, group);
        } else {
            // Collapsing deletes the row right below the header once for each channel of the
            // group.
            for (int i = 0; i < kChannelsPerGroup; ++i)
                list.DeleteItem(row + 1);
        }
    } else if (hit.subItem <= 0) {
        int shown = list.GetCheck(row) ? 0 : 1;
        m_b.store->m_channelShown[channel] = shown;
        list.SetCheck(row, shown);
        m_b.redrawChart();
        FillDataTable();
    }
    if (channel >= 0)
        SetGroupHeaderCheck(row - channel % kChannelsPerGroup - 1, group);
    *result = 0;
}

void CChannelListHandlers::OnDblClk(NMHDR* hdr, LRESULT* result) {
    *result = -1;
    RowHit hit;
    if (!HitRow(hdr, &hit) || hit.refused)
        return;
    const int row = hit.row, channel = hit.channel, group = hit.group;
    if (hit.flags == LVHT_ONITEMSTATEICON) {
        ToggleShown(row, channel, group);
        if (channel >= 0)
            SetGroupHeaderCheck(row - channel % kChannelsPerGroup - 1, group);
        m_b.redrawChart();
        FillDataTable();
    } else if (channel >= 0) {
        // The first press of the double click may have opened the name's editor: the double
        // click asks for the colour only, so that edit ends unchanged.
        if (CCellEdit* editor = *m_b.cellEdit) {
            // Cancelled is set first, so the focus move that follows sends the end notice with no
            // text.
            editor->m_bCancelled = 1;
            m_b.channelList->SetFocus();
        }
        ChooseColor(channel);
    }
    *result = 0;
}

void CChannelListHandlers::ChooseColor(int channel) {
    // The dialog opens on the channel's current colour; cancelling it changes nothing and writes
    // no config.
    CColorDialog dialog(m_b.store->m_channelColor[channel], 0);
    if (dialog.DoModal() != IDOK)
        return;
    m_b.store->m_channelColor[channel] = dialog.GetColor();
    // The list keeps its own copy of the colour, so the row repaints in the new one.
    m_b.channelList->m_crChannel[channel] = dialog.GetColor();
    m_b.redrawChart();
    m_b.writeConfig();
}

void CChannelListHandlers::OnBeginLabelEdit(NMHDR* hdr, LRESULT* result) {
    auto* info = reinterpret_cast<NMLVDISPINFO*>(hdr);
    CChannelListCtrl& list = *m_b.channelList;
    int row = info->item.iItem, column = info->item.iSubItem, channel, group;
    list.RowToChannel(row, &channel, &group);
    *result = 0;
    // Only the name (1) and shift (3) columns of channel rows are edited; result 0 leaves
    // everything else alone.
    if (channel < 0 || !(column == 1 || column == 3))
        return; // headers, labels and readings (at the cursor and newest) are not edited
    auto* editor = new CCellEdit(row, column, info->item.pszText ? info->item.pszText : "");
    // The editor starts 1 by 1 as a child of the list; PlaceCellEditor and FitToText give it its
    // size. A failed Create deletes it and leaves the result at 0.
    if (!editor->Create(CCellEdit::kStyle, CRect(0, 0, 1, 1), &list, CCellEdit::kEditorId)) {
        delete editor;
        return;
    }
    *m_b.cellEdit = editor;
    list.PlaceCellEditor(editor, row, column);
    editor->FitToText();
    *result = 1;
}

void CChannelListHandlers::OnEndLabelEdit(NMHDR* hdr, LRESULT* result) {
    CCellEdit*& editor = *m_b.cellEdit;
    // An end notice with no editor open is ignored, so a second notice deletes nothing.
    if (!editor)
        return;
    auto* info = reinterpret_cast<NMLVDISPINFO*>(hdr);
    // A null text means cancelled: nothing is stored, but the config is still written and the
    // editor deleted.
    if (info->item.pszText) {
        CChannelListCtrl& list = *m_b.channelList;
        std::string text = info->item.pszText;
        // A line break pasted into the editor would split the name's line in config.ini.
        std::replace(text.begin(), text.end(), '\r', ' ');
        std::replace(text.begin(), text.end(), '\n', ' ');
        int row = info->item.iItem, column = info->item.iSubItem, channel, group;
        list.SetItemText(row, column, text);
        list.RowToChannel(row, &channel, &group);
        if (channel >= 0 && column == 1) {
            m_b.store->m_channelName[channel] = text;
        } else if (channel >= 0 && column == 3) {
            // atof gives 0 for text that is not a number, so such a shift becomes 0.
            m_b.channelShift[channel] = static_cast<float>(std::atof(text.c_str()));
            m_b.redrawChart();
        }
    }
    m_b.writeConfig();
    // The editor is deleted while its own OnKillFocus is still inside SendNotify, which is why
    // that handler touches nothing afterwards.
    delete editor;
    editor = nullptr;
    *result = 0;
}

void CChannelListHandlers::OnItemChanged(NMHDR*, LRESULT* result) { *result = 0; }
