// Which folder holds config.ini and SysSet.cfg: the program's own when it can be written there,
// else the user's configuration folder, which starts from a read-only config.ini beside the
// program.
#include <sys/stat.h>

#include "config/config.h"
#include "config_fixture.h"
#include "platform/core/paths.h"

namespace {

namespace fs = std::filesystem;

class SettingsFolderTest : public ConfigDirTest {
protected:
    void SetUp() override {
        ConfigDirTest::SetUp();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_oldConfigHome = old ? old : "";
        // Not there yet: the first write makes it.
        m_configHome = m_dir + "/home/.config";
        setenv("XDG_CONFIG_HOME", m_configHome.c_str(), 1);
        m_bin = m_dir + "/bin";
        fs::create_directory(m_bin);
        std::snprintf(g_programDir, sizeof g_programDir, "%s", m_bin.c_str());
    }
    void TearDown() override {
        ::chmod(m_bin.c_str(), 0755);
        setenv("XDG_CONFIG_HOME", m_oldConfigHome.c_str(), 1);
        ConfigDirTest::TearDown();
    }
    std::string UserDir() const { return m_configHome + "/qmx"; }

    std::string m_bin, m_configHome, m_oldConfigHome;
};

TEST_F(SettingsFolderTest, ProgramFolderOnlyWhenItsConfigCanBeWritten) {
    const struct {
        const char* what;
        bool config;       // a config.ini beside the program
        mode_t configMode; // its mode
        mode_t folderMode; // the program folder's mode
        bool installed;    // ../lib/qmx beside the program folder
        bool programFolder;
    } cases[] = {
        {"build folder, no config.ini yet", false, 0, 0755, false, true},
        {"writable config.ini", true, 0644, 0755, false, true},
        {"writable config.ini in an installed tree", true, 0644, 0755, true, true},
        {"read-only config.ini", true, 0444, 0755, false, false},
        {"read-only folder", false, 0, 0555, false, false},
        {"writable file in a read-only folder", true, 0644, 0555, false, false},
        {"installed tree without config.ini", false, 0, 0755, true, false},
    };
    for (const auto& c : cases) {
        const std::string config = m_bin + "/config.ini";
        fs::remove(config);
        fs::remove_all(m_dir + "/lib");
        if (c.config) {
            std::ofstream(config) << "[OPTION]\n";
            ::chmod(config.c_str(), c.configMode);
        }
        if (c.installed)
            fs::create_directories(m_dir + "/lib/qmx");
        ::chmod(m_bin.c_str(), c.folderMode);
        EXPECT_EQ(SettingsDir(), c.programFolder ? m_bin : UserDir()) << c.what;
        EXPECT_EQ(ConfigPath(), SettingsDir() + "/config.ini") << c.what;
        ::chmod(m_bin.c_str(), 0755);
    }
}

TEST_F(SettingsFolderTest, ReadOnlyProgramConfigGivesANewUserDefaultsAndStaysUntouched) {
    const std::string shared = m_bin + "/config.ini";
    const std::string text =
        "[PORTS]\nCOM2=/dev/pts/9\n[OPTION]\nCOM PORT=COM3\n[GROUP1]\nNAME1=Door\n";
    std::ofstream(shared) << text;
    ::chmod(shared.c_str(), 0444);
    ::chmod(m_bin.c_str(), 0555);

    ReadConfig(*m_store);
    EXPECT_EQ(ConfigSourcePath(), shared);
    EXPECT_EQ(m_store->m_comPort, "COM3");
    EXPECT_EQ(m_store->m_channelName[0], "Door");
    EXPECT_EQ(ResolvePortDevice("COM2"), "/dev/pts/9");

    m_store->m_comPort = "COM4";
    ASSERT_TRUE(WriteConfig(*m_store));
    WriteSystemSummary(*m_store);
    EXPECT_TRUE(m_boxes.empty());

    const std::string own = UserDir() + "/config.ini";
    EXPECT_EQ(ConfigSourcePath(), own);
    struct stat st {};
    ASSERT_EQ(::stat(UserDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u); // a per-user folder is private
    ASSERT_EQ(::stat(own.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u); // not read-only like the file it started from
    EXPECT_TRUE(fs::exists(UserDir() + "/SysSet.cfg"));

    auto again = std::make_unique<CRecordingStore>();
    ReadConfig(*again);
    EXPECT_EQ(again->m_comPort, "COM4");
    EXPECT_EQ(again->m_channelName[0], "Door");
    EXPECT_EQ(ResolvePortDevice("COM2"), "/dev/pts/9"); // the copy kept the mapping

    std::ifstream in(shared);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), text);
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(m_bin), {}),
              std::vector<fs::path>{shared});
}

