// Custom drawing of list rows: the record a list sends stage by stage (NM_CUSTOMDRAW), the
// drawing context that comes with it, and the system colours the program draws with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/wnd.h"

using COLORREF = std::uint32_t; // 0x00BBGGRR
using DWORD = std::uint32_t;

// Draw stages.
constexpr DWORD CDDS_PREPAINT = 0x00001;
constexpr DWORD CDDS_POSTPAINT = 0x00002;
constexpr DWORD CDDS_ITEM = 0x10000;
constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
constexpr DWORD CDDS_SUBITEM = 0x20000;

// What a handler answers.
constexpr LRESULT CDRF_DODEFAULT = 0x00;
constexpr LRESULT CDRF_NEWFONT = 0x02;
constexpr LRESULT CDRF_SKIPDEFAULT = 0x04;
constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x10;
constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x20;
constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x20;

// Item states of the record.
constexpr UINT CDIS_SELECTED = 0x0001;
constexpr UINT CDIS_FOCUS = 0x0010;

// Text formats of DrawText.
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// System colours.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
COLORREF GetSysColor(int index);

namespace platform {
struct ListDCImpl;
}

// Draws into one list row while it is painted, or, made for a window, only measures text in
// that window's font.
class CListDC {
public:
    explicit CListDC(const CWnd& window);
    explicit CListDC(std::unique_ptr<platform::ListDCImpl> impl);
    ~CListDC();
    CListDC(const CListDC&) = delete;
    CListDC& operator=(const CListDC&) = delete;

    COLORREF SetTextColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
    void FillSolidRect(const CRect& rect, COLORREF color);
    // Top and left edges in topLeft, bottom and right edges in bottomRight, one pixel wide.
    void Draw3dRect(const CRect& rect, COLORREF topLeft, COLORREF bottomRight);
    // With DT_CALCRECT only measures: the rectangle keeps its top left corner and takes the
    // text's size (DT_WORDBREAK breaks lines at the rectangle's width). Returns the height.
    int DrawText(const std::string& text, CRect* rect, UINT format);
    CSize GetTextExtent(const std::string& text) const;

    platform::ListDCImpl* Impl() { return m_impl.get(); }

private:
    std::unique_ptr<platform::ListDCImpl> m_impl;
};

struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage = 0;
    CListDC* hdc = nullptr;
    CRect rc;
    UINT_PTR dwItemSpec = 0; // the row
    UINT uItemState = 0;     // CDIS_
};

// A list's record: the colours the row's texts are drawn in. They carry over from one
// sub-item to the next within a row; the item pre-paint stage starts every row afresh.
struct NMLVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText = 0;
    COLORREF clrTextBk = 0;
    int iSubItem = 0;
};
