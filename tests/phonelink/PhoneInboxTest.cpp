/*
 * Tests the phone inbox, which takes batches of notes as JSON arrays, keeps them at once when
 * every note names a trusted device id and otherwise after a queued alert, stores them newest
 * batch first in a JSON file, and then rewrites kept notes one at a time through a clean-up while
 * keeping the phone's own text. The fixture builds an inbox whose alerts, clean-up, clock,
 * dashboard raise and size bounds are all held by the test: alerts are recorded with their answer
 * callbacks, and each clean-up either answers at once or hands back a promise the test finishes.
 * Each import is answered through a reply callback carrying a Resolution, which imported() waits
 * for and turns into a count. The bounds are copied into the inbox when it is opened, so a test
 * lowers them before calling open().
 */
#include "phonelink/PhoneInbox.h"
#include "cleanup/CleanupEngine.h"
#include "cleanup/ModeStore.h"
#include "engine/LlmServer.h"
#include "phonelink/PairingQuestion.h"
#include "phonelink/PhoneNoteCodec.h"
#include "support/Await.h"
#include "support/Defaults.h"
#include "support/FileReplacements.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using Kind = PhoneInbox::Resolution::Kind;

// Each call gets a fresh uuid, so separate calls never share an id, while a copy of a note keeps
// it and counts as a repeat; minute 30, for example, gives 09:30 UTC on the fixed day.
PhoneNote note(const QString& text, int minute, std::optional<QString> deviceID = QStringLiteral("phone-a")) {
    PhoneNote made;
    made.id = QUuid::createUuid();
    made.text = text;
    made.captured = QDateTime(QDate(2026, 5, 1), QTime(9, 0), QTimeZone::utc()).addSecs(60 * minute);
    made.seconds = 3;
    made.device = QStringLiteral("Ada's phone");
    made.deviceID = std::move(deviceID);
    return made;
}

// Notes with the same text and device id that differ by id and by one minute each, from minute 0
// to count - 1.
QList<PhoneNote> notesOf(int count, const QString& deviceID) {
    QList<PhoneNote> notes;
    for (int i = 0; i < count; ++i)
        notes.append(note(QStringLiteral("n"), i, deviceID));
    return notes;
}

// The compact JSON array of encoded notes is the form importNotes reads.
QByteArray batchOf(const QList<PhoneNote>& notes) {
    QJsonArray array;
    for (const PhoneNote& n : notes)
        array.append(PhoneNoteCodec::encodeNote(n));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// A fixed five turns of the event loop, so alerts and clean-up steps the inbox has queued get to
// run; it does not wait for anything in particular.
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Turns the event loop until `done` or ten seconds have passed; says whether it is done.
class PhoneInboxTest : public testing::Test {
protected:
    // answer takes the index of the pressed button, or -1 when the alert goes away unanswered.
    struct Asked {
        Alert alert;
        std::function<void(int)> answer;
    };
    struct Cleaning {
        QString source;
        std::shared_ptr<QPromise<QString>> promise;
        // Adding the result and finishing the promise makes the future the inbox holds ready.
        void finish(const QString& text) {
            promise->addResult(text);
            promise->finish();
        }
    };

    // With realCleanup set the clean hook is left unset, so the rewrites are left to the
    // CleanupEngine passed to the constructor.
    std::unique_ptr<PhoneInbox> open() {
        PhoneInbox::Services services;
        services.defaults = &defaults;
        services.modes = &modes;
        services.alerts = [this](const Alert& alert, std::function<void(int)> answered) {
            asked.append(Asked{alert, std::move(answered)});
        };
        if (!realCleanup)
            services.clean = [this](const QString& text, const DictationMode&) {
                // A ready future means the rewrite is answered before the clean call returns; the
                // text gets " (polished)" appended and the call is counted.
                if (cleanAtOnce) {
                    ++cleanedAtOnce;
                    return QtFuture::makeReadyFuture(text + QStringLiteral(" (polished)"));
                }
                Cleaning cleaning{text, std::make_shared<QPromise<QString>>()};
                // Starting the promise makes the future report running until the test calls
                // finish.
                cleaning.promise->start();
                cleanings.append(cleaning);
                return cleaning.promise->future();
            };
        services.clock = [this] { return clock; };
        services.showDashboard = [this] { ++raised; };
        services.maxBatchNotes = bounds.batchNotes;
        services.maxNotes = bounds.notes;
        services.maxBatchBytes = bounds.batchBytes;
        services.maxHeldBytes = bounds.heldBytes;
        services.maxWaitingBatches = bounds.waitingBatches;
        services.maxWaitingBytes = bounds.waitingBytes;
        // The file lives in the fixture's temp folder, so a second open reads what the first
        // wrote, as after a restart.
        return std::make_unique<PhoneInbox>(folder.file("phone-inbox.json"), cleanup, services);
    }
    QList<PhoneNote> stored() const {
        // A missing or undecodable file reads as no notes.
        return PhoneNoteCodec::decode(folder.read("phone-inbox.json")).value_or(QList<PhoneNote>{});
    }
    // Replaces the whole known-phones list with this one id.
    void trust(const QString& deviceID) { defaults.set(PhoneInbox::kKnownPhonesKey, QStringList{deviceID}); }
    // Records every resolution a reply gets.
    PhoneInbox::Reply recorder(QList<PhoneInbox::Resolution>& into) {
        return [&into](PhoneInbox::Resolution resolution) { into.append(resolution); };
    }
    // Imports `data` and waits for its reply, which comes once the write of
    // its notes has ended: the notes it imported; -1 for a batch not kept or
    // not answered.
    int imported(PhoneInbox& inbox, const QByteArray& data, PhoneInbox::Source source = PhoneInbox::Source::Phone) {
        QList<PhoneInbox::Resolution> replies;
        inbox.importNotes(data, source, recorder(replies));
        turnUntil([&replies] { return !replies.isEmpty(); });
        // For example, a reply of kind Accepted with imported 2 gives 2; a Dropped reply, or a
        // wait that ended without a reply, gives -1.
        return replies.size() == 1 && replies[0].kind == Kind::Accepted ? replies[0].imported : -1;
    }

    TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
    ModeStore modes{defaults};
    CleanupEngine cleanup{defaults, LlmServer::shared()};
    QList<Asked> asked;
    QList<Cleaning> cleanings;
    // The defaults are the inbox's own bounds; open() copies them into the services.
    struct {
        qsizetype batchNotes = PhoneInbox::kMaxBatchNotes;
        qsizetype notes = PhoneInbox::kMaxNotes;
        qsizetype batchBytes = PhoneInbox::kMaxBatchBytes;
        qsizetype heldBytes = PhoneInbox::kMaxHeldBytes;
        qsizetype waitingBatches = PhoneInbox::kMaxWaitingBatches;
        qsizetype waitingBytes = PhoneInbox::kMaxWaitingBytes;
    } bounds;
    // Rewrites answered before the cleaner returns, as short notes are.
    bool cleanAtOnce = false;
    // Rewrites by the clean-up engine itself, on its rules path.
    bool realCleanup = false;
    // Counts clean calls answered at once, whether or not their result was kept.
    int cleanedAtOnce = 0;
    // The raise throttle reads this clock, so the test moves it past kRaiseQuiet by hand.
    std::chrono::steady_clock::time_point clock{std::chrono::hours(1)};
    // Counts the calls to showDashboard.
    int raised = 0;
};

TEST_F(PhoneInboxTest, TrustedPhoneIsAnsweredOnceItsNotesAreWrittenNewestFirstWithOneRaisePerQuietSpell) {
    // Turning polish off keeps clean-up calls out of this test.
    defaults.set(QStringLiteral("autoCleanLevel"), QStringLiteral("off"));
    trust(QStringLiteral("phone-a"));
    auto inbox = open();
    const PhoneNote early = note(QStringLiteral("early"), 1), late = note(QStringLiteral("late"), 30);
    QList<PhoneInbox::Resolution> replies;
    inbox->importNotes(batchOf({early, late}), PhoneInbox::Source::Phone, recorder(replies));
    // The reply comes only after the write, which is why the file already holds both notes, the
    // later capture first.
    ASSERT_TRUE(turnUntil([&replies] { return !replies.isEmpty(); }));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0].kind, Kind::Accepted);
    EXPECT_EQ(replies[0].imported, 2);
    EXPECT_EQ(stored(), (QList<PhoneNote>{late, early})) << "answered before the file held the notes";
    EXPECT_EQ(inbox->notes(), stored());
    EXPECT_EQ(inbox->justArrived(), 2);

    // A later batch stands in front whatever its dates; the window is not raised again so soon.
    const PhoneNote older = note(QStringLiteral("older"), 0);
    EXPECT_EQ(imported(*inbox, batchOf({older})), 1);
    EXPECT_EQ(inbox->notes().first(), older);
    EXPECT_EQ(raised, 1);
    // Moving exactly kRaiseQuiet later is enough for the next batch to raise the window again.
    clock += PhoneInbox::kRaiseQuiet;
    EXPECT_EQ(imported(*inbox, batchOf({note(QStringLiteral("next"), 2)})), 1);
    EXPECT_EQ(raised, 2);
    settle();
    // A trusted phone's batches are never put to the user.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(cleanings.isEmpty()) << "polish is off";
}

