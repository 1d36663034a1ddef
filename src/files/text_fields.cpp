#include "files/text_fields.h"

namespace {

int Digit(std::string_view token, std::size_t i) {
    if (i >= token.size() || token[i] < '0' || token[i] > '9')
        return 0;
    return token[i] - '0';
}

int Pair(std::string_view token, std::size_t i) {
    return Digit(token, i) * 10 + Digit(token, i + 1);
}

} // namespace

std::int32_t TimeOfDay(std::string_view token) {
    return 3600 * Pair(token, 0) + 60 * Pair(token, 3) + Pair(token, 6);
}
