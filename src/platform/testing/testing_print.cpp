/*
 * Lets tests answer printing without a person. PrintAnswers replaces the print, page-setup,
 * preview and progress hooks with lambdas that record each request and answer it from queues and
 * fields the test fills. ToolkitPrintDialogs keeps the toolkit's real dialogs and answers them
 * through PersonAtModals by filling their fields and pressing their buttons. Both install their
 * hooks on construction and put back the previous hooks on destruction, so their lifetimes must
 * nest.
 */
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrintDialog>
#include <QPushButton>

#include "platform/testing/testing.h"

namespace platform::test {

using platform::PreviewAction;

PrintAnswers::PrintAnswers() {
    platform::PrintHooks hooks;
    hooks.pdfOnly = true;
    // Records each range offered. With nothing queued, the whole offered range is accepted; a
    // queued nullopt is returned as it is.
    hooks.printDialog = [this](UINT low, UINT high) -> std::optional<std::pair<UINT, UINT>> {
        printDialogs.emplace_back(low, high);
        if (m_ranges.empty())
            return std::make_pair(low, high);
        auto answer = m_ranges.front();
        m_ranges.erase(m_ranges.begin());
        return answer;
    };
    // Counts and records every page setup request. With nothing queued, the answer is nullopt.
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
        // Without an onPreview callback, every preview is answered with Close.
        return onPreview ? onPreview(preview) : PreviewAction::Close;
    };
    hooks.progress = [this](UINT page) {
        pagesSent.push_back(page);
        // Returns false only for the page equal to cancelAfterPage, and 0 means never. With
        // cancelAfterPage 2, page 1 gives true and page 2 gives false.
        return cancelAfterPage == 0 || page != cancelAfterPage;
    };
    m_previous = platform::SetPrintHooks(std::move(hooks));
}

PrintAnswers::~PrintAnswers() { platform::SetPrintHooks(std::move(m_previous)); }

void PrintAnswers::AnswerPrintDialog(std::optional<std::pair<UINT, UINT>> range) {
    m_ranges.push_back(range);
}

void PrintAnswers::AnswerPageSetup(std::optional<PaperSize> paper) { m_papers.push_back(paper); }

namespace {

// The toolkit's dialogs name their controls: the paper list and the print dialog's file field.
QComboBox* PaperList(QDialog& dialog) {
    // The window check skips a combo that belongs to another dialog opened from this one, such as
    // a properties dialog.
    for (QComboBox* papers : dialog.findChildren<QComboBox*>(QStringLiteral("pageSizeCombo")))
        if (papers->window() == &dialog)
            return papers;
    return nullptr;
}

// The entry named as the paper ("Letter"), else one of its size (a queue lists Letter also as
// "AnsiA").
void Choose(QComboBox& papers, PaperSize paper) {
    // An exact key match is chosen at once. Otherwise the first entry of equal size is chosen, and
    // with neither the selection stays as it was.
    const QPageSize wanted(paper == PaperSize::Letter ? QPageSize::Letter : QPageSize::A4);
    int sameSize = -1;
    for (int i = 0; i < papers.count(); ++i) {
        const QPageSize size = papers.itemData(i).value<QPageSize>();
        if (size.key() == wanted.key()) {
            papers.setCurrentIndex(i);
            return;
        }
        if (sameSize < 0 && size.isEquivalentTo(wanted))
            sameSize = i;
    }
    if (sameSize >= 0)
        papers.setCurrentIndex(sameSize);
}

// Clicks the first such button found in a button box of this dialog itself. If there is none,
// nothing happens.
void Press(QDialog& dialog, QDialogButtonBox::StandardButton which) {
    for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
        if (QPushButton* button = box->button(which); button && box->window() == &dialog) {
            button->click();
            return;
        }
}

} // namespace

// With toQueue false, the hooks allow only PDF output. The handler always returns false, so
// polling goes on and every later modal window is looked at.
ToolkitPrintDialogs::ToolkitPrintDialogs(bool toQueue) : m_toQueue(toQueue) {
    platform::PrintHooks hooks;
    hooks.pdfOnly = !toQueue;
    m_previous = platform::SetPrintHooks(std::move(hooks));
    m_person = std::make_unique<PersonAtModals>([this](ModalWindow& window) {
        auto* dialog = qobject_cast<QDialog*>(static_cast<QWidget*>(window.NativeWidget()));
        // The property marks a dialog as answered. Polling keeps seeing the same window until it
        // closes, and without the mark it would be answered again.
        if (!dialog || dialog->property("qmxAnswered").toBool())
            return false;
        if (qobject_cast<QPrintDialog*>(dialog)) {
            dialog->setProperty("qmxAnswered", true);
            ++printDialogs;
            // A PDF run chooses "Print to File", the last entry, even where a queue is installed.
            auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            // The file is only set when both named controls are found; otherwise the dialog's own
            // choice of printer stands.
            if (!m_toQueue && printers && file) {
                printers->setCurrentIndex(printers->count() - 1);
                file->setText(QString::fromStdString(printToFile));
            }
            // Clicking properties before OK opens the properties dialog, and the branch below
            // answers it with paperInProperties.
            if (paperInProperties)
                if (auto* properties =
                        dialog->findChild<QPushButton*>(QStringLiteral("properties")))
                    properties->click(); // answered as the next dialog
            Press(*dialog, QDialogButtonBox::Ok);
        } else if (QComboBox* papers = PaperList(*dialog)) {
            dialog->setProperty("qmxAnswered", true);
            // The paper is recorded as shown, before any choice is made.
            const std::string shown = papers->currentData().value<QPageSize>().key().toStdString();
            std::optional<PaperSize> paper = paperInProperties;
            // A page setup dialog takes its paper from m_papers instead, and an empty queue or a
            // queued nullopt cancels it. A properties dialog left without paperInProperties is
            // cancelled too.
            if (qobject_cast<QPageSetupDialog*>(dialog)) {
                pageSetupShown.push_back(shown);
                paper.reset();
                if (!m_papers.empty()) {
                    paper = m_papers.front();
                    m_papers.erase(m_papers.begin());
                }
            } else {
                propertiesShown.push_back(shown);
            }
            if (paper)
                Choose(*papers, *paper);
            Press(*dialog, paper ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        }
        return false; // every later dialog too
    });
}

ToolkitPrintDialogs::~ToolkitPrintDialogs() {
    // Stops the polling before the previous hooks come back, so no dialog is answered under the
    // old hooks.
    m_person.reset();
    platform::SetPrintHooks(std::move(m_previous));
}

void ToolkitPrintDialogs::AnswerPageSetup(std::optional<PaperSize> paper) {
    m_papers.push_back(paper);
}

} // namespace platform::test
