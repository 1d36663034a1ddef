// The lab overview (View menu): every test running in the store, a row each, refreshed by a
// poll on a thread of its own while the window is open. A store that is away is said in the
// window's status line; the rows come back by themselves once it answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/framework.h"

class CRunningPoller;

class CLabOverviewDlg : public CDialog {
public:
    explicit CLabOverviewDlg(std::string storeUrl, CWnd* parent = nullptr);
    ~CLabOverviewDlg() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

    // The test chosen with Watch (or a double click on its row); empty when none was.
    std::string m_chosenId;
    // How often the store is read, and the window looks for what was read.
    int m_pollMs = 1000;
    static constexpr UINT kShowMs = 250;

protected:
    void OnTimer(UINT_PTR id) override;
    void OnWatch();
    void OnDblClkList(NMHDR* hdr, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    // The rows and the status line from what the poller read last.
    void Show();

    std::string m_url;
    std::unique_ptr<CRunningPoller> m_poller;
    std::uint64_t m_shownGeneration = 0;
    std::string m_shownAway;
    bool m_shownOnce = false;
    std::vector<std::string> m_ids; // the test of each row
    CListCtrl m_list;
};
