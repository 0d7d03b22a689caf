/*
 * Drives DiagnosticsView over an EngineBootstrap built from a StandInEngine. It steps the view
 * through test phases, outcomes and repairs, checks which button and label texts are visible, and
 * saves a 520 by 520 picture of each state to the artifacts folder. The view and the bootstrap
 * share the repair stage: a repair starts either from the view's button or from a direct repair()
 * call, and the view follows the stage as it changes. EngineServices callbacks can be swapped
 * before the bootstrap is built, which lets a test hold a repair partway through.
 */
#include "engine/DiagnosticsView.h"
#include "engine/EngineBootstrap.h"
#include "support/Await.h"
#include "support/DataProblems.h"
#include "support/FakePlatform.h"
#include "support/RenderCheck.h"
#include "support/ScopedEnvironment.h"
#include "support/StandInEngine.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using MicTestVerdict::Phase;
using Stage = EngineBootstrap::Stage;

// Builds the transcriber answer a finished test shows. In these tests, status 200 with a
// transcript gives a result with no repair offered, and status 500 brings up the repair button.
Transcriber::Diagnosis answered(int status, const QString& transcript) {
    Transcriber::Diagnosis d;
    d.status = status;
    d.transcript = transcript;
    return d;
}

// A take with a clear level. The silent case in RendersEveryPhase differs only in its last value,
// 0.001 instead of 0.31, and gets the silent outcome.
const MicTestVerdict::Take kLoud{QStringLiteral("Harness Mic"), QStringLiteral("16000 Hz, 1 ch"), 48000, 0.31F};

class DiagnosticsViewTest : public testing::Test {
protected:
    // Points XDG_DATA_HOME at this test's temporary folder so anything the view saves lands there,
    // and creates the artifacts folder that render() writes into.
    DiagnosticsViewTest() {
        env.set("XDG_DATA_HOME", data.path().toUtf8());
        QDir().mkpath(QStringLiteral(QUORVANE_ARTIFACTS));
    }

    // Matches only QPushButton and QLabel texts; every other widget gives an empty string.
    // isVisibleTo is asked relative to the view, so the answer holds even though the tests never
    // show the view on screen.
    static bool shown(DiagnosticsView& view, const QString& text) {
        for (const QWidget* w : view.findChildren<QWidget*>()) {
            const auto* button = qobject_cast<const QPushButton*>(w);
            const auto* label = qobject_cast<const QLabel*>(w);
            const QString t = button ? button->text() : label ? label->text() : QString();
            if (t == text && w->isVisibleTo(&view))
                return true;
        }
        return false;
    }
    // grab() paints the view off screen. Each picture is named after its state and kept as a PNG,
    // besides the size and readability checks.
    static void render(DiagnosticsView& view, const QString& name) {
        const QPixmap picture = view.grab();
        EXPECT_EQ(picture.size(), QSize(520, 520));
        EXPECT_TRUE(picture.save(QStringLiteral(QUORVANE_ARTIFACTS "/") + name + QStringLiteral(".png")));
        RenderCheck::expectReadable(view, name);
    }

    // Declared before env, so on destruction env restores the variable before the folder is
    // removed.
    TempFolder data;
    StandInEngine engine;
    ScopedEnvironment env;
};

// Walks idle, a recording countdown at 3, testing, then two outcomes. A loud take answered with a
// sentence shows the rerun and copy buttons without repair, and a near-silent take with an empty
// transcript offers no repair either.
TEST_F(DiagnosticsViewTest, RendersEveryPhase) {
    EngineBootstrap bootstrap(engine.setup(false), StandInEngine::services());
    DiagnosticsView view(bootstrap);
    EXPECT_EQ(view.buttonText(), QStringLiteral("Record 3 seconds and test"));
    render(view, QStringLiteral("phase-idle"));
    view.setPhase(Phase::Recording, 3);
    EXPECT_TRUE(shown(view, QStringLiteral("Listening\u2026 3")));
    render(view, QStringLiteral("phase-recording"));
    view.setPhase(Phase::Testing);
    render(view, QStringLiteral("phase-testing"));
    view.showOutcome(kLoud, answered(200, QStringLiteral("the quick brown fox jumps over the lazy dog")), std::nullopt);
    EXPECT_FALSE(view.canRepair());
    EXPECT_TRUE(shown(view, QStringLiteral("Run the test again")));
    EXPECT_TRUE(shown(view, QStringLiteral("Copy report")));
    EXPECT_FALSE(shown(view, QStringLiteral("Repair speech engine")));
    render(view, QStringLiteral("phase-done-green"));
    view.showOutcome({QStringLiteral("Harness Mic"), QStringLiteral("16000 Hz, 1 ch"), 48000, 0.001F},
                     answered(200, {}), std::nullopt);
    EXPECT_FALSE(view.canRepair());
    render(view, QStringLiteral("phase-done-silent"));
}

