/*
 * Opens a pseudo-terminal pair set up like a raw serial line, and keeps both ends and the slave's
 * device path until Close or the next Open.
 */
#include "platform/core/pty.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

bool CPseudoTerminal::Open(std::string* error) {
    Close();
    termios raw;
    std::memset(&raw, 0, sizeof raw);
    ::cfmakeraw(&raw);
    raw.c_cflag |= CREAD | CLOCAL;
    // With VMIN and VTIME at zero, a read returns at once with whatever is waiting, even nothing.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::cfsetspeed(&raw, B2400);
    char name[256] = {};
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
        if (error)
            *error = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    m_master = master;
    m_slave = slave;
    m_slavePath = name;
    return true;
}

void CPseudoTerminal::Close() {
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
    m_slavePath.clear();
}

} // namespace platform
