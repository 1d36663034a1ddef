/*
 * Holds three small dialogs: the test setup fields exchanged through m_text, a single note text,
 * and an event list that shows m_rows, which must be filled before the dialog opens.
 */
#include "app/test_setup_dlg.h"

#include "platform/core/reslib.h"
#include "resources/resource.h"

CTestSetupDlg::CTestSetupDlg(CWnd* parent) : CDialog(IDD_TEST_SETUP, parent) {}

void CTestSetupDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_RISE_AMBIENT, m_text.ambient);
    DDX_Text(dx, IDC_RISE_WATCHED, m_text.watched);
    DDX_Text(dx, IDC_RISE_LIMITS, m_text.limits);
    DDX_Text(dx, IDC_RISE_RISE_LIMITS, m_text.riseLimits);
    DDX_Text(dx, IDC_RISE_RULE, m_text.rule);
    // DDX_Check works on an int, so the flag goes out as 0 or 1 and the box's state comes back as
    // the bool.
    int stop = m_text.stopWhenSteady ? 1 : 0;
    DDX_Check(dx, IDC_RISE_STOP, stop);
    m_text.stopWhenSteady = stop != 0;
    DDX_Text(dx, IDC_RISE_STOP_AFTER, m_text.stopAfter);
}

CNoteDlg::CNoteDlg(CWnd* parent) : CDialog(IDD_NOTE, parent) {}

void CNoteDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_NOTE_TEXT, m_text);
}

CEventsDlg::CEventsDlg(CWnd* parent) : CDialog(IDD_EVENTS, parent) {}

void CEventsDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_EVENT_LIST, m_list);
}

BOOL CEventsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const std::string headings = LoadResString(IDS_EVENT_COLUMNS);
    const int widths[] = {70, 120, 90, 300};
    std::size_t from = 0;
    // Builds four columns from the '|'-separated headings. Once no bar is left, from jumps to the
    // end, so "Time|Kind" gives "Time", "Kind", "" and "".
    for (int c = 0; c < 4; ++c) {
        const std::size_t bar = headings.find('|', from);
        m_list.InsertColumn(c, headings.substr(from, bar == std::string::npos ? bar : bar - from),
                            LVCFMT_LEFT, widths[c]);
        from = bar == std::string::npos ? headings.size() : bar + 1;
    }
    // Each row's first cell becomes the item. Cells past the fourth are ignored, and a shorter row
    // leaves its later columns blank.
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        const int row = m_list.InsertItem(static_cast<int>(r), m_rows[r][0]);
        for (int c = 1; c < 4 && c < static_cast<int>(m_rows[r].size()); ++c)
            m_list.SetItemText(row, c, m_rows[r][static_cast<std::size_t>(c)]);
    }
    return TRUE;
}
