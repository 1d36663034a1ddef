// The time cursor and the time window: the mouse, the keys and the wheel move the cursor,
// scroll and zoom the time axis.
#include <algorithm>
#include <cstdlib>

#include "acquisition/reading_text.h"
#include "app/view.h"
#include "chart/chart_draw.h"
#include "chart/cursor.h"
#include "chart/layout.h"
#include "chart/scale.h"
#include "resources/resource.h"

void CQMXView::MoveCursorToSample(int t) {
    ::MoveCursorToSample(m_chart, *m_store, t);
    ShowCursorSample();
}

void CQMXView::ShowCursorSample() {
    RefreshReadings();
    m_cursorTimeText = FormatElapsed(m_chart.m_cursorTime);
    UpdateData(FALSE);
    if (CWnd* text = GetDlgItem(IDC_ELAPSED_TIME)) {
        text->Invalidate();
        text->SetWindowText(m_cursorTimeText);
    }
}

void CQMXView::MoveCursorByMouse(UINT flags, CPoint point, bool buttonDown) {
    CClientDC viewDc(this);
    OnPrepareDC(&viewDc);
    viewDc.DPtoLP(&point);
    if (!MouseMovesCursor(m_chart, point, flags, buttonDown))
        return;
    CWnd* chart = GetDlgItem(IDC_CHART);
    if (!chart)
        return;
    CDC* dc = chart->GetDC();
    const int height = m_chart.m_chartRect.Height();
    const bool oldShown =
        m_chart.m_cursorPlaced != 0 && CursorLineOnPlot(m_chart, m_chart.m_cursorX);
    const int oldX = m_chart.m_cursorX;
    // The line goes where the sample it names was taken, not where the pointer is.
    PlaceCursor(m_chart, *m_store, point.x);
    const bool newShown = CursorLineOnPlot(m_chart, m_chart.m_cursorX);
    if (!oldShown || !newShown || oldX != m_chart.m_cursorX) {
        if (newShown)
            DrawCursorLine(*dc, m_chart, m_chart.m_cursorX, height);
        if (oldShown)
            DrawCursorLine(*dc, m_chart, oldX, height); // inverting again erases it
    }
    ShowCursorSample();
    chart->ReleaseDC(dc);
}

void CQMXView::OnMouseMove(UINT flags, CPoint point) {
    MoveCursorByMouse(flags, point, false);
    ShowMarkTip(point);
    CFormView::OnMouseMove(flags, point);
}

namespace {

bool InRect(const CRect& r, CPoint p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

} // namespace

void CQMXView::OnLButtonDown(UINT flags, CPoint point) {
    MoveCursorByMouse(flags, point, true);
    // A click on the chart gives it the keys (the chart is no control and takes no focus itself).
    if (CWnd* chart = GetDlgItem(IDC_CHART); chart && InRect(m_chart.m_chartRect, point))
        chart->SetFocus();
    CFormView::OnLButtonDown(flags, point);
}

void CQMXView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (m_chart.m_tableOnly == 0) {
        const int newest = std::clamp(m_store->m_lastIndex, 0, kMaxSamples - 1);
        const int cursor =
            m_chart.m_cursorOnNewest ? newest : SampleAtOrAfter(*m_store, m_chart.m_cursorTime);
        switch (key) {
        case VK_LEFT: PutCursorOnSample(cursor - 1); break;
        case VK_RIGHT: PutCursorOnSample(cursor + 1); break;
        case VK_HOME: PutCursorOnSample(0); break;
        case VK_END: PutCursorOnSample(newest); break;
        case VK_PRIOR: ScrollTime(SB_PAGELEFT, 0); break;
        case VK_NEXT: ScrollTime(SB_PAGERIGHT, 0); break;
        default: break;
        }
    }
    CFormView::OnKeyDown(key, repeat, flags);
}

