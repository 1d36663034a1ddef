/*
 * Builds a one-sheet .xlsx with libxlsxwriter in a temporary file, then copies that file into a
 * replacement of the target path. Open creates the temporary file, the workbook, its sheet and
 * three cell formats, all held in CState. The cell writers must follow a successful Open, since
 * they use that state without checking it. Commit closes the workbook, which writes it out, then
 * streams the temporary file through CFileReplacement. The destructor removes the temporary file
 * whether or not Commit ran.
 */
#include "platform/core/workbook.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <xlsxwriter.h>

#include "platform/core/atomic_file.h"

namespace platform {

// The formats are created on book and belong to it, so the sheet and formats are only usable while
// book is open.
struct CWorkbook::CState {
    std::string temp; // the library writes here; Commit copies it over the target
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* bold = nullptr;
    lxw_format* oneDecimal = nullptr;
    lxw_format* elapsed = nullptr;
};

CWorkbook::CWorkbook() = default;

// A workbook that was never committed is closed here so the library frees it. The temporary file
// is unlinked whether or not Commit ran.
CWorkbook::~CWorkbook() {
    if (!m_state)
        return;
    if (m_state->book)
        workbook_close(m_state->book); // a dropped workbook: written to its temporary file only
    ::unlink(m_state->temp.c_str());
}

namespace {

// Always returns false, so callers can return its result directly.
bool Fail(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}

} // namespace

bool CWorkbook::Open(const std::string& sheetName, std::string* error) {
    m_state = std::make_unique<CState>();
    const char* dir = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkstemp replaces the six X's with a unique
    // suffix and creates the file, which reserves the name the library then writes to.
    std::string temp = std::string(dir && *dir ? dir : "/tmp") + "/qmx-workbook-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return Fail(error, "cannot create a temporary file: " + std::string(std::strerror(errno)));
    ::close(fd);
    m_state->temp = temp;
    // Rows go out as they are written: the memory of a workbook does not grow with its rows.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    m_state->book = workbook_new_opt(temp.c_str(), &options);
    if (!m_state->book)
        return Fail(error, "cannot start a workbook");
    // A name the library refuses is passed as null, and the library then picks the sheet name
    // itself.
    const bool nameOk =
        workbook_validate_sheet_name(m_state->book, sheetName.c_str()) == LXW_NO_ERROR;
    m_state->sheet = workbook_add_worksheet(m_state->book, nameOk ? sheetName.c_str() : nullptr);
    m_state->bold = workbook_add_format(m_state->book);
    format_set_bold(m_state->bold);
    m_state->oneDecimal = workbook_add_format(m_state->book);
    format_set_num_format(m_state->oneDecimal, "0.0");
    m_state->elapsed = workbook_add_format(m_state->book);
    format_set_num_format(m_state->elapsed, "[h]:mm:ss");
    // The sheet is checked only after the formats are added. On failure m_state remains, so the
    // destructor still cleans up.
    if (!m_state->sheet)
        return Fail(error, "cannot add a sheet");
    return true;
}

void CWorkbook::Text(int row, int column, std::string_view text, bool bold) {
    // The copy gives the library a NUL-terminated string, which a string_view need not be.
    const std::string copy(text);
    worksheet_write_string(m_state->sheet, static_cast<lxw_row_t>(row),
                           static_cast<lxw_col_t>(column), copy.c_str(),
                           bold ? m_state->bold : nullptr);
}

void CWorkbook::Number(int row, int column, double value) {
    worksheet_write_number(m_state->sheet, static_cast<lxw_row_t>(row),
                           static_cast<lxw_col_t>(column), value, m_state->oneDecimal);
}

void CWorkbook::Elapsed(int row, int column, double seconds) {
    worksheet_write_number(m_state->sheet, static_cast<lxw_row_t>(row),
                           static_cast<lxw_col_t>(column), seconds / 86400.0, m_state->elapsed);
}

void CWorkbook::ColumnWidth(int first, int last, double characters) {
    worksheet_set_column(m_state->sheet, static_cast<lxw_col_t>(first),
                         static_cast<lxw_col_t>(last), characters, nullptr);
}

void CWorkbook::FreezeRows(int rows) {
    worksheet_freeze_panes(m_state->sheet, static_cast<lxw_row_t>(rows), 0);
}

bool CWorkbook::Commit(const std::string& path, std::string* error) {
    if (!m_state || !m_state->book)
        return Fail(error, "no workbook");
    // Closing writes the whole file. book is cleared at once so the destructor never closes it a
    // second time, even after a failure.
    const lxw_error closed = workbook_close(m_state->book);
    m_state->book = nullptr;
    if (closed != LXW_NO_ERROR)
        return Fail(error, std::string("cannot write the workbook: ") + lxw_strerror(closed));
    // The finished workbook, copied piece by piece into the replacement of path.
    const int fd = ::open(m_state->temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail(error, "cannot read the workbook: " + std::string(std::strerror(errno)));
    // If the replacement cannot be opened, ok starts false and the copy loop never runs.
    CFileReplacement out;
    bool ok = out.Open(path, error);
    char buffer[1 << 16];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = Fail(error, "cannot read the workbook: " + std::string(std::strerror(errno)));
            break;
        }
        if (n == 0)
            break;
        // A failed write ends the loop through ok. The replacement is committed only after every
        // byte has been copied without error.
        ok = out.Write(std::string_view(buffer, static_cast<std::size_t>(n)), error);
    }
    ::close(fd);
    return ok && out.Commit(error);
}

} // namespace platform
