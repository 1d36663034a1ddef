// What the window tests share: the test language library in a program folder of its own, a
// clock that does not sleep, a record of message boxes, and ways to reach menu items, toolbar
// buttons and modal windows as a user would.
#pragma once

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/msgbox.h"
#include "platform/core/paths.h"
#include "platform/core/reslib.h"
#include "platform/ui/winapp.h"
#include "resources/resource.h"

namespace uitest {

class NoSleepClock : public platform::IClock {
public:
    platform::LocalTime Now() override { return {2024, 5, 6, 7, 8, 9}; }
    void Sleep(int milliseconds) override { slept += milliseconds; }
    long slept = 0;
};

// A fresh program folder holding the test library under the given file names, and a fresh
// per-user configuration folder. The program behaves as if it lived there.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::vector<std::string>& libraryNames = {"QMXCsRes.so",
                                                                           "QMXEnRes.so"}) {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/qmx-ui-XXXXXX";
        dir = mkdtemp(pattern);
        for (const std::string& name : libraryNames)
            fs::copy_file(QMX_TEST_RES, dir + "/" + name);
        fs::create_directory(dir + "/config");
        const char* old = std::getenv("XDG_CONFIG_HOME");
        oldConfigHome = old ? old : "";
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        platform::SetModuleFileNameOverride(dir + "/qmx");
    }
    ~ProgramFolder() {
        platform::SetModuleFileNameOverride("");
        setenv("XDG_CONFIG_HOME", oldConfigHome.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir;

private:
    std::string oldConfigHome;
};

// Loads the folder's English library and makes it the one every lookup goes to.
inline std::unique_ptr<platform::CResourceLibrary> InstallTestLibrary(const ProgramFolder& folder) {
    platform::EnsureGuiApplication();
    auto library = platform::CResourceLibrary::Load(folder.dir + "/QMXEnRes.so", nullptr);
    platform::AfxSetResourceHandle(library.get());
    return library;
}

// Records every message box and answers it with a chosen button.
class MessageLog {
public:
    explicit MessageLog(int answer = IDOK) {
        previous = platform::SetMessageBoxHandler([this, answer](const platform::MessageBoxRecord& r) {
            boxes.push_back(r);
            return answer;
        });
    }
    ~MessageLog() { platform::SetMessageBoxHandler(previous); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& b : boxes)
            out.push_back(b.text);
        return out;
    }
    std::vector<platform::MessageBoxRecord> boxes;

private:
    platform::MessageBoxHandler previous;
};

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

// The menu item of a command, after its menu has been opened (its update handlers ran).
inline QAction* OpenMenuItem(QMainWindow* main, unsigned id) {
    std::function<QAction*(QMenu*)> search = [&](QMenu* menu) -> QAction* {
        emit menu->aboutToShow();
        for (QAction* a : menu->actions()) {
            if (a->menu())
                if (QAction* found = search(a->menu()))
                    return found;
            if (a->property("commandId").isValid() && a->property("commandId").toUInt() == id)
                return a;
        }
        return nullptr;
    };
    for (QAction* top : main->menuBar()->actions())
        if (top->menu())
            if (QAction* a = search(top->menu()))
                return a;
    return nullptr;
}

inline QAction* ToolbarButton(QMainWindow* main, unsigned id) {
    for (QToolBar* bar : main->findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (a->property("commandId").isValid() && a->property("commandId").toUInt() == id)
                return a;
    return nullptr;
}

// Answers the next modal windows as a person would: every 10 ms it looks for the active modal
// window and hands it to the handler, queued, so that a handler that opens another modal window
// does not block the driver. Stops after the handler returned true; a window it has not
// answered within 30 s is closed.
class ModalDriver {
public:
    explicit ModalDriver(std::function<bool(QWidget*)> handler) : m_handler(std::move(handler)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (++m_ticks > 3000) { // 30 s unanswered: close it, so the test fails, not hangs
                m_timer.stop();
                if (modal)
                    modal->close();
                return;
            }
            if (!modal || m_busy)
                return;
            m_busy = true;
            QMetaObject::invokeMethod(
                modal,
                [this, modal] {
                    if (m_handler(modal))
                        m_timer.stop();
                    m_busy = false;
                },
                Qt::QueuedConnection);
        });
        m_timer.start(10);
    }

private:
    std::function<bool(QWidget*)> m_handler;
    QTimer m_timer;
    int m_ticks = 0;
    bool m_busy = false;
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
