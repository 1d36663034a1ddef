// The framework's own texts (afxres.h numbers them). They come from the installed language
// library like the program's strings; without a library, or from one that lacks a number, the
// framework speaks the English it carries.
#pragma once

#include <initializer_list>
#include <span>
#include <string>

#include "platform/core/afxres.h"

namespace platform {

struct FrameworkString {
    unsigned id;
    const char* english;
};

// The framework's English, which the English library carries as it stands.
inline constexpr FrameworkString kFrameworkEnglish[] = {
    {AFX_IDP_FAILED_TO_OPEN_DOC, "Failed to open document."},
    {AFX_IDP_FILE_FORMAT, "Unexpected file format."},
    {AFX_IDP_FAILED_TO_SAVE_DOC, "Failed to save document."},
    {AFX_IDP_FAILED_TO_CREATE_DOC, "Failed to create empty document."},
    {AFX_IDP_FILE_NOT_WRITABLE, "The file cannot be written."},
    {AFX_IDP_PARSE_INT, "Please enter an integer."},
    {AFX_IDP_PARSE_REAL, "Please enter a number."},
    {AFX_IDP_PARSE_INT_RANGE, "Please enter an integer between %1 and %2."},
    {AFX_IDP_PARSE_REAL_RANGE, "Please enter a number between %1 and %2."},
    {AFX_IDS_ALLFILTER, "All Files (*.*)"},
    {AFX_IDS_UNTITLED, "Untitled"},
    {AFX_IDS_PDFFILTER, "PDF Files (*.pdf)"},
    {AFX_IDP_PDF_NOT_WRITTEN, "The file %1 could not be written."},
    {AFX_IDP_PRINTER_NOT_STARTED, "The printer could not be started."},
    {AFX_IDS_PRINTING, "Printing"},
    {AFX_IDS_PRINT_CANCEL, "Cancel"},
    {AFX_IDS_PRINTING_PAGE, "Page %1"},
    {AFX_IDS_PREVIEW_TITLE, "Print Preview"},
    {AFX_IDS_PREVIEW_PRINT, "Print..."},
    {AFX_IDS_PREVIEW_NEXT, "Next Page"},
    {AFX_IDS_PREVIEW_PREV, "Prev Page"},
    {AFX_IDS_PREVIEW_ZOOMIN, "Zoom In"},
    {AFX_IDS_PREVIEW_ZOOMOUT, "Zoom Out"},
    {AFX_IDS_PREVIEW_CLOSE, "Close"},
    {AFX_IDS_PREVIEW_PAGE, "Page %1 of %2"},
};

// Every text the framework shows, in number order.
std::span<const FrameworkString> FrameworkStrings();

} // namespace platform

// A framework text in the language of the installed library.
std::string AfxLoadString(unsigned id);

// A numbered text with %1, %2, ... replaced by the arguments in turn; "%%" is a '%'. Works on
// the program's strings and the framework's alike.
std::string AfxFormatStrings(unsigned id, std::initializer_list<std::string> args);
inline std::string AfxFormatString1(unsigned id, const std::string& a) {
    return AfxFormatStrings(id, {a});
}
inline std::string AfxFormatString2(unsigned id, const std::string& a, const std::string& b) {
    return AfxFormatStrings(id, {a, b});
}
