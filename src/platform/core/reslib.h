// Language libraries: loading one by name and looking up its resources. The table is copied
// out of the library, so nothing points into it after loading.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct MenuItem {
    int level = 0;
    unsigned id = 0;
    unsigned flags = 0; // QMX_MF_POPUP, QMX_MF_SEPARATOR
    std::string text;
};

struct Accelerator {
    unsigned id = 0;
    std::string keys;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xAARRGGBB, top row first
};

struct Toolbar {
    int buttonWidth = 0;
    int buttonHeight = 0;
    std::vector<unsigned> ids; // 0 = separator
    Image bitmap;
};

struct DialogControl {
    unsigned kind = 0; // QmxControlKind
    unsigned id = 0;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    unsigned style = 0;               // QmxControlStyle
    std::vector<std::string> items;   // combo box items
};

struct DialogTemplate {
    unsigned id = 0;
    std::string caption;
    int cx = 0, cy = 0;
    std::string fontFace;
    int fontPoints = 9;
    std::vector<DialogControl> controls;
    const DialogControl* Find(unsigned controlId) const;
};

class CResourceLibrary {
public:
    // Loads "QMXEnRes.dll" or "QMXCsRes.dll" (a ".dll" name is looked up as ".so") from the
    // program's directory, or from an installed tree's library folder (LanguageLibraryDirectory);
    // a name with a '/' is used as a path. Null with a reason in *error
    // when the file is missing, has no resource table, or has a table of another layout.
    static std::unique_ptr<CResourceLibrary> Load(const std::string& name, std::string* error);

    const std::string& Language() const { return m_language; }
    bool HasString(unsigned id) const { return m_strings.count(id) != 0; }
    std::string String(unsigned id) const; // empty when missing
    const std::map<unsigned, std::string>& Strings() const { return m_strings; }
    const std::vector<MenuItem>& Menu() const { return m_menu; }
    const std::vector<Accelerator>& Accelerators() const { return m_accels; }
    const Toolbar& ToolbarResource() const { return m_toolbar; }
    const Image& Icon() const { return m_icon; }
    const DialogTemplate* Dialog(unsigned id) const; // null when missing
    const std::map<unsigned, DialogTemplate>& Dialogs() const { return m_dialogs; }

private:
    std::string m_language;
    std::map<unsigned, std::string> m_strings;
    std::vector<MenuItem> m_menu;
    std::vector<Accelerator> m_accels;
    Toolbar m_toolbar;
    Image m_icon;
    std::map<unsigned, DialogTemplate> m_dialogs;
};

// The library every resource lookup goes to once start-up has installed it.
void AfxSetResourceHandle(const CResourceLibrary* library);
const CResourceLibrary* AfxGetResourceHandle();

// Told of every library installed (null: none), on the thread that installs it: the window
// layer makes the toolkit's own dialogs speak the library's language.
using ResourceHandleListener = void (*)(const CResourceLibrary* library);
void SetResourceHandleListener(ResourceHandleListener listener);

} // namespace platform

// A numbered string of the installed library; empty when none is installed or it lacks the id.
std::string LoadResString(unsigned id);

// A text of the library with each %s filled in by the values in order; a %s beyond them stays.
std::string FillIn(std::string text, std::initializer_list<std::string> values);

// A numbered format string of the installed library, formatted with one or two integers.
std::string FormatResString(unsigned id, int a);
std::string FormatResString(unsigned id, int a, int b);