TEST_F(DiagnosticsViewTest, RepairSectionFollowsTheSharedStage) {
    EngineBootstrap bootstrap(engine.setup(false), StandInEngine::services());
    DiagnosticsView view(bootstrap);
    view.showOutcome(kLoud, answered(500, {}), MicTestVerdict::saveWav("RIFF"));
    ASSERT_TRUE(view.canRepair());
    EXPECT_TRUE(shown(view, QStringLiteral("Repair speech engine")));
    // The size of the model this build downloads.
    EXPECT_TRUE(shown(view, QStringLiteral("This rebuilds the speech engine and downloads a fresh dictation model "
                                           "(about 30 MB). Give it several minutes.")));
    // The link text passes through the platform's wording, so either form is accepted.
    EXPECT_TRUE(shown(view, QStringLiteral("Show recording in Files"))
                || shown(view, QStringLiteral("Reveal recording in Finder")));
    render(view, QStringLiteral("repair-idle"));

    // The view follows each stage as it is published.
    bool sawVenv = false;
    // detailChanged is emitted while the repair runs, so the checks inside see the view
    // mid-repair: the detail is on screen and the repair button is hidden.
    QObject::connect(&bootstrap, &EngineBootstrap::detailChanged, &view, [&](const QString& detail) {
        if (detail != QStringLiteral("Reinstalling the speech engine"))
            return;
        sawVenv = true;
        EXPECT_TRUE(shown(view, detail));
        EXPECT_FALSE(shown(view, QStringLiteral("Repair speech engine")));
        render(view, QStringLiteral("repair-venv"));
    });
    // With engine.setup(false) this repair ends in Failed. Afterwards the failure message is shown
    // and the repair button returns for another try.
    ASSERT_TRUE(awaitFuture(bootstrap.repair()));
    EXPECT_TRUE(sawVenv);
    EXPECT_EQ(bootstrap.stage(), Stage::Failed);
    EXPECT_TRUE(shown(view, bootstrap.failureMessage()));
    EXPECT_TRUE(shown(view, QStringLiteral("Repair speech engine")));
    render(view, QStringLiteral("repair-failed"));
}

TEST_F(DiagnosticsViewTest, TheRecordingLinkRevealsTheSavedTake) {
    ScopedFakePlatform fakes;
    // Rewords the Finder text to the Files one, so the link is found by the reworded text on any
    // host. Clicking it must hand exactly the saved path to the fake file manager.
    fakes.wording.table.insert(QStringLiteral("Reveal recording in Finder"), QStringLiteral("Show recording in Files"));
    EngineBootstrap bootstrap(engine.setup(false), StandInEngine::services());
    DiagnosticsView view(bootstrap);
    const std::optional<QString> take = MicTestVerdict::saveWav("RIFF");
    ASSERT_TRUE(take.has_value());
    view.showOutcome(kLoud, answered(200, QStringLiteral("hello")), take);
    QPushButton* link = nullptr;
    for (QPushButton* button : view.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Show recording in Files") && button->isVisibleTo(&view))
            link = button;
    }
    ASSERT_NE(link, nullptr);
    link->click();
    EXPECT_EQ(fakes.fileManager.revealed, QStringList{*take});
}

