/*
 * Replaces the print, page-setup, preview and progress prompts while the object lives: the
 * constructor installs hooks and keeps the earlier set, and the destructor restores it. Each
 * prompt is counted or recorded, and answers queued by AnswerPrintDialog and AnswerPageSetup are
 * used first in, first out.
 */
#include "platform/ui/testing.h"

namespace platform::test {

using platform::PreviewAction;

PrintAnswers::PrintAnswers() {
    platform::PrintHooks hooks;
    hooks.pdfOnly = true;
    hooks.printDialog = [this](UINT low, UINT high) -> std::optional<std::pair<UINT, UINT>> {
        printDialogs.emplace_back(low, high);
        // With nothing queued, the dialog accepts the range it was offered; a queued nullopt is
        // returned as it stands.
        if (m_ranges.empty())
            return std::make_pair(low, high);
        auto answer = m_ranges.front();
        m_ranges.erase(m_ranges.begin());
        return answer;
    };
    hooks.pageSetup = [this](PaperSize current) -> std::optional<PaperSize> {
        ++pageSetups;
        pageSetupShown.push_back(current);
        if (m_papers.empty())
            return std::nullopt;
        auto answer = m_papers.front();
        m_papers.erase(m_papers.begin());
        return answer;
    };
    hooks.preview = [this](CPreviewWindow& preview) {
        ++previews;
        return onPreview ? onPreview(preview) : PreviewAction::Close;
    };
    hooks.progress = [this](UINT page) {
        pagesSent.push_back(page);
        // With 0, every page gives true; with 3, pages 1 and 2 give true and page 3 gives false.
        return cancelAfterPage == 0 || page != cancelAfterPage;
    };
    m_previous = platform::SetPrintHooks(std::move(hooks));
}

PrintAnswers::~PrintAnswers() { platform::SetPrintHooks(std::move(m_previous)); }

void PrintAnswers::AnswerPrintDialog(std::optional<std::pair<UINT, UINT>> range) {
    m_ranges.push_back(range);
}

void PrintAnswers::AnswerPageSetup(std::optional<PaperSize> paper) { m_papers.push_back(paper); }

} // namespace platform::test
