#include "dictation/QuietFlash.h"

#include "state/AppState.h"
#include "support/FakePlatform.h"
#include "support/RecordingBubble.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// A message that arrives during a take (a history write failing on a full
// disk) must not take the bubble from the take: it waits for the bubble to go.
TEST(QuietFlashTest, AMessageWaitsForTheTakesBubbleToGoAndIsShownOnce) {
    ScopedFakePlatform fakes;
    AppState state;
    RecordingBubble bubble;
    QuietFlash flash(state, bubble);
    const QString message = QStringLiteral("Quorvane could not save your dictation history: the disk is full.");

    state.setIsRecording(true);
    state.setBubbleMode(BubbleMode::Listening);
    flash.show(message);
    QCoreApplication::processEvents();
    state.setIsRecording(false);
    state.setBubbleMode(BubbleMode::Thinking);
    QCoreApplication::processEvents();
    state.setBubbleMode(BubbleMode::Result);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bubble.shown.isEmpty()) << "the message cut into the take";

    state.setBubbleMode(BubbleMode::Hidden);
    QCoreApplication::processEvents();
    EXPECT_EQ(bubble.shown, QList<BubbleMode>{BubbleMode::Flash});
    EXPECT_EQ(state.flashMessage(), message);
    EXPECT_EQ(bubble.hides, QList<std::chrono::milliseconds>{QuietFlash::kShown});

    // The flash ends as the bubble's flashes do; nothing is left to show.
    state.setBubbleMode(BubbleMode::Flash);
    state.setBubbleMode(BubbleMode::Hidden);
    QCoreApplication::processEvents();
    EXPECT_EQ(bubble.shown.size(), 1) << "a message is shown once";
}

} // namespace
