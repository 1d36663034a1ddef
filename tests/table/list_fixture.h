// A window holding the channel list and the data table, routing their notifications to the
// list handlers as the view does, with a store, a language library and a program folder of
// its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/store.h"
#include "config/config.h"
#include "platform/core/reslib.h"
#include "platform/testing/testing.h"
#include "platform/ui/framework.h"
#include "platform/ui/winapp.h"
#include "resources/resource.h"
#include "table/channel_list_handlers.h"

// Stands in for the view: owns the state the handlers bind and routes the list's notifications.
class ListHost : public CWnd {
public:
    // Default-constructed; the fixture creates the window itself in SetUp, and the two lists
    // become its children.
    ListHost() = default;

    // One record per logged notification: its code, the cell it named, the label text of an edit,
    // and the result the handler left in *result.
    struct Sent {
        UINT code;
        int row;
        int column;
        bool hasText;
        std::string text;
        LRESULT result;
    };
    // Logged notifications in arrival order, leaving out LVN_ITEMCHANGED; EndEdits counts over it.
    std::vector<Sent> sent;
    // Route dereferences this on every notification, so it has to be set before the first one
    // arrives; SetUp sets it before BuildChannelList.
    CChannelListHandlers* handlers = nullptr;

protected:
    void OnClick(NMHDR* hdr, LRESULT* result) {
        Route(hdr, result, &CChannelListHandlers::OnClick);
    }
    void OnDblClk(NMHDR* hdr, LRESULT* result) {
        Route(hdr, result, &CChannelListHandlers::OnDblClk);
    }
    void OnBeginEdit(NMHDR* hdr, LRESULT* result) {
        Route(hdr, result, &CChannelListHandlers::OnBeginLabelEdit);
    }
    void OnEndEdit(NMHDR* hdr, LRESULT* result) {
        Route(hdr, result, &CChannelListHandlers::OnEndLabelEdit);
    }
    void OnChanged(NMHDR* hdr, LRESULT* result) {
        Route(hdr, result, &CChannelListHandlers::OnItemChanged);
    }

    DECLARE_MESSAGE_MAP()

private:
    // Row and column stay -1 and hasText false unless the notification's code carries a cell, so a
    // record of an item change would show no cell.
    void Route(NMHDR* hdr, LRESULT* result, void (CChannelListHandlers::*fn)(NMHDR*, LRESULT*)) {
        Sent s{hdr->code, -1, -1, false, {}, 0};
        if (hdr->code == LVN_BEGINLABELEDIT || hdr->code == LVN_ENDLABELEDIT) {
            // Label edits carry an NMLVDISPINFO, whose pszText is null when an edit ends
            // cancelled; hasText keeps that apart from an empty string.
            auto* info = reinterpret_cast<NMLVDISPINFO*>(hdr);
            s.row = info->item.iItem;
            s.column = info->item.iSubItem;
            s.hasText = info->item.pszText != nullptr;
            if (s.hasText)
                s.text = info->item.pszText;
        } else if (hdr->code != LVN_ITEMCHANGED) {
            // Every other code except LVN_ITEMCHANGED is read as an NMITEMACTIVATE, the struct
            // that click notifications carry.
            auto* item = reinterpret_cast<NMITEMACTIVATE*>(hdr);
            s.row = item->iItem;
            s.column = item->iSubItem;
        }
        *result = 0;
        (handlers->*fn)(hdr, result);
        // *result is zeroed before the handler runs, so a handler that leaves it alone is logged
        // with 0.
        s.result = *result;
        // Item changes still reach the handlers but are not logged, so sent holds only clicks and
        // label edits.
        if (hdr->code != LVN_ITEMCHANGED)
            sent.push_back(s);
    }
};

