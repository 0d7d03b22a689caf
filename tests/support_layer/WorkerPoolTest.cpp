// The program's work off the GUI thread runs on a pool of its own: Qt's raster
// engine splits a large fill over Qt's global pool and waits for every part,
// so work that held that pool's threads would hold every such paint.
#include "support/WorkerPool.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <future>

namespace {

TEST(WorkerPoolTest, APaintDoesNotWaitBehindTheProgramsWork) {
    // As much waiting work as Qt's pool has threads.
    const int waiting = QThreadPool::globalInstance()->maxThreadCount();
    ASSERT_GE(WorkerPool::instance().maxThreadCount(), waiting);
    QSemaphore started, held;
    // Ends after the held work is let go, as the paint may wait for it.
    std::future<void> painted;
    for (int i = 0; i < waiting; ++i)
        (void)WorkerPool::run([&] {
            started.release();
            held.acquire();
        });
    const auto release = qScopeGuard([&] {
        held.release(waiting);
        WorkerPool::instance().waitForDone();
    });
    ASSERT_TRUE(started.tryAcquire(waiting, 10000));

    // Painted on a thread of its own, so that a paint that waits fails the
    // test instead of hanging it.
    QImage canvas(800, 800, QImage::Format_ARGB32_Premultiplied);
    QImage art(600, 600, QImage::Format_ARGB32_Premultiplied);
    art.fill(QColor(200, 40, 40));
    painted = std::async(std::launch::async, [&] {
        QPainter painter(&canvas);
        painter.fillRect(canvas.rect(), QColor(0, 0, 255, 100));
        painter.setOpacity(0.5);
        painter.scale(1.2, 1.2);
        painter.drawImage(QPointF(0, 0), art);
    });
    EXPECT_EQ(painted.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the paint waited for the program's work";
}

} // namespace
