/*
 * Tests how an insert target delivers text: into the notes app when that is pinned, or by starting
 * or activating a pinned or last-noticed application, waiting for it to be in front and then
 * pasting. The fixture hands the target fake services: a clock the test moves, an `after` hook
 * that queues work with a due time instead of using timers, a paste hook that records each text
 * before passing it to the paste service, and a chooser that captures the offered apps and the
 * answer callback. runScheduled drains that queue so launch deadlines are checked without real
 * waiting. The paste service's scheduler is replaced with one that drops its work for each test
 * and restored afterwards.
 */
#include "insertion/InsertTarget.h"
#include "support/Defaults.h"
#include "support/FakeDesktopApps.h"
#include "support/FakeNotesApp.h"
#include "support/FakePlatform.h"
#include "support/FakeWorkspace.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Fake applications given as name, identifier, an empty third field and pid; the pids differ so
// the apps.activated list shows which one was brought forward.
const Workspace::Application kEditor{QStringLiteral("Editor"), QStringLiteral("org.example.Editor"), {}, 200};
const Workspace::Application kTerminal{QStringLiteral("Terminal"), QStringLiteral("org.example.Terminal"), {}, 300};
// Stands for this program itself: its pid is passed as ownPid, and the tests expect its coming to
// the front not to replace the last other application.
const Workspace::Application kOurs{QStringLiteral("Quorvane"), QStringLiteral("quorvane"), {}, 100};

class InsertTargetTest : public testing::Test {
protected:
    // setScheduler returns the scheduler it replaces; keeping it lets the destructor put it back,
    // so later tests in the same process do not inherit the one that drops work.
    InsertTargetTest()
        : m_previousSchedule(PasteService::setScheduler([](std::chrono::milliseconds, std::function<void()>) {})) {}
    ~InsertTargetTest() override { PasteService::setScheduler(std::move(m_previousSchedule)); }

    // The services hold raw pointers to fixture members, so a target must not outlive the fixture;
    // tests set the pinned key in defaults before calling this.
    std::unique_ptr<InsertTarget> open() {
        InsertTarget::Services services;
        services.defaults = &defaults;
        services.workspace = &workspace;
        services.apps = &apps;
        services.notes = notes;
        // Records the text before handing it on, so `pasted` lists every paste that was started,
        // including ones whose keystroke the key synth later holds back.
        services.paste = [this](const QString& text) {
            pasted.append(text);
            return PasteService::paste(text);
        };
        services.copy = PasteService::copy;
        services.clock = [this] { return clock; };
        // Nothing runs here: work waits in the queue with due time clock + delay until
        // runScheduled reaches it.
        services.after = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            queue.push_back({clock + delay, std::move(work)});
        };
        // Keeps the offered list and the answer; a test answers later by calling `chosen`, with a
        // std::nullopt for a cancelled choice.
        services.chooser = [this](const QList<DesktopApps::App>& offered,
                                  std::function<void(std::optional<QString>)> answer) {
            offeredApps = offered;
            chosen = std::move(answer);
        };
        services.ownPid = kOurs.pid;
        return std::make_unique<InsertTarget>(services);
    }
    // Runs the scheduled steps in time order, moving the clock along; `each`
    // runs before every step.
    void runScheduled(const std::function<void()>& each = {}) {
        // The cap of 1000 steps ends a test whose steps keep queueing new ones instead of letting
        // it hang.
        for (int steps = 0; !queue.empty() && steps < 1000; ++steps) {
            auto [due, work] = std::move(queue.front());
            queue.pop_front();
            // Steps are taken from the front in the order they were queued; taking the larger time
            // keeps the clock from going backwards when a step queued later is due earlier.
            clock = std::max(clock, due);
            // `each` runs after the clock has moved and before the step, so it can change what the
            // step sees, such as which app is in front.
            if (each)
                each();
            work();
        }
    }
    // The callback writes through a reference, so `result` must outlive the target's use of it;
    // the tests keep it as a local in the test body.
    std::function<void(bool)> recordInto(std::optional<bool>& result) {
        return [&result](bool ok) { result = ok; };
    }

    // The keystrokes and the clipboard of the paste service.
    ScopedFakePlatform fakes;
    TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
    FakeWorkspace workspace;
    FakeDesktopApps apps;
    std::shared_ptr<FakeNotesApp> notes = std::make_shared<FakeNotesApp>();
    QStringList pasted;
    // The clock starts at one hour past the steady clock's epoch; deadlines are measured from its
    // value at the start of an insert.
    std::chrono::steady_clock::time_point clock{1h};
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::function<void()>>> queue;
    QList<DesktopApps::App> offeredApps;
    std::function<void(std::optional<QString>)> chosen;

private:
    PasteService::Schedule m_previousSchedule;
};

