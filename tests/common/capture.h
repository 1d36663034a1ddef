// What a shell command writes on its standard output, for tests that read files back with
// command-line tools (poppler's pdftotext, pdfinfo, pdffonts).
#pragma once

#include <cstdio>
#include <string>

inline std::string Capture(const std::string& command) {
    std::string text;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}
