/*
 * Moves the six report-header strings between the fields of IDD_REPORT_HEADER and the public
 * members, in both directions, through DoDataExchange.
 */
#include "app/report_header_dlg.h"

#include "resources/resource.h"

CReportHeaderDlg::CReportHeaderDlg(CWnd* parent) : CDialog(IDD_REPORT_HEADER, parent) {}

void CReportHeaderDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_HEADER_HUMIDITY, m_humidity);
    DDX_Text(dx, IDC_HEADER_MANUFACTURER, m_manufacturer);
    DDX_Text(dx, IDC_HEADER_NUMBER, m_instrumentNumber);
    DDX_Text(dx, IDC_HEADER_OPERATOR, m_operatorName);
    DDX_Text(dx, IDC_HEADER_TYPE, m_instrumentType);
    DDX_Text(dx, IDC_HEADER_DATE, m_testDate);
}
