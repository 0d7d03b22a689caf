#pragma once

#include <QThreadPool>
#include <QtConcurrent>

#include <utility>

// The threads the program's own work off the GUI thread runs on: processes,
// file trees, downloads, bus connections, decoding. Qt's raster engine splits
// a large fill over Qt's global pool and the GUI thread waits for every part,
// so a paint would wait behind any of this work that held that pool's
// threads; on this pool it never does. Most of the work waits rather than
// computes, so the pool has threads to spare, and a short job does not queue
// behind a long install. Idle threads go after a while.
namespace WorkerPool {

QThreadPool& instance();

// Runs `function` with `arguments` on the pool; the result comes as a QFuture.
template <typename Function, typename... Arguments> auto run(Function&& function, Arguments&&... arguments) {
    return QtConcurrent::run(&instance(), std::forward<Function>(function), std::forward<Arguments>(arguments)...);
}

} // namespace WorkerPool
