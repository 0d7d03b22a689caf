#include "app/LibraryExit.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <dlfcn.h>

namespace LibraryExit {
namespace {

struct Installed {
    std::mutex lock;
    // The scope's leave, with the thread it runs on; empty without a scope.
    Leave leave;
    std::thread::id guiThread;
    std::atomic<bool> leaving{false};
};

// Never destroyed: a library may exit while the process's exit handlers run.
Installed& installed() {
    static auto* made = new Installed;
    return *made;
}

[[noreturn]] void cLibraryExit(int status) {
    using Exit = void (*)(int);
    // The next definition after the program's own: the C library's.
    static const auto next = reinterpret_cast<Exit>(::dlsym(RTLD_NEXT, "exit"));
    if (next)
        next(status);
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace

Scope::Scope(Leave leave) {
    Installed& now = installed();
    const std::lock_guard locked(now.lock);
    now.leave = std::move(leave);
    now.guiThread = std::this_thread::get_id();
}

Scope::~Scope() {
    Installed& now = installed();
    const std::lock_guard locked(now.lock);
    now.leave = nullptr;
}

void exit(int status) {
    Installed& now = installed();
    Leave leave;
    bool onGuiThread = false;
    {
        const std::lock_guard locked(now.lock);
        leave = now.leave;
        onGuiThread = std::this_thread::get_id() == now.guiThread;
    }
    if (!leave)
        cLibraryExit(status);
    if (!onGuiThread) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(leave), Qt::QueuedConnection);
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (now.leaving.exchange(true)) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    leave();
    // A leave always ends the program; should one return, the exit does.
    cLibraryExit(status);
}

} // namespace LibraryExit