TEST_F(PhoneInboxTest, KnownIdsAndRepeatsWithinABatchAreNotTakenTwice) {
    trust(QStringLiteral("phone-a"));
    auto inbox = open();
    PhoneNote first = note(QStringLiteral("first copy"), 1);
    PhoneNote repeat = first;
    // Same id, other text: the first copy in the batch is the one kept.
    repeat.text = QStringLiteral("second copy");
    EXPECT_EQ(imported(*inbox, batchOf({first, repeat})), 1);
    ASSERT_EQ(inbox->notes().size(), 1);
    EXPECT_EQ(inbox->notes().first().text, QStringLiteral("first copy"));

    // Zeroed so the next imports can show that a batch bringing nothing new does not count as
    // arrived.
    inbox->setJustArrived(0);
    const QByteArray fileBefore = folder.read("phone-inbox.json");
    QList<PhoneInbox::Resolution> replies;
    inbox->importNotes(batchOf({first}), PhoneInbox::Source::Phone, recorder(replies));
    // Text that is not JSON is answered too, with nothing imported.
    inbox->importNotes("not json", PhoneInbox::Source::Phone, recorder(replies));
    ASSERT_EQ(replies.size(), 2) << "a batch that brings nothing new is answered at once";
    EXPECT_EQ(replies[0].kind, Kind::Accepted);
    EXPECT_EQ(replies[0].imported, 0);
    EXPECT_EQ(replies[1].imported, 0);
    EXPECT_EQ(inbox->justArrived(), 0);
    // Neither import rewrote the file.
    EXPECT_EQ(folder.read("phone-inbox.json"), fileBefore);
}

