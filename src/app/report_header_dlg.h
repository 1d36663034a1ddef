// The report-header dialog (template 132): the six strings printed at the top of a report.
// No handlers and no checks of its own; the view copies the strings in and, on OK, back.
#pragma once

#include <string>

#include "platform/ui/framework.h"

class CReportHeaderDlg : public CDialog {
public:
    explicit CReportHeaderDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;

    std::string m_humidity;
    std::string m_manufacturer;
    std::string m_instrumentNumber;
    std::string m_operatorName;
    std::string m_instrumentType; // the report's free type text
    std::string m_testDate;
};
