// An Excel workbook (.xlsx) of one sheet, written row by row and put in place whole: the old
// file stays until the new one is complete.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class CWorkbook {
public:
    CWorkbook();
    CWorkbook(const CWorkbook&) = delete;
    CWorkbook& operator=(const CWorkbook&) = delete;
    ~CWorkbook();

    // A workbook with one sheet named sheetName (a name Excel refuses gives "Sheet1"). False,
    // with the reason in *error, when its temporary file cannot be made.
    bool Open(const std::string& sheetName, std::string* error = nullptr);
    // Cells are written row by row: a row written once is not written again. Text is UTF-8.
    void Text(int row, int column, std::string_view text, bool bold = false);
    void Number(int row, int column, double value);    // shown with one decimal
    void Elapsed(int row, int column, double seconds); // a time of [h]:mm:ss, past 24 hours
    void ColumnWidth(int first, int last, double characters);
    // The rows above `rows` stay in view while the sheet scrolls.
    void FreezeRows(int rows);
    // Writes the workbook to path, replacing it whole. False with the reason in *error.
    bool Commit(const std::string& path, std::string* error = nullptr);

private:
    struct CState;
    std::unique_ptr<CState> m_state;
};

} // namespace platform