TEST_F(PhoneInboxTest, AnAnswerAppliesToTheBatchOnScreenAndOthersWaitTheirTurnOnePerSender) {
    auto inbox = open();
    const QString phoneA = QStringLiteral("192.0.2.10"), host = QStringLiteral("192.0.2.20");
    QList<PhoneInbox::Resolution> first, again, replaced, replacing;
    const PhoneNote a = note(QStringLiteral("from a"), 1, QStringLiteral("phone-a"));
    inbox->importNotes(batchOf({a, note(QStringLiteral("a2"), 2, QStringLiteral("phone-a"))}),
                       PhoneInbox::Source::Phone, recorder(first), phoneA);
    EXPECT_TRUE(asked.isEmpty()) << "the question is queued, not asked inside the import";
    settle();
    // The title names the sending device and the text gives the count and the first note's opening
    // words in curly quotes.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].alert.title, QStringLiteral("Notes from Ada's phone"));
    EXPECT_TRUE(asked[0].alert.text.startsWith(QStringLiteral("2 notes "))) << asked[0].alert.text.toStdString();
    EXPECT_TRUE(asked[0].alert.text.endsWith(QStringLiteral("\n\nThe first begins: \u201Cfrom a\u201D")))
        << asked[0].alert.text.toStdString();
    // Three buttons because the notes carry a device id that could be trusted; batches without one
    // get two.
    EXPECT_EQ(asked[0].alert.buttons.size(), 3) << "remembering the phone is offered";

    // While it is on screen: the same phone sends again, and another host
    // twice under the same name; its second batch takes the first's place.
    const PhoneNote a3 = note(QStringLiteral("a3"), 3, QStringLiteral("phone-a"));
    inbox->importNotes(batchOf({a3}), PhoneInbox::Source::Phone, recorder(again), phoneA);
    inbox->importNotes(batchOf({note(QStringLiteral("eve one"), 4, QStringLiteral("phone-e"))}),
                       PhoneInbox::Source::Phone, recorder(replaced), host);
    PhoneNote e = note(QStringLiteral("  eve\u202e\u0007 two\n"), 5, QStringLiteral("phone-e"));
    e.device = QStringLiteral("Eve\u202e\u0007 ") + QString(80, QLatin1Char('x'));
    inbox->importNotes(batchOf({e}), PhoneInbox::Source::Phone, recorder(replacing), host);
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(replaced[0].kind, Kind::Dropped);
    EXPECT_TRUE(first.isEmpty()) << "the batch on screen was let go";
    // Waiting now: phone A's second batch and the host's replacement.
    EXPECT_EQ(inbox->waitingBatches(), 2);
    settle();
    EXPECT_EQ(asked.size(), 1) << "no second alert while one is open";

    // Yes to the question on screen: phone A and its batch, none other.
    asked[0].answer(0);
    ASSERT_TRUE(turnUntil([&first] { return !first.isEmpty(); }));
    EXPECT_EQ(first[0].kind, Kind::Accepted);
    EXPECT_EQ(first[0].imported, 2);
    EXPECT_EQ(defaults.stringList(PhoneInbox::kKnownPhonesKey), QStringList{QStringLiteral("phone-a")});
    // A's other batch, trusted now, is taken without a question; the host's waits its turn.
    ASSERT_TRUE(turnUntil([&again] { return !again.isEmpty(); }));
    EXPECT_EQ(again[0].imported, 1);
    ASSERT_TRUE(turnUntil([this] { return asked.size() == 2; }));
    const Alert& second = asked[1].alert;
    EXPECT_TRUE(second.title.startsWith(QStringLiteral("Notes from Eve x"))) << second.title.toStdString();
    // The device name's direction mark and bell are removed and it is cut at kDeviceNameLimit
    // characters, plus one for the ellipsis.
    EXPECT_EQ(second.title.size(), QStringLiteral("Notes from ").size() + PairingQuestion::kDeviceNameLimit + 1);
    EXPECT_TRUE(second.text.startsWith(QStringLiteral("1 note "))) << second.text.toStdString();
    EXPECT_TRUE(second.text.endsWith(QStringLiteral("\u201Ceve two\u201D"))) << second.text.toStdString();
    // Button 2 on a three-button alert discards the batch and trusts nothing.
    asked[1].answer(2);
    ASSERT_EQ(replacing.size(), 1);
    EXPECT_EQ(replacing[0].kind, Kind::Discarded);
    EXPECT_EQ(defaults.stringList(PhoneInbox::kKnownPhonesKey), QStringList{QStringLiteral("phone-a")});
    // Phone A's three notes, none of the host's.
    EXPECT_EQ(inbox->notes().size(), 3);
    EXPECT_EQ(inbox->waitingBatches(), 0);
}

TEST_F(PhoneInboxTest, TheLineOfWaitingBatchesIsBoundedAndALargeBatchGoesBeforeASmallOne) {
    // Bytes of one note of 1000 characters; as the line's byte bound it lets the large batch wait
    // on its own, so any further batch pushes the line past its bytes.
    const qsizetype largeBytes = note(QString(1000, QLatin1Char('x')), 0).bytes();
    bounds.waitingBatches = 2;
    bounds.waitingBytes = largeBytes;
    auto inbox = open();
    QList<PhoneInbox::Resolution> onScreen, large, small, next, past;
    const auto from = [&](const QString& sender, const QString& text, QList<PhoneInbox::Resolution>& replies) {
        inbox->importNotes(batchOf({note(text, 1, QStringLiteral("phone-") + sender)}), PhoneInbox::Source::Phone,
                           recorder(replies), sender);
    };
    from(QStringLiteral("a"), QStringLiteral("on screen"), onScreen);
    settle();
    ASSERT_EQ(asked.size(), 1);
    from(QStringLiteral("b"), QString(1000, QLatin1Char('x')), large);
    // No reply yet means the batch is waiting in line.
    EXPECT_TRUE(large.isEmpty()) << "the line holds its bytes";
    // A small batch past the line's bytes: the large one goes.
    from(QStringLiteral("c"), QStringLiteral("small"), small);
    ASSERT_EQ(large.size(), 1);
    EXPECT_EQ(large[0].kind, Kind::Dropped);
    EXPECT_TRUE(small.isEmpty());
    // The line now holds the small batch and this one: two batches, its limit.
    from(QStringLiteral("d"), QStringLiteral("next"), next);
    // A new sender past the line's batches is not kept; those in line keep their turn.
    from(QStringLiteral("e"), QStringLiteral("past"), past);
    ASSERT_EQ(past.size(), 1);
    EXPECT_EQ(past[0].kind, Kind::Dropped);
    EXPECT_EQ(inbox->waitingBatches(), 2);
    // Discarding the on-screen batch brings up the next in line, the small one, because the large
    // one was dropped.
    asked[0].answer(2);
    ASSERT_TRUE(turnUntil([this] { return asked.size() == 2; }));
    EXPECT_TRUE(asked[1].alert.text.endsWith(QStringLiteral("\u201Csmall\u201D"))) << asked[1].alert.text.toStdString();
    asked[1].answer(2);
    ASSERT_TRUE(turnUntil([this] { return asked.size() == 3; }));
    EXPECT_TRUE(asked[2].alert.text.endsWith(QStringLiteral("\u201Cnext\u201D"))) << asked[2].alert.text.toStdString();
}

