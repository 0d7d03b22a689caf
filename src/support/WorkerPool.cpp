#include "support/WorkerPool.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace WorkerPool {
namespace {

// How long the application object's end waits for work begun after the
// program's main last waited for the pool.
constexpr std::chrono::milliseconds kEndWait{2000};

struct Pool : QThreadPool {
    Pool() {
        setMaxThreadCount(std::max(16, QThread::idealThreadCount()));
        // Its threads end with the application object, as those of Qt's own
        // pool do: a thread that painted holds caches of the application's
        // fonts. The program's main has waited for the work by then, and left
        // before anything ended when it outlasted the quit; work begun since
        // gets a bounded wait, as a stalled disk could hold it for ever.
        qAddPostRoutine([] { instance().waitForDone(int(kEndWait.count())); });
    }
};

} // namespace

QThreadPool& instance() {
    // Never destroyed: a pool's end waits for its work without bound.
    static auto* pool = new Pool;
    return *pool;
}

} // namespace WorkerPool
