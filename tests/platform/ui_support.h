// What the window layer's own tests share beyond platform/testing/testing.h: the widgets behind
// menu items, toolbar buttons and modal windows, for the checks that are about the toolkit itself
// (shortcuts, icons, hovering, the toolkit's own dialogs).
#pragma once

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <functional>
#include <memory>

#include "platform/testing/testing.h"
#include "resources/resource.h"
#include "support/program_folder.h"

namespace uitest {

using MessageLog = platform::test::MessageBoxLog;

// The control with the id in a dialog or form window.
inline QWidget* Control(QWidget* window, unsigned id) {
    for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->property("controlId").isValid() && w->property("controlId").toUInt() == id)
            return w;
    return nullptr;
}

// The dialog window that exists at the moment (tests open one at a time).
inline QWidget* DialogWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QDialog") && w->property("qmxWnd").isValid())
            return w;
    return nullptr;
}

// Clicks the push buttons of a window whose text is the given one (all of them when empty).
inline void PressButton(QWidget* window, const QString& text = QString()) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (text.isEmpty() || b->text() == text)
            b->click();
}

inline QMainWindow* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w); main && main->objectName() == "mainFrame")
            return main;
    return nullptr;
}

inline bool IsCommand(const QAction* action, unsigned id) {
    return action->property("commandId").isValid() && action->property("commandId").toUInt() == id;
}

// The menu item of a command, after its menu has been opened (its update handlers ran).
inline QAction* OpenMenuItem(QMainWindow* main, unsigned id) {
    if (!platform::test::MenuItem(id).exists)
        return nullptr;
    for (QMenu* menu : main->findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            if (IsCommand(a, id))
                return a;
    return nullptr;
}

inline QAction* ToolbarButton(QMainWindow* main, unsigned id) {
    for (QToolBar* bar : main->findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (IsCommand(a, id))
                return a;
    return nullptr;
}

// Answers the next modal windows as a person would, with the toolkit's widget in hand.
class ModalDriver {
public:
    explicit ModalDriver(std::function<bool(QWidget*)> handler)
        : m_person([handler = std::move(handler)](platform::test::ModalWindow& window) {
              return handler(static_cast<QWidget*>(window.NativeWidget()));
          }) {}

private:
    platform::test::PersonAtModals m_person;
};

// A driver for the next dialog window (the kind a CDialog builds).
inline std::unique_ptr<ModalDriver> OnDialog(std::function<void(QDialog*)> act) {
    return std::make_unique<ModalDriver>([act](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (dialog)
            act(dialog);
        return dialog != nullptr;
    });
}

} // namespace uitest
