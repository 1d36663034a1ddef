// The view's rise test: Test setup on the Settings menu, and the test followed live during a
// recording (events, status pane, stop when steady). Every write of the recording carries it.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/sampling_thread.h"
#include "app/main_frame.h"
#include "app/test_setup_dlg.h"
#include "app/view.h"
#include "chart/chart_draw.h"
#include "config/config.h"
#include "platform/core/clock.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"

namespace {

unsigned FieldMessage(RiseField field) {
    switch (field) {
    case RiseField::kAmbient: return IDS_RISE_BAD_AMBIENT;
    case RiseField::kWatched: return IDS_RISE_BAD_WATCHED;
    case RiseField::kLimits: return IDS_RISE_BAD_LIMITS;
    case RiseField::kRiseLimits: return IDS_RISE_BAD_RISE_LIMITS;
    case RiseField::kRule: return IDS_RISE_BAD_RULE;
    case RiseField::kStopAfter: return IDS_RISE_BAD_STOP_AFTER;
    }
    return IDS_RISE_BAD_RULE;
}

// Event kind names are consecutive string resources, one per kind from 1 to kLastRiseEventKind, so
// kind k loads IDS_EVENT_KIND_FIRST + k - 1: kind 1 is IDS_EVENT_KIND_FIRST itself.
static_assert(IDS_EVENT_KIND_FIRST + kLastRiseEventKind - 1 == IDS_EVENT_KIND_LAST);

// The events window's row of an event: time, kind, channel and what happened.
std::vector<std::string> EventRow(const CRiseEvent& e, const CRecordingStore& store) {
    // A kind outside 1..kLastRiseEventKind and a channel outside 0..kMaxChannels-1 each give an
    // empty cell rather than a bad index.
    const int kind = static_cast<int>(e.kind);
    std::string channel;
    if (e.channel >= 0 && e.channel < kMaxChannels)
        channel = store.m_channelName[e.channel];
    return {ElapsedText(e.time),
            kind >= 1 && kind <= kLastRiseEventKind
                ? LoadResString(IDS_EVENT_KIND_FIRST + static_cast<unsigned>(kind - 1))
                : std::string(),
            channel, EventWords(e, store)};
}

// Only the first "%s" of the resource text is replaced; text without one comes back as loaded.
std::string WithValue(unsigned id, const std::string& value) {
    std::string text = LoadResString(id);
    const std::size_t at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, value);
}

} // namespace

// Cancel leaves the stored setup as it was; only text that parses is written, and the parsed setup
// itself is dropped, since BeginRiseTest parses again at each Start.
void CQMXView::OnTestSetup() {
    CTestSetupDlg dlg;
    dlg.m_text = ReadRiseSetupText();
    // A field that cannot be read is named, and the dialog comes back with what was typed.
    for (;;) {
        if (dlg.DoModal() != IDOK)
            return;
        CRiseSetup setup;
        RiseField field = RiseField::kAmbient;
        std::string why;
        if (ParseSetupText(dlg.m_text, &setup, &field, &why))
            break;
        AfxMessageBox(LoadResString(FieldMessage(field)), MB_ICONEXCLAMATION);
    }
    WriteRiseSetupText(dlg.m_text);
}

// Earlier test state is cleared first, so each early return below leaves the recording with no
// test, no tracker, no over-limit flags and no rise column.
void CQMXView::BeginRiseTest() {
    m_test.reset();
    m_tracker.reset();
    for (bool& over : m_channelList.m_overLimit)
        over = false;
    m_riseRecovering = false;
    m_riseAlarm.clear();
    m_lists->SetRiseColumn(false);
    const CRiseSetupText text = ReadRiseSetupText();
    CRiseSetup setup;
    RiseField field = RiseField::kAmbient;
    std::string why;
    // config.ini may have been edited by hand: what cannot be used is told, and the recording
    // goes on without a test rather than not at all.
    if (!ParseSetupText(text, &setup, &field, &why)) {
        AfxMessageBox(LoadResString(FieldMessage(field)), MB_ICONEXCLAMATION);
        return;
    }
    // An empty setup is not an error: the recording runs without a test and nothing is said.
    if (setup.Empty())
        return;
    // The setup can parse yet still name channels this recording does not use; CheckSetup's reason
    // is shown under the unusable message.
    why = CheckSetup(setup, m_store->m_channelUsed);
    if (!why.empty()) {
        AfxMessageBox(LoadResString(IDS_RISE_UNUSABLE) + "\n" + why, MB_ICONEXCLAMATION);
        return;
    }
    m_test = CRecordedTest{setup, {}};
    m_tracker = std::make_unique<CRiseTracker>(setup);
    // Without an ambient a rise would be the temperature again.
    m_lists->SetRiseColumn(setup.ambient != 0);
    // One call at once lets the tracker take in what is already stored; its stop answer is not
    // used here.
    FollowRiseTest();
}

