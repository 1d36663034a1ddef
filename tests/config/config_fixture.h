/*
 * Gives each test its own temporary program directory by pointing g_programDir at a fresh folder
 * under /tmp, and records message boxes in m_boxes instead of showing them. Each test also gets a
 * new CRecordingStore. TearDown puts the earlier message box handler back, empties g_programDir
 * and deletes the folder with everything the test wrote. Path, WriteText and ReadText read and
 * write files by name inside that folder.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "acquisition/store.h"
#include "platform/core/msgbox.h"

// A program directory of its own for each test, and a record of the message boxes shown.
class ConfigDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/qmx-config-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        std::snprintf(g_programDir, sizeof g_programDir, "%s", m_dir.c_str());
        // Every box is answered with 1. The old handler is kept so that TearDown can restore it.
        m_previous = platform::SetMessageBoxHandler([this](const platform::MessageBoxRecord& r) {
            m_boxes.push_back(r);
            return 1;
        });
        m_store = std::make_unique<CRecordingStore>();
    }
    void TearDown() override {
        platform::SetMessageBoxHandler(m_previous);
        g_programDir[0] = '\0';
        std::filesystem::remove_all(m_dir);
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    void WriteText(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string ReadText(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string m_dir;
    std::unique_ptr<CRecordingStore> m_store;
    std::vector<platform::MessageBoxRecord> m_boxes;
    platform::MessageBoxHandler m_previous;
};
