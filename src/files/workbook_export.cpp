/*
 * Builds a one-sheet workbook from the store and commits it to path. Open and Commit bracket all
 * the cell writes. A failure of either comes back as kCannotWrite with the workbook's own error
 * text. The rows are the header pairs from row 0, a frozen title row at kWorkbookTitleRow, then
 * one row per listed sample from the row after it.
 */
#include "files/workbook_export.h"

#include <cmath>

#include "acquisition/listed_samples.h"
#include "acquisition/reading_text.h"
#include "platform/core/reslib.h"
#include "platform/core/workbook.h"
#include "resources/resource.h"

FileResult ExportWorkbook(const std::string& path, const CRecordingStore& store) {
    platform::CWorkbook book;
    std::string error;
    if (!book.Open(LoadResString(IDS_REPORT_TITLE), &error))
        return FileFailure(FileStatus::kCannotWrite, path, error);
    // The pairs point into the store, so each value is read when its row is written. Their order
    // sets the rows, 0 to 5.
    const std::pair<unsigned, const std::string*> header[] = {
        {IDS_HEADER_TYPE, &store.m_instrumentType},
        {IDS_HEADER_MANUFACTURER, &store.m_manufacturer},
        {IDS_HEADER_NUMBER, &store.m_instrumentNumber},
        {IDS_HEADER_HUMIDITY, &store.m_humidity},
        {IDS_HEADER_OPERATOR, &store.m_operatorName},
        {IDS_HEADER_DATE, &store.m_testDate},
    };
    int row = 0;
    for (const auto& [id, value] : header) {
        book.Text(row, 0, LoadResString(id), true);
        book.Text(row, 1, *value);
        ++row;
    }
    // listed maps workbook column i + 1 to a channel number, so column 1 holds the first used
    // channel and not necessarily channel 0.
    int listed[kMaxChannels];
    int count = 0;
    book.Text(kWorkbookTitleRow, 0, LoadResString(IDS_COL_TIME), true);
    for (int c = 0; c < kMaxChannels; ++c)
        if (store.m_channelUsed[c]) {
            listed[count++] = c;
            book.Text(kWorkbookTitleRow, count, store.m_channelName[c], true);
        }
    book.ColumnWidth(0, 0, 12);
    book.FreezeRows(kWorkbookTitleRow + 1);
    const std::string code7777 = ReadingText(kReadingCode7777);
    const std::string error7777 = ReadingText(kReadingError);
    const std::string outOfRange = ReadingText(kReadingOver);
    const int samples = ListedSampleCount(store);
    for (int k = 0; k < samples; ++k) {
        row = kWorkbookTitleRow + 1 + k;
        book.Elapsed(row, 0, store.m_sampleTime[k]);
        // The + 0.0 turns a rounded -0.0 into 0.0, e.g. for -0.04. A value outside the range that
        // is neither code7777 nor the error code is written as the over-range text.
        for (int i = 0; i < count; ++i) {
            const float v = store.Reading(listed[i], k);
            // The number the text export writes, "%0.1f" of the value.
            if (v >= -100.0f && v <= 1000.0f)
                book.Number(row, i + 1, std::nearbyint(static_cast<double>(v) * 10.0) / 10.0 + 0.0);
            else
                book.Text(row, i + 1,
                          v == kReadingCode7777 ? code7777
                          : v == kReadingError  ? error7777
                                                : outOfRange);
        }
    }
    if (!book.Commit(path, &error))
        return FileFailure(FileStatus::kCannotWrite, path, error);
    return {};
}
