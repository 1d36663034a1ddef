// Documents, views and the single-document template that creates document, frame and view
// from their run-time classes. A document reads and writes its file through an archive.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/wnd.h"

class CDC;
class CDocument;
class CFrameWnd;
class CPrintInfo;
class CView;

// A file opened by the framework for an archive.
class CFile {
public:
    CFile(std::FILE* file, std::string path) : m_file(file), m_path(std::move(path)) {}
    const std::string& GetFilePath() const { return m_path; }
    std::size_t Read(void* buffer, std::size_t count);

private:
    std::FILE* m_file;
    std::string m_path;
};

// Bytes to or from a document's file. A short read or a format the document does not know
// marks the archive failed; the framework then tells the user and abandons the open.
class CArchive {
public:
    enum Mode { load = 1, store = 0 };
    CArchive(CFile* file, Mode mode) : m_file(file), m_mode(mode) {}
    BOOL IsStoring() const { return m_mode == store; }
    CFile* GetFile() const { return m_file; }

    // Reads exactly count bytes, or marks the archive failed.
    bool Read(void* buffer, std::size_t count);

    void ReportBadFormat() { m_failed = true; }
    bool Failed() const { return m_failed; }

private:
    CFile* m_file;
    Mode m_mode;
    bool m_failed = false;
};

class CDocument : public CCmdTarget {
public:
    ~CDocument() override;

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(const char* pathName);
    // Creates (or empties) the file and lets Serialize store into it; the framework's
    // file-error message and FALSE when that fails.
    virtual BOOL OnSaveDocument(const char* pathName);
    // Save As: the template's save dialog (pathName null), then OnSaveDocument and, with
    // replace, the new path and title. FALSE when cancelled or failed.
    BOOL DoSave(const char* pathName, BOOL replace = TRUE);
    virtual void DeleteContents() {}
    virtual void Serialize(CArchive& ar);
    // File New and File Open are about to replace what the document holds: FALSE keeps it and
    // abandons the command.
    virtual BOOL SaveModified() { return TRUE; }
    // Asked before the main window closes (close box, Alt+F4, File Exit); FALSE keeps it open.
    virtual BOOL CanCloseFrame(CFrameWnd* frame) {
        (void)frame;
        return TRUE;
    }

    virtual void SetTitle(const char* title);
    const std::string& GetTitle() const { return m_strTitle; }
    virtual void SetPathName(const char* pathName, BOOL addToRecent = TRUE);
    const std::string& GetPathName() const { return m_strPathName; }

    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& Views() const { return m_views; }
    void UpdateFrameTitles();

protected:
    std::string m_strTitle;
    std::string m_strPathName;

    // ID_FILE_SAVE_AS.
    void OnFileSaveAs();

    DECLARE_MESSAGE_MAP()

private:
    std::vector<CView*> m_views;
};

// The file name part of a path, as a document with that path is titled.
std::string AfxGetFileName(const std::string& pathName);

// The framework's message for a file that cannot be written, with what the system said.
void AfxReportSaveFailure(const std::string& path, const std::string& reason);

class CView : public CWnd {
public:
    ~CView() override;
    CDocument* GetDocument() const { return m_pDocument; }
    virtual void OnInitialUpdate() {}

    // Creates the window as the frame's client; false when it cannot be built.
    virtual BOOL Create(CFrameWnd* frame);

    // A command goes to the view first, then to its document.
    BOOL OnCmdMsg(UINT id, UINT code, CCmdUI* update) override;
    BOOL HasCommandHandler(UINT id) const override;

    // The framework's print commands (print.cpp), routed by the view's map: Print, and Print
    // Direct (no dialog) when the command being handled is ID_FILE_PRINT_DIRECT; Print Preview.
    void OnFilePrint();
    void OnFilePrintPreview();

    // The print job as the view takes part in it; the defaults print nothing.
    virtual BOOL OnPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
    virtual void OnPrint(CDC* dc, CPrintInfo* info);
    virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);
    // Shows the print dialog unless the job is direct or a preview; false when it is cancelled
    // or nothing can print.
    BOOL DoPreparePrinting(CPrintInfo* info);

private:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
};

constexpr int MM_TEXT = 1; // one logical unit per pixel

// A view with a logical size. This layer's views do not scroll: the program makes the total
// size its client size, so the scroll position stays at the origin.
class CScrollView : public CView {
public:
    static constexpr CSize sizeDefault{0, 0}; // the framework's page and line sizes
    // Page and line sizes only steer scrolling, which does not happen here.
    void SetScrollSizes(int mapMode, CSize total, const CSize& page = sizeDefault,
                        const CSize& line = sizeDefault);
    CSize GetTotalSize() const { return m_total; }
    // Sets up a context for drawing the view as painting does: at the scroll position.
    virtual void OnPrepareDC(CDC* dc) { (void)dc; }

private:
    CSize m_total;
};

// A view whose controls come from a dialog template of the language library, at the template's
// rectangles.
class CFormView : public CScrollView {
public:
    explicit CFormView(UINT templateId) : m_templateId(templateId) {}
    BOOL Create(CFrameWnd* frame) override;
    void OnInitialUpdate() override;
    void ResizeParentToFit(BOOL shrinkOnly = TRUE);
    UINT TemplateId() const { return m_templateId; }

private:
    UINT m_templateId;
};

struct CCreateContext {
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
};

class CDocTemplate : public CCmdTarget {
public:
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };
    CDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                 const CRuntimeClass* viewClass);
    ~CDocTemplate() override;

    // One field of the document string (the resource's number) of the installed library.
    BOOL GetDocString(std::string& out, DocStringIndex index) const;
    UINT ResourceId() const { return m_nIDResource; }

    virtual CDocument* OpenDocumentFile(const char* pathName, BOOL makeVisible = TRUE) = 0;

protected:
    CDocument* CreateNewDocument();
    CFrameWnd* CreateNewFrame(CDocument* doc);
    void SetDefaultTitle(CDocument* doc);

    UINT m_nIDResource;
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;
};

// One document, one frame and one view for the whole run; New and Open reuse them.
class CSingleDocTemplate : public CDocTemplate {
public:
    using CDocTemplate::CDocTemplate;
    ~CSingleDocTemplate() override;
    CDocument* OpenDocumentFile(const char* pathName, BOOL makeVisible = TRUE) override;
    CDocument* Document() const { return m_pOnlyDoc; }
    void CloseAll(); // destroys frame, view and document

private:
    CDocument* m_pOnlyDoc = nullptr;
};