// The window is where the user looks when something goes wrong: it lists the
// data that cannot be saved now, and drops it once a write of it succeeds.
TEST_F(DiagnosticsViewTest, TheDataThatCouldNotBeSavedIsListedWhileItFails) {
    DataProblems problems;
    EngineBootstrap bootstrap(engine.setup(false), StandInEngine::services());
    // The view is given the problems list. notSaved and saved are static calls that reach it, and
    // processEvents lets the view's update run before each check.
    DiagnosticsView view(bootstrap, &problems);
    const QString full = QStringLiteral("Quorvane could not save your dictation history: the disk is full.");
    // An ENOSPC failure on the history file yields the disk-full wording of the message checked
    // below.
    DataProblems::notSaved(QStringLiteral("dictation history"), WriteFailure::of(ENOSPC, data.file("history.json")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(view, full));
    view.showOutcome(kLoud, answered(500, {}), std::nullopt);
    render(view, QStringLiteral("data-problem"));

    DataProblems::saved(QStringLiteral("dictation history"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown(view, full));
}

// With engine.setup(true) the repair reaches Ready and the view shows the repaired note. A later
// outcome returns the bootstrap to Idle and drops that note, so the next failure can offer the
// repair again.
TEST_F(DiagnosticsViewTest, RepairReachesReadyAndTheNextOfferStartsAgain) {
    EngineBootstrap bootstrap(engine.setup(true), StandInEngine::services());
    DiagnosticsView view(bootstrap);
    view.showOutcome(kLoud, answered(200, {}), std::nullopt);
    ASSERT_TRUE(awaitFuture(bootstrap.repair()));
    ASSERT_EQ(bootstrap.stage(), Stage::Ready) << bootstrap.failureMessage().toStdString();
    EXPECT_TRUE(shown(view, QStringLiteral("Repaired. Run the test again to confirm.")));
    EXPECT_FALSE(shown(view, QStringLiteral("Repair speech engine")));
    render(view, QStringLiteral("repair-ready"));

    view.showOutcome(kLoud, answered(500, {}), std::nullopt);
    EXPECT_EQ(bootstrap.stage(), Stage::Idle);
    EXPECT_FALSE(shown(view, QStringLiteral("Repaired. Run the test again to confirm.")));
}

TEST_F(DiagnosticsViewTest, ARepairUnderWayIsNeitherResetNorStartedAgainAndTheButtonsWaitForIt) {
    // The repair waits for a server that has not answered yet.
    QPromise<bool> serverAnswer;
    // ensureReady returns this promise's future, and nothing finishes it until near the end of the
    // test, so the repair waits at Warming. The promise is declared before the bootstrap, so it
    // outlives the lambda that captures it.
    serverAnswer.start();
    // Counts stopServer calls. A second repair that really started would stop the server again and
    // raise the count.
    int stops = 0;
    EngineServices services = StandInEngine::services();
    services.ensureReady = [&serverAnswer] { return serverAnswer.future(); };
    services.stopServer = [&stops] {
        ++stops;
        return QtFuture::makeReadyFuture();
    };
    EngineBootstrap bootstrap(engine.setup(true), services);
    DiagnosticsView view(bootstrap);
    view.showOutcome(kLoud, answered(500, {}), std::nullopt);
    QPushButton* test = nullptr;
    QPushButton* repair = nullptr;
    for (QPushButton* button : view.findChildren<QPushButton*>()) {
        // The test button is found by the view's current button text, read while the phase is
        // Done.
        if (button->text() == view.buttonText())
            test = button;
        if (button->text() == QStringLiteral("Repair speech engine"))
            repair = button;
    }
    ASSERT_TRUE(test && repair);
    EXPECT_TRUE(test->isEnabled());

    repair->click();
    const int stopped = stops;
    ASSERT_GE(stopped, 1);
    const QFuture<void> repaired = bootstrap.repair();
    EXPECT_EQ(stops, stopped) << "the second repair was refused";
    // qWaitFor spins the event loop for up to 10 s until the repair reaches Warming, where it
    // waits on serverAnswer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bootstrap.stage() == Stage::Warming; }, 10000));
    EXPECT_TRUE(bootstrap.isBusy());
    EXPECT_FALSE(test->isEnabled());
    EXPECT_FALSE(repair->isEnabled());

    // A test that ends meanwhile leaves the repair's stage alone.
    view.showOutcome(kLoud, answered(500, {}), std::nullopt);
    EXPECT_EQ(bootstrap.stage(), Stage::Warming);
    EXPECT_FALSE(shown(view, QStringLiteral("Repair speech engine")));
    // While the repair is busy the test button is disabled, so click() starts nothing and the
    // phase stays Done.
    test->click();
    EXPECT_EQ(view.phase(), Phase::Done) << "no test while the repair runs";

    // Finishing the promise with true lets ensureReady succeed, so the pending repair goes on to
    // Ready and the buttons are enabled again.
    serverAnswer.addResult(true);
    serverAnswer.finish();
    ASSERT_TRUE(awaitFuture(repaired));
    EXPECT_EQ(bootstrap.stage(), Stage::Ready) << bootstrap.failureMessage().toStdString();
    EXPECT_FALSE(bootstrap.isBusy());
    EXPECT_TRUE(test->isEnabled());
}

} // namespace
