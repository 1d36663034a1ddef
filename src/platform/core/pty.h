// Pseudo-terminal pairs: the simulated instrument holds the master side, the program opens the
// slave device by its path as it would a serial port.
#pragma once

#include <string>

namespace platform {

class CPseudoTerminal {
public:
    CPseudoTerminal() = default;
    ~CPseudoTerminal() { Close(); }
    CPseudoTerminal(const CPseudoTerminal&) = delete;
    CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

    // Opens a new pair in raw mode. The slave stays open here too, so the master does not see a
    // hang-up each time the program closes its port.
    bool Open(std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return m_master >= 0; }

    int MasterFd() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

} // namespace platform
