// The worker that paces sampling: it waits out each interval on the whole-second clock, reads
// the instrument, and publishes elapsed seconds and readings into g_sampleMailbox. Steered by
// g_samplingRunning and g_samplingPaused; it never touches the store.
#pragma once

#include <cstdint>

// Most samples the thread publishes; with the sample Start takes at time 0 the store is full.
constexpr int kMaxPublishedSamples = 65529;

// The thread procedure; the argument is not used. Returns 0.
unsigned SamplingThread(void* unused);

// Starts SamplingThread detached, as the program never waits for it.
void StartSamplingThread();

// True while a thread started by StartSamplingThread has not returned.
bool SamplingThreadAlive();

// Waits up to timeoutMs (real time) for the thread to return; true when it has.
bool WaitForSamplingThread(int timeoutMs);
