/*
 * Probes COM1 to COM4 in order at 2400 baud, asks each port's instrument to identify itself, and
 * prints the first port that answers, with its model tag and group count. A port that cannot be
 * opened or gives no answer is reported on standard error and skipped. A stop request during
 * identification ends the scan with a failure, and a scan in which no port answered returns the
 * no-answer status.
 */
#include <cstdio>
#include <string>

#include "cli.h"
#include "config/config.h"
#include "link/instrument_link.h"
#include "resources/resource.h"

namespace cli {

int RunDetect(CArgs& args) {
    InstallStopHandlers();
    if (!LoadLanguage(args))
        return kExitFailed;
    if (!NoneLeft(args, "detect"))
        return kExitUsage;
    LoadSettings(); // config.ini maps the port names to devices
    CInstrumentLink& link = Link();
    ILine& line = link.Line();
    // Closed first, so that each Open in the loop starts from a closed line.
    line.Close();
    for (int n = 1; n <= 4; ++n) {
        const std::string port = "COM" + std::to_string(n);
        if (!line.Open(ResolvePortDevice(port), 2400)) {
            std::fprintf(stderr, "%s (%s): %s%s\n", port.c_str(), ResolvePortDevice(port).c_str(),
                         port.c_str(), Message(IDS_PORT_OPEN_FAILED).c_str());
            continue;
        }
        std::uint8_t id = 0;
        const int answer = link.Identify(&id);
        // Checked right after Identify, so an interrupt during identification closes the port and
        // stops the scan.
        if (StopRequested()) {
            line.Close();
            return Fail("detect", "interrupted", kExitFailed);
        }
        if (answer != kLinkOk) {
            std::fprintf(stderr, "%s (%s): %s\n", port.c_str(), ResolvePortDevice(port).c_str(),
                         Message(IDS_NO_ANSWER).c_str());
            line.Close();
            continue;
        }
        // The scan ends at the first answering port, and later ports are never opened.
        line.Close();
        int model = 0, groups = 0;
        if (ModelFromId(id, &model, &groups))
            std::printf("%s\t%s\t%d\n", port.c_str(), ModelTag(model), groups);
        else // the settings dialog keeps such a port but neither model nor groups
            std::printf("%s\tunknown model (id 0x%02X)\t-\n", port.c_str(), id);
        return kExitOk;
    }
    return Fail("detect", Message(IDS_COMM_FAILED), kExitNoAnswer);
}

} // namespace cli
