#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "acquisition/reading_text.h"
#include "files/workbook_export.h"
#include "files/zip_entry.h"
#include "platform/core/reslib.h"
#include "support/cli_fixture.h"
#include "support/store_helpers.h"

namespace {

// The cell's <c> element of a sheet written row by row: its value (<v>) or inline text (<t>),
// and whether it is text.
struct CCell {
    std::string value;
    bool text = false;
    bool found = false;
};

CCell Cell(const std::string& sheet, const std::string& ref) {
    CCell cell;
    const std::size_t at = sheet.find("<c r=\"" + ref + "\"");
    if (at == std::string::npos)
        return cell;
    const std::size_t end = sheet.find("</c>", at);
    const std::string c = sheet.substr(at, end - at);
    cell.found = true;
    cell.text = c.find("t=\"inlineStr\"") != std::string::npos;
    const char* open = cell.text ? "<t>" : "<v>";
    const std::size_t v = c.find(open);
    if (v != std::string::npos)
        cell.value = c.substr(v + 3, c.find('<', v + 3) - v - 3);
    return cell;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class WorkbookExport : public ::testing::Test {
protected:
    void SetUp() override {
        m_library = platform::CResourceLibrary::Load(
            std::string(std::getenv("QMX_BIN_DIR")) + "/QMXEnRes.so", nullptr);
        ASSERT_NE(m_library, nullptr);
        platform::AfxSetResourceHandle(m_library.get());
        m_dir = std::filesystem::temp_directory_path() /
                ("qmx-xlsx-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        platform::AfxSetResourceHandle(nullptr);
        std::filesystem::remove_all(m_dir);
    }
    std::unique_ptr<platform::CResourceLibrary> m_library;
    std::filesystem::path m_dir;
};

// Header fields and names in rows of their own above a frozen title row; readings as the numbers
// the CSV writes, status texts as text, times as [h]:mm:ss past 24 hours.
TEST_F(WorkbookExport, HoldsTheCsvValuesAsNumbersTextsAndTimes) {
    auto s = SampleStore({1, 4}, 4);
    s->m_channelName[4] = "炉温 top";
    s->m_instrumentType = "QM-X";
    s->m_operatorName = "Lee";
    s->m_sampleTime[2] = 360000; // 100 hours
    s->m_sampleTime[3] = 360010;
    const float values[4][2] = {{25.04f, -0.04f},
                                {kReadingCode7777, kReadingError},
                                {kReadingOver, 1000.1f},
                                {-100.0f, 1000.0f}};
    for (int k = 0; k < 4; ++k) {
        s->Reading(1, k) = values[k][0];
        s->Reading(4, k) = values[k][1];
    }
    const std::string path = (m_dir / "a.xlsx").string();
    ASSERT_TRUE(ExportWorkbook(path, *s).Ok());
    const std::string zip = Read(path);
    const auto sheet = ZipEntry(zip, "xl/worksheets/sheet1.xml");
    const auto styles = ZipEntry(zip, "xl/styles.xml");
    ASSERT_TRUE(sheet && styles);

    const struct {
        const char* ref;
        std::string value;
        bool text;
    } cells[] = {
        {"A1", "Type", true},
        {"B1", "QM-X", true},
        {"A5", "Operator", true},
        {"B5", "Lee", true},
        {"A8", "Time", true},
        {"B8", "CH2", true},
        {"C8", "炉温 top", true},
        {"A9", "0", false},
        {"B9", "25", false},
        {"C9", "0", false}, // -0.04 is "-0.0" in the CSV, 0 in a sheet
        {"B10", "----", true},
        {"C10", "Error", true},
        {"B11", ReadingText(kReadingOver), true},
        {"C11", ReadingText(1000.1f), true},
        {"B12", "-100", false},
        {"C12", "1000", false},
    };
    for (const auto& c : cells) {
        const CCell cell = Cell(*sheet, c.ref);
        ASSERT_TRUE(cell.found) << c.ref;
        EXPECT_EQ(cell.text, c.text) << c.ref;
        EXPECT_EQ(cell.value, c.value) << c.ref;
    }
    // Times in days: 100 hours and 100 hours 10 seconds.
    EXPECT_DOUBLE_EQ(std::stod(Cell(*sheet, "A11").value), 360000.0 / 86400.0);
    EXPECT_DOUBLE_EQ(std::stod(Cell(*sheet, "A12").value), 360010.0 / 86400.0);
    EXPECT_FALSE(Cell(*sheet, "A13").found);
    EXPECT_NE(styles->find("formatCode=\"[h]:mm:ss\""), std::string::npos);
    EXPECT_NE(sheet->find("<pane ySplit=\"8\" topLeftCell=\"A9\""), std::string::npos);
    EXPECT_NE(sheet->find("state=\"frozen\""), std::string::npos);
}

// qmx-cli writes a workbook for a name ending in .xlsx; a file it cannot write is left as it
// was, and no temporary file stays behind.
class CliWorkbook : public CliTest {};

TEST_F(CliWorkbook, ConvertWritesAWorkbookOrLeavesTheOldFile) {
    const std::string dir = m_dir + "/scratch";
    std::ofstream(dir + "/in.xls", std::ios::binary)
        << "Time\tA\r\n00:00:00\t20,5\r\n00:00:10\tError\r\n";
    RunResult r = Cli({"convert", dir + "/in.xls", dir + "/out.xlsx", "--english"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto sheet = ZipEntry(Slurp(dir + "/out.xlsx"), "xl/worksheets/sheet1.xml");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(Cell(*sheet, "B9").value, "20.5");
    EXPECT_EQ(Cell(*sheet, "B10").value, "Error");

    // The library's file goes to TMPDIR while it is written, and goes once the workbook is in
    // place or has failed.
    std::filesystem::create_directories(m_dir + "/tmp");
    const std::string tmpdir = "TMPDIR=" + m_dir + "/tmp";
    ASSERT_EQ(Cli({"convert", dir + "/in.xls", dir + "/out.xlsx", "--english"}, {tmpdir}).status,
              0);
    r = Cli({"convert", dir + "/in.xls", m_dir + "/no/such/out.xlsx", "--english"}, {tmpdir});
    EXPECT_EQ(r.status, 8);
    EXPECT_NE(r.err.find("out.xlsx"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(m_dir + "/tmp"));
}

} // namespace
