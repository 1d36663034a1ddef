// The main view: the form of template 101, the hub every command and notification reaches, and
// the owner of the recording store.
#pragma once

#include <memory>
#include <string>

#include "acquisition/store.h"
#include "platform/ui/framework.h"

class CQMXView : public CFormView {
protected:
    CQMXView();
    DECLARE_DYNCREATE(CQMXView)

public:
    ~CQMXView() override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnInitialUpdate() override;

    CRecordingStore& Store() { return *m_store; }

    CScrollBar m_timeScroll;
    CSpinButtonCtrl m_tempDivSpin;
    CSpinButtonCtrl m_timeDivSpin;
    CSpinButtonCtrl m_tempBottomSpin;
    CListCtrl m_dataList;
    CListCtrl m_channelList;
    std::string m_cursorTimeText;

protected:
    void OnUpdateStart(CCmdUI* cmdUI);
    void OnUpdateFileCommands(CCmdUI* cmdUI);
    void OnUpdateResume(CCmdUI* cmdUI);
    void OnUpdatePause(CCmdUI* cmdUI);

    DECLARE_MESSAGE_MAP()

private:
    // The view's own part of emptying the store.
    void ResetDisplay();

    std::unique_ptr<CRecordingStore> m_store;
};
