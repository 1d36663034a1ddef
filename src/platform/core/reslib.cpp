/*
 * Loads a language library as a shared object, calls its exported entry for a table of constant
 * data, checks the layout version, and copies the texts, menu, shortcuts, toolbar, dialogs and
 * icon into containers the CResourceLibrary owns, so the module can be closed at once. A
 * process-wide atomic pointer names the library in use, and one listener is told when it changes.
 * The free functions at the end read texts from that library and fill in values.
 */
#include "platform/core/reslib.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>

#include "platform/core/paths.h"
#include "platform/core/resdata.h"

namespace platform {
namespace {

// Holds no ownership: nothing here deletes the library.
std::atomic<const CResourceLibrary*> g_resourceHandle{nullptr};
std::atomic<ResourceHandleListener> g_listener{nullptr};

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

Image CopyImage(int width, int height, const std::uint32_t* pixels) {
    Image image;
    if (width <= 0 || height <= 0 || !pixels)
        return image;
    image.width = width;
    image.height = height;
    // The pixel count is computed in size_t, so width times height is not limited by int.
    image.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) *
                                             static_cast<std::size_t>(height));
    return image;
}

std::vector<std::string> SplitItems(const char* items) {
    std::vector<std::string> out;
    if (!items)
        return out;
    std::string all(items);
    std::size_t start = 0;
    // "a\n\nb\n" gives "a", "", "b": empty middle items are kept, an empty last piece is not, and
    // null or "" gives no items.
    while (start <= all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) {
            if (start < all.size())
                out.push_back(all.substr(start));
            break;
        }
        out.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A ".dll" name as the ".so" it stands for, in the language folder unless a path is given.
std::string LibraryPath(const std::string& name) {
    std::string path = name;
    // "lang.dll" becomes LanguageLibraryDirectory("lang.so") + "/lang.so"; a name of just ".dll"
    // is not renamed, and a name with '/' keeps its folder.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".dll") == 0)
        path.replace(path.size() - 4, 4, ".so");
    if (path.find('/') == std::string::npos)
        path = LanguageLibraryDirectory(path) + "/" + path;
    return path;
}

Toolbar ToolbarOf(const QmxResToolbar& tb) {
    Toolbar toolbar;
    toolbar.buttonWidth = tb.buttonWidth;
    toolbar.buttonHeight = tb.buttonHeight;
    // A null ids array gives no buttons, whatever count says.
    toolbar.ids.assign(tb.ids, tb.ids + (tb.ids ? tb.count : 0));
    toolbar.bitmap = CopyImage(tb.bitmapWidth, tb.bitmapHeight, tb.pixels);
    return toolbar;
}

DialogTemplate DialogOf(const QmxResDialog& d) {
    DialogTemplate t;
    t.id = d.id;
    t.caption = Text(d.caption);
    t.cx = d.cx;
    t.cy = d.cy;
    t.fontFace = Text(d.fontFace);
    t.fontPoints = d.fontPoints;
    for (int k = 0; k < d.controlCount; ++k) {
        const QmxResControl& c = d.controls[k];
        t.controls.push_back(
            {c.kind, c.id, Text(c.text), c.x, c.y, c.cx, c.cy, c.style, SplitItems(c.items)});
    }
    return t;
}

} // namespace

const DialogControl* DialogTemplate::Find(unsigned controlId) const {
    for (const DialogControl& c : controls)
        if (c.id == controlId)
            return &c;
    return nullptr;
}

