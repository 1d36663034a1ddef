// What the test support's files share and no test needs.
#pragma once

#include <QRgb>
#include <cstdint>
#include <string>
#include <vector>

class QTableView;

namespace platform::test::detail {

std::uint32_t ToColorRef(QRgb rgb);
// The headings a list cuts short or scrolls out of view.
std::vector<std::string> ClippedHeadingsOf(QTableView* view);

} // namespace platform::test::detail
