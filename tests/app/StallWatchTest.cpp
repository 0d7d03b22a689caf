// The stall benchmark's watch on the test's own GUI thread: a stall is logged
// with its length, and while it lasts the watch samples where the GUI thread
// is, in lines the benchmark's reader of gaps passes over.
#include "app/StallWatch.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QList>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(StallWatchTest, AStallIsLoggedWithTheStacksOfTheGuiThreadWhileItLasts) {
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("stalls.log"));
    {
        StallWatch watch(path);
        QTest::qWait(30);
        // The stall: the GUI thread asleep in the C library.
        std::this_thread::sleep_for(150ms);
        QTest::qWait(30);
        watch.mark("exit");
    }
    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    struct Gap {
        qint64 end, length;
    };
    struct Sample {
        qint64 at, stalled;
        bool inTheSleep;
    };
    QList<Gap> gaps;
    QList<Sample> samples;
    bool exitMarked = false;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2 && fields[0] == "exit") {
            exitMarked = true;
        } else if (fields.size() == 3) {
            EXPECT_GE(fields[2].toInt(), 0) << "the gap names no processor: " << line.toStdString();
            gaps.append({fields[0].toLongLong(), fields[1].toLongLong()});
        } else if (fields.size() >= 4 && fields[0] == "stack") {
            const qint64 at = fields[1].toLongLong();
            if (samples.isEmpty() || samples.last().at != at)
                samples.append({at, fields[2].toLongLong(), false});
            samples.last().inTheSleep = samples.last().inTheSleep || line.contains("nanosleep");
        } else {
            EXPECT_TRUE(line.isEmpty() || fields[0] == "start") << "a line no reader knows: " << line.toStdString();
        }
    }
    EXPECT_TRUE(exitMarked);
    ASSERT_FALSE(gaps.isEmpty());
    const Gap sleep =
        *std::max_element(gaps.cbegin(), gaps.cend(), [](const Gap& a, const Gap& b) { return a.length < b.length; });
    ASSERT_GE(sleep.length, 150);
    // A busy machine stalls the thread elsewhere too; a sample belongs to the
    // stall that began at its last tick, and the sleep's are judged.
    int ofTheSleep = 0;
    bool showsTheSleep = false;
    for (const Sample& sample : samples) {
        EXPECT_GE(sample.stalled, 20) << "sampled " << sample.at;
        if (std::abs(sample.at - sample.stalled - (sleep.end - sleep.length)) > 1)
            continue;
        // Ticks read the clock in whole milliseconds, as does the sampler.
        EXPECT_LE(sample.at, sleep.end + 1) << "sampled after the stall ended";
        ++ofTheSleep;
        showsTheSleep = showsTheSleep || sample.inTheSleep;
    }
    // Sampled from 20 ms into the stall, every 10 ms.
    EXPECT_GE(ofTheSleep, 5);
    EXPECT_TRUE(showsTheSleep) << "no sample shows the GUI thread in its sleep";
}

} // namespace
