#include "app/AppDelegate.h"
#include "app/CrashTrace.h"
#include "app/LibraryExit.h"
#include "app/ProgramQuit.h"
#include "app/ProgramRoot.h"
#include "app/QuitSignals.h"
#include "app/QuorvaneApp.h"
#include "app/SingleInstance.h"
#include "app/StallWatch.h"
#include "engine/MlxServer.h"
#include "looks/ControlStyle.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"
#include "support/ProgramLifetime.h"
#include "support/WorkerPool.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <malloc.h>
#include <sys/stat.h>

namespace {
Q_LOGGING_CATEGORY(lcApp, "quorvane.app")

// Allocations this large or larger are mapped on their own (mallopt).
constexpr int kMappedAllocationBytes = 1024 * 1024;

// The end of a quit once its steps have run: the program's own work on the
// thread pools, then what Qt left on its pool, for what the quit's bound
// leaves of the wait (the quit has ended the children that work waits for),
// then the writes of the settings and the stores. False when work or a write
// outlasted the quit: the ends to come would wait for it without bound (the
// pools' ends, the application object's, a store's for its write), and it
// may use what the root and the platform hold, so the program keeps what it
// wrote and leaves before any of them.
bool finishWithin(const QuitDeadline& quit, ProgramRoot& root, StallWatch* stalls) {
    const QDeadlineTimer poolDeadline(quit.untilPoolsGivenUp());
    const bool poolBusy = !WorkerPool::instance().waitForDone(int(poolDeadline.remainingTime()))
                          || !QThreadPool::globalInstance()->waitForDone(int(poolDeadline.remainingTime()));
    if (stalls)
        stalls->mark("exit");
    // Whatever ends next, the settings and the stores hold every change.
    const bool written = root.finishWrites(quit.writesGivenUp());
    if (poolBusy || !written)
        qCWarning(lcApp) << (poolBusy ? "work on a thread pool outlasted the quit; the program ends without it"
                                      : "a write outlasted the quit; the program ends without it");
    return !poolBusy && written;
}

} // namespace

// The C library's exit() for the libraries the program loads, which Qt's
// X11 support calls when the X server goes: see LibraryExit.
extern "C" void exit(int status) noexcept { LibraryExit::exit(status); }

int main(int argc, char* argv[]) {
    // What this program and its children (the engine's servers, its set-up)
    // make is the user's alone; the writers also narrow what they find.
    ::umask(077);
    // Buffers of a megabyte or more are mapped on their own and given back
    // when freed. Left to itself the allocator raises that bound to the
    // largest buffer freed, and the frames of megabytes the phone link reads
    // and decodes then stay in its arenas, on every thread that held them.
    ::mallopt(M_MMAP_THRESHOLD, kMappedAllocationBytes);
    int status = 0;
    // Once the writes are done, a library's exit on the way out (an X
    // connection ended under a window's end) ends the process at once.
    std::optional<LibraryExit::Scope> endingExit;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Quorvane"));
        QApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
        QApplication::setQuitOnLastWindowClosed(false);
        // Before any look is applied: the program's palettes are laid over this style.
        QApplication::setStyle(new ControlStyle);
        CrashTrace::install(MlxServer::logFolder(), QApplication::applicationVersion());

        // Documents given on the command line; a running program takes them over.
        const QStringList documents = QApplication::arguments().mid(1);
        SingleInstance instance;
        switch (instance.claim(documents)) {
        case SingleInstance::Claim::HandedOver:
            return 0;
        case SingleInstance::Claim::Failed:
            // Better a second program than none: this one runs, unreachable by later launches.
            qCWarning(lcApp) << "cannot listen for later launches:" << SingleInstance::defaultName();
            break;
        case SingleInstance::Claim::Running:
            break;
        }

        LinuxPlatform platform;
        Platform::install(platform.services());
        // The services, made before anything that uses them and gone before the
        // platform and the application object.
        ProgramRoot root;
        // Everything kept from first use ends here, newest first, before the root.
        ProgramLifetime::Scope lifetime;
        // The stall benchmark's watch, marked before the shutdown steps run.
        std::unique_ptr<StallWatch> stalls;
        if (const QString log = qEnvironmentVariable("QV_STALL_LOG"); !log.isEmpty())
            stalls = std::make_unique<StallWatch>(log);
        if (stalls)
            QObject::connect(&app, &QCoreApplication::aboutToQuit, stalls.get(),
                             [&stalls] { stalls->mark("quitting"); });

        QuorvaneApp scene(root.actions(), root.state());
        AppDelegate delegate(LaunchSteps::standard(root), root.defaults(), QProcessEnvironment::systemEnvironment());
        QObject::connect(&scene, &QuorvaneApp::quitRequested, &app, quitProgram);
        // A quit stops answering later launches first, and ends the speech server
        // while the event loop still turns.
        QuitPreparation quitPreparation([&delegate, &instance](const QuitDeadline& deadline) {
            instance.close();
            return delegate.prepareToQuit(deadline.untilServersKilled(), deadline.soundGivenUp());
        });
        QuitSignals signals_;
        QObject::connect(&signals_, &QuitSignals::quitRequested, &app, quitProgram);
        QObject::connect(&instance, &SingleInstance::reopened, &delegate, [&delegate](const QStringList& opened) {
            delegate.applicationShouldHandleReopen();
            delegate.openDocuments(opened);
        });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate, &instance] {
            instance.close();
            delegate.applicationWillTerminate();
        });

        scene.show();
        delegate.applicationDidFinishLaunching();
        delegate.openDocuments(documents);

        {
            // The X server gone under the program (a logout ends it): its event
            // loop cannot turn any more, so the quit's steps run at once and
            // the program ends as a quit ends it, keeping what was said and
            // writing what it holds.
            const LibraryExit::Scope displayGone([&] {
                qCWarning(lcApp) << "the display went away; the program quits without its event loop";
                instance.close();
                const QuitDeadline quit = quitPreparation.deadline();
                (void)delegate.prepareToQuit(quit.untilServersKilled(), quit.soundGivenUp());
                (void)finishWithin(quit, root, stalls.get());
                root.audio().finishPending();
                std::fflush(nullptr);
                std::_Exit(0);
            });
            status = QApplication::exec();
        }
        if (!finishWithin(quitPreparation.deadline(), root, stalls.get())) {
            std::fflush(nullptr);
            std::_Exit(status);
        }
        endingExit.emplace([&status] {
            std::fflush(nullptr);
            std::_Exit(status);
        });
    }
    return status;
}
