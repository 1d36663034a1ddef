// Data exchange between a window's members and its controls, in both directions. A value that
// cannot be read is refused with the framework's message and stops the exchange.
#include <QAbstractButton>
#include <QComboBox>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/core/afxstrings.h"
#include "platform/core/msgbox.h"
#include "platform/ui/qtwnd_p.h"
#include "platform/ui/wnd.h"

namespace {

// Looks up the control for id. Once the exchange has failed, every later call returns null, so the
// remaining members and controls are left untouched.
CWnd* Item(CDataExchange* dx, UINT id) {
    if (dx->m_bFailed)
        return nullptr;
    // Recorded even when the lookup below fails, so that RefuseLast can focus this control when a
    // DDV call follows the DDX call for it.
    dx->m_idLastControl = id;
    CWnd* item = dx->m_pDlgWnd->GetDlgItem(id);
    if (!item)
        dx->m_bFailed = TRUE; // the template lacks the control
    return item;
}

// item must be non-null. The message is shown first, and then the focus moves to the control whose
// value was refused.
void Refuse(CDataExchange* dx, CWnd* item, const std::string& message) {
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    item->SetFocus();
    dx->m_bFailed = TRUE;
}

} // namespace

// A control that is already attached is skipped, so repeated exchanges do not subclass it twice.
// It does not record m_idLastControl, so a DDV call after it refers to the control exchanged
// before.
void DDX_Control(CDataExchange* dx, UINT id, CWnd& control) {
    if (dx->m_bFailed || control.IsAttached())
        return;
    if (!control.SubclassDlgItem(id, dx->m_pDlgWnd))
        dx->m_bFailed = TRUE;
}

void DDX_Text(CDataExchange* dx, UINT id, std::string& value) {
    CWnd* item = Item(dx, id);
    if (!item)
        return;
    // A true m_bSaveAndValidate copies the control into the member, and a false one copies the
    // member into the control; the same choice is made in every DDX call here.
    if (dx->m_bSaveAndValidate)
        value = item->GetWindowText();
    else
        item->SetWindowText(value);
}

namespace {

// Blanks may follow the number; anything else makes the text no number.
bool OnlyBlanksFrom(const char* end) {
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == '\0';
}

bool ParseNumber(const std::string& text, int& out) {
    // strtol only sets errno on failure, so it is cleared first to tell an overflow (ERANGE) from
    // a leftover value.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // The text is refused when no digits were read, on overflow, on a value that a wider long
    // holds but int does not, or when anything but blanks follows. For example, " 42 " gives 42,
    // while "42x" and "" are refused.
    if (end == text.c_str() || errno != 0 || v < INT_MIN || v > INT_MAX || !OnlyBlanksFrom(end))
        return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseNumber(const std::string& text, float& out) {
    errno = 0;
    char* end = nullptr;
    // Whatever strtod accepts passes, for example "1e3" gives 1000 and "nan" is a number here.
    // DDV_MinMaxFloat refuses values that are not finite.
    double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || errno != 0 || !OnlyBlanksFrom(end))
        return false;
    out = static_cast<float>(v);
    return true;
}

std::string FormatNumber(int value) { return std::to_string(value); }

std::string FormatNumber(float value) {
    char buffer[64];
    // Six significant digits: 0.1f shows as "0.1", and 1234567.0f shows as "1.23457e+06".
    std::snprintf(buffer, sizeof buffer, "%.6g", static_cast<double>(value));
    return buffer;
}

template <class T>
void ExchangeNumber(CDataExchange* dx, UINT id, T& value, unsigned refusal) {
    CWnd* item = Item(dx, id);
    if (!item)
        return;
    if (!dx->m_bSaveAndValidate) {
        item->SetWindowText(FormatNumber(value));
        return;
    }
    // Parsed into a temporary, so the member keeps its old value when the text is refused; refusal
    // is the string resource shown as the message.
    T parsed{};
    if (!ParseNumber(item->GetWindowText(), parsed))
        return Refuse(dx, item, AfxLoadString(refusal));
    value = parsed;
}

// The control's widget when it is of the kind the exchange needs.
template <class W>
W* ItemWidget(CDataExchange* dx, UINT id) {
    CWnd* item = Item(dx, id);
    // It is null when the exchange already failed, when the id has no control, or when the widget
    // is of another kind; only the last case is marked as a failure here.
    auto* widget = item ? qobject_cast<W*>(platform::WidgetOf(item)) : nullptr;
    if (item && !widget)
        dx->m_bFailed = TRUE; // the template has another kind of control under the id
    return widget;
}

} // namespace

void DDX_Text(CDataExchange* dx, UINT id, int& value) {
    ExchangeNumber(dx, id, value, AFX_IDP_PARSE_INT);
}

void DDX_Text(CDataExchange* dx, UINT id, float& value) {
    ExchangeNumber(dx, id, value, AFX_IDP_PARSE_REAL);
}

void DDX_Check(CDataExchange* dx, UINT id, int& value) {
    auto* box = ItemWidget<QAbstractButton>(dx, id);
    if (!box)
        return;
    // The member is stored as 1 or 0, and any nonzero member value checks the box.
    if (dx->m_bSaveAndValidate)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value != 0);
}

void DDX_CBIndex(CDataExchange* dx, UINT id, int& index) {
    auto* combo = ItemWidget<QComboBox>(dx, id);
    if (!combo)
        return;
    // An index outside 0 … count−1 is written as −1, which clears the selection. On save, −1 comes
    // back when nothing is selected.
    if (dx->m_bSaveAndValidate)
        index = combo->currentIndex();
    else
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

namespace {

void RefuseLast(CDataExchange* dx, const std::string& message) {
    // The control exchanged last is focused when it still exists; otherwise the message is still
    // shown and the exchange still fails.
    if (CWnd* item = dx->m_pDlgWnd->GetDlgItem(dx->m_idLastControl))
        return Refuse(dx, item, message);
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    dx->m_bFailed = TRUE;
}

} // namespace

void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max, const std::string& message) {
    // Only saving is checked, and not after an earlier failure. The call must directly follow the
    // DDX call for the same control, because the refusal lands on m_idLastControl.
    if (!dx->m_bSaveAndValidate || dx->m_bFailed || (value >= min && value <= max))
        return;
    // An empty message takes the range resource with min and max filled in, for example 1 and 10
    // as "1" and "10".
    RefuseLast(dx, !message.empty() ? message
                                    : AfxFormatString2(AFX_IDP_PARSE_INT_RANGE, FormatNumber(min),
                                                       FormatNumber(max)));
}

void DDV_MinMaxFloat(CDataExchange* dx, float value, float min, float max,
                     const std::string& message) {
    // isfinite refuses NaN and infinities even when the bounds would admit them, for example with
    // an infinite max.
    if (!dx->m_bSaveAndValidate || dx->m_bFailed ||
        (std::isfinite(value) && value >= min && value <= max))
        return;
    RefuseLast(dx, !message.empty() ? message
                                    : AfxFormatString2(AFX_IDP_PARSE_REAL_RANGE, FormatNumber(min),
                                                       FormatNumber(max)));
}
