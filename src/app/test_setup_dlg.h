// The Test setup, note and events dialogs. The Test setup dialog (Settings menu): the rise test the
// next recordings are made under, as typed; the view checks the texts and keeps them in config.ini.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/framework.h"
#include "rise/rise_text.h"

class CTestSetupDlg : public CDialog {
public:
    explicit CTestSetupDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;

    CRiseSetupText m_text;
};

// An operator's note at the current time of a recording (Record menu).
class CNoteDlg : public CDialog {
public:
    explicit CNoteDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;

    std::string m_text;
};

// The events of the recording's test (View menu): a row per event, a text per column (time,
// kind, channel, text).
class CEventsDlg : public CDialog {
public:
    explicit CEventsDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

    std::vector<std::vector<std::string>> m_rows;

private:
    CListCtrl m_list;
};