TEST_F(PhoneInboxTest, BatchesThatDoNotAllNameOneTrustedPhoneAreAsked) {
    trust(QStringLiteral("phone-a"));
    auto inbox = open();
    QList<PhoneInbox::Resolution> anonymous, mixed, discarded;
    // No device id: asked, and nothing can be remembered.
    inbox->importNotes(batchOf({note(QStringLiteral("anon"), 1, std::nullopt)}), PhoneInbox::Source::Phone,
                       recorder(anonymous));
    settle();
    ASSERT_EQ(asked.size(), 1);
    // No device id, so there is nothing to remember and only two buttons.
    EXPECT_EQ(asked[0].alert.buttons.size(), 2) << "nothing to remember";
    // Button 0 of two keeps the batch without adding to the known phones.
    asked[0].answer(0);
    ASSERT_TRUE(turnUntil([&anonymous] { return !anonymous.isEmpty(); }));
    ASSERT_EQ(anonymous.size(), 1);
    EXPECT_EQ(anonymous[0].imported, 1);
    EXPECT_EQ(defaults.stringList(PhoneInbox::kKnownPhonesKey), QStringList{QStringLiteral("phone-a")});

    // A trusted id first and a stranger after it: asked; discarding stores nothing.
    inbox->importNotes(batchOf({note(QStringLiteral("ok"), 2), note(QStringLiteral("sneaky"), 3, QStringLiteral("x"))}),
                       PhoneInbox::Source::Phone, recorder(mixed));
    settle();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].alert.buttons.size(), 2);
    // Button 1 of two discards the batch.
    asked[1].answer(1);
    ASSERT_EQ(mixed.size(), 1);
    EXPECT_EQ(mixed[0].kind, Kind::Discarded);
    EXPECT_EQ(inbox->notes().size(), 1);

    // A question that goes away unanswered (the program quits) stores nothing
    // and sends no receipt, so the phone keeps its notes.
    inbox->importNotes(batchOf({note(QStringLiteral("closed"), 4, QStringLiteral("y"))}), PhoneInbox::Source::Phone,
                       recorder(discarded));
    settle();
    // An answer of -1 gives Dropped, unlike a discard, which gives Discarded.
    asked.last().answer(-1);
    ASSERT_EQ(discarded.size(), 1);
    EXPECT_EQ(discarded[0].kind, Kind::Dropped);
    EXPECT_EQ(inbox->notes().size(), 1);

    // A document the user opened keeps the first-note rule.
    EXPECT_EQ(imported(*inbox,
                       batchOf({note(QStringLiteral("doc"), 5, std::nullopt),
                                note(QStringLiteral("d2"), 6, QStringLiteral("z"))}),
                       PhoneInbox::Source::Document),
              2);
}

TEST_F(PhoneInboxTest, PolishRewritesInThePhoneModeAndKeepsThePhonesText) {
    trust(QStringLiteral("phone-a"));
    // With endWithPeriod off the cleaned text loses its final period and trailing newline: "So the
    // plan.\n" is kept as "So the plan".
    defaults.set(QStringLiteral("endWithPeriod"), false);
    auto inbox = open();
    PhoneNote plain = note(QStringLiteral("um so the plan"), 1);
    PhoneNote fromPhone = note(QStringLiteral("an earlier rewrite"), 2);
    fromPhone.original = QStringLiteral("the phone's own words");
    PhoneNote removed = note(QStringLiteral("short lived"), 3);
    ASSERT_EQ(imported(*inbox, batchOf({plain, fromPhone, removed})), 3);
    settle();
    // One note at a time, in batch order.
    ASSERT_EQ(cleanings.size(), 1);
    EXPECT_EQ(cleanings[0].source, plain.text);
    cleanings[0].finish(QStringLiteral("So the plan.\n"));
    settle();
    ASSERT_EQ(cleanings.size(), 2);
    // A note that already carries the phone's text is cleaned from that text, not from its earlier
    // rewrite.
    EXPECT_EQ(cleanings[1].source, QStringLiteral("the phone's own words"));
    inbox->remove(removed); // while the second note is cleaned
    cleanings[1].finish(QStringLiteral("The phone's own words."));
    settle();
    ASSERT_EQ(cleanings.size(), 2) << "a removed note is skipped";

    const QList<PhoneNote> notes = inbox->notes();
    ASSERT_EQ(notes.size(), 2);
    // Newest first: index 0 is the minute-2 note and index 1 the minute-1 note, now that the
    // minute-3 note is removed.
    const PhoneNote& polished = notes[1];
    EXPECT_EQ(polished.text, QStringLiteral("So the plan"));
    EXPECT_EQ(polished.original, plain.text);
    EXPECT_EQ(polished.cleanedBy, DictationMode::notes(defaults).name);
    EXPECT_EQ(notes[0].text, QStringLiteral("The phone's own words"));
    EXPECT_EQ(notes[0].original, QStringLiteral("the phone's own words"));
    EXPECT_TRUE(turnUntil([&] { return stored() == notes; })) << "the pass ends with a save";
}

