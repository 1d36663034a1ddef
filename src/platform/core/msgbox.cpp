/*
 * Routes every message box to one installed handler, kept with the application title in
 * mutex-guarded globals; with no handler it prints the caption or title and the text to standard
 * error and answers as if accepted.
 */
#include "platform/core/msgbox.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex g_lock;
MessageBoxHandler g_handler;
std::string g_title;

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard<std::mutex> hold(g_lock);
    MessageBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

void SetApplicationTitle(const std::string& title) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_title = title;
}

const std::string& ApplicationTitle() { return g_title; }

} // namespace platform

int MessageBoxWithCaption(const std::string& text, const std::string& caption, unsigned type) {
    platform::MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> hold(platform::g_lock);
        // Copied out so the handler runs with the mutex released: a handler calling
        // SetMessageBoxHandler would otherwise block on it.
        handler = platform::g_handler;
    }
    platform::MessageBoxRecord record{text, caption, type};
    if (handler)
        return handler(record);
    const std::string& title = caption.empty() ? platform::ApplicationTitle() : caption;
    std::fprintf(stderr, "%s%s%s\n", title.c_str(), title.empty() ? "" : ": ", text.c_str());
    // MB_YESNO | MB_ICONQUESTION masks to MB_YESNO and answers IDYES; any other button set answers
    // IDOK.
    return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : static_cast<int>(IDOK);
}

int AfxMessageBox(const std::string& text, unsigned type) {
    return MessageBoxWithCaption(text, std::string(), type);
}
