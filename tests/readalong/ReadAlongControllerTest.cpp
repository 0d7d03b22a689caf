/*
 * Tests ReaderWindowController by handing it a Services bundle of callbacks (engine start-up,
 * speech synthesis, voice, audio players, save panel, converter, reveal) and driving it through
 * them. Harness holds the engine and synthesis answers in Pending promises, so each test decides
 * when and in what order they finish and can then check which reading wins, what status notice
 * shows and what the player gets. The ReadAlongController tests cover stale readings, failures,
 * mapping of spoken words onto the handed-in text, seeking, skipping and finishing. The
 * ReadAlongExport tests run shell-script converters, or ffmpeg when installed, to check that the
 * chosen file is replaced only after a finished conversion.
 */
#include "reader/ReaderWindowController.h"

#include "audio/WavData.h"
#include "support/Await.h"
#include "support/FakeAudioPlayers.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinting.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPromise>
#include <QStandardPaths>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace std::chrono_literals;
using Controller = ReaderWindowController;
using Timed = Controller::TimedResult;

namespace {

// A wait the test finishes when it likes.
template <typename T> struct Pending {
    // Held through a shared_ptr so that copies stored in a QList, and copies made when the list
    // grows, all finish the same promise the controller is waiting on.
    std::shared_ptr<QPromise<T>> promise = std::make_shared<QPromise<T>>();
    // Started at once so the future handed out is running, not finished, until finish() is called.
    Pending() { promise->start(); }
    void finish(const T& value) {
        promise->addResult(value);
        promise->finish();
        // Two passes of the event loop let a continuation queued during the first pass also run
        // before finish() returns, so the controller's next request, such as a synthesis after the
        // engine answer, is already recorded.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

// Builds a TimedResult from raw audio bytes, the spoken words with start and end seconds, and the
// total duration.
Timed result(const QByteArray& wav, QList<Timed::Word> words, double duration) {
    return {wav, std::move(words), duration};
}

// Four words in two sentences, the second starting at 1.0 s; it matches the text "One two. Three
// four." used in several tests.
const QList<Timed::Word> kTwoSentences = {
    {"One", 0.1, 0.4}, {"two.", 0.4, 0.9}, {"Three", 1.0, 1.3}, {"four.", 1.3, 1.8}};

// Services with the engine up; tests replace what they drive.
Controller::Services readyServices(FakeAudioPlayers& players) {
    Controller::Services services;
    // The engine counts as already up, so a reading goes straight to synthesis unless a test
    // replaces this.
    services.ensureEngine = [] { return QtFuture::makeReadyFuture(true); };
    services.selectedVoice = [] { return QStringLiteral("af_heart"); };
    // Captures the caller's players by reference, so they must outlive the controller built from
    // these services.
    services.players = [&players] { return &players; };
    services.makesWindow = false;
    return services;
}

// Three passes of the event loop, for signals such as a player's finish that may take more than
// one pass to reach the controller.
void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A controller whose engine and synthesis answer when the test says.
struct Harness {
    FakeAudioPlayers players;
    // One entry per engine request, in request order; tests finish them by index or with back().
    QList<Pending<bool>> engines;
    // Each synthesis request with the text it was asked to speak, in request order.
    QList<std::pair<QString, Pending<std::optional<Timed>>>> syntheses;
    // The names the save panel was opened with; it is always cancelled.
    QStringList proposedNames;
    // Built last, after every callback it needs is in place.
    std::unique_ptr<Controller> controller;

    Harness() {
        Controller::Services services = readyServices(players);
        services.ensureEngine = [this] {
            engines.append(Pending<bool>());
            return engines.back().promise->future();
        };
        // The voice argument is ignored here; only the text is kept so tests can tell which
        // reading asked.
        services.synthesize = [this](const QString& text, const QString&) {
            syntheses.append({text, Pending<std::optional<Timed>>()});
            return syntheses.back().second.promise->future();
        };
        // Always cancels, returning no destination, so no file is ever written; only the proposed
        // name is kept.
        services.chooseDestination = [this](QWidget*, const QString& name) {
            proposedNames << name;
            return std::optional<QString>();
        };
        controller = std::make_unique<Controller>(services);
    }

    // What a press on Save offers to save, if anything.
    std::optional<QString> saveOffers() {
        // The count before the press shows whether the save panel was opened at all: no new name
        // means nothing was offered.
        const qsizetype before = proposedNames.size();
        awaitFuture(controller->exportAudio());
        return proposedNames.size() > before ? std::optional<QString>(proposedNames.last()) : std::nullopt;
    }

    // One reading through both waits with `answer`.
    void readThrough(const QString& text, const std::optional<Timed>& answer) {
        // Finishing the engine first is needed because synthesis is only requested after the
        // engine answers, so syntheses.back() belongs to this reading only after that step.
        QFuture<void> done = controller->read(text);
        engines.back().finish(true);
        syntheses.back().second.finish(answer);
        ASSERT_TRUE(awaitFuture(done));
    }
};

} // namespace

TEST(ReadAlongController, ReadsThroughTheTimedEndpointAndPlaysAtTheChosenRate) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    // The words come back out of order and with no duration, to check that the controller sorts
    // them and works out the length itself.
    server.on("POST", "/v1/audio/speech_timed", [](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Response::json(
            R"({"audio":"UklGRg==","words":[{"text":"world.","start":0.6,"end":1.1},{"text":"Hello","start":0.1,"end":0.5}]})");
    });
    FakeAudioPlayers players;
    Controller::Services services = readyServices(players);
    services.synthesize = [&](const QString& text, const QString& voice) {
        // Uses the real HTTP client against the loopback server instead of a fake synthesis.
        return Controller::synthesizeTimed(text, voice, server.url());
    };
    services.selectedVoice = [] { return QStringLiteral("bf_emma"); };
    Controller controller(services);
    // Set before reading, so the rate must carry over to the player that reading creates.
    controller.setRate(1.5);

    ASSERT_TRUE(awaitFuture(controller.read(QStringLiteral("Hello world."))));
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(server.requests()[0].body).object();
    EXPECT_EQ(body.value("voice").toString(), "bf_emma");
    // The request asks for speed 1.0 although the rate is 1.5: the rate is applied by the player,
    // not by the synthesis.
    EXPECT_EQ(body.value("speed").toDouble(), 1.0);

    EXPECT_FALSE(controller.preparing());
    EXPECT_FALSE(controller.status());
    ASSERT_EQ(controller.timeline().words.size(), 2);
    // "Hello" comes first because its start of 0.1 is earlier, though the server listed it second.
    EXPECT_EQ(controller.timeline().words[0].text, "Hello");
    // With no duration given, the length is taken from the last word's end: 1.1.
    EXPECT_DOUBLE_EQ(controller.timeline().duration, 1.1); // no duration in the answer
    ASSERT_EQ(players.made.size(), 1);
    EXPECT_EQ(players.made[0]->wav, QByteArray("RIFF"));
    EXPECT_TRUE(players.made[0]->playing);
    EXPECT_DOUBLE_EQ(players.made[0]->rate, 1.5);
    EXPECT_TRUE(controller.isPlaying());

    controller.setRate(2.0);
    // A rate change while playing reaches the live player at once.
    EXPECT_DOUBLE_EQ(players.made[0]->rate, 2.0);
}

TEST(ReadAlongController, ASecondReadingOrACloseMakesTheFirstOnesResultsStale) {
    Harness h;
    // Second read while the first waits for the engine.
    QFuture<void> first = h.controller->read(QStringLiteral("First text."));
    // The second read starts before either engine has answered.
    QFuture<void> second = h.controller->read(QStringLiteral("Second text."));
    // Engine answers arrive in reverse order; only the second reading's answer may lead to
    // synthesis, so exactly one synthesis is asked for.
    h.engines[1].finish(true);
    h.engines[0].finish(true);
    ASSERT_EQ(h.syntheses.size(), 1);
    EXPECT_TRUE(h.syntheses[0].first.startsWith("Second"));
    // A third read while the second waits for its speech.
    QFuture<void> third = h.controller->read(QStringLiteral("Third text."));
    h.engines[2].finish(true);
    h.syntheses[1].second.finish(result("THIRD", {{"Third", 0, 1}}, 1));
    h.syntheses[0].second.finish(result("SECOND", {{"Second", 0, 1}}, 1));
    // Every reading's future still completes, including those whose results were dropped.
    EXPECT_TRUE(awaitFuture(first) && awaitFuture(second) && awaitFuture(third));
    EXPECT_EQ(h.players.played(), QList<QByteArray>{"THIRD"});
    EXPECT_EQ(h.controller->timeline().words[0].text, "Third");

    // Closing while the engine works: nothing plays, nothing stays busy.
    h.controller->read(QStringLiteral("Closed text."));
    // While the engine works the reading is preparing but has no player yet.
    EXPECT_TRUE(h.controller->preparing());
    EXPECT_FALSE(h.controller->hasPlayer());
    h.controller->windowClosed();
    EXPECT_FALSE(h.controller->preparing());
    // The engine answer after the close asks for no synthesis: the count stays at 2.
    h.engines.back().finish(true);
    EXPECT_EQ(h.syntheses.size(), 2);
    EXPECT_EQ(h.players.made.size(), 1);
    EXPECT_EQ(h.controller->timeline().words[0].text, "Third");

    // The reader's stop while the speech is being made.
    h.controller->read(QStringLiteral("Stopped text."));
    h.engines.back().finish(true);
    // The stop comes after the engine answered but before the speech arrives; the late speech then
    // makes no player and leaves no notice.
    h.controller->stopEverything();
    EXPECT_FALSE(h.controller->preparing());
    h.syntheses.back().second.finish(result("STOPPED", {{"Stopped", 0, 1}}, 1));
    EXPECT_EQ(h.players.made.size(), 1);
    EXPECT_FALSE(h.controller->status());
}

TEST(ReadAlongController, FailuresEndPreparingWithTheirNotice) {
    Harness h;
    QFuture<void> noEngine = h.controller->read(QStringLiteral("Text."));
    // An engine that does not come up ends preparing with kCouldNotRead and never asks for speech.
    h.engines.back().finish(false);
    ASSERT_TRUE(awaitFuture(noEngine));
    EXPECT_FALSE(h.controller->preparing());
    EXPECT_EQ(h.controller->status(), Controller::kCouldNotRead);
    EXPECT_TRUE(h.syntheses.isEmpty());

    // No speech at all gives the same kCouldNotRead notice.
    h.readThrough(QStringLiteral("Text."), std::nullopt);
    EXPECT_FALSE(h.controller->preparing());
    EXPECT_EQ(h.controller->status(), Controller::kCouldNotRead);

    // Audio with no words gives kNoWords but still plays, since the sound itself is usable.
    h.readThrough(QStringLiteral("Hola."), result("RIFF", {}, 2));
    EXPECT_EQ(h.controller->status(), Controller::kNoWords);
    EXPECT_TRUE(h.controller->isPlaying()); // the audio still plays

    // Audio the fake players cannot play gives kCouldNotPlay, and no player is kept.
    h.readThrough(QStringLiteral("Text."), result("BAD audio", kTwoSentences, 2));
    EXPECT_EQ(h.controller->status(), Controller::kCouldNotPlay);
    EXPECT_FALSE(h.controller->hasPlayer());
    EXPECT_FALSE(h.controller->isPlaying());
}

TEST(ReadAlongController, AFailedReadingLeavesNothingOfTheEarlierOneToShowOrSave) {
    const QString earlier = QStringLiteral("One two. Three four.");
    const QString later = QStringLiteral("New words.");
    Harness h;
    h.readThrough(earlier, result("OLD", kTwoSentences, 1.8));
    // The proposed name drops the text's punctuation and adds .m4a: "One two. Three four." becomes
    // "One two Three four.m4a".
    ASSERT_EQ(h.saveOffers(), QStringLiteral("One two Three four.m4a"));

    // The engine does not come up for the next text.
    QFuture<void> noEngine = h.controller->read(later);
    h.engines.back().finish(false);
    ASSERT_TRUE(awaitFuture(noEngine));
    EXPECT_EQ(h.controller->status(), Controller::kCouldNotRead);
    // A failed reading clears the earlier timeline instead of leaving it on show.
    EXPECT_TRUE(h.controller->timeline().words.isEmpty());
    EXPECT_EQ(h.saveOffers(), std::nullopt) << "the old audio under the new text's name";

    // The speech for the next text fails.
    h.readThrough(earlier, result("OLD", kTwoSentences, 1.8));
    h.readThrough(later, std::nullopt);
    EXPECT_EQ(h.controller->status(), Controller::kCouldNotRead);
    EXPECT_TRUE(h.controller->timeline().words.isEmpty());
    // The duration is reset to 0 along with the words.
    EXPECT_DOUBLE_EQ(h.controller->timeline().duration, 0);
    EXPECT_EQ(h.saveOffers(), std::nullopt);

    // A reading closed while it is made drops nothing: the earlier one is
    // still whole, and saved under its own name.
    h.readThrough(earlier, result("OLD", kTwoSentences, 1.8));
    // A close while the later reading is being made leaves the earlier reading whole, unlike a
    // failure.
    h.controller->read(later);
    h.controller->windowClosed();
    EXPECT_EQ(h.controller->timeline().words.size(), kTwoSentences.size());
    EXPECT_EQ(h.saveOffers(), QStringLiteral("One two Three four.m4a"));
}

TEST(ReadAlongController, AnOutputThatRefusesToStartOrIsLostSaysSoInsteadOfPlaying) {
    Harness h;
    h.players.refusesToStart = true;
    h.readThrough(QStringLiteral("One two. Three four."), result("RIFF", kTwoSentences, 1.8));
    EXPECT_EQ(h.controller->status(), Controller::kCouldNotPlay);
    EXPECT_FALSE(h.controller->isPlaying());
    // A player that never started is dropped, not kept, yet the notice shows.
    EXPECT_FALSE(h.controller->hasPlayer()) << "a player that never started would hold the reader busy";
    // Saving depends on the audio, not the output, so it is still offered.
    EXPECT_EQ(h.saveOffers(), QStringLiteral("One two Three four.m4a")) << "the audio itself is fine";

    // Resuming on an output that has gone away.
    h.players.refusesToStart = false;
    h.readThrough(QStringLiteral("One two. Three four."), result("RIFF", kTwoSentences, 1.8));
    EXPECT_TRUE(h.controller->isPlaying());
    EXPECT_FALSE(h.controller->status());
    // Pauses; the next toggle tries to resume on an output that now refuses.
    h.controller->togglePlayback();
    h.players.made.back()->refuses = true;
    h.controller->togglePlayback();
    EXPECT_FALSE(h.controller->isPlaying());
    EXPECT_EQ(h.controller->status(), Controller::kCouldNotPlay);
    // A tap on a word while the output refuses does not count as playing.
    h.controller->seekToWord(2);
    EXPECT_FALSE(h.controller->isPlaying());
    // The output is back: the next press plays and the notice goes.
    h.players.made.back()->refuses = false;
    h.controller->togglePlayback();
    EXPECT_TRUE(h.controller->isPlaying());
    EXPECT_FALSE(h.controller->status());

    // The output lost while it plays (the sound server went away): the
    // notice shows, and the play button tries again.
    ASSERT_TRUE(h.players.failCurrent());
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(h.controller->isPlaying());
    EXPECT_EQ(h.controller->status(), Controller::kCouldNotPlay);
    // Unlike a refusal to start, a lost output keeps its player, so the play button can try again
    // on it.
    ASSERT_TRUE(h.controller->hasPlayer());
    h.controller->togglePlayback();
    EXPECT_TRUE(h.controller->isPlaying());
    EXPECT_FALSE(h.controller->status());
}

TEST(ReadAlongController, ThePageShowsTheTextHandedInWithTheTimesOfWhatWasSaid) {
    Harness h;
    // The preparation said "jif" for the user's "GIF" and wrote out the sum.
    h.readThrough(QStringLiteral("A GIF, for $3.50. Done!"), result("RIFF",
                                                                    {{"A", 0, 0.2},
                                                                     {"jif,", 0.2, 0.5},
                                                                     {"for", 0.5, 0.7},
                                                                     {"3", 0.7, 0.9},
                                                                     {"dollars", 0.9, 1.1},
                                                                     {"50", 1.1, 1.3},
                                                                     {"cents.", 1.3, 1.6},
                                                                     {"Done!", 1.6, 2}},
                                                                    2));
    QStringList shown;
    QList<double> starts;
    QList<int> sentences;
    for (const ReaderTimeline::Word& word : h.controller->timeline().words) {
        shown << word.text;
        starts << word.start;
        sentences << word.sentence;
    }
    // The page shows the handed-in text's five words, not the eight spoken ones.
    EXPECT_EQ(shown, QStringList({"A", "GIF,", "for", "$3.50.", "Done!"}));
    // Each shown word takes the start of its first spoken word: "$3.50." starts with "3" at 0.7.
    EXPECT_EQ(starts, QList<double>({0, 0.2, 0.5, 0.7, 1.6}));
    // The sentence index goes up after "$3.50.", the first word ending a sentence.
    EXPECT_EQ(sentences, QList<int>({0, 0, 0, 0, 1}));
    EXPECT_FALSE(h.controller->status());

    // Words that are not this text at all (another language's guesses) light nothing.
    h.readThrough(QStringLiteral("Buenos días, amigos míos."),
                  result("RIFF", {{"when", 0, 0.4}, {"those", 0.4, 0.8}, {"arrive", 0.8, 1.2}}, 1.2));
    EXPECT_TRUE(h.controller->timeline().words.isEmpty());
    EXPECT_EQ(h.controller->status(), Controller::kNoWords);
    EXPECT_TRUE(h.controller->isPlaying());
}

TEST(ReadAlongController, TapsJumpWhilePlayingAndPlayFromTheWordWhilePaused) {
    Harness h;
    // The fake player reports a length of 1.8 s, matching the reading.
    h.players.duration = 1800ms;
    h.readThrough(QStringLiteral("One two. Three four."), result("RIFF", kTwoSentences, 1.8));
    FakeAudioPlayers::Record& played = *h.players.made[0];

    // Index 2 is "Three", starting at 1.0; a tap while playing jumps and keeps playing.
    h.controller->seekToWord(2);
    EXPECT_DOUBLE_EQ(h.controller->currentTime(), 1.0);
    EXPECT_TRUE(played.playing);
    EXPECT_TRUE(h.controller->isPlaying());

    h.controller->togglePlayback();
    EXPECT_FALSE(played.playing);
    // A tap while paused moves to "two." at 0.4 and starts playing from there.
    h.controller->seekToWord(1);
    EXPECT_DOUBLE_EQ(h.controller->currentTime(), 0.4);
    EXPECT_TRUE(played.playing);
    EXPECT_TRUE(h.controller->isPlaying());

    // Index 4 is past the last word and -1 is before the first; both leave the time at 0.4.
    h.controller->seekToWord(4);
    h.controller->seekToWord(-1);
    EXPECT_DOUBLE_EQ(h.controller->currentTime(), 0.4);

    // Skipping lands on a sentence's start; the ticker copies the position.
    h.controller->skip(0.7);
    EXPECT_DOUBLE_EQ(h.controller->currentTime(), 1.0);
    // A skip before the start stops at 0.
    h.controller->skip(-15);
    EXPECT_DOUBLE_EQ(h.controller->currentTime(), 0);
    h.players.made[0]->playing = true;
    h.controller->player()->seek(1234ms);
    // tick copies the player's position into currentTime: 1234 ms becomes 1.234 s.
    h.controller->tick();
    EXPECT_DOUBLE_EQ(h.controller->currentTime(), 1.234);
}

TEST(ReadAlongController, FinishingStopsAtTheEndAndANewReadingKeepsTheSpeed) {
    Harness h;
    h.readThrough(QStringLiteral("One two. Three four."), result("RIFF", kTwoSentences, 2.5));
    h.controller->setRate(1.25);
    ASSERT_TRUE(h.players.finishCurrent());
    settle();
    EXPECT_FALSE(h.controller->isPlaying());
    // At the end the time is the reading's duration, 2.5, not the last word's end of 1.8.
    EXPECT_DOUBLE_EQ(h.controller->currentTime(), 2.5);

    h.readThrough(QStringLiteral("Again."), result("RIFF2", {{"Again.", 0, 1}}, 1));
    // A new reading stops the player it replaces.
    EXPECT_TRUE(h.players.made[0]->stopped);
    // The rate set during the old reading carries over to the new player.
    EXPECT_DOUBLE_EQ(h.players.made[1]->rate, 1.25);
    EXPECT_DOUBLE_EQ(h.controller->currentTime(), 0);
    // A late finish of the replaced player changes nothing.
    h.players.made[0]->finished();
    settle();
    EXPECT_TRUE(h.controller->isPlaying());
}

namespace {

// Exports through a stand-in converter script.
struct ExportHarness : Harness {
    // Holds the destination file chosen in the save panel.
    TempFolder folder;
    TempFolder temporary;
    // Points TMPDIR at a folder of its own, so temporary files of the export land where
    // leftovers() can see them; declared after temporary, so that folder exists first.
    ScopedEnvironment tmp{"TMPDIR", temporary.path().toUtf8()};
    QList<QString> proposed;
    std::optional<QString> answer;
    QStringList revealed;