TEST_F(PhoneInboxTest, APassWritesItsRewritesWithinASecondAndRemovalsDuringItStay) {
    trust(QStringLiteral("phone-a"));
    auto inbox = open();
    const PhoneNote first = note(QStringLiteral("one"), 1), second = note(QStringLiteral("two"), 2),
                    third = note(QStringLiteral("three"), 3);
    ASSERT_EQ(imported(*inbox, batchOf({first, second, third})), 3);
    settle();
    cleanings[0].finish(QStringLiteral("One!"));
    // The minute-1 note sits at index 2 in the newest-first file.
    EXPECT_TRUE(turnUntil([&] { return !stored().isEmpty() && stored()[2].text == QStringLiteral("One!"); }))
        << "a rewrite waits at most a second for the file, however long the pass";
    EXPECT_EQ(stored()[1].text, QStringLiteral("two"));
    cleanings[1].finish(QStringLiteral("Two!"));
    EXPECT_TRUE(turnUntil([&] { return stored()[1].text == QStringLiteral("Two!"); }));
    // Clearing during the pass drops the third rewrite too; the pass ends by writing an empty
    // file.
    inbox->clear();
    cleanings[2].finish(QStringLiteral("Three!"));
    settle();
    EXPECT_TRUE(inbox->notes().isEmpty());
    EXPECT_TRUE(turnUntil([&] { return stored().isEmpty(); }));
}