// Returns whether the tracker says the recording should stop now; without a test it is always
// false.
bool CQMXView::FollowRiseTest() {
    if (!m_tracker || !m_test)
        return false;
    // Counted before the instrument event below, so an event noted here falls among the new ones
    // and can ring.
    const std::size_t toldBefore = m_test->events.size();
    const bool recovering = SamplingRecovering();
    // Only a change of state is noted, so one outage gives one lost and one found event.
    if (recovering != m_riseRecovering) {
        m_riseRecovering = recovering;
        NoteRiseEvent(recovering ? RiseEventKind::kInstrumentLost
                                 : RiseEventKind::kInstrumentFound);
    }
    m_tracker->Advance(*m_store);
    // The tracker owns the event list; the recorded test gets a fresh copy after every Advance.
    m_test->events = m_tracker->Events();
    m_lists->RefreshRises([this](int c) { return m_tracker->Channel(c).rise; });
    bool changed = false, anyOver = false;
    // The channel list is repainted only when some channel's over-limit flag flipped, not on every
    // sample.
    for (int c = 0; c < kMaxChannels; ++c) {
        const bool over = m_tracker->Channel(c).overTemp || m_tracker->Channel(c).overRise;
        changed |= over != m_channelList.m_overLimit[c];
        m_channelList.m_overLimit[c] = over;
        anyOver |= over;
    }
    // The alarm text is kept while any channel is still over, and dropped only when none is.
    if (!anyOver)
        m_riseAlarm.clear();
    if (changed)
        m_channelList.Invalidate();
    // The events since the last look, the instrument lost among them: an alarm rings once.
    bool ring = false;
    // With three events before and five now, indexes 3 and 4 are read; two alarms among them still
    // beep once.
    for (std::size_t i = toldBefore; i < m_test->events.size(); ++i) {
        const CRiseEvent& e = m_test->events[i];
        ring |= e.kind == RiseEventKind::kInstrumentLost ||
                e.kind == RiseEventKind::kLimitCrossed ||
                e.kind == RiseEventKind::kRiseLimitCrossed;
        if (e.kind == RiseEventKind::kSteady)
            ShowStatus(WithValue(IDS_RISE_STEADY_STATUS, ElapsedText(e.time)));
        else if (e.kind == RiseEventKind::kLimitCrossed ||
                 e.kind == RiseEventKind::kRiseLimitCrossed) {
            // Of several crossings in one call, the last one's words stay in the status pane.
            m_riseAlarm = WithValue(IDS_RISE_OVER_STATUS, EventWords(e, *m_store));
            ShowStatus(m_riseAlarm);
        }
    }
    if (ring)
        MessageBeep();
    return m_tracker->StopDue();
}

void CQMXView::OnUpdateRecordNote(CCmdUI* cmdUI) { cmdUI->Enable(RecordingUnderWay()); }

// An empty note is dropped like a cancelled one.
void CQMXView::OnRecordNote() {
    if (!RecordingUnderWay())
        return;
    CNoteDlg dlg;
    if (dlg.DoModal() != IDOK || dlg.m_text.empty())
        return;
    // A recording without a test setup keeps its notes in a test of its own, with no limits
    // and no rule.
    if (!m_tracker || !m_test) {
        // A test with an empty setup has no limits or rule; Advance catches it up with the store
        // before the note is added.
        m_test = CRecordedTest{};
        m_tracker = std::make_unique<CRiseTracker>(CRiseSetup{});
        m_tracker->Advance(*m_store);
    }
    NoteRiseEvent(RiseEventKind::kNote, dlg.m_text);
}

void CQMXView::OnUpdateViewEvents(CCmdUI* cmdUI) { cmdUI->Enable(m_test.has_value()); }

void CQMXView::OnViewEvents() {
    if (!m_test)
        return;
    CEventsDlg dlg;
    for (const CRiseEvent& e : m_test->events)
        dlg.m_rows.push_back(EventRow(e, *m_store));
    dlg.DoModal();
}

