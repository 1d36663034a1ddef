// Message boxes. The window layer installs the real dialog; tests install a handler that records
// what appeared and answers it; without either, the text goes to standard error.
#pragma once

#include <functional>
#include <string>

#include "platform/core/afxres.h"

constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_OKCANCEL = 0x01;
constexpr unsigned MB_YESNOCANCEL = 0x03;
constexpr unsigned MB_YESNO = 0x04;
constexpr unsigned MB_ICONHAND = 0x10; // the stop / error icon
constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
constexpr unsigned MB_ICONERROR = MB_ICONHAND;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONMASK = 0xF0;
constexpr unsigned MB_TYPEMASK = 0x0F;
// The button Enter presses: the first unless one of these names another.
constexpr unsigned MB_DEFBUTTON1 = 0x000;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_DEFMASK = 0xF00;

constexpr int IDYES = 6;
constexpr int IDNO = 7;

namespace platform {

struct MessageBoxRecord {
    std::string text;
    std::string caption; // empty: the application's title
    unsigned type = MB_OK;
};

// Returns the button pressed (IDOK, IDCANCEL, IDYES, IDNO).
using MessageBoxHandler = std::function<int(const MessageBoxRecord&)>;

// Installs a handler and returns the one it replaces (an empty one means standard error).
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The title used for a message box without a caption of its own.
void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();

} // namespace platform

// Shows a message box and returns the button pressed.
int AfxMessageBox(const std::string& text, unsigned type = MB_OK);
int MessageBoxWithCaption(const std::string& text, const std::string& caption, unsigned type);