BOOL CQMXView::OnMouseWheel(UINT flags, short delta, CPoint point) {
    ScreenToClient(&point);
    if (m_chart.m_tableOnly != 0 || !InRect(m_chart.m_chartRect, point))
        return CFormView::OnMouseWheel(flags, delta, point);
    m_wheelRest += delta;
    const int notches = m_wheelRest / WHEEL_DELTA;
    m_wheelRest -= notches * WHEEL_DELTA;
    if (flags & MK_CONTROL) {
        ZoomTimeAbout(point.x, notches);
    } else {
        // Away from the user goes back in time, as a page scrolls up.
        for (int k = 0; k < std::abs(notches); ++k)
            ScrollTime(notches > 0 ? SB_LINELEFT : SB_LINERIGHT, 0);
    }
    return TRUE;
}

void CQMXView::PutCursorOnSample(int index) {
    const CRecordingStore& s = *m_store; // read only: the kept curves stay good
    const int newest = std::clamp(s.m_lastIndex, 0, kMaxSamples - 1);
    index = std::clamp(index, 0, newest);
    const int t = s.m_sampleTime[index];
    m_chart.m_cursorPlaced = 1;
    m_chart.m_cursorOnNewest = index == newest; // End keeps it on the newest while recording
    ::MoveCursorToSample(m_chart, s, t);
    const int offset = OffsetShowing(m_chart, t);
    if (offset != m_chart.m_timeOffset) {
        m_chart.m_timeOffset = offset;
        m_chart.m_followNewest = WindowShowsNewest(m_chart, s, offset);
        m_timeScroll.SetScrollPos(ScrollPosition(m_chart, offset, s.m_sampleTime[newest]), TRUE);
    }
    RedrawChart(); // the line goes where the sample's time is, the readouts name it
}

void CQMXView::ZoomTimeAbout(int x, int steps) {
    if (steps == 0)
        return;
    const int under = CursorTimeFromX(m_chart, x); // the time that stays under the pointer
    bool zoomed = false;
    for (int k = 0; k < std::abs(steps); ++k)
        zoomed = ZoomTimeScale(m_chart, steps) || zoomed;
    if (!zoomed)
        return;
    // The field shows the new scale as typing it would (its change notice comes too).
    ShowScaleFields();
    m_chart.m_timeOffset = 0;
    const int fromLeft = CursorTimeFromX(m_chart, x);
    // Where the scroll bar may go: a pointer past the newest sample keeps the data in view.
    const int newest = std::clamp(m_store->m_lastIndex, 0, kMaxSamples - 1);
    const int end = m_store->m_sampleTime[newest];
    const int last = std::max(0, end - TimeSpan(m_chart) / 2);
    m_chart.m_timeOffset = std::clamp(under - fromLeft, 0, last);
    m_chart.m_followNewest = WindowShowsNewest(m_chart, *m_store, m_chart.m_timeOffset);
    m_timeScroll.SetScrollPos(ScrollPosition(m_chart, m_chart.m_timeOffset, end), TRUE);
    RefreshReadings();
    UpdateData(FALSE);
    RedrawChart();
}

void CQMXView::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (!bar)
        return;
    ScrollTime(code, static_cast<int>(pos));
    CFormView::OnHScroll(code, pos, bar);
}

bool CQMXView::ScrollTime(UINT code, int thumbPos) {
    const CScrollResult scroll = ScrollTimeWindow(m_chart, *m_store, code, thumbPos);
    if (!scroll.handled)
        return false;
    m_chart.m_timeOffset = scroll.offset;
    // Scrolled away from the end the window stays; back at the end it follows again.
    m_chart.m_followNewest = WindowShowsNewest(m_chart, *m_store, scroll.offset);
    // The line keeps its x and names the sample under it at the new offset; the redraw
    // puts it where that sample's time is.
    if (m_chart.m_cursorPlaced) {
        const int t = CursorTimeFromX(m_chart, m_chart.m_cursorX);
        ::MoveCursorToSample(m_chart, *m_store, t);
        m_chart.m_cursorOnNewest = SampleAtOrAfter(*m_store, t) == m_store->m_lastIndex;
    }
    // The redraw keeps the cursor line's x and takes the sample under it at the new offset;
    // the readouts then name the sample under the line.
    RedrawChart();
    m_timeScroll.SetScrollPos(scroll.position, TRUE);
    return true;
}
