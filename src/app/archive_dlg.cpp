/*
 * Shows the test archive in a virtual list. m_rows keeps every row whole, and m_shown holds the
 * indices of the rows that match the search; the list reads its cells through GetCellText. Typing
 * refilters the rows and resets the item count and the count label. Open, by button or
 * double-click, records the chosen row and closes with IDOK; Export asks for a .qmx path and hands
 * the row to the m_export callback.
 */
#include "app/archive_dlg.h"

#include "platform/core/afxstrings.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"

CArchiveDlg::CArchiveDlg(std::vector<CArchiveRow> rows, CWnd* parent)
    : CDialog(IDD_ARCHIVE, parent), m_rows(std::move(rows)) {}

BEGIN_MESSAGE_MAP(CArchiveDlg, CDialog)
    ON_EN_CHANGE(IDC_ARCHIVE_SEARCH, &CArchiveDlg::OnSearchChanged)
    ON_BN_CLICKED(IDC_ARCHIVE_OPEN, &CArchiveDlg::OnOpen)
    ON_BN_CLICKED(IDC_ARCHIVE_EXPORT, &CArchiveDlg::OnExport)
    ON_NOTIFY(NM_DBLCLK, IDC_ARCHIVE_LIST, &CArchiveDlg::OnDblClkList)
END_MESSAGE_MAP()

void CArchiveDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ARCHIVE_LIST, m_list);
}

BOOL CArchiveDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const std::string headings = LoadResString(IDS_ARCHIVE_COLUMNS);
    const int widths[kArchiveColumns] = {120, 80, 150, 80, 130, 80, 80, 60, 70, 60};
    std::size_t from = 0;
    for (int c = 0; c < kArchiveColumns; ++c) {
        // Headings come as one resource string split on '|'. When no bar follows, the last heading
        // runs to the end and from moves to the string's size, so any later columns get empty
        // titles.
        const std::size_t bar = headings.find('|', from);
        m_list.InsertColumn(c, headings.substr(from, bar == std::string::npos ? bar : bar - from),
                            c == kArchiveSamples ? LVCFMT_RIGHT : LVCFMT_LEFT, widths[c]);
        from = bar == std::string::npos ? headings.size() : bar + 1;
    }
    // Rows are drawn from the texts made once: 10,000 tests list and filter without waiting.
    m_list.SetTextSource(this);
    OnSearchChanged();
    if (CWnd* open = GetDlgItem(IDC_ARCHIVE_OPEN))
        open->EnableWindow(m_mayOpen);
    return TRUE;
}

void CArchiveDlg::GetCellText(int row, int column, std::string& text) const {
    text.clear();
    // An out-of-range row or column gives an empty cell; a list row is mapped through m_shown to
    // its row in m_rows.
    if (row >= 0 && static_cast<std::size_t>(row) < m_shown.size() && column >= 0 &&
        column < kArchiveColumns)
        text = m_rows[static_cast<std::size_t>(m_shown[static_cast<std::size_t>(row)])]
                   .cells[static_cast<std::size_t>(column)];
}

void CArchiveDlg::OnSearchChanged() {
    std::string search;
    if (CWnd* box = GetDlgItem(IDC_ARCHIVE_SEARCH))
        search = box->GetWindowText();
    m_shown = FilterArchive(m_rows, search);
    m_list.SetItemCountEx(static_cast<int>(m_shown.size()));
    m_list.Invalidate();
    ShowCount();
}

void CArchiveDlg::ShowCount() {
    if (CWnd* count = GetDlgItem(IDC_ARCHIVE_COUNT))
        count->SetWindowText(AfxFormatStrings(
            IDS_ARCHIVE_COUNT, {std::to_string(m_shown.size()), std::to_string(m_rows.size())}));
}

const CArchiveRow* CArchiveDlg::Selected() const {
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    // The selected list row indexes m_shown, not m_rows, because the list shows only the filtered
    // rows.
    if (row < 0 || static_cast<std::size_t>(row) >= m_shown.size())
        return nullptr;
    return &m_rows[static_cast<std::size_t>(m_shown[static_cast<std::size_t>(row)])];
}

void CArchiveDlg::OnOpen() {
    const CArchiveRow* row = Selected();
    if (!row || !m_mayOpen)
        return;
    // Points into m_rows, so it stays valid only while this dialog object lives.
    m_chosen = row;
    EndDialog(IDOK);
}

void CArchiveDlg::OnDblClkList(NMHDR*, LRESULT* result) {
    *result = 0;
    OnOpen();
}

void CArchiveDlg::OnExport() {
    const CArchiveRow* row = Selected();
    if (!row || !m_export)
        return;
    std::string filter;
    CDocTemplate* t = AfxGetApp() ? AfxGetApp()->DocTemplate() : nullptr;
    if (t)
        t->GetDocString(filter, CDocTemplate::filterName);
    // The template's filter name, or *.qmx when it has none, becomes the dialog's only filter
    // entry.
    filter = (filter.empty() ? "*.qmx" : filter) + "|*.qmx||";
    CFileDialog dialog(FALSE, "qmx", ArchiveFileName(*row).c_str(),
                       OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       filter.c_str(), this);
    if (dialog.DoModal() != IDOK)
        return;
    m_export(*row, dialog.GetPathName());
}
