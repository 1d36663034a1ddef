#include "platform/ui/docview.h"

#include <QLayout>
#include <QMainWindow>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/core/afxstrings.h"
#include "platform/core/msgbox.h"
#include "platform/core/paths.h"
#include "platform/core/reslib.h"
#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"
#include "platform/ui/qtwnd_p.h"
#include "platform/ui/winapp.h"

std::size_t CFile::Read(void* buffer, std::size_t count) {
    return m_file ? std::fread(buffer, 1, count, m_file) : 0;
}

bool CArchive::Read(void* buffer, std::size_t count) {
    if (Failed())
        return false;
    if (m_file->Read(buffer, count) != count)
        m_failed = true; // the file ends inside a field
    return !m_failed;
}

// Documents.

CDocument::~CDocument() {
    for (CView* view : m_views)
        view->m_pDocument = nullptr;
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.clear();
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const char* pathName) {
    std::FILE* fp = platform::OpenFile(pathName, "rb");
    if (!fp) {
        AfxMessageBox(AfxLoadString(AFX_IDP_FAILED_TO_OPEN_DOC), MB_ICONEXCLAMATION);
        return FALSE;
    }
    DeleteContents();
    CFile file(fp, pathName);
    CArchive ar(&file, CArchive::load);
    Serialize(ar);
    std::fclose(fp);
    if (ar.Failed()) {
        AfxMessageBox(AfxLoadString(AFX_IDP_FILE_FORMAT), MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

BOOL CDocument::OnSaveDocument(const char* pathName) {
    std::FILE* fp = platform::OpenFile(pathName, "wb");
    if (!fp) {
        AfxReportSaveFailure(pathName, std::strerror(errno));
        return FALSE;
    }
    CFile file(fp, pathName);
    CArchive ar(&file, CArchive::store);
    Serialize(ar);
    const bool closed = std::fclose(fp) == 0;
    if (ar.Failed() || !closed) {
        AfxReportSaveFailure(pathName, AfxLoadString(AFX_IDP_FILE_NOT_WRITABLE));
        return FALSE;
    }
    return TRUE;
}

BOOL CDocument::DoSave(const char* pathName, BOOL replace) {
    std::string path = pathName ? pathName : "";
    if (path.empty()) {
        CDocTemplate* t = AfxGetApp() ? AfxGetApp()->DocTemplate() : nullptr;
        std::string name, ext;
        if (t) {
            t->GetDocString(name, CDocTemplate::filterName);
            t->GetDocString(ext, CDocTemplate::filterExt);
        }
        std::string filter;
        if (!name.empty() && !ext.empty())
            filter = name + "|*" + ext + "|";
        filter += AfxLoadString(AFX_IDS_ALLFILTER) + "|*.*||";
        const std::string defaultExt = ext.empty() || ext[0] != '.' ? ext : ext.substr(1);
        CFileDialog dialog(FALSE, defaultExt.c_str(), m_strPathName.c_str(),
                           OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str());
        if (dialog.DoModal() != IDOK)
            return FALSE;
        path = dialog.GetPathName();
    }
    if (!OnSaveDocument(path.c_str()))
        return FALSE;
    if (replace)
        SetPathName(path.c_str());
    return TRUE;
}

void CDocument::OnFileSaveAs() { DoSave(nullptr); }

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
    ON_COMMAND(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs)
END_MESSAGE_MAP()

void AfxReportSaveFailure(const std::string& path, const std::string& reason) {
    AfxMessageBox(AfxLoadString(AFX_IDP_FAILED_TO_SAVE_DOC) + "\n" + path + ": " + reason,
                  MB_ICONEXCLAMATION);
}

std::string AfxGetFileName(const std::string& pathName) {
    return pathName.substr(pathName.find_last_of("/\\") + 1);
}

void CDocument::Serialize(CArchive&) {}

void CDocument::SetTitle(const char* title) {
    m_strTitle = title ? title : "";
    UpdateFrameTitles();
}

void CDocument::SetPathName(const char* pathName, BOOL addToRecent) {
    m_strPathName = pathName ? pathName : "";
    // Whole, so that the recent-file list reopens it from whatever folder the program starts in.
    if (!m_strPathName.empty() && m_strPathName[0] != '/' && m_strPathName[0] != '\\') {
        std::error_code ignored;
        const std::filesystem::path whole = std::filesystem::absolute(m_strPathName, ignored);
        if (!whole.empty())
            m_strPathName = whole.lexically_normal().string();
    }
    SetTitle(AfxGetFileName(m_strPathName).c_str());
    if (addToRecent && AfxGetApp())
        AfxGetApp()->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* view) {
    m_views.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
    view->m_pDocument = nullptr;
}

void CDocument::UpdateFrameTitles() {
    for (CView* view : m_views)
        if (CFrameWnd* frame = view->GetParentFrame())
            frame->OnUpdateFrameTitle();
}

// Views.

CView::~CView() {
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

BOOL CView::Create(CFrameWnd* frame) {
    auto* main = qobject_cast<QMainWindow*>(platform::WidgetOf(frame));
    if (!main)
        return FALSE;
    CREATESTRUCT cs;
    if (!PreCreateWindow(cs))
        return FALSE;
    auto* widget = new QWidget(main);
    platform::Attach(this, widget, true);
    if (cs.cx > 0 && cs.cy > 0)
        widget->resize(cs.cx, cs.cy);
    main->setCentralWidget(widget);
    return SendCreate(cs) != -1;
}

BOOL CView::OnCmdMsg(UINT id, UINT code, CCmdUI* update) {
    if (DispatchOwn(id, code, update))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(id, code, update);
}

BOOL CView::HasCommandHandler(UINT id) const {
    return HasOwnCommand(id) || (m_pDocument && m_pDocument->HasCommandHandler(id));
}

void CScrollView::SetScrollSizes(int, CSize total, const CSize&, const CSize&) { m_total = total; }

BOOL CFormView::Create(CFrameWnd* frame) {
    const platform::CResourceLibrary* lib = platform::AfxGetResourceHandle();
    const platform::DialogTemplate* tmpl = lib ? lib->Dialog(m_templateId) : nullptr;
    if (!tmpl || !CView::Create(frame))
        return FALSE;
    QWidget* widget = platform::WidgetOf(this);
    QSize size = platform::BuildControls(this, widget, *tmpl);
    widget->setProperty("qmxFormSize", size);
    return TRUE;
}

void CFormView::OnInitialUpdate() { UpdateData(FALSE); }

// The frame shrinks (never grows, with shrinkOnly) so that the form fits its client.
void CFormView::ResizeParentToFit(BOOL shrinkOnly) {
    QWidget* view = platform::WidgetOf(this);
    QWidget* frame = view ? view->window() : nullptr;
    if (!frame || frame->isMaximized() || frame->isFullScreen())
        return;
    QSize form = view->property("qmxFormSize").toSize();
    QSize wanted = frame->size() - view->size() + form;
    if (shrinkOnly)
        wanted = wanted.boundedTo(frame->size());
    frame->resize(wanted);
}

// Templates.

CDocTemplate::CDocTemplate(UINT resourceId, const CRuntimeClass* docClass,
                           const CRuntimeClass* frameClass, const CRuntimeClass* viewClass)
    : m_nIDResource(resourceId), m_pDocClass(docClass), m_pFrameClass(frameClass),
      m_pViewClass(viewClass) {}

CDocTemplate::~CDocTemplate() = default;

BOOL CDocTemplate::GetDocString(std::string& out, DocStringIndex index) const {
    std::string all = LoadResString(m_nIDResource);
    out.clear();
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = all.find('\n', start);
        if (start == std::string::npos)
            return FALSE;
        ++start;
    }
    out = all.substr(start, all.find('\n', start) - start);
    return !out.empty();
}

CDocument* CDocTemplate::CreateNewDocument() {
    return dynamic_cast<CDocument*>(m_pDocClass->CreateObject());
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc) {
    auto* frame = dynamic_cast<CFrameWnd*>(m_pFrameClass->CreateObject());
    if (!frame)
        return nullptr;
    CCreateContext context;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pCurrentDoc = doc;
    if (!frame->LoadFrame(m_nIDResource, &context)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

// The title of a document without a file: the document name of the resource, else the
// framework's "Untitled".
void CDocTemplate::SetDefaultTitle(CDocument* doc) {
    std::string name;
    if (!GetDocString(name, docName))
        name = AfxLoadString(AFX_IDS_UNTITLED);
    doc->SetTitle(name.c_str());
}

CSingleDocTemplate::~CSingleDocTemplate() { CloseAll(); }

void CSingleDocTemplate::CloseAll() {
    CWinApp* app = AfxGetApp();
    CFrameWnd* frame = nullptr;
    if (m_pOnlyDoc)
        for (CView* view : m_pOnlyDoc->Views())
            if ((frame = view->GetParentFrame()))
                break;
    if (app && frame && app->m_pMainWnd == frame)
        app->m_pMainWnd = nullptr;
    delete frame; // the view goes with its frame
    delete m_pOnlyDoc;
    m_pOnlyDoc = nullptr;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const char* pathName, BOOL makeVisible) {
    bool created = false;
    CDocument* doc = m_pOnlyDoc;
    CFrameWnd* frame = nullptr;
    if (!doc) {
        doc = CreateNewDocument();
        if (!doc)
            return nullptr;
        frame = CreateNewFrame(doc);
        if (!frame) {
            delete doc;
            return nullptr;
        }
        m_pOnlyDoc = doc;
        created = true;
    } else {
        if (!doc->SaveModified())
            return nullptr;
        if (!doc->Views().empty())
            frame = doc->Views().front()->GetParentFrame();
    }

    bool ok;
    if (!pathName) {
        SetDefaultTitle(doc);
        ok = doc->OnNewDocument();
        // Again once the old path is gone: a document whose title follows its path would
        // otherwise keep the name of the file it held before.
        if (ok)
            SetDefaultTitle(doc);
    } else {
        ok = doc->OnOpenDocument(pathName);
        if (ok)
            doc->SetPathName(pathName);
    }
    if (!ok) {
        if (created)
            CloseAll();
        return nullptr;
    }
    if (frame)
        frame->InitialUpdateFrame(doc, makeVisible);
    return doc;
}
