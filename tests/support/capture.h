// What a shell command writes on its standard output, and the pictures pdftoppm writes, for tests
// that read files back with command-line tools (poppler's pdftotext, pdfinfo, pdffonts, pdftoppm).
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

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

// A binary netpbm picture of 8-bit samples: magic "P5" (grey, one sample a pixel) or "P6" (colour,
// three). False, with nothing filled in, when the file is missing or of another kind.
inline bool ReadNetpbm(const std::string& path, const std::string& magic, std::size_t channels,
                       int& width, int& height, std::vector<unsigned char>& samples) {
    std::ifstream in(path, std::ios::binary);
    std::string kind;
    int w = 0, h = 0, maxValue = 0;
    in >> kind >> w >> h >> maxValue;
    in.get();
    if (kind != magic || w <= 0 || h <= 0)
        return false;
    width = w;
    height = h;
    samples.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * channels);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
    return true;
}