// An installed program takes an administrator's defaults from the tree's etc/qmx/config.ini
// (/etc/qmx for /usr/bin); a config.ini beside the program, a portable copy, comes first.
TEST_F(SettingsFolderTest, InstalledDefaultsComeFromEtcQmx) {
    fs::create_directories(m_dir + "/lib/qmx");
    fs::create_directories(m_dir + "/etc/qmx");
    const std::string etc = m_dir + "/etc/qmx/config.ini";
    std::ofstream(etc) << "[OPTION]\nCOM PORT=COM2\n[GROUP1]\nNAME1=Lid\n";
    ReadConfig(*m_store);
    EXPECT_EQ(ConfigSourcePath(), etc);
    EXPECT_EQ(m_store->m_comPort, "COM2");
    EXPECT_EQ(m_store->m_channelName[0], "Lid");

    // A new user's first write starts from them; the administrator's file stays.
    m_store->m_comPort = "COM4";
    ASSERT_TRUE(WriteConfig(*m_store));
    auto again = std::make_unique<CRecordingStore>();
    ReadConfig(*again);
    EXPECT_EQ(ConfigSourcePath(), UserDir() + "/config.ini");
    EXPECT_EQ(again->m_comPort, "COM4");
    EXPECT_EQ(again->m_channelName[0], "Lid");
    std::stringstream kept;
    kept << std::ifstream(etc).rdbuf();
    EXPECT_NE(kept.str().find("COM PORT=COM2"), std::string::npos);

    // Beside the program wins.
    fs::remove_all(m_configHome);
    std::ofstream(m_bin + "/config.ini") << "[OPTION]\nCOM PORT=COM3\n";
    ::chmod((m_bin + "/config.ini").c_str(), 0444);
    EXPECT_EQ(ConfigSourcePath(), m_bin + "/config.ini");
}

TEST_F(SettingsFolderTest, WithoutAnyConfigTheUserFolderIsMadeOnTheFirstWrite) {
    ::chmod(m_bin.c_str(), 0555);
    ReadConfig(*m_store);
    EXPECT_EQ(ConfigSourcePath(), "");
    EXPECT_EQ(m_store->m_comPort, "COM1");
    EXPECT_FALSE(fs::exists(m_configHome)); // reading makes nothing

    ASSERT_TRUE(WritePortMapping("COM1", "/dev/pts/3"));
    EXPECT_EQ(ResolvePortDevice("COM1"), "/dev/pts/3");
    EXPECT_TRUE(fs::is_regular_file(UserDir() + "/config.ini"));
}

TEST_F(SettingsFolderTest, UserFolderNeverRelativeToTheWorkingFolder) {
    ::chmod(m_bin.c_str(), 0555);
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", (m_dir + "/h").c_str(), 1);
    for (const char* configHome : {"", "relative/config"}) {
        setenv("XDG_CONFIG_HOME", configHome, 1); // empty or relative: not a usable value
        EXPECT_EQ(SettingsDir(), m_dir + "/h/.config/qmx") << '"' << configHome << '"';
    }
    setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
