#include "platform/ui/cmdtarget.h"

#include <QApplication>
#include <QGuiApplication>

const platform::MessageMap* CCmdTarget::GetThisMessageMap() {
    static const platform::MessageMapEntry entries[] = {
        {platform::MsgKind::End, 0, 0, nullptr, nullptr}};
    static const platform::MessageMap map{nullptr, entries};
    return &map;
}

const platform::MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::DispatchOwn(UINT id, UINT code, CCmdUI* update) {
    for (const platform::MessageMap* map = GetMessageMap(); map;
         map = map->base ? map->base() : nullptr) {
        for (const platform::MessageMapEntry* e = map->entries; e->kind != platform::MsgKind::End;
             ++e) {
            if (e->id != id)
                continue;
            if (update && e->kind == platform::MsgKind::UpdateCommand) {
                (this->*e->update)(update);
                return TRUE;
            }
            if (!update && e->kind == platform::MsgKind::Command && e->code == code) {
                (this->*e->command)();
                return TRUE;
            }
        }
    }
    return FALSE;
}

BOOL CCmdTarget::HasOwnCommand(UINT id) const {
    for (const platform::MessageMap* map = GetMessageMap(); map;
         map = map->base ? map->base() : nullptr)
        for (const platform::MessageMapEntry* e = map->entries; e->kind != platform::MsgKind::End;
             ++e)
            if (e->kind == platform::MsgKind::Command && e->id == id && e->code == CN_COMMAND)
                return TRUE;
    return FALSE;
}

bool CCmdTarget::HandlesMessage(platform::MsgKind kind) const {
    for (const platform::MessageMap* map = GetMessageMap(); map;
         map = map->base ? map->base() : nullptr)
        for (const platform::MessageMapEntry* e = map->entries; e->kind != platform::MsgKind::End;
             ++e)
            if (e->kind == kind)
                return true;
    return false;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, UINT code, CCmdUI* update) {
    return DispatchOwn(id, code, update);
}

BOOL CCmdTarget::HasCommandHandler(UINT id) const { return HasOwnCommand(id); }

void CCmdTarget::BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void CCmdTarget::EndWaitCursor() {
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void CCmdUI::Enable(BOOL on) {
    m_bEnableChanged = TRUE;
    Apply(on != FALSE);
}

void CCmdUI::DoUpdate(CCmdTarget* target) {
    m_bEnableChanged = FALSE;
    target->OnCmdMsg(m_nID, CN_COMMAND, this);
    if (!m_bEnableChanged)
        Apply(target->HasCommandHandler(m_nID) != FALSE);
}

CWaitCursor::CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

CWaitCursor::~CWaitCursor() { Restore(); }

void CWaitCursor::Restore() {
    if (m_active)
        QApplication::restoreOverrideCursor();
    m_active = false;
}
