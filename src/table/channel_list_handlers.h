// What the view does with its two lists: builds and refreshes the channel list, answers its
// notifications (check boxes show and hide channels, a header click collapses or expands its
// group, a double click picks a colour, in-place edits rename a channel or set its shift), and
// fills the data table. The view owns the state and binds it here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/store.h"
#include "platform/ui/framework.h"
#include "table/cell_edit.h"
#include "table/channel_list_ctrl.h"

// The data table's texts, asked for the rows it shows: sample number, elapsed time, and the
// reading texts of the shown channels. No text is kept per cell.
class CDataTableSource : public CListTextSource {
public:
    explicit CDataTableSource(const CRecordingStore& store) : m_store(store) {}
    void GetCellText(int row, int column, std::string& text) const override;
    // The shown channels among the configured groups, in channel order: one column each.
    void SetChannels(std::vector<int> channels) { m_channels = std::move(channels); }
    const std::vector<int>& Channels() const { return m_channels; }
    // Rows from this one on were added live from a QM-1 or QM-2 and show its rule ("over"
    // above 600 or below -100); -1: none. A refill lists every row by the common rule.
    void SetLiveRowsFrom(int row) { m_liveRowsFrom = row; }
    int LiveRowsFrom() const { return m_liveRowsFrom; }

private:
    const CRecordingStore& m_store;
    std::vector<int> m_channels;
    int m_liveRowsFrom = -1;
};

class CChannelListHandlers {
public:
    // The view's members the handlers work on.
    struct Bindings {
        CRecordingStore* store = nullptr;
        CChannelListCtrl* channelList = nullptr;
        CListCtrl* dataList = nullptr;
        float* channelShift = nullptr;        // [kMaxChannels]
        const float* currentValues = nullptr; // [kMaxChannels]
        std::string* readingText = nullptr;   // [kMaxChannels]
        CCellEdit** cellEdit = nullptr;
        int* listRefillPending = nullptr;
        const int* clientWidth = nullptr;
        std::function<void()> redrawChart;
        std::function<bool()> writeConfig;
    };

    // The one way to fill Bindings, from their owners: the store and the two lists, the chart's
    // shifts and current values, the lists' own state, and what a change asks of the owner.
    static Bindings Bind(CRecordingStore& store, CChannelListCtrl& channelList, CListCtrl& dataList,
                         float (&channelShift)[kMaxChannels],
                         const float (&currentValues)[kMaxChannels],
                         std::string (&readingText)[kMaxChannels], CCellEdit*& cellEdit,
                         int& listRefillPending, const int& clientWidth,
                         std::function<void()> redrawChart, std::function<bool()> writeConfig);

    explicit CChannelListHandlers(Bindings bindings);

    void BuildChannelList();
    void RefreshReadings();
    void FillDataTable();
    // No sample taken yet (start-up, File New): the readings and the data table stay empty
    // rather than show the store's zeros as readings.
    void SetNoSamples(bool none) { m_noSamples = none; }
    // A store holding more than sample 0 has samples, however they came.
    bool NoSamples() const { return m_noSamples && m_b.store->m_lastIndex == 0; }
    // While a recording is on screen the channel list carries a last column with the newest
    // readings, whatever sample the cursor names; BuildChannelList adds or drops it.
    void SetNewestColumn(bool shown) { m_newestColumn = shown; }
    bool NewestColumn() const { return m_newestColumn; }
    // The newest column's texts from the newest sample.
    void RefreshNewest();
    // Under a rise test with an ambient, the newest column is followed by one of rises (K) at
    // the newest sample; BuildChannelList adds or drops it with the newest column.
    void SetRiseColumn(bool shown) { m_riseColumn = shown; }
    bool RiseColumn() const { return m_newestColumn && m_riseColumn; }
    // The rise column's texts: none where a channel has no rise (a status code, an ambient
    // without a value, an ambient channel itself).
    void RefreshRises(const std::function<std::optional<double>(int channel)>& rise);
    // The channel list's columns fitted again to the list's new width, after a resize.
    void SizeChannelColumns();
    // The list's width at which every column shows its heading and texts whole, beside the
    // vertical scroll bar.
    int ChannelListWidthNeeded();
    // One more sample in the store: one more row in the data table, scrolled into view when
    // the last row was in view. liveQM12: the row of a sample a QM-1 or QM-2 recording has just
    // taken (its own rule).
    void AppendDataRow(bool liveQM12 = false);

    void OnClick(NMHDR* hdr, LRESULT* result);
    void OnDblClk(NMHDR* hdr, LRESULT* result);
    void OnBeginLabelEdit(NMHDR* hdr, LRESULT* result);
    void OnEndLabelEdit(NMHDR* hdr, LRESULT* result);
    void OnItemChanged(NMHDR* hdr, LRESULT* result);

    const CDataTableSource& DataSource() const { return m_dataSource; }
    // Whether the last new row scrolled the table, and its top row afterwards: a top row that
    // moved since means the user scrolled.
    bool m_tableFollows = true;
    int m_tableTop = 0;

private:
    int ChannelColumnWidth(int column) const;
    int ChannelColumns() const { return 4 + (m_newestColumn ? 1 : 0) + (RiseColumn() ? 1 : 0); }
    // The channel rows of group g inserted after the header row.
    void InsertChannelRows(int headerRow, int group);
    void SetHeaderTexts(int headerRow, int group);
    // Widths of the channel list's columns: each fits its heading and texts, all fit the list.
    void FitChannelColumns();
    void SetGroupHeaderCheck(int headerRow, int group);
    bool GroupShown(int group) const;
    // The check-box click of both click handlers: flags follow the negated box.
    void ToggleShown(int row, int channel, int group);
    void ChooseColor(int channel);
    UINT HitFlagsAtCursor() const;
    // Where a click or double click landed: the row, its channel (-1 on a group header) and
    // group, the column, and the hit flags; refused on a channel not recorded.
    struct RowHit {
        int row = -1, subItem = 0, channel = -1, group = -1;
        UINT flags = 0;
        bool refused = false;
    };
    // False when the click is on no row.
    bool HitRow(NMHDR* hdr, RowHit* hit) const;

    Bindings m_b;
    CDataTableSource m_dataSource;
    bool m_noSamples = false;
    bool m_newestColumn = false;
    std::string m_newestText[kMaxChannels];
    bool m_riseColumn = false;
    std::string m_riseText[kMaxChannels];
};