class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::EnsureGuiApplication();
        // The language library is loaded and made the resource handle before anything loads
        // strings; Str reads from the same library.
        m_library = platform::CResourceLibrary::Load(
            std::string(std::getenv("QMX_BIN_DIR")) + "/QMXEnRes.so", nullptr);
        ASSERT_NE(m_library, nullptr);
        platform::AfxSetResourceHandle(m_library.get());
        char pattern[] = "/tmp/qmx-lists-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // The program folder becomes the fresh temporary directory, so anything the handlers save
        // lands there and goes with TearDown.
        std::snprintf(g_programDir, sizeof g_programDir, "%s", m_dir.c_str());
        // Every message box is logged in boxes and answered with 1, so no dialog waits for a
        // person.
        m_previousBox = platform::SetMessageBoxHandler(
            [this](const platform::MessageBoxRecord& r) { return boxes.push_back(r), 1; });

        store = std::make_unique<CRecordingStore>();
        for (int c = 0; c < kMaxChannels; ++c) {
            store->m_channelName[c] = "CH" + std::to_string(c + 1);
            // This leaves fourteen used channels among the first sixteen; every channel used is
            // also shown.
            store->m_channelUsed[c] = c < 16 && c != 6 && c != 7; // 7 and 8 not recorded
            store->m_channelShown[c] = store->m_channelUsed[c];
            // The colour is the channel number times 0x102030, cut to 24 bits: channel 1 gives
            // 0x102030, channel 2 gives 0x204060, and channel 16 gives 0x1020300, cut to 0x020300.
            store->m_channelColor[c] = 0x102030u * static_cast<unsigned>(c + 1) & 0xFFFFFF;
        }
        g_groupCount = 2;

        ASSERT_TRUE(platform::test::CreateTestWindow(host, 900, 700));
        ASSERT_TRUE(
            list.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 260), &host, IDC_CHANNEL_LIST));
        ASSERT_TRUE(
            dataList.Create(WS_CHILD | WS_VISIBLE, CRect(0, 300, 900, 700), &host, IDC_DATA_LIST));
        // The list keeps its own copies of the used flags and colours, taken from the store before
        // the list is built.
        for (int c = 0; c < kMaxChannels; ++c) {
            list.m_bChannelUsed[c] = store->m_channelUsed[c];
            list.m_crChannel[c] = store->m_channelColor[c];
        }
        // Bind is handed references to the fixture's members, so the tests read what the handlers
        // did from shift, current, readingText, cellEdit, refillPending and clientWidth; each
        // redraw counts in redraws, and a save writes the config into the temporary folder.
        handlers = std::make_unique<CChannelListHandlers>(CChannelListHandlers::Bind(
            *store, list, dataList, shift, current, readingText, cellEdit, refillPending,
            clientWidth, [this] { ++redraws; }, [this] { return WriteConfig(*store); }));
        host.handlers = handlers.get();
        handlers->BuildChannelList();
    }
    void TearDown() override {
        // The fixture deletes whatever edit box the handlers left in cellEdit, before the handlers
        // themselves go.
        delete cellEdit;
        cellEdit = nullptr;
        handlers.reset();
        // The message box handler and resource handle are restored before the library is freed,
        // and the program folder is cleared before its directory is removed.
        platform::SetMessageBoxHandler(m_previousBox);
        platform::AfxSetResourceHandle(nullptr);
        g_programDir[0] = '\0';
        std::filesystem::remove_all(m_dir);
    }

    // Returns the list's row for a channel number, as ChannelToRow gives it.
    int Row(int channel) const {
        int row;
        list.ChannelToRow(channel, &row);
        return row;
    }
    // Counts every end-of-edit notification, including cancelled ones, where hasText is false.
    int EndEdits() const {
        int n = 0;
        for (const auto& s : host.sent)
            n += s.code == LVN_ENDLABELEDIT;
        return n;
    }
    // Starts an edit the way a person does: a click that focuses the row, a second on the cell.
    void StartEdit(int row, int column) {
        // The first click focuses the row and the second on the same cell opens the editor; the
        // handlers must then have made cellEdit and given it the focus.
        ASSERT_TRUE(platform::test::ClickListCell(list, row, column));
        ASSERT_TRUE(platform::test::ClickListCell(list, row, column));
        ASSERT_NE(cellEdit, nullptr);
        ASSERT_EQ(platform::test::FocusWindow(), cellEdit);
    }
    std::string Str(unsigned id) const { return m_library->String(id); }

    ListHost host;
    CChannelListCtrl list;
    CListCtrl dataList;
    std::unique_ptr<CRecordingStore> store;
    std::unique_ptr<CChannelListHandlers> handlers;
    float shift[kMaxChannels] = {};
    float current[kMaxChannels] = {};
    std::string readingText[kMaxChannels];
    CCellEdit* cellEdit = nullptr;
    int refillPending = 1;
    int clientWidth = 2000;
    int redraws = 0;
    // Every message box raised during a test, in order.
    std::vector<platform::MessageBoxRecord> boxes;
    std::string m_dir;

private:
    std::unique_ptr<platform::CResourceLibrary> m_library;
    platform::MessageBoxHandler m_previousBox;
};