std::unique_ptr<CResourceLibrary> CResourceLibrary::Load(const std::string& name,
                                                         std::string* error) {
    const std::string path = LibraryPath(name);
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return std::unique_ptr<CResourceLibrary>();
    };
    // RTLD_NOW resolves every symbol while loading, so a library with missing symbols fails here
    // rather than on a later call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        return fail(why ? why : path + ": cannot be loaded");
    }
    auto entry = reinterpret_cast<QmxGetResourcesFn>(dlsym(module, QMX_RESOURCE_ENTRY));
    const QmxResourceTable* table = entry ? entry() : nullptr;
    // A missing entry, a null table and another layout version are refused alike, and the module
    // is closed.
    if (!table || table->version != QMX_RESOURCE_VERSION) {
        dlclose(module);
        return fail(path + ": not a language library of this program");
    }

    auto lib = std::make_unique<CResourceLibrary>();
    lib->m_language = Text(table->language);
    for (int i = 0; i < table->stringCount; ++i)
        lib->m_strings[table->strings[i].id] = Text(table->strings[i].text);
    for (int i = 0; i < table->menuItemCount; ++i) {
        const QmxResMenuItem& m = table->menu[i];
        lib->m_menu.push_back({m.level, m.id, m.flags, Text(m.text)});
    }
    for (int i = 0; i < table->accelCount; ++i)
        lib->m_accels.push_back({table->accels[i].id, Text(table->accels[i].keys)});
    if (table->toolbar)
        lib->m_toolbar = ToolbarOf(*table->toolbar);
    for (int i = 0; i < table->dialogCount; ++i) {
        DialogTemplate t = DialogOf(table->dialogs[i]);
        lib->m_dialogs[t.id] = std::move(t);
    }
    lib->m_icon = CopyImage(table->iconSize, table->iconSize, table->iconPixels);
    // Nothing kept points into the module: each text was copied by Text and each pixel array by
    // CopyImage.
    dlclose(module);
    return lib;
}

std::string CResourceLibrary::String(unsigned id) const {
    auto it = m_strings.find(id);
    return it == m_strings.end() ? std::string() : it->second;
}

const DialogTemplate* CResourceLibrary::Dialog(unsigned id) const {
    auto it = m_dialogs.find(id);
    return it == m_dialogs.end() ? nullptr : &it->second;
}

void AfxSetResourceHandle(const CResourceLibrary* library) {
    g_resourceHandle.store(library);
    // The listener is read after the store, so it is told the new library.
    if (ResourceHandleListener listener = g_listener.load())
        listener(library);
}

void SetResourceHandleListener(ResourceHandleListener listener) {
    g_listener.store(listener);
    // Called at once with the current library, so a listener set late starts in step.
    if (listener)
        listener(g_resourceHandle.load());
}

const CResourceLibrary* AfxGetResourceHandle() { return g_resourceHandle.load(); }

} // namespace platform

std::string LoadResString(unsigned id) {
    const platform::CResourceLibrary* lib = platform::AfxGetResourceHandle();
    // With no library set, or an unknown id, the text is empty.
    return lib ? lib->String(id) : std::string();
}

std::string FillIn(std::string text, std::initializer_list<std::string> values) {
    std::size_t at = 0;
    for (const std::string& value : values) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        at += value.size();
    }
    return text;
}

// The library's format strings carry only integer conversions; the text is not trusted as a
// format beyond that (a stray conversion of another kind prints as it stands).
static std::string FormatInts(const std::string& format, const int* args, int count) {
    std::string out;
    int used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        std::size_t j = i + 1;
        std::string conversion = "%";
        while (j < format.size() && std::string("-+ 0#").find(format[j]) != std::string::npos)
            conversion += format[j++];
        while (j < format.size() && format[j] >= '0' && format[j] <= '9')
            conversion += format[j++];
        // Only a bare "%%" gives a percent sign; with a flag or width between, the first '%' goes
        // out as written.
        if (j < format.size() && format[j] == '%' && conversion.size() == 1) {
            out += '%';
            i = j;
        } else if (j < format.size() && (format[j] == 'd' || format[j] == 'i') && used < count) {
            char buffer[64];
            // 'i' is rewritten as 'd', and flags and width are kept, so "%03d" with 7 gives "007";
            // once the arguments are used up, further "%d" stay as written.
            conversion += 'd';
            std::snprintf(buffer, sizeof buffer, conversion.c_str(), args[used++]);
            out += buffer;
            i = j;
        } else {
            // Only the '%' is emitted here, and the loop continues with the next character, so any
            // flags, width and letter follow as plain text.
            out += c;
        }
    }
    return out;
}

std::string FormatResString(unsigned id, int a) {
    int args[1] = {a};
    return FormatInts(LoadResString(id), args, 1);
}

std::string FormatResString(unsigned id, int a, int b) {
    int args[2] = {a, b};
    return FormatInts(LoadResString(id), args, 2);
}