TEST_F(PhoneInboxTest, APassOverFiveThousandNotesWritesTheFileAHandfulOfTimes) {
    // Each rewrite used to write the whole file: 5,000 writes of a file that
    // grows with every one.
    trust(QStringLiteral("phone-a"));
    cleanAtOnce = true;
    auto inbox = open();
    // Counts each replacement of the inbox file from here on.
    FileReplacements writes(folder.file("phone-inbox.json"));
    ASSERT_TRUE(writes.isWatching());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(imported(*inbox, batchOf(notesOf(int(PhoneInbox::kMaxBatchNotes), QStringLiteral("phone-a")))),
              int(PhoneInbox::kMaxBatchNotes));
    const auto allRewritten = [this] {
        const QList<PhoneNote> file = stored();
        return file.size() == PhoneInbox::kMaxBatchNotes && std::all_of(file.cbegin(), file.cend(), [](const auto& n) {
                   return n.text.endsWith(QStringLiteral(" (polished)"));
               });
    };
    // Waits up to two minutes for every clean call; the rewrites themselves reach the file
    // afterwards, checked by allRewritten.
    QDeadlineTimer deadline(std::chrono::minutes(2));
    while (cleanedAtOnce < PhoneInbox::kMaxBatchNotes && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(cleanedAtOnce, PhoneInbox::kMaxBatchNotes);
    ASSERT_TRUE(turnUntil(allRewritten)) << "the pass's end is written";
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    // The batch, a write for each second the pass ran, and its end.
    EXPECT_LE(writes.count(), 3 + seconds) << "over " << seconds << " s";
    // At least the batch's write and the pass's final write.
    EXPECT_GE(writes.count(), 2);
}

TEST_F(PhoneInboxTest, ModesThatKeepEveryWordOrDoNotPolishLeaveNotesAsSent) {
    trust(QStringLiteral("phone-a"));
    auto inbox = open();
    // Both modes must leave notes as sent: no clean call is made.
    for (const QString& mode : {QStringLiteral("code"), QStringLiteral("verbatim")}) {
        defaults.set(PhoneInbox::kPhoneNoteModeKey, mode);
        ASSERT_EQ(imported(*inbox, batchOf({note(mode, 1)})), 1);
        settle();
        EXPECT_TRUE(cleanings.isEmpty()) << mode.toStdString();
    }
    defaults.set(PhoneInbox::kPhoneNoteModeKey, QStringLiteral("no-such-mode"));
    defaults.set(QStringLiteral("autoCleanLevel"), QStringLiteral("off"));
    // An unknown mode id falls back to the notes mode.
    EXPECT_EQ(inbox->phoneMode().id, QStringLiteral("notes"));
    ASSERT_EQ(imported(*inbox, batchOf({note(QStringLiteral("off"), 2)})), 1);
    settle();
    EXPECT_TRUE(cleanings.isEmpty());
    // No note has an original, so none was rewritten.
    for (const PhoneNote& held : inbox->notes())
        EXPECT_FALSE(held.original.has_value());
}

TEST_F(PhoneInboxTest, NumberWordsSaidSideBySideAreNotAddedUpInAPolishedNote) {
    trust(QStringLiteral("phone-a"));
    realCleanup = true;
    auto inbox = open();
    // Returns a note's text only once it has been rewritten, that is once it has an original;
    // otherwise an empty string.
    const auto polished = [&inbox](const PhoneNote& sent) {
        for (const PhoneNote& held : inbox->notes())
            if (held.id == sent.id && held.original)
                return held.text;
        return QString();
    };
    defaults.set(QStringLiteral("numberStyle"), QStringLiteral("digits"));
    const PhoneNote range = note(QStringLiteral("maybe five six hundred people will come"), 1);
    const PhoneNote bills = note(QStringLiteral("we have two five hundred dollar bills"), 2);
    const PhoneNote invoice = note(QStringLiteral("the invoice is one thousand two hundred and five dollars"), 3);
    ASSERT_EQ(imported(*inbox, batchOf({range, bills, invoice})), 3);
    // Notes are cleaned one at a time in batch order, so once the last note is rewritten the
    // earlier ones are too.
    ASSERT_TRUE(turnUntil([&] { return !polished(invoice).isEmpty(); }));
    // In digits style "five six hundred" and "two five hundred" stay words, while the single
    // amount before "dollars" becomes $1,205.
    EXPECT_EQ(polished(range).toStdString(), "Maybe five six hundred people will come");
    EXPECT_EQ(polished(bills).toStdString(), "We have two five hundred dollar bills");
    EXPECT_EQ(polished(invoice).toStdString(), "The invoice is $1,205");

    defaults.set(QStringLiteral("numberStyle"), QStringLiteral("smart"));
    const PhoneNote growth = note(QStringLiteral("sales grew five six hundred percent this year"), 4);
    const PhoneNote download = note(QStringLiteral("the file is twenty five hundred MB in all"), 5);
    ASSERT_EQ(imported(*inbox, batchOf({growth, download})), 2);
    ASSERT_TRUE(turnUntil([&] { return !polished(download).isEmpty(); }));
    EXPECT_EQ(polished(growth).toStdString(), "Sales grew five six hundred percent this year");
    // In smart style "twenty five hundred MB" becomes 2500MB, while "five six hundred percent"
    // stays words.
    EXPECT_EQ(polished(download).toStdString(), "The file is 2500MB in all");
}

TEST_F(PhoneInboxTest, ANoteTooLongToCleanIsKeptAsSentAndTheNextIsCleaned) {
    // A clean-up of megabytes would hold a thread for minutes and the inbox
    // twice the note.
    trust(QStringLiteral("phone-a"));
    auto inbox = open();
    const PhoneNote longest = note(QString(PhoneInbox::kMaxPolishedLength, QLatin1Char('w')), 3);
    const PhoneNote tooLong = note(QString(PhoneInbox::kMaxPolishedLength + 1, QLatin1Char('w')), 2);
    const PhoneNote shortOne = note(QStringLiteral("short"), 1);
    // Batch order is longest, tooLong, shortOne: exactly kMaxPolishedLength characters is cleaned,
    // one more is skipped.
    ASSERT_EQ(imported(*inbox, batchOf({longest, tooLong, shortOne})), 3);
    settle();
    ASSERT_EQ(cleanings.size(), 1);
    EXPECT_EQ(cleanings[0].source, longest.text);
    cleanings[0].finish(QStringLiteral("Cleaned."));
    settle();
    ASSERT_EQ(cleanings.size(), 2) << "the note too long was not passed over";
    EXPECT_EQ(cleanings[1].source, QStringLiteral("short"));
}

TEST_F(PhoneInboxTest, ADateBeyondTheWrittenYearsRefusesTheBatchAndTheInboxStillReadsAfterARestart) {
    trust(QStringLiteral("phone-a"));
    auto inbox = open();
    ASSERT_EQ(imported(*inbox, batchOf({note(QStringLiteral("kept"), 1)})), 1);
    // The note as the phone would send it, with its date written as given.
    const auto capturedAt = [](const QString& captured) {
        QJsonObject object = PhoneNoteCodec::encodeNote(note(QStringLiteral("edge"), 2));
        object.insert(QStringLiteral("captured"), captured);
        return object;
    };
    const auto batchWith = [&](const QString& captured) {
        QJsonArray array{PhoneNoteCodec::encodeNote(note(QStringLiteral("fine"), 3)), capturedAt(captured)};
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    };
    // In UTC these are 10000-01-01T00:59:59 and 0000-12-31T23:30:00.
    for (const QString& beyond :
         {QStringLiteral("9999-12-31T23:59:59-01:00"), QStringLiteral("0001-01-01T00:30:00+01:00")}) {
        for (const PhoneInbox::Source source : {PhoneInbox::Source::Phone, PhoneInbox::Source::Document}) {
            QList<PhoneInbox::Resolution> replies;
            // Each batch holds one good note and one out-of-range date: it is accepted with
            // nothing imported, so the good note is not kept either, from a phone or a document.
            inbox->importNotes(batchWith(beyond), source, recorder(replies));
            ASSERT_EQ(replies.size(), 1) << beyond.toStdString();
            EXPECT_EQ(replies[0].kind, Kind::Accepted);
            EXPECT_EQ(replies[0].imported, 0) << beyond.toStdString();
        }
    }
    EXPECT_EQ(inbox->notes().size(), 1);

    // The last and first moments the file can hold are taken and read back.
    EXPECT_EQ(imported(*inbox, batchWith(QStringLiteral("9999-12-31T22:59:59-01:00"))), 2);
    // 00:30 at -01:00 is 01:30 UTC on the first day of year 1, inside the range.
    EXPECT_EQ(imported(*inbox, QJsonDocument(QJsonArray{capturedAt(QStringLiteral("0001-01-01T00:30:00-01:00"))})
                                   .toJson(QJsonDocument::Compact)),
              1);
    const QList<PhoneNote> held = inbox->notes();
    inbox.reset();
    EXPECT_EQ(open()->notes(), held) << "the file reads back whole at the next start";
    // No copy of the file was set aside as unreadable at the restart.
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("phone-inbox.json.unreadable-*")}).isEmpty());
}