    // The base Harness has already built a controller; this one replaces it with services whose
    // synthesis answers at once.
    ExportHarness(const QByteArray& script) {
        Controller::Services services = readyServices(players);
        services.synthesize = [](const QString&, const QString&) {
            return QtFuture::makeReadyFuture(std::optional<Timed>(
                result("RIFFwav", {{"Save", 0, 0.3}, {"me,", 0.3, 0.6}, {"please:", 0.6, 1}, {"now!", 1, 1.8}}, 1.8)));
        };
        services.chooseDestination = [this](QWidget*, const QString& name) {
            proposed << name;
            return answer;
        };
        services.reveal = [this](const QString& path) { revealed << path; };
        // An empty script means no converter at all, the case that must give kCouldNotConvert.
        if (!script.isEmpty()) {
            services.converter = temporary.write(QStringLiteral("convert.sh"), "#!/bin/sh\n" + script);
            // The owner must be able to execute the script for it to run as the converter.
            QFile::setPermissions(services.converter, QFile::ReadOwner | QFile::ExeOwner);
        }
        controller = std::make_unique<Controller>(services);
        awaitFuture(controller->read(QStringLiteral("Save me, please: now!")));
        // Set only after the reading, so every later save press gets this destination unless a
        // test clears it.
        answer = folder.file(QStringLiteral("Reading.m4a"));
        // An existing file at the destination, to check that it survives a failed export and is
        // replaced after a finished one.
        folder.write(QStringLiteral("Reading.m4a"), "the user's old file");
    }

