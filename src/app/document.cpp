#include "app/document.h"

#include "app/view.h"

IMPLEMENT_DYNCREATE(CQMXDoc, CDocument)

BEGIN_MESSAGE_MAP(CQMXDoc, CDocument)
END_MESSAGE_MAP()

BOOL CQMXDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument())
        return FALSE;
    for (CView* view : Views())
        if (auto* qmxView = dynamic_cast<CQMXView*>(view)) {
            qmxView->Store().m_fileLoaded = 0;
            qmxView->Store().m_fileSaved = 0;
        }
    return TRUE;
}

void CQMXDoc::Serialize(CArchive& ar) {
    // The recording file reader is not there yet: a file cannot be opened.
    if (ar.IsLoading())
        ar.ReportBadFormat();
}
