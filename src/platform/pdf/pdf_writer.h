// Pages drawn through a device context written as a PDF by the program itself: every text one
// show operator in an embedded subset of its TrueType font (with its Unicode text, so readers
// find it), lines and fills as paths, each page's content compressed. A table of thousands of
// pages takes a fraction of the toolkit's PDF engine's time, which writes every glyph on its own.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/print.h"

namespace platform {

// As PrintToPdf: pages GetFromPage() … GetToPage() of info on the paper, in device units of a
// 600-dpi printer (m_rectDraw is PdfPageRect(paper)); stops early when a page's callback clears
// m_bContinuePrinting or progress returns false. The file is written beside its name and renamed
// over it when complete. False, leaving no file, when it cannot be written or was stopped before
// the last page. Images (BitBlt) are not drawn on these pages. A title, when given, is the
// document's Title.
bool WritePdf(const std::string& path, PaperSize paper, CPrintInfo& info,
              const PrintCallbacks& callbacks, const std::string& title = {},
              const std::function<bool(UINT page)>& progress = {});

} // namespace platform