TEST_F(PhoneInboxTest, BatchesPastTheBoundsAreNotKeptAndNothingHeldIsDropped) {
    trust(QStringLiteral("phone-a"));
    bounds.batchNotes = 3;
    bounds.notes = 10;
    auto inbox = open();
    ASSERT_EQ(imported(*inbox, batchOf(notesOf(3, QStringLiteral("phone-a")))), 3);
    // A reply of NotKept comes at once, with no alert answered, for a batch that cannot be taken.
    const auto notKept = [&](const QList<PhoneNote>& batch, const char* what) {
        QList<PhoneInbox::Resolution> replies;
        inbox->importNotes(batchOf(batch), PhoneInbox::Source::Phone, recorder(replies));
        ASSERT_EQ(replies.size(), 1) << what;
        EXPECT_EQ(replies[0].kind, Kind::NotKept) << what << ": a phone takes a receipt of none for delivered";
    };

    // One note more than a batch may bring, from a trusted phone or not: told once, with the numbers.
    notKept(notesOf(4, QStringLiteral("phone-a")), "a batch past its bound");
    // The unknown phone's batch gets no question and no second notice.
    notKept(notesOf(4, QStringLiteral("phone-x")), "an unknown phone's batch past its bound");
    settle();
    ASSERT_EQ(asked.size(), 1) << "nobody is asked about a batch that cannot be taken, and told once";
    EXPECT_EQ(asked[0].alert.title, QStringLiteral("Notes from your phone were not taken"));
    EXPECT_TRUE(asked[0].alert.text.startsWith(QStringLiteral("Your phone sent 4 notes (")))
        << asked[0].alert.text.toStdString();
    EXPECT_TRUE(asked[0].alert.text.contains(QStringLiteral("at most 3 notes ("))) << asked[0].alert.text.toStdString();
    EXPECT_EQ(inbox->notes().size(), 3);
    // The inbox now holds 6 of its 10.
    ASSERT_EQ(imported(*inbox, batchOf(notesOf(3, QStringLiteral("phone-a")))), 3);

    // An unknown phone's batch waits for the user while a trusted one fills the inbox.
    QList<PhoneInbox::Resolution> waited;
    // An unknown phone's batch waits on its alert while the trusted phone goes on importing.
    inbox->importNotes(batchOf(notesOf(2, QStringLiteral("phone-b"))), PhoneInbox::Source::Phone, recorder(waited));
    settle();
    ASSERT_EQ(asked.size(), 2);
    const QList<PhoneNote> filling = notesOf(3, QStringLiteral("phone-a"));
    ASSERT_EQ(imported(*inbox, batchOf(filling)), 3);
    // 9 notes held leaves room for one, so a batch of two is refused whole.
    notKept(notesOf(2, QStringLiteral("phone-a")), "two notes into room for one");
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[2].alert.title, QStringLiteral("New phone notes do not fit")) << "the inbox is not full";
    EXPECT_TRUE(asked[2].alert.text.startsWith(QStringLiteral("It holds 9 notes (")))
        << asked[2].alert.text.toStdString();
    // Now 10 of 10.
    ASSERT_EQ(imported(*inbox, batchOf(notesOf(1, QStringLiteral("phone-a")))), 1);
    const QList<PhoneNote> full = inbox->notes();
    const QByteArray fullFile = folder.read("phone-inbox.json");
    ASSERT_EQ(full.size(), 10);

    // Past the inbox's bound a batch is refused whole and the user, told once, is not told again.
    notKept(notesOf(1, QStringLiteral("phone-a")), "a note past a full inbox");
    // Button 1 of the three keeps the batch without trusting it.
    asked[1].answer(1); // the waiting batch, added just this once: no room is left for it
    ASSERT_EQ(waited.size(), 1);
    EXPECT_EQ(waited[0].kind, Kind::NotKept);
    settle();
    EXPECT_EQ(asked.size(), 3) << "told once until notes are removed";
    EXPECT_EQ(inbox->notes(), full);
    EXPECT_EQ(folder.read("phone-inbox.json"), fullFile);

    // Room made and filled again: told again, now that it is full.
    inbox->remove(filling[0]);
    // Removing one note makes room again and resets the once-only notice, so the next refusal
    // alerts with the full-inbox title.
    ASSERT_EQ(imported(*inbox, batchOf(notesOf(1, QStringLiteral("phone-a")))), 1);
    notKept(notesOf(1, QStringLiteral("phone-a")), "a note past a full inbox again");
    ASSERT_EQ(asked.size(), 4);
    EXPECT_EQ(asked[3].alert.title, QStringLiteral("The phone inbox is full"));
    EXPECT_TRUE(asked[3].alert.text.startsWith(QStringLiteral("It holds 10 notes (")))
        << asked[3].alert.text.toStdString();
    EXPECT_TRUE(asked[3].alert.text.contains(QStringLiteral("keeps at most 10 notes (")))
        << asked[3].alert.text.toStdString();
}

TEST_F(PhoneInboxTest, BytesAreBoundedAsNotesAreAndARewriteStaysWithinThem) {
    // A few notes of megabytes each, under a trusted id, filled memory and
    // disk however few notes they were.
    trust(QStringLiteral("phone-a"));
    constexpr qsizetype kCharacters = 1000;
    const qsizetype noteBytes = note(QString(kCharacters, QLatin1Char('x')), 0).bytes();
    // Room for two and a half notes in a batch and four and a half in the inbox, so three notes
    // pass the batch bound and a fifth the inbox bound.
    bounds.batchBytes = 2 * noteBytes + noteBytes / 2;
    bounds.heldBytes = 4 * noteBytes + noteBytes / 2;
    auto inbox = open();
    const auto big = [&](int count, int minute) {
        QList<PhoneNote> notes;
        for (int i = 0; i < count; ++i)
            notes.append(note(QString(kCharacters, QLatin1Char('x')), minute + i));
        return notes;
    };
    QList<PhoneInbox::Resolution> replies;
    inbox->importNotes(batchOf(big(3, 0)), PhoneInbox::Source::Phone, recorder(replies));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0].kind, Kind::NotKept) << "three notes are more bytes than a batch may bring";
    ASSERT_EQ(imported(*inbox, batchOf(big(2, 10))), 2);
    ASSERT_EQ(imported(*inbox, batchOf(big(2, 20))), 2);
    // Two batches of two notes each: held bytes are four notes' worth.
    EXPECT_EQ(inbox->heldBytes(), 4 * noteBytes);
    const QList<PhoneNote> held = inbox->notes();
    replies.clear();
    inbox->importNotes(batchOf(big(1, 30)), PhoneInbox::Source::Phone, recorder(replies));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0].kind, Kind::NotKept) << "a fifth note is more than the inbox holds";
    settle();
    // The first alert was about the three-note batch, the second about the fifth note not fitting.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].alert.title, QStringLiteral("New phone notes do not fit"));
    // The alert gives the held bytes in the locale's data-size format.
    EXPECT_TRUE(asked[1].alert.text.contains(QLocale().formattedDataSize(4 * noteBytes)))
        << asked[1].alert.text.toStdString();
    EXPECT_EQ(inbox->notes(), held);
    EXPECT_TRUE(turnUntil([&] { return stored() == held; }));

    // A rewrite keeps the phone's text beside its own: one that would take the
    // inbox past its bytes leaves the note as sent, and a smaller one is kept.
    ASSERT_EQ(cleanings.size(), 2) << "a pass for each batch";
    // A rewrite as long as the note, kept beside the phone's text, would add about one note's
    // bytes to four notes' worth, past the four and a half allowed, so the note stays as sent.
    cleanings[0].finish(QString(kCharacters, QLatin1Char('y')));
    settle();
    EXPECT_EQ(inbox->notes(), held);
    EXPECT_EQ(inbox->heldBytes(), 4 * noteBytes);
    // A short rewrite fits: the note's text changes and the phone's text is kept as its original.
    cleanings[1].finish(QStringLiteral("Short"));
    settle();
    const QList<PhoneNote> now = inbox->notes();
    EXPECT_EQ(std::count_if(now.cbegin(), now.cend(), [](const PhoneNote& n) { return n.text == "Short"; }), 1);
    qsizetype sum = 0;
    for (const PhoneNote& n : now)
        sum += n.bytes();
    // The inbox's count of held bytes must equal the sum over the notes after the rewrite.
    EXPECT_EQ(inbox->heldBytes(), sum);
    EXPECT_LE(inbox->heldBytes(), bounds.heldBytes);
}

