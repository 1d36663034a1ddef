// The application object: start-up with the choice of language library, the document template
// and the about box.
#pragma once

#include <string>

#include "platform/ui/framework.h"

class CQMXApp : public CWinApp {
public:
    CQMXApp();
    BOOL InitInstance() override;

    // Set once by start-up and never released: it serves every lookup until the process ends.
    const platform::CResourceLibrary* m_hResourceLibrary = nullptr;

protected:
    void OnAppAbout();

    DECLARE_MESSAGE_MAP()
};

// "QMXEnRes.dll" when the command line contains "/E" or "/e" anywhere, else "QMXCsRes.dll".
const char* ChooseResourceLibrary(const std::string& commandLine);
// What the program's start does before the application runs: the toolkit speaks the language of
// the library the command line chooses, while the system's language (for the message that the
// library cannot be loaded) is kept as it was.
void PrepareToolkitLanguage(const std::string& commandLine);

// The executable's own strings (1, 2 and the document string 128), used before a language
// library is loaded; empty for any other id.
std::string ExecutableString(unsigned id);
