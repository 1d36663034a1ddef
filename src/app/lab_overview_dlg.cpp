/*
 * Shows every test the poller reads from the store at m_url as one list row, refreshed by a UI
 * timer. OnInitDialog builds the columns and starts both the CRunningPoller and kShowTimer. On
 * each tick, Show compares the poller's generation and away text with what it last showed, and
 * touches the list and status line only when one of them changed. Watch or a double click puts the
 * row's test id in m_chosenId and closes the dialog with IDOK.
 */
#include "app/lab_overview_dlg.h"

#include <chrono>
#include <cstdio>

#include "acquisition/reading_text.h"
#include "platform/core/afxstrings.h"
#include "platform/core/clock.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"
#include "store/watch_poller.h"

namespace {

constexpr UINT_PTR kShowTimer = 1;
// The widths array and every RowCells result hold exactly this many entries.
constexpr int kColumns = 11;

// Keeps empty parts: "a||b|" gives "a", "", "b", "", and an empty text gives one empty part.
std::vector<std::string> SplitBars(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t bar = text.find('|', from);
        // When no bar is found, bar is npos, which as a length takes the rest of the text.
        parts.push_back(text.substr(from, bar == std::string::npos ? bar : bar - from));
        if (bar == std::string::npos)
            return parts;
        from = bar + 1;
    }
}

// Cells in column order. A test with no hottest channel (hottest below 0) shows "-" in both of
// that channel's cells.
std::vector<std::string> RowCells(const CRunningTest& r) {
    const CStoredTest& t = r.test;
    const unsigned limit = r.limit == LimitState::kOver     ? IDS_LAB_OVER
                           : r.limit == LimitState::kWithin ? IDS_LAB_WITHIN
                                                            : IDS_LAB_NO_LIMITS;
    const std::string steady =
        r.steadySince ? AfxFormatStrings(IDS_LAB_STEADY_SINCE, {FormatElapsed(*r.steadySince)})
        : r.hasRule   ? LoadResString(IDS_LAB_NOT_STEADY)
                      : LoadResString(IDS_LAB_NO_RULE);
    return {t.station,
            t.header[4],
            t.header[2],
            t.header[3],
            FormatElapsed(r.newestElapsed),
            std::to_string(t.samples),
            r.hottest >= 0 ? r.hottestName : "-",
            r.hottest >= 0 ? ReadingText(r.hottestReading) : "-",
            LoadResString(limit),
            steady,
            LoadResString(r.silent ? IDS_LAB_SILENT : IDS_LAB_RECORDING)};
}

// Seconds since the Unix epoch; this is the clock the poller is given.
std::int64_t NowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

BEGIN_MESSAGE_MAP(CLabOverviewDlg, CDialog)
    ON_BN_CLICKED(IDC_LAB_WATCH, &CLabOverviewDlg::OnWatch)
    ON_NOTIFY(NM_DBLCLK, IDC_LAB_LIST, &CLabOverviewDlg::OnDblClkList)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CLabOverviewDlg::CLabOverviewDlg(std::string storeUrl, CWnd* parent)
    : CDialog(IDD_LAB_OVERVIEW, parent), m_url(std::move(storeUrl)) {}

// Defined here, where CRunningPoller is a complete type, because unique_ptr needs the full type to
// delete it and the header only declares it.
CLabOverviewDlg::~CLabOverviewDlg() = default;

void CLabOverviewDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LAB_LIST, m_list);
}

BOOL CLabOverviewDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // A heading missing from the resource string leaves its column untitled.
    const std::vector<std::string> headings = SplitBars(LoadResString(IDS_LAB_COLUMNS));
    const int widths[kColumns] = {90, 100, 80, 70, 70, 60, 80, 60, 70, 110, 110};
    for (int c = 0; c < kColumns; ++c)
        m_list.InsertColumn(
            c, c < static_cast<int>(headings.size()) ? headings[static_cast<std::size_t>(c)] : "",
            LVCFMT_LEFT, widths[c]);
    // The poller is made from m_pollMs here, so m_pollMs must be set before the dialog is shown.
    m_poller = std::make_unique<CRunningPoller>(m_url, m_pollMs, NowUnix);
    SetTimer(kShowTimer, kShowMs);
    return TRUE;
}

void CLabOverviewDlg::OnTimer(UINT_PTR id) {
    if (id == kShowTimer)
        Show();
}

void CLabOverviewDlg::Show() {
    if (!m_poller)
        return;
    const std::string away = m_poller->Away();
    const std::uint64_t generation = m_poller->Generation();
    // Nothing new since the last tick, so the list is left as it is.
    if (m_shownOnce && generation == m_shownGeneration && away == m_shownAway)
        return;
    m_shownOnce = true;
    m_shownGeneration = generation;
    m_shownAway = away;
    if (!away.empty()) {
        // The rows read last stay, so the manager still sees the lab while the store is away.
        SetDlgItemText(IDC_LAB_STATUS, AfxFormatStrings(IDS_LAB_AWAY, {away}));
        return;
    }
    if (generation == 0)
        return; // nothing read yet
    const std::vector<CRunningTest> rows = m_poller->Rows();
    std::vector<std::string> ids;
    for (const CRunningTest& r : rows)
        ids.push_back(r.test.id);
    // The same tests in the same order keep their rows (and the selection); others rebuild.
    if (ids != m_ids) {
        m_list.DeleteAllItems();
        for (std::size_t i = 0; i < rows.size(); ++i)
            m_list.InsertItem(static_cast<int>(i), "");
        m_ids = ids;
    }
    // Only cells whose text differs are rewritten; a row whose sample count moves from 120 to 121
    // gets one SetItemText call.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string> cells = RowCells(rows[i]);
        for (int c = 0; c < kColumns; ++c)
            if (m_list.GetItemText(static_cast<int>(i), c) != cells[static_cast<std::size_t>(c)])
                m_list.SetItemText(static_cast<int>(i), c, cells[static_cast<std::size_t>(c)]);
    }
    const platform::LocalTime now = GetLocalTime();
    char clock[16];
    // "HH:MM:SS" needs 9 bytes with its terminator, well within the buffer.
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    SetDlgItemText(IDC_LAB_STATUS,
                   AfxFormatStrings(IDS_LAB_STATUS, {std::to_string(rows.size()), clock}));
}

void CLabOverviewDlg::OnWatch() {
    int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 && m_ids.size() == 1)
        row = 0; // the only test needs no choosing
    // The row must have an id in m_ids; otherwise nothing is chosen and the dialog stays open.
    if (row < 0 || row >= static_cast<int>(m_ids.size()))
        return;
    m_chosenId = m_ids[static_cast<std::size_t>(row)];
    // The timer is killed first so that no Show runs while the dialog closes.
    KillTimer(kShowTimer);
    EndDialog(IDOK);
}

void CLabOverviewDlg::OnDblClkList(NMHDR*, LRESULT* result) {
    *result = 0;
    OnWatch();
}
