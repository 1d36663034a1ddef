#include "support/pg_server.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/db/database.h"

namespace fs = std::filesystem;

namespace {

// The newest /usr/lib/postgresql/N/bin, or "".
std::string ServerPrograms() {
    std::vector<int> versions;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit) &&
            fs::exists(entry.path() / "bin" / "pg_ctl"))
            versions.push_back(std::stoi(name));
    }
    if (versions.empty())
        return "";
    return "/usr/lib/postgresql/" +
           std::to_string(*std::max_element(versions.begin(), versions.end())) + "/bin";
}

// A process gone, or a zombie nobody reaps.
bool Gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent)
            children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

// cp -a as this process's user, so that a cluster keeps its owner (nobody under root).
bool CopyTree(const std::string& from, const std::string& to) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl("/bin/cp", "cp", "-a", from.c_str(), to.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A fresh cluster, as initdb leaves it, kept once per user and server version: initdb is most
// of a server's start, and every test process starts one. The name says how it was made, so a
// change to the initdb options below takes a new one.
std::string TemplateFolder(const std::string& bin) {
    return "/tmp/qmx-pg-initdb1-" + std::to_string(::geteuid()) + "-" +
           fs::path(bin).parent_path().filename().string();
}

// Ours, and not a stranger's left in the shared /tmp.
bool Ours(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace

CPgServer::CPgServer() {
    char templ[] = "/tmp/qmx-pg-XXXXXX"; // short: a socket path has at most 107 bytes
    if (::mkdtemp(templ))
        m_dir = templ;
    m_bin = ServerPrograms();
}

CPgServer::~CPgServer() {
    Stop();
    if (!m_dir.empty()) {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
}

std::string CPgServer::Url(const std::string& database) const {
    return "postgresql:///" + database + "?host=" + m_dir + "&user=qmx";
}

std::string CPgServer::Log() const {
    std::ifstream in(m_dir + "/server.log");
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The program as the server's user (nobody when we are root), its output into the log.
bool CPgServer::Run(const std::string& what, const std::string& program,
                    const std::initializer_list<std::string>& args, std::string* error) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string log = m_dir + "/tools.log";
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (::geteuid() == 0 && !nobody) {
        *error = "running as root and there is no user nobody to run the server as";
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        if (nobody && (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0))
            ::_exit(126);
        ::setenv("LC_ALL", "C", 1);
        std::vector<char*> raw;
        for (std::string& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        *error = what + " failed: " + text.str() + Log();
        return false;
    }
    return true;
}

bool CPgServer::Start(std::string* error) {
    if (m_running)
        return true;
    if (m_dir.empty()) {
        *error = "cannot make a temporary folder for the server";
        return false;
    }
    if (m_bin.empty()) {
        *error = "no PostgreSQL server in /usr/lib/postgresql/*/bin (Debian: postgresql)";
        return false;
    }
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody && ::chown(m_dir.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            *error = "cannot give " + m_dir + " to nobody";
            return false;
        }
    }
    const std::string data = m_dir + "/data";
    bool copied = false;
    if (!m_made && !MakeCluster(data, false, &copied, error))
        return false;
    if (!StartServer(data, error)) {
        // A kept cluster that no longer starts (a cleaner of /tmp took some of its files) is
        // made anew, once.
        if (!copied || !MakeCluster(data, true, &copied, error) || !StartServer(data, error))
            return false;
    }
    m_running = true;
    if (!m_made) {
        if (!Run("createdb", m_bin + "/createdb", {"-h", m_dir, "-U", "qmx", "qmx"}, error))
            return false;
        m_made = true;
    }
    return true;
}

// Sockets in the folder only, no TCP; fsync off: a test's data need not outlive the machine.
bool CPgServer::StartServer(const std::string& data, std::string* error) {
    return Run("pg_ctl start", m_bin + "/pg_ctl",
               {"-D", data, "-l", m_dir + "/server.log", "-w", "-t", "60", "-o",
                "-k " + m_dir + " -c listen_addresses= -F -c max_connections=40", "start"},
               error);
}

// The cluster copied from the kept one, or made by initdb (and then kept). Test processes start
// servers at once: the lock lets one of them make it while the others wait to copy.
bool CPgServer::MakeCluster(const std::string& data, bool fresh, bool* copied, std::string* error) {
    const std::string kept = TemplateFolder(m_bin);
    const int lock = ::open((kept + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0)
        ::flock(lock, LOCK_EX);
    std::error_code ec;
    fs::remove_all(data, ec); // a copy into a folder already there would land inside it
    bool made = !fresh && Ours(kept) && CopyTree(kept + "/data", data);
    *copied = made;
    if (!made) {
        fs::remove_all(data, ec);
        made =
            Run("initdb", m_bin + "/initdb",
                {"-D", data, "-U", "qmx", "--auth=trust", "-E", "UTF8", "--no-locale", "--no-sync"},
                error);
        // Kept only whole: copied beside, then renamed into place.
        const std::string staging = kept + ".new-" + std::to_string(::getpid());
        fs::remove_all(kept, ec);
        fs::remove_all(staging, ec);
        if (made && fs::create_directory(staging, ec) && ::chmod(staging.c_str(), 0700) == 0 &&
            CopyTree(data, staging + "/data"))
            fs::rename(staging, kept, ec);
        fs::remove_all(staging, ec);
    }
    if (lock >= 0)
        ::close(lock);
    return made;
}

void CPgServer::Kill() {
    if (!m_running)
        return;
    m_running = false;
    std::ifstream pidFile(m_dir + "/data/postmaster.pid");
    long pid = 0;
    if (!(pidFile >> pid) || pid <= 0)
        return;
    const auto postmaster = static_cast<pid_t>(pid);
    std::vector<pid_t> all = ChildrenOf(postmaster);
    all.push_back(postmaster);
    for (pid_t p : all)
        ::kill(p, SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline &&
           !std::all_of(all.begin(), all.end(), Gone))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Where nobody reaps orphans (a container's first process), the dead server stays a zombie
    // that the next start would take for a server still running.
    std::error_code ec;
    fs::remove(m_dir + "/data/postmaster.pid", ec);
    fs::remove(m_dir + "/.s.PGSQL.5432.lock", ec);
    fs::remove(m_dir + "/.s.PGSQL.5432", ec);
}

void CPgServer::Stop() {
    if (!m_running)
        return;
    std::string ignored;
    if (!Run("pg_ctl stop", m_bin + "/pg_ctl",
             {"-D", m_dir + "/data", "-m", "fast", "-w", "-t", "60", "stop"}, &ignored))
        Kill();
    m_running = false;
}

bool MakeDatabase(const std::string& adminUrl, const std::string& name, std::string* error) {
    auto admin = platform::CSqlDatabase::OpenPostgres(adminUrl, error);
    return admin && admin->Exec("CREATE DATABASE " + name, error);
}
