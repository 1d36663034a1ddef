#include "files/text_fields.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

int Digit(std::string_view token, std::size_t i) {
    if (i >= token.size() || token[i] < '0' || token[i] > '9')
        return 0;
    return token[i] - '0';
}

int Pair(std::string_view token, std::size_t i) {
    return Digit(token, i) * 10 + Digit(token, i + 1);
}

locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

} // namespace

std::int32_t TimeOfDay(std::string_view token) {
    return 3600 * Pair(token, 0) + 60 * Pair(token, 3) + Pair(token, 6);
}

double AtofC(std::string_view text) {
    const std::string s(text);
    return strtod_l(s.c_str(), nullptr, CLocale());
}

int AtoiC(std::string_view text) {
    const std::string s(text);
    errno = 0;
    const long v = strtol_l(s.c_str(), nullptr, 10, CLocale());
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}