TEST_F(PhoneInboxTest, NotesRemovedOrClearedMayComeAgainAndNotesReadFromTheFileMayNot) {
    trust(QStringLiteral("phone-a"));
    const PhoneNote a = note(QStringLiteral("a"), 1), b = note(QStringLiteral("b"), 2);
    // The first inbox is a temporary destroyed at the end of this statement, after its reply, and
    // so after its write; the next open reads that file.
    ASSERT_EQ(imported(*open(), batchOf({a, b})), 2);
    auto inbox = open();
    EXPECT_EQ(imported(*inbox, batchOf({a, b})), 0) << "held since the last start";
    // Removal forgets only the removed note's id.
    inbox->remove(a);
    EXPECT_EQ(imported(*inbox, batchOf({a, b})), 1) << "a removed note is new again";
    inbox->clear();
    EXPECT_EQ(imported(*inbox, batchOf({a, b})), 2) << "so is every cleared one";
}

TEST_F(PhoneInboxTest, RewritesThatComeAtOnceLeaveTheEventLoopTurningBetweenNotes) {
    // The clean-up answers short notes before it returns: a pass that went
    // straight on to the next note would hold the GUI thread for the whole
    // batch, one call deeper per note, and overflow the stack at a few
    // thousand.
    trust(QStringLiteral("phone-a"));
    cleanAtOnce = true;
    auto inbox = open();
    constexpr int kNotes = 20;
    ASSERT_EQ(imported(*inbox, batchOf(notesOf(kNotes, QStringLiteral("phone-a")))), kNotes);
    int cleanedWhenServed = -1;
    // A zero-delay timer runs only when the event loop gets a turn, so it records how many notes
    // were cleaned by then.
    QTimer::singleShot(0, [this, &cleanedWhenServed] { cleanedWhenServed = cleanedAtOnce; });
    // At most ten turns per note, so a pass that stops does not hang the test.
    for (int turn = 0; turn < 10 * kNotes && cleanedAtOnce < kNotes; ++turn)
        QCoreApplication::processEvents();
    EXPECT_LT(cleanedWhenServed, kNotes) << "the whole pass ran without the event loop";
    ASSERT_EQ(cleanedAtOnce, kNotes);
    EXPECT_TRUE(turnUntil([this] {
        const QList<PhoneNote> file = stored();
        return std::all_of(file.cbegin(), file.cend(),
                           [](const PhoneNote& held) { return held.text.endsWith(QStringLiteral(" (polished)")); });
    }));
}

TEST_F(PhoneInboxTest, AnUndecodableFileIsKeptAsideAndTheNextSaveStartsAfresh) {
    // A JSON object instead of an array cannot be decoded as notes.
    folder.write("phone-inbox.json", R"({"id":"not an array"})");
    trust(QStringLiteral("phone-a"));
    auto inbox = open();
    EXPECT_TRUE(inbox->notes().isEmpty());
    ASSERT_EQ(imported(*inbox, batchOf({note(QStringLiteral("new"), 1)})), 1);
    EXPECT_EQ(stored().size(), 1);
    const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("phone-inbox.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    // The unreadable file is set aside under a suffixed name with its bytes unchanged, and the new
    // save starts with just the new note.
    EXPECT_EQ(folder.read(aside.first()), QByteArray(R"({"id":"not an array"})"));
}

} // namespace

namespace {

TEST(PhoneInboxFile, TheVariableNamesTheFileUnlessItIsEmpty) {
    {
        // The variable's value is taken as the path unchanged, relative or not.
        ScopedEnvironment set("QV_PHONE_INBOX", "relative/inbox.json");
        EXPECT_EQ(PhoneInbox::standardFilePath(), QStringLiteral("relative/inbox.json"));
        // The folder would be relative to the working directory; asking for the path must not
        // create it.
        EXPECT_FALSE(QDir(QStringLiteral("relative")).exists()) << "no folder is made for it";
    }
    // An empty value counts as unset, giving the standard location, whose folder does exist.
    ScopedEnvironment empty("QV_PHONE_INBOX", "");
    const QString path = PhoneInbox::standardFilePath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Quorvane/phone-inbox.json"))) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).dir().exists());
}

} // namespace