void CQMXView::NoteRiseEvent(RiseEventKind kind, const std::string& text) {
    if (!m_tracker || !m_test)
        return;
    CRiseEvent e;
    e.kind = kind;
    e.text = text;
    // Whole seconds since the recording started, so the event lines up with sample times on the
    // chart and in the events window.
    e.time = static_cast<std::int32_t>(platform::Clock().Seconds() - m_recordingStartedAt);
    m_tracker->AddEvent(e);
    m_test->events = m_tracker->Events();
}

// Rises need an ambient channel: without one there is nothing to subtract.
bool CQMXView::RisesDrawn() const { return m_showRises && m_test && m_test->setup.ambient != 0; }

void CQMXView::OnUpdateViewRises(CCmdUI* cmdUI) {
    cmdUI->Enable(m_test && m_test->setup.ambient != 0);
    cmdUI->SetCheck(RisesDrawn() ? 1 : 0);
}

void CQMXView::OnViewRises() {
    m_showRises = !m_showRises;
    // Rises lie tens of kelvin below the temperatures: the scale fits what is drawn now.
    OnFitTemp();
}

// Needs m_test; SyncChartTest calls it only after checking. Rows are laid out channel by channel,
// kMaxSamples each, as the chart reads m_reading.
void CQMXView::FillRiseRows() {
    m_riseRows.resize(static_cast<std::size_t>(kMaxChannels) * kMaxSamples);
    // A tracker made here only to ask the setup's ambient at each sample; the live tracker is left
    // alone.
    const CRiseTracker rule(m_test->setup);
    const CRecordingStore& store = *m_store;
    // An empty store with m_lastIndex -1 gives zero samples; the clamp also keeps k inside each
    // row.
    const int count = std::clamp(store.m_lastIndex + 1, 0, kMaxSamples);
    for (int k = 0; k < count; ++k) {
        const std::optional<double> ambient = rule.AmbientAt(store, k);
        for (int c = 0; c < kMaxChannels; ++c) {
            if (!store.m_channelUsed[c])
                continue;
            // A reading of 85.0 with an ambient of 25.0 gives a rise of 60.0; a status code is
            // copied as is, and a missing ambient gives kReadingError.
            const float v = store.Reading(c, k);
            // A reading or an ambient with a status code has no rise: the gap stays a gap.
            m_riseRows[static_cast<std::size_t>(c) * kMaxSamples + static_cast<std::size_t>(k)] =
                !HasValue(v) ? v
                : ambient    ? static_cast<float>(v - *ambient)
                             : kReadingError;
        }
    }
}

// Marks are cleared even without a test, so a recording without one draws none left from before.
void CQMXView::SyncChartTest() {
    ClearTestMarks(m_chart);
    if (!m_test)
        return;
    const bool rises = RisesDrawn();
    for (int c = 0; c < kMaxChannels; ++c) {
        const std::optional<double>& limit =
            rises ? m_test->setup.maxRise[c] : m_test->setup.maxTemp[c];
        m_chart.m_hasLimit[c] = limit.has_value();
        // With no limit the value is 0, but m_hasLimit keeps it from being drawn.
        m_chart.m_limitTemp[c] = static_cast<float>(limit.value_or(0.0));
    }
    if (rises) {
        FillRiseRows();
        // The chart reads straight from m_riseRows, so the vector must not be resized while it is
        // set.
        m_chart.m_curveRows = m_riseRows.data();
    }
    for (const CRiseEvent& e : m_test->events) {
        CChartState::Mark mark;
        mark.time = e.time;
        mark.alarm = e.kind == RiseEventKind::kLimitCrossed ||
                     e.kind == RiseEventKind::kRiseLimitCrossed ||
                     e.kind == RiseEventKind::kInstrumentLost;
        mark.text = ElapsedText(e.time) + "  " + EventWords(e, *m_store);
        m_chart.m_marks.push_back(std::move(mark));
    }
}

// The point comes in device units; it is made logical for the scrolled view, then relative to the
// chart's top left, where MarkAt measures.
void CQMXView::ShowMarkTip(CPoint point) {
    CWnd* chart = GetDlgItem(IDC_CHART);
    if (!chart)
        return;
    CClientDC viewDc(this);
    OnPrepareDC(&viewDc);
    viewDc.DPtoLP(&point);
    const CPoint at{point.x - m_chart.m_chartRect.left, point.y - m_chart.m_chartRect.top};
    // In table-only mode no mark is looked for, and an empty tip is shown.
    const int mark = m_chart.m_tableOnly == 0 ? MarkAt(m_chart, at) : -1;
    AfxShowTip(chart, at,
               mark >= 0 ? m_chart.m_marks[static_cast<std::size_t>(mark)].text : std::string());
}