    // Every file in either folder other than the destination and the script, hidden ones included,
    // so a partial output or temporary copy shows up here.
    QStringList leftovers() const {
        QStringList found = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        found.removeAll(QStringLiteral("Reading.m4a"));
        for (const QString& name : QDir(temporary.path()).entryList(QDir::Files | QDir::Hidden))
            if (name != QLatin1String("convert.sh"))
                found << name;
        return found;
    }

    // The destination's current contents; an empty array if it cannot be opened.
    QByteArray saved() const {
        QFile file(folder.file(QStringLiteral("Reading.m4a")));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
};

// Copies the input (argument 4) to the output (last argument) as ffmpeg would convert it.
const QByteArray kConverts = "for last; do :; done\n{ printf 'M4A:'; cat \"$4\"; } > \"$last\"\n";
// Writes a partial output, then two lines to stderr, and exits 1; the expected notice carries the
// last stderr line, not the first.
const QByteArray kFails = "for last; do :; done\nprintf 'partial' > \"$last\"\necho 'Input #0' >&2\n"
                          "echo 'Conversion failed: no space left' >&2\nexit 1\n";

} // namespace

TEST(ReadAlongExport, ReplacesTheChosenFileOnlyAfterAFinishedConversion) {
    ExportHarness h(kConverts);
    QFuture<void> saving = h.controller->exportAudio();
    // Exporting shows while the conversion runs.
    EXPECT_TRUE(h.controller->exporting());
    // A second press while the first runs does nothing.
    EXPECT_TRUE(h.controller->exportAudio().isFinished());
    ASSERT_TRUE(awaitFuture(saving));
    // "Save me, please: now!" becomes "Save me please now.m4a": punctuation dropped, extension
    // added.
    EXPECT_EQ(h.proposed, QList<QString>{"Save me please now.m4a"});
    EXPECT_FALSE(h.controller->exporting());
    EXPECT_FALSE(h.controller->status());
    // The converter's output replaced the old file; "RIFFwav" is the reading's audio after the
    // script's prefix.
    EXPECT_EQ(h.saved(), QByteArray("M4A:RIFFwav"));
    // Only after success is the saved file revealed.
    EXPECT_EQ(h.revealed, QStringList{h.folder.file("Reading.m4a")});
    EXPECT_TRUE(h.leftovers().isEmpty()) << h.leftovers().join(", ").toStdString();
}

TEST(ReadAlongExport, AFailedConversionKeepsTheUsersFileAndSaysWhy) {
    ExportHarness h(kFails);
    ASSERT_TRUE(awaitFuture(h.controller->exportAudio()));
    EXPECT_EQ(h.controller->status(), Controller::kCouldNotSave + "Conversion failed: no space left");
    // The partial output must not reach the destination: the old contents stay.
    EXPECT_EQ(h.saved(), QByteArray("the user's old file"));
    EXPECT_TRUE(h.revealed.isEmpty());
    EXPECT_TRUE(h.leftovers().isEmpty()) << h.leftovers().join(", ").toStdString();
    EXPECT_FALSE(h.controller->exporting());
}

TEST(ReadAlongExport, CancellingOrLackingAConverterLeavesNothingBehind) {
    ExportHarness cancelled(kConverts);
    // Clearing the answer makes the panel cancel; a cancel is not an error, so no notice shows.
    cancelled.answer.reset();
    ASSERT_TRUE(awaitFuture(cancelled.controller->exportAudio()));
    EXPECT_FALSE(cancelled.controller->status());
    EXPECT_FALSE(cancelled.controller->exporting());
    EXPECT_TRUE(cancelled.leftovers().isEmpty());

    // No script, so no converter; the old file stays untouched.
    ExportHarness none({});
    ASSERT_TRUE(awaitFuture(none.controller->exportAudio()));
    EXPECT_EQ(none.controller->status(), Controller::kCouldNotConvert);
    EXPECT_EQ(none.saved(), QByteArray("the user's old file"));
    EXPECT_TRUE(none.leftovers().isEmpty());
    EXPECT_FALSE(none.controller->exporting());

    // Nothing read yet: no panel at all.
    Harness fresh;
    EXPECT_TRUE(fresh.controller->exportAudio().isFinished());
    EXPECT_FALSE(fresh.controller->exporting());
}

TEST(ReadAlongExport, AReadingThatChangesWhileTheSavePanelIsOpenSavesNothing) {
    // The panel is modal: the reading goes on behind it. One reading finishes
    // there with other words, the next one fails.
    for (const std::optional<Timed>& behindThePanel :
         {std::optional<Timed>(result("RIFFnew", {{"Other", 0, 0.5}, {"words.", 0.5, 1}}, 1)),
          std::optional<Timed>()}) {
        ExportHarness h(kConverts);
        // The old controller is destroyed before the new services are built, since their callbacks
        // refer to h and to the local syntheses list.
        h.controller.reset();
        Controller::Services services = readyServices(h.players);
        QList<Pending<std::optional<Timed>>> syntheses;
        services.synthesize = [&](const QString&, const QString&) {
            syntheses.append(Pending<std::optional<Timed>>());
            return syntheses.back().promise->future();
        };
        // Reuses the kConverts script the ExportHarness wrote.
        services.converter = h.temporary.file(QStringLiteral("convert.sh"));
        services.reveal = [&](const QString& path) { h.revealed << path; };
        QList<QString> proposed;
        // Stands in for a modal panel: while it is open a new reading starts and ends before a
        // destination is returned.
        services.chooseDestination = [&](QWidget*, const QString& name) {
            proposed << name;
            QFuture<void> next = h.controller->read(QStringLiteral("Other words."));
            syntheses.back().finish(behindThePanel);
            EXPECT_TRUE(awaitFuture(next));
            return h.answer;
        };
        h.controller = std::make_unique<Controller>(services);
        QFuture<void> first = h.controller->read(QStringLiteral("Save me, please: now!"));
        // Lets the ready engine answer lead to the synthesis request, so syntheses.back() is this
        // reading's.
        QCoreApplication::processEvents();
        syntheses.back().finish(
            result("RIFFold", {{"Save", 0, 0.3}, {"me,", 0.3, 0.6}, {"please:", 0.6, 1}, {"now!", 1, 1.8}}, 1.8));
        ASSERT_TRUE(awaitFuture(first));

        ASSERT_TRUE(awaitFuture(h.controller->exportAudio()));
        EXPECT_EQ(proposed, QList<QString>{"Save me please now.m4a"});
        // The reading changed while the panel was open, so the export gives kReadingChanged and
        // writes nothing.
        EXPECT_EQ(h.controller->status(), Controller::kReadingChanged);
        EXPECT_EQ(h.saved(), QByteArray("the user's old file"));
        EXPECT_TRUE(h.revealed.isEmpty());
        EXPECT_TRUE(h.leftovers().isEmpty()) << h.leftovers().join(", ").toStdString();
        EXPECT_FALSE(h.controller->exporting());
    }
}

TEST(ReadAlongExport, TheInstalledConverterWritesAnM4AOfTheReadingsLength) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // Skipped where ffmpeg cannot be found on the path.
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    constexpr int kRate = 16000;
    // Two seconds of a 440 Hz sine at amplitude 0.3: 16000 samples per second gives 32000 samples.
    QList<float> tone(kRate * 2);
    for (int i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * float(std::sin(2 * M_PI * 440 * i / kRate));
    TempFolder folder;
    FakeAudioPlayers players;
    Controller::Services services = readyServices(players);
    const QByteArray wav = WavData::encode(tone);
    services.synthesize = [wav](const QString&, const QString&) {
        // The reading's duration, 2, matches the tone's length, which the probe checks below.
        return QtFuture::makeReadyFuture(std::optional<Timed>(result(wav, kTwoSentences, 2)));
    };
    services.converter = ffmpeg;
    const QString destination = folder.file(QStringLiteral("reading.m4a"));
    services.chooseDestination = [&](QWidget*, const QString&) { return std::optional<QString>(destination); };
    Controller controller(services);
    ASSERT_TRUE(awaitFuture(controller.read(QStringLiteral("One two. Three four."))));
    // A real conversion may be slow, so the wait is 60000 ms.
    ASSERT_TRUE(awaitFuture(controller.exportAudio(), 60000));
    EXPECT_FALSE(controller.status()) << controller.status().value_or(QString()).toStdString();

    QFile file(destination);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(12);
    // Bytes 4 to 11 of an MP4 file hold the ftyp box type and its major brand, here "M4A ".
    EXPECT_EQ(head.mid(4, 8), QByteArray("ftypM4A "));
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "stream=codec_name:format=duration", "-of",
                                            "default=noprint_wrappers=1", destination});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QString info = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_TRUE(info.contains("codec_name=aac")) << info.toStdString();
    // Takes the text after "duration=" up to the end of that line; the tone should come out as
    // about 2 s within 0.1.
    const double seconds = info.section(QStringLiteral("duration="), 1).section(u'\n', 0, 0).toDouble();
    EXPECT_NEAR(seconds, 2.0, 0.1) << info.toStdString();
}
