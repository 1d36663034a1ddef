// The document: ties the framework's file commands to the view's recording store.
#pragma once

#include <string>

#include "platform/ui/framework.h"

class CQMXView;

class CQMXDoc : public CDocument {
protected:
    CQMXDoc() = default;
    DECLARE_DYNCREATE(CQMXDoc)

public:
    BOOL OnNewDocument() override;
    // A recording that has a file gets its samples written there before File New or File Open
    // replaces them.
    BOOL SaveModified() override;
    // The close box, Alt+F4, File Exit: the view asks about a recording under way.
    BOOL CanCloseFrame(CFrameWnd* frame) override;
    // Save As refuses a path the store cannot keep whole before it creates anything.
    BOOL OnSaveDocument(const char* pathName) override;
    // A folder, a device, a pipe or a file that cannot be read is refused with its reason, as
    // the imports refuse them, before the framework opens it.
    BOOL OnOpenDocument(const char* pathName) override;
    // Loading reads a recording file into the store; storing (Save As) only takes the path.
    void Serialize(CArchive& ar) override;
    // The file's name without its extension once the document has a path.
    void SetTitle(const char* title) override;
    // Start's Save As: the recording being started has no file until one is chosen (the title
    // says so, also when the dialog is cancelled), and the dialog proposes proposedName, not
    // the previous test's file. True when a file was chosen.
    bool SaveNewRecordingAs(const std::string& proposedName);
    // A test opened from the archive: no file behind it, so Save asks where, and the title
    // says it is read-only.
    void ShowWithoutFile(const std::string& title);
    // Shows the running test id of the store at url as it records, read-only (the lab overview
    // and the test archive open a test this way). The recording on screen is kept first, as
    // File Open keeps it. False when that was abandoned or the test cannot be read.
    bool WatchTest(const std::string& url, const std::string& id);

protected:
    DECLARE_MESSAGE_MAP()

private:
    CQMXView* View() const;
};
