#include "app/test_setup_dlg.h"

#include "resources/resource.h"

CTestSetupDlg::CTestSetupDlg(CWnd* parent) : CDialog(IDD_TEST_SETUP, parent) {}

void CTestSetupDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_RISE_AMBIENT, m_text.ambient);
    DDX_Text(dx, IDC_RISE_WATCHED, m_text.watched);
    DDX_Text(dx, IDC_RISE_LIMITS, m_text.limits);
    DDX_Text(dx, IDC_RISE_RISE_LIMITS, m_text.riseLimits);
    DDX_Text(dx, IDC_RISE_RULE, m_text.rule);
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
