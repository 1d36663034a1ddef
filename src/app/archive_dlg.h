// The test archive (File menu): every test of the store, newest first, a search box over what
// the list shows, and a test opened as a recording or exported as a recording file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/framework.h"
#include "store/archive_list.h"

class CArchiveDlg : public CDialog, private CListTextSource {
public:
    explicit CArchiveDlg(std::vector<CArchiveRow> rows, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // Open is offered only when the recording on screen may be replaced.
    bool m_mayOpen = true;
    // Writes the test of the row to a recording file at the path; false once it told why.
    std::function<bool(const CArchiveRow&, const std::string&)> m_export;

    // After IDOK: the row to open.
    const CArchiveRow* Chosen() const { return m_chosen; }
    // The rows the list shows now, as indices of the rows given.
    const std::vector<int>& Shown() const { return m_shown; }

protected:
    void OnSearchChanged();
    void OnOpen();
    void OnExport();
    void OnDblClkList(NMHDR* hdr, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    void GetCellText(int row, int column, std::string& text) const override;
    const CArchiveRow* Selected() const;
    void ShowCount();

    std::vector<CArchiveRow> m_rows;
    std::vector<int> m_shown;
    const CArchiveRow* m_chosen = nullptr;
    CListCtrl m_list;
};
