// A PostgreSQL server of its own for a test: Debian's postgresql in a temporary folder, reached
// by a Unix socket in that folder only, no system service. Run as root (CI), the server runs as
// the user nobody, which owns the folder. The superuser is "qmx" with no password; the database
// "qmx" is made at the first start. The cluster is copied from one kept in /tmp
// (qmx-pg-initdb1-UID-VERSION), made by the first server of the machine's user.
#pragma once

#include <string>

class CPgServer {
public:
    CPgServer();
    ~CPgServer(); // stops the server and removes its folder
    CPgServer(const CPgServer&) = delete;
    CPgServer& operator=(const CPgServer&) = delete;

    // Makes the cluster (first time) and starts the server; false with the reason in *error.
    bool Start(std::string* error);
    // postgresql:///DB?host=FOLDER&user=qmx, for the store and for libpq.
    std::string Url(const std::string& database = "qmx") const;
    // SIGKILL to the server and every process of it, waited out; Restart brings it back.
    void Kill();
    bool Restart(std::string* error) { return Start(error); }
    // A fast shutdown, waited for.
    void Stop();
    // The server's log, for a message when something fails.
    std::string Log() const;

private:
    // copied: whether it came from the kept cluster; fresh: make it with initdb whatever is kept.
    bool MakeCluster(const std::string& data, bool fresh, bool* copied, std::string* error);
    bool StartServer(const std::string& data, std::string* error);
    bool Run(const std::string& what, const std::string& program,
             const std::initializer_list<std::string>& args, std::string* error);
    std::string m_dir, m_bin;
    bool m_made = false, m_running = false;
};

// CREATE DATABASE name through the server at adminUrl; false with the reason.
bool MakeDatabase(const std::string& adminUrl, const std::string& name, std::string* error);

// A fixture's base with one server for its whole suite (started before the first test, stopped
// after the last) and a database of its own for each test that asks.
template <class Base>
class WithPgServer : public Base {
protected:
    static void SetUpTestSuite() {
        Base::SetUpTestSuite();
        s_server = new CPgServer;
        s_started = s_server->Start(&s_error);
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
        Base::TearDownTestSuite();
    }
    // A new database of the suite's server named prefix and a count; false with the reason.
    static bool NewDatabase(const std::string& prefix, std::string* name, std::string* error) {
        *name = prefix + std::to_string(++s_count);
        return MakeDatabase(s_server->Url(), *name, error);
    }

    static inline CPgServer* s_server = nullptr;
    static inline bool s_started = false;
    static inline std::string s_error;
    static inline int s_count = 0;
};
