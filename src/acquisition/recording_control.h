// The recording control without windows: Start's store steps, the live update that moves each
// sample from the mailbox into the store and ends the recording at its length, the row texts,
// and the auto-save clock with what it may write. The view's timers 2 and 3 and the loop of
// qmx-cli record drive the same functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/store.h"

// Start, once sample 0 was read: sample 0 at time 0 holds its readings (8 per QM-X group, 16
// for QM-1 and QM-2), m_lastIndex is 0, m_testDate is today ("%Y-%m-%d"). The recording's
// channels are the settings' selection within the channels read (m_settingsChannelUsed is not
// touched). The rest of the store is kept.
void BeginLiveRecording(CRecordingStore& store, const float values[kMaxChannels]);

struct LiveUpdateResult {
    bool sampleAdded = false;   // a sample went into the store at m_lastIndex
    bool lengthReached = false; // g_samplingRunning was cleared: do not take another sample
    bool storeFull = false;     // 65530 samples held: no sample can follow
};

// One pass of the live update (timer 2): takes the mailbox's sample, if any, into the next
// index (QM-X: 64 slots, QM-1 and QM-2: 16), then compares the newest time with
// m_recordHours as single-precision seconds x 1/3600 and clears g_samplingRunning once it is
// reached. A sample that would not fit the store is taken and dropped.
LiveUpdateResult LiveUpdate(CRecordingStore& store);

// The newest sample time has reached m_recordHours.
bool RecordingLengthReached(const CRecordingStore& store);

// The cells of data-table row `index` as Start (row 0) and the live update add it: the index
// ("%d"), the elapsed time, then one cell per shown channel. Row 0 and QM-X rows show channels
// 0 to 8 x g_groupCount - 1 with ReadingText; live QM-1 and QM-2 rows show channels 0 to 15
// with LiveReadingTextQM12.
std::vector<std::string> LiveRowCells(const CRecordingStore& store, int index);

// The auto-save clock: seconds 0..59 and minutes since the last period ended. 0 when made, with
// the auto-save it belongs to; Start and Save do not reset it. Used by one thread only.
struct CAutoSaveClock {
    // One second (timer 3). True when periodMinutes minutes have passed since the last time it
    // said so; a period of 0 or less never ends. A period shortened below the minutes already
    // counted ends at the next whole minute.
    bool Tick(std::int32_t periodMinutes);

    std::int32_t seconds = 0;
    std::int32_t minutes = 0;
};

// What auto-save may write. Only the live recording that Start began, once a file was chosen
// for it, is written, and only to that file; a store opened from a file, imported or reset by
// File New never is. When the recording ends it is written once more, whole, and auto-save then
// rests until the next Start. A write that fails is tried again at the next period.
class CAutoSave {
public:
    // Start: auto-save follows the new recording, which has no file until one is chosen (a
    // cancelled Save As leaves m_filePath naming an earlier recording's file).
    void RecordingStarted();
    // Start's Save As or a Save made path this recording's file. The path is kept here: the
    // spreadsheet dialogs leave theirs in m_filePath too, and an export taken during the
    // recording must not become the file auto-save overwrites.
    void FileChosen(const std::string& path);
    // The recording reached its length or filled the store.
    void RecordingEnded();
    // File New, File Open or an import replaced the store.
    void StoreReplaced();
    // A write of the recording to Path() failed: it is tried again at the next period, and the
    // file stays the recording's for WritesOnClose. True for the first failure since the last
    // write that worked: the one to tell the user of.
    bool WriteFailed();
    // A write of the recording to Path() worked. True when it follows a failure: the user, told
    // of that failure, is told that the file is up to date again.
    bool WriteSucceeded();
    // Timer 3: advances the clock; true when the store is to be written to Path() now.
    bool Tick(const CRecordingStore& store);
    // True once per recording, at the first period that ended while it had no file.
    bool TakeNoFileNotice();
    // True at each period that ended while the live recording had no file: its copy in the
    // recovery folder is due.
    bool TakeCopyDue();

    const std::string& Path() const { return m_path; }
    // The clock Tick advances.
    CAutoSaveClock& Clock() { return m_clock; }
    // The recording has ended (or rests with nothing to write).
    bool Ended() const { return m_state != State::Live && m_state != State::LiveNoFile; }
    // A live recording, or one just ended, has a file chosen for it.
    bool HasFile() const { return m_state == State::Live || m_state == State::FinalWrite; }
    // A live or just ended recording has no file (Start's Save As was cancelled): nothing
    // would keep its samples when the store goes.
    bool WithoutFile() const {
        return m_state == State::LiveNoFile || m_state == State::EndedNoFile;
    }
    // The program closes, or the store is about to be replaced: true when the live recording,
    // or one that has just ended, has a file that may not hold all its samples yet, whatever
    // the auto-save period.
    bool WritesOnClose(const CRecordingStore& store) const;

private:
    bool Writable(const CRecordingStore& store) const;
    enum class State { Idle, LiveNoFile, EndedNoFile, Live, FinalWrite };
    State m_state = State::Idle;
    bool m_failing = false; // the last write failed
    bool m_noFileDue = false;
    bool m_noFileTold = false;
    bool m_copyDue = false;
    std::string m_path;
    CAutoSaveClock m_clock;
};