// Turns the event loop for up to 5 s, at most 10 ms per turn, and says whether the callback has
// been called; used on the notes path, which answers later.
bool waitFor(const std::optional<bool>& result) {
    QDeadlineTimer deadline(5000);
    while (!result && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return result.has_value();
}

TEST_F(InsertTargetTest, PinnedNotesFilesTheNoteAndNeverPastes) {
    defaults.set(InsertTarget::kPinnedKey, NoteTarget::kNotesIdentifier);
    auto target = open();
    EXPECT_EQ(target->name(), QStringLiteral("Notes"));
    std::optional<bool> created;
    // The ampersand in the body must come back escaped as &amp; inside a div, with the title in an
    // h1.
    target->insert(QStringLiteral("line & more"), QStringLiteral("Title"), recordInto(created));
    ASSERT_TRUE(waitFor(created));
    EXPECT_TRUE(*created);
    ASSERT_EQ(notes->received().size(), 1);
    EXPECT_EQ(notes->received()[0].html, QStringLiteral("<h1>Title</h1><div>line &amp; more</div>"));
    EXPECT_FALSE(target->lastError());

    // A permission refusal fails the insert, sets an error that begins with a fixed sentence, and
    // asks the notes app once to show its folder.
    notes->result = {NotesApp::Outcome::NeedsPermission, {}};
    std::optional<bool> refused;
    target->insert(QStringLiteral("x"), QStringLiteral("T"), recordInto(refused));
    ASSERT_TRUE(waitFor(refused));
    EXPECT_FALSE(*refused);
    ASSERT_TRUE(target->lastError());
    EXPECT_TRUE(target->lastError()->startsWith(QStringLiteral("Notes needs permission.")))
        << target->lastError()->toStdString();
    EXPECT_EQ(notes->shown, 1);

    // A failure with a message reports that message as the error, unchanged.
    notes->result = {NotesApp::Outcome::Failed, QStringLiteral("disk full")};
    std::optional<bool> failed;
    target->insert(QStringLiteral("x"), QStringLiteral("T"), recordInto(failed));
    ASSERT_TRUE(waitFor(failed));
    EXPECT_EQ(target->lastError(), QStringLiteral("disk full"));
    // None of the three inserts went near the clipboard paste, whatever the notes app answered.
    EXPECT_TRUE(pasted.isEmpty());
}

TEST_F(InsertTargetTest, APinnedAppIsStartedAndPastedIntoOnceInFront) {
    apps.apps = {{kEditor.identifier, QStringLiteral("Editor.app")}};
    defaults.set(InsertTarget::kPinnedKey, kEditor.identifier);
    auto target = open();
    EXPECT_EQ(target->name(), QStringLiteral("Editor"));
    std::optional<bool> result;
    target->insert(QStringLiteral("hello"), QStringLiteral("t"), recordInto(result));
    EXPECT_EQ(apps.launched, QStringList{kEditor.identifier});
    // From 3 s after the insert the editor is in front; the target must still be waiting then,
    // paste once and report true.
    const auto started = clock;
    runScheduled([&] {
        if (clock - started >= 3s)
            workspace.frontmost = kEditor; // a slow start, within the deadline
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    EXPECT_EQ(pasted, QStringList{"hello"});
}

TEST_F(InsertTargetTest, ATargetThatNeverComesForwardGetsNoPasteAndTheTextWaitsOnTheClipboard) {
    apps.apps = {{kEditor.identifier, QStringLiteral("Editor")}};
    defaults.set(InsertTarget::kPinnedKey, kEditor.identifier);
    auto target = open();
    std::optional<bool> slow;
    const auto started = clock;
    target->insert(QStringLiteral("late"), QStringLiteral("t"), recordInto(slow));
    runScheduled();
    ASSERT_TRUE(slow.has_value());
    EXPECT_FALSE(*slow);
    // The give-up lands at the launch deadline and less than 200 ms after it, so the target polls
    // at least that often.
    EXPECT_GE(clock - started, InsertTarget::kLaunchDeadline);
    EXPECT_LT(clock - started, InsertTarget::kLaunchDeadline + 200ms);
    EXPECT_TRUE(pasted.isEmpty());
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("late")) << "the failure says the text is on the clipboard";
    EXPECT_FALSE(target->lastError()) << "only the Notes road reports";

    // In front at first, but the user switches away before the paste.
    workspace.frontmost = kEditor;
    std::optional<bool> switched;
    target->insert(QStringLiteral("not here"), QStringLiteral("t"), recordInto(switched));
    workspace.frontmost = kTerminal;
    runScheduled();
    ASSERT_TRUE(switched.has_value());
    EXPECT_FALSE(*switched);
    EXPECT_TRUE(pasted.isEmpty());
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("not here"));
}

TEST_F(InsertTargetTest, TheLastOtherAppIsActivatedAndOurOwnActivationsDoNotCount) {
    auto target = open();
    std::optional<bool> anywhere;
    target->insert(QStringLiteral("at the focus"), QStringLiteral("t"), recordInto(anywhere));
    // With no pinned app and no noticed app the result is set before insert returns and the text
    // is pasted where the focus is.
    EXPECT_EQ(anywhere, true) << "nothing seen and nothing pinned: pasted at once";
    EXPECT_EQ(pasted, QStringList{"at the focus"});

    // Noticing the terminal and then this program leaves the terminal as the target, because
    // activations of ownPid are ignored.
    workspace.frontmost = kTerminal;
    target->noticeFrontmost();
    workspace.frontmost = kOurs;
    target->noticeFrontmost();
    ASSERT_TRUE(target->app());
    EXPECT_EQ(target->app()->identifier, kTerminal.identifier);
    EXPECT_EQ(target->name(), QStringLiteral("Terminal"));

    std::optional<bool> result;
    target->insert(QStringLiteral("into the terminal"), QStringLiteral("t"), recordInto(result));
    // Activation is asked for by pid, at once, before any queued step has run.
    EXPECT_EQ(apps.activated, QList<qint64>{kTerminal.pid});
    runScheduled([&] { workspace.frontmost = kTerminal; });
    EXPECT_EQ(result, true);
    EXPECT_EQ(pasted.last(), QStringLiteral("into the terminal"));

    // A pinned application that is not installed falls back to the last one.
    target->setPinnedIdentifier(QStringLiteral("org.example.Gone"));
    // An identifier that no installed app has gives the generic name, and the target falls back to
    // the last other app, which here never comes to the front.
    EXPECT_EQ(target->name(), QStringLiteral("the chosen app"));
    workspace.frontmost = kOurs;
    std::optional<bool> fallback;
    target->insert(QStringLiteral("fallback"), QStringLiteral("t"), recordInto(fallback));
    runScheduled();
    EXPECT_EQ(fallback, false) << "the terminal never came back within 2 s";
}

TEST_F(InsertTargetTest, ASendArrivesOnlyOnceItsPasteWentOutAndOneGivenUpLeavesTheTextOnTheClipboard) {
    auto target = open();
    // While keys are held the paste keystroke is not sent; letGo decides later whether it was
    // delivered.
    fakes.keySynth.userHoldsKeys = true;
    // Nothing seen and nothing pinned: pasted at the focus.
    std::optional<bool> anywhere;
    target->insert(QStringLiteral("at the focus"), QStringLiteral("t"), recordInto(anywhere));
    EXPECT_FALSE(anywhere) << "told before the keystroke went";
    // Letting go with KeysHeld gives a false result and leaves the text on the clipboard.
    fakes.keySynth.letGo(KeySynth::Delivery::KeysHeld);
    EXPECT_EQ(anywhere, false);
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("at the focus"));

    // Into the last other application, once it is in front.
    workspace.frontmost = kEditor;
    target->noticeFrontmost();
    std::optional<bool> given;
    target->insert(QStringLiteral("given up"), QStringLiteral("t"), recordInto(given));
    runScheduled();
    ASSERT_EQ(pasted.last(), QStringLiteral("given up"));
    EXPECT_FALSE(given) << "told before the keystroke went";
    fakes.keySynth.letGo(KeySynth::Delivery::KeysHeld);
    EXPECT_EQ(given, false);
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("given up"));
    // Neither held paste posted a keystroke, so nothing reached the focused app.
    EXPECT_TRUE(fakes.keySynth.posted.isEmpty());

    std::optional<bool> sent;
    target->insert(QStringLiteral("sent"), QStringLiteral("t"), recordInto(sent));
    runScheduled();
    EXPECT_FALSE(sent);
    // A plain letGo delivers: only then does the result become true and exactly one paste
    // keystroke appear.
    fakes.keySynth.letGo();
    EXPECT_EQ(sent, true);
    EXPECT_EQ(fakes.keySynth.posted, QStringList{QStringLiteral("paste")});
}

TEST_F(InsertTargetTest, TheChooserOffersNotesBesideTheApplications) {
    apps.apps = {{kEditor.identifier, QStringLiteral("Editor")}};
    auto target = open();
    target->chooseApp();
    // Two offers: the notes entry first, then the one installed app.
    ASSERT_EQ(offeredApps.size(), 2);
    EXPECT_EQ(offeredApps[0].identifier, NoteTarget::kNotesIdentifier);
    chosen(kEditor.identifier);
    EXPECT_EQ(target->pinnedIdentifier(), kEditor.identifier);
    EXPECT_EQ(defaults.string(InsertTarget::kPinnedKey), kEditor.identifier);
    target->chooseApp();
    // A std::nullopt answer stands for a cancelled chooser.
    chosen(std::nullopt);
    EXPECT_EQ(target->pinnedIdentifier(), kEditor.identifier) << "cancelling changes nothing";
}

} // namespace
