#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>

#include <chrono>
#include <functional>
#include <stdexcept>

// Runs the event loop until `future` finishes or `timeoutMs` passes, and says
// whether it finished. Tests only: product code never waits like this.
template <typename T> bool awaitFuture(const QFuture<T>& future, int timeoutMs = 30000) {
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
    }
    return future.isFinished();
}

// The result of `future`, waiting as awaitFuture() does; a future that does not
// finish in time fails the test with an exception rather than blocking it.
template <typename T> T awaitResult(QFuture<T> future, int timeoutMs = 30000) {
    if (!awaitFuture(future, timeoutMs))
        throw std::runtime_error("the future did not finish in time");
    return future.result();
}

// Turns the event loop until `done` or `limit` has passed; says whether it is done.
inline bool turnUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QDeadlineTimer deadline(limit);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Turns the event loop for `time`, whatever comes or does not.
inline void turnFor(std::chrono::milliseconds time) {
    QDeadlineTimer end(time);
    while (!end.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
