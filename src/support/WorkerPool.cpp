#include "support/WorkerPool.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace WorkerPool {
namespace {

struct Pool : QThreadPool {
    Pool() {
        setMaxThreadCount(std::max(16, QThread::idealThreadCount()));
        // Its threads end with the application object, as those of Qt's own
        // pool do: a thread that painted holds caches of the application's
        // fonts. The program's main has waited for the work by then, and
        // leaves without it when it outlasts the quit.
        qAddPostRoutine([] { instance().waitForDone(); });
    }
};

} // namespace

QThreadPool& instance() {
    static Pool pool;
    return pool;
}

} // namespace WorkerPool
