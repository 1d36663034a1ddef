// The worker that paces sampling: it waits out each interval on the whole-second clock, reads
// the instrument, and publishes elapsed seconds and readings into g_sampleMailbox. Steered by
// g_samplingRunning and g_samplingPaused; it never touches the store. Besides the thread, only
// the functions here write the two flags: start, pause, resume, stop, the end at the
// recording's length and a reset.
#pragma once

#include <cstdint>

class CInstrumentLink;

// Most samples the thread publishes; with the sample Start takes at time 0 the store is full.
constexpr int kMaxPublishedSamples = 65529;

// The thread procedure over the link it is given. Returns 0. Runs while g_samplingRunning is
// set: whoever starts it sets the flag first.
unsigned SamplingThread(CInstrumentLink& link);

// Sets g_samplingRunning, clears g_samplingPaused and starts SamplingThread on the link. The link
// must outlive the thread and the stop requests after it, which cut its line short and clear
// that again. Refuses (false) while an earlier thread has not ended: there is only ever one.
// The recording's time counts from countFrom, the clock's Seconds() when sample 0 was taken, so
// that the time Start spends in its file dialog belongs to the first interval; from the
// thread's start when negative.
bool StartSamplingThread(CInstrumentLink& link, std::int64_t countFrom = -1);

// True while a thread started by StartSamplingThread has not returned.
bool SamplingThreadAlive();

// True while the thread repeats its attempts to reach an instrument that stopped answering (a
// pulled cable, a switched-off instrument), until it answers or sampling is paused or stopped.
bool SamplingRecovering();

// Waits up to timeoutMs (real time) for the thread to return; true when it has (or none ran).
// A thread that has returned is joined, so nothing of it is left afterwards.
bool WaitForSamplingThread(int timeoutMs);

// Clears g_samplingRunning and, while a thread is alive, cuts short the exchange it may be
// inside (the line's reads and writes fail at once until the thread has ended, which clears the
// cut). The thread then ends within one sleep step of 100 ms; a thread inside a recovery loop
// leaves it.
void RequestSamplingStop();

// Pause: sets g_samplingPaused and, while the thread is inside an exchange or calling a silent
// instrument back, cuts that short as a stop does, so the link is free within one sleep step
// for Resume and the settings dialog. The thread lifts the cut as it leaves the link; the
// read it was in goes out after Resume, with the paused time counted.
void PauseSampling();

// Resume: clears g_samplingPaused; the thread samples again at its next step. The caller has
// the link back in order first (WaitForSamplingLinkIdle, the instrument checked).
void ResumeSampling();

// Stop: RequestSamplingStop, and a pause lifted with it, so that the recording reads as ended
// and the thread leaves a paused wait at its next check.
void StopSampling();

// The recording has reached its length: clears g_samplingRunning without cutting an exchange
// short; the thread ends at its next check.
void EndSamplingAtLength();

// Clears both flags, for a caller about to start afresh with no thread running.
void ResetSamplingState();

// RequestSamplingStop, then waits up to timeoutMs (real time) for the thread to end. True when
// no thread is left; the line then works again for the caller. Used before tearing anything
// down, and before a new Start.
bool StopSamplingThread(int timeoutMs);

// Waits up to timeoutMs, on the replaceable clock, for the thread to be out of the link: paused and
// not inside an exchange or a recovery loop, or ended. True when the user-interface thread may use
// the line (Resume). A recovery loop is left at its next step once g_samplingPaused is set.
bool WaitForSamplingLinkIdle(int timeoutMs);
