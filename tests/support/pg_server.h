// A PostgreSQL server of its own for a test: Debian's postgresql in a temporary folder, reached
// by a Unix socket in that folder only, no system service. Run as root (CI), the server runs as
// the user nobody, which owns the folder. The superuser is "qmx" with no password; the database
// "qmx" is made at the first start.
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
    bool Run(const std::string& what, const std::string& program,
             const std::initializer_list<std::string>& args, std::string* error);
    std::string m_dir, m_bin;
    bool m_made = false, m_running = false;
};
