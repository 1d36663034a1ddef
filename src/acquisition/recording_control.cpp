#include "acquisition/recording_control.h"

#include <algorithm>
#include <cstdio>

#include "acquisition/mailbox.h"
#include "acquisition/reading_text.h"
#include "acquisition/sampling_thread.h"
#include "platform/core/clock.h"

namespace {

// 1/3600 in single precision: the length check multiplies by it instead of dividing.
constexpr float kHoursPerSecond = 0.00027777778f;
constexpr int kLiveSlotsQM12 = 16;

int LiveSlots(int model) { return model == kModelQMX ? kMaxChannels : kLiveSlotsQM12; }

} // namespace

void BeginLiveRecording(CRecordingStore& store, const float values[kMaxChannels]) {
    const int model = g_instrumentType;
    const int channels =
        model == kModelQMX ? ModelChannelCount(model, g_groupCount) : kLiveSlotsQM12;
    for (int c = 0; c < channels && c < kMaxChannels; ++c)
        store.Reading(c, 0) = values[c];
    // The recording holds the selected channels this instrument reads: any other would list,
    // export, print and draw readings never taken. The selection of the settings stays as it is.
    const int read = ModelChannelCount(model, std::clamp(g_groupCount.load(), 1, kMaxGroups));
    for (int c = 0; c < kMaxChannels; ++c) {
        const bool used = c < read && store.m_settingsChannelUsed[c] != 0;
        if (used && !store.m_channelUsed[c])
            store.m_channelShown[c] = 1;
        if (!used)
            store.m_channelShown[c] = 0;
        store.m_channelUsed[c] = used ? 1 : 0;
    }
    store.m_lastIndex = 0;
    store.m_sampleTime[0] = 0;
    const platform::LocalTime today = GetLocalTime();
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", today.year, today.month, today.day);
    store.m_testDate = date;
}

bool RecordingLengthReached(const CRecordingStore& store) {
    const float hours = static_cast<float>(store.m_sampleTime[store.m_lastIndex]) * kHoursPerSecond;
    return hours >= store.m_recordHours;
}

LiveUpdateResult LiveUpdate(CRecordingStore& store) {
    LiveUpdateResult result;
    // A recording that has reached its length takes no more samples: the thread reads once
    // more before it sees the end, and a Resume after the end would otherwise add that read.
    if (g_sampleMailbox.IsFull() && !RecordingLengthReached(store)) {
        std::int32_t time = 0;
        float values[kMaxChannels];
        g_sampleMailbox.Take(time, values);
        if (store.m_lastIndex < kMaxSamples - 1) {
            const int index = ++store.m_lastIndex;
            store.m_sampleTime[index] = time;
            const int slots = LiveSlots(g_instrumentType);
            for (int c = 0; c < slots; ++c)
                store.Reading(c, index) = values[c];
            result.sampleAdded = true;
        }
    }
    result.storeFull = store.m_lastIndex >= kMaxSamples - 1;
    if (RecordingLengthReached(store)) {
        EndSamplingAtLength();
        result.lengthReached = true;
    }
    return result;
}

std::vector<std::string> LiveRowCells(const CRecordingStore& store, int index) {
    std::vector<std::string> cells;
    char text[16];
    std::snprintf(text, sizeof text, "%d", index);
    cells.emplace_back(text);
    cells.push_back(FormatElapsed(store.m_sampleTime[index]));
    const int model = g_instrumentType;
    const bool overRule = index > 0 && model != kModelQMX;
    const int channels = overRule ? kLiveSlotsQM12 : kChannelsPerGroup * g_groupCount;
    for (int c = 0; c < channels && c < kMaxChannels; ++c) {
        if (!store.m_channelShown[c])
            continue;
        const float v = store.Reading(c, index);
        cells.push_back(overRule ? LiveReadingTextQM12(v) : ReadingText(v));
    }
    return cells;
}

bool CAutoSaveClock::Tick(std::int32_t periodMinutes) {
    if (++seconds < 60)
        return false;
    seconds = 0;
    ++minutes;
    // At or past, not only equal: a period shortened in the settings while the minutes stood
    // beyond it would otherwise never end again.
    if (periodMinutes <= 0 || minutes < periodMinutes)
        return false;
    minutes = 0;
    return true;
}

void CAutoSave::RecordingStarted() {
    m_state = State::LiveNoFile;
    m_copyDue = false;
    m_failing = false;
    m_noFileDue = false;
    m_noFileTold = false;
}

void CAutoSave::FileChosen(const std::string& path) {
    if (m_state == State::LiveNoFile || m_state == State::Live) {
        m_state = State::Live;
        m_path = path;
    } else if (m_state == State::EndedNoFile || m_state == State::FinalWrite) {
        // A Save after the end: the ended recording's file is now this one.
        m_state = State::FinalWrite;
        m_path = path;
    }
}

void CAutoSave::RecordingEnded() {
    if (m_state == State::Live)
        m_state = State::FinalWrite;
    else if (m_state == State::LiveNoFile)
        m_state = State::EndedNoFile;
}

void CAutoSave::StoreReplaced() {
    m_state = State::Idle;
    m_failing = false;
}

bool CAutoSave::WriteFailed() {
    // The recording keeps its file: closing or a replaced store still tries to write it. The
    // final write of an ended recording failed if Tick had already let it rest.
    if (m_state == State::Idle)
        m_state = State::FinalWrite;
    const bool first = !m_failing;
    m_failing = true;
    return first;
}

bool CAutoSave::WriteSucceeded() {
    const bool recovered = m_failing;
    m_failing = false;
    return recovered;
}

bool CAutoSave::TakeCopyDue() {
    const bool due = m_copyDue;
    m_copyDue = false;
    return due;
}

bool CAutoSave::TakeNoFileNotice() {
    const bool due = m_noFileDue;
    m_noFileDue = false;
    return due;
}

bool CAutoSave::Writable(const CRecordingStore& store) const {
    return !m_path.empty() && store.m_fileLoaded == 0 && store.m_autoSaveMinutes > 0;
}

bool CAutoSave::WritesOnClose(const CRecordingStore& store) const {
    // Also with auto-save off: the file was chosen for this recording, and closing is the last
    // chance to write what it took.
    return HasFile() && !m_path.empty() && store.m_fileLoaded == 0;
}

bool CAutoSave::Tick(const CRecordingStore& store) {
    const bool due = m_clock.Tick(store.m_autoSaveMinutes);
    switch (m_state) {
    case State::Live: return due && Writable(store);
    case State::FinalWrite:
        // With auto-save off the ended recording waits for closing or a replaced store to
        // write it, as a live one does; after a failed final write, the next period tries again.
        if (!Writable(store) || (m_failing && !due))
            return false;
        m_state = State::Idle;
        return true;
    case State::LiveNoFile:
        if (due && store.m_autoSaveMinutes > 0 && store.m_fileLoaded == 0)
            m_copyDue = true;
        if (due && !m_noFileTold && store.m_autoSaveMinutes > 0)
            m_noFileDue = m_noFileTold = true;
        break;
    case State::Idle:
    case State::EndedNoFile: break;
    }
    return false;
}
