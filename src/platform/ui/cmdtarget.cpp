/*
 * Dispatches commands, update requests and notifications by searching a class's message map and
 * then its bases' maps. While a command handler runs, g_currentCommand holds its id, and the outer
 * id is put back afterwards, so nested commands report the innermost one. CCmdUI::DoUpdate asks
 * the target to update, and falls back to enabling only when a command handler exists.
 */
#include "platform/ui/cmdtarget.h"

#include <QApplication>
#include <QGuiApplication>

namespace {
UINT g_currentCommand = 0;
} // namespace

const platform::MessageMap* CCmdTarget::GetThisMessageMap() {
    // The base map holds only the End entry and no base, so it ends every walk.
    static const platform::MessageMapEntry entries[] = {
        {platform::MsgKind::End, 0, 0, nullptr, nullptr}};
    static const platform::MessageMap map{nullptr, entries};
    return &map;
}

const platform::MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// The one walk over a class's map and its bases' maps, most derived first: the first entry the
// test accepts, or null.
template <class Test>
static const platform::MessageMapEntry* FindEntry(const platform::MessageMap* map, Test test) {
    // Each entries array must end with an End entry, or the inner loop runs past it.
    for (; map; map = map->base ? map->base() : nullptr)
        for (const platform::MessageMapEntry* e = map->entries; e->kind != platform::MsgKind::End;
             ++e)
            if (test(*e))
                return e;
    return nullptr;
}

BOOL CCmdTarget::DispatchOwn(UINT id, UINT code, CCmdUI* update) {
    const platform::MessageMapEntry* e =
        FindEntry(GetMessageMap(), [&](const platform::MessageMapEntry& entry) {
            if (entry.id != id)
                return false;
            // An update request matches on id alone, whatever the code. A command must match kind,
            // id and code.
            return update ? entry.kind == platform::MsgKind::UpdateCommand
                          : entry.kind == platform::MsgKind::Command && entry.code == code;
        });
    if (!e)
        return FALSE;
    if (update) {
        (this->*e->update)(update);
    } else {
        // Saving the outer id lets a command run from inside another command restore the right
        // one.
        const UINT outer = g_currentCommand;
        g_currentCommand = id;
        (this->*e->command)();
        g_currentCommand = outer;
    }
    return TRUE;
}

UINT AfxGetCurrentCommandId() { return g_currentCommand; }

BOOL CCmdTarget::OnNotifyMsg(const NMHDR* hdr, UINT id, bool reflect, LRESULT* result) {
    platform::MsgKind kind = reflect ? platform::MsgKind::NotifyReflect : platform::MsgKind::Notify;
    const platform::MessageMapEntry* e =
        FindEntry(GetMessageMap(), [&](const platform::MessageMapEntry& entry) {
            // Reflected notifications match on the code alone; direct ones must also match the
            // control id.
            return entry.kind == kind && entry.code == hdr->code && (reflect || entry.id == id);
        });
    if (!e)
        return FALSE;
    (this->*e->notify)(const_cast<NMHDR*>(hdr), result);
    return TRUE;
}

BOOL CCmdTarget::HasOwnCommand(UINT id) const {
    return FindEntry(GetMessageMap(), [id](const platform::MessageMapEntry& e) {
               return e.kind == platform::MsgKind::Command && e.id == id && e.code == CN_COMMAND;
           }) != nullptr;
}

bool CCmdTarget::HandlesMessage(platform::MsgKind kind) const {
    return FindEntry(GetMessageMap(), [kind](const platform::MessageMapEntry& e) {
               return e.kind == kind;
           }) != nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, UINT code, CCmdUI* update) {
    return DispatchOwn(id, code, update);
}

BOOL CCmdTarget::HasCommandHandler(UINT id) const { return HasOwnCommand(id); }

void CCmdUI::Enable(BOOL on) {
    m_bEnableChanged = TRUE;
    Apply(on != FALSE);
}

void CCmdUI::SetCheck(int check) { ApplyCheck(check != 0); }

void CCmdUI::DoUpdate(CCmdTarget* target) {
    m_bEnableChanged = FALSE;
    target->OnCmdMsg(m_nID, CN_COMMAND, this);
    // If the update handler never called Enable, the command is enabled exactly when some map has
    // a handler for it, so a command with no handler shows as disabled.
    if (!m_bEnableChanged)
        Apply(target->HasCommandHandler(m_nID) != FALSE);
}

CWaitCursor::CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

CWaitCursor::~CWaitCursor() { Restore(); }

void CWaitCursor::Restore() {
    // Clearing m_active makes any later call, including the destructor's, do nothing, so the
    // override cursor is popped only once.
    if (m_active)
        QApplication::restoreOverrideCursor();
    m_active = false;
}
