// How many samples the data table lists and the spreadsheet export writes: all of them, sample 0
// to m_lastIndex. The two must agree, so both ask here.
#pragma once

#include "acquisition/store.h"

inline int ListedSampleCount(const CRecordingStore& store) { return store.m_lastIndex + 1; }
