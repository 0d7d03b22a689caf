// A phone's receipt says what the inbox keeps: it comes only once the notes
// are in the inbox's file, on a real file system that fills up, through the
// real listener and a phone client on loopback. The phone deletes what a
// receipt counts as delivered, so a batch the file could not take, or the
// inbox had no room for, gets no receipt at all and is taken when sent again.
// What the clean-up rewrote meanwhile waits in the inbox for room.
#include "cleanup/CleanupEngine.h"
#include "cleanup/ModeStore.h"
#include "engine/LlmServer.h"
#include "phonelink/PhoneInbox.h"
#include "phonelink/PhoneLink.h"
#include "phonelink/PhoneNoteCodec.h"
#include "support/Await.h"
#include "support/DataProblems.h"
#include "support/Defaults.h"
#include "support/FullFileSystem.h"
#include "support/PhoneClient.h"
#include "support/TempFolder.h"
#include "support/WorkerPool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QLocale>
#include <QPromise>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;
using PhoneClient::Outcome;

const QString kPhone = QStringLiteral("my-phone");

QJsonObject receiptOf(int imported) { return QJsonObject{{"ok", true}, {"imported", imported}, {"discarded", false}}; }

class PhoneReceiptTest : public testing::Test {
protected:
    void SetUp() override {
        // CI runs as root; the small file system is mounted, never skipped.
        ASSERT_TRUE(disk.failure().isEmpty()) << disk.failure().toStdString();
        // The pool's threads see the small file system only when made after
        // it: those made before end here, and the inbox's writes start new ones.
        WorkerPool::instance().waitForDone();
        defaults.set(PhoneInbox::kKnownPhonesKey, QStringList{kPhone});
        services.defaults = &defaults;
        services.modes = &modes;
        services.alerts = [this](const Alert& alert, std::function<void(int)> answered) {
            alerts.append(alert);
            answers.append(std::move(answered));
        };
        services.clean = [](const QString&, const DictationMode&) { return QtFuture::makeReadyFuture(QString()); };
    }
    void open() {
        inbox = std::make_unique<PhoneInbox>(path, cleanup, services);
        link = std::make_unique<PhoneLink>(*inbox, nullptr, QHostAddress::LocalHost, PhoneLink::Limits{});
        link->start();
        ASSERT_NE(link->port(), 0);
    }
    // The program's quit: the link, then the inbox, which writes what it holds.
    void quit() {
        link.reset();
        inbox.reset();
    }
    QFuture<Outcome> start(const QByteArray& batch) {
        PhoneClient::Options phone;
        phone.halfClose = true;
        phone.readTimeout = 20s;
        return PhoneClient::send(link->port(), PhoneClient::frame(batch), phone);
    }
    Outcome send(const QByteArray& batch) { return awaitResult(start(batch), 30000); }
    QList<PhoneNote> stored() const { return PhoneNoteCodec::decode(fileBytes(path)).value_or(QList<PhoneNote>{}); }
    static void expectClosedUnanswered(const Outcome& outcome, const char* what) {
        EXPECT_TRUE(outcome.connected) << what;
        EXPECT_TRUE(outcome.closed) << what;
        EXPECT_TRUE(outcome.received.isEmpty()) << what << ": a receipt the phone would delete its notes for";
    }

    TempFolder folder;
    FullFileSystem disk{folder.mkdir(QStringLiteral("disk"))};
    const QString path = folder.file(QStringLiteral("disk/phone-inbox.json"));
    DataProblems problems;
    Defaults defaults{folder.file("defaults.json")};
    ModeStore modes{defaults};
    CleanupEngine cleanup{defaults, LlmServer::shared()};
    PhoneInbox::Services services;
    std::unique_ptr<PhoneInbox> inbox;
    std::unique_ptr<PhoneLink> link;
    QList<Alert> alerts;
    QList<std::function<void(int)>> answers;
};

TEST_F(PhoneReceiptTest, ABatchTheFullDiskCannotTakeGetsNoReceiptAndIsImportedWhenSentAgain) {
    QSignalSpy told(&problems, &DataProblems::told);
    open();
    ASSERT_EQ(send(PhoneClient::batch(2, kPhone, 0)).receipt(), receiptOf(2));
    ASSERT_EQ(stored().size(), 2) << "the first notes were not written on the small file system";

    ASSERT_TRUE(disk.leaveFree(0));
    const QByteArray later = PhoneClient::batch(3, kPhone, 10);
    expectClosedUnanswered(send(later), "a batch the disk could not take");
    EXPECT_EQ(inbox->notes(), stored()) << "the inbox holds what its file holds";
    EXPECT_EQ(stored().size(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(told.value(0).value(0).toString(),
              QStringLiteral("Quorvane could not save your phone notes: the disk is full."));

    // A batch the user takes after the question is answered the same way.
    QFuture<Outcome> stranger = start(PhoneClient::batch(1, QStringLiteral("stranger"), 20));
    QDeadlineTimer asked(10s);
    while (answers.isEmpty() && !asked.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(answers.size(), 1);
    answers[0](1); // Add just this once
    expectClosedUnanswered(awaitResult(stranger, 30000), "an answered batch the disk could not take");
    EXPECT_EQ(inbox->notes(), stored());

    // Room again: the batch sent again is imported, not answered as a repeat.
    disk.makeRoom();
    EXPECT_EQ(send(later).receipt(), receiptOf(3));
    EXPECT_EQ(stored().size(), 5);
    EXPECT_EQ(inbox->notes(), stored());
    quit();
    open();
    EXPECT_EQ(inbox->notes().size(), 5) << "the file after the quit holds every note a receipt counted";
}

TEST_F(PhoneReceiptTest, ABatchGivenNoReceiptNeverReachesTheFileLater) {
    open();
    ASSERT_EQ(send(PhoneClient::batch(2, kPhone, 0)).receipt(), receiptOf(2));
    ASSERT_TRUE(disk.leaveFree(0));
    expectClosedUnanswered(send(PhoneClient::batch(3, kPhone, 10)), "a batch the disk could not take");

    // Room again, and the program quits before the phone sends the batch again.
    disk.makeRoom();
    quit();
    EXPECT_EQ(stored().size(), 2) << "the file took notes the inbox had given back and the phone still holds";
}

TEST_F(PhoneReceiptTest, ABatchPastTheInboxsBoundsGetsNoReceiptAndTheUserReadsWhatItHolds) {
    services.maxNotes = 4;
    services.maxHeldBytes = 4096;
    open();
    ASSERT_EQ(send(PhoneClient::batch(3, kPhone, 0)).receipt(), receiptOf(3));
    const QList<PhoneNote> held = inbox->notes();
    const QByteArray file = fileBytes(path);

    expectClosedUnanswered(send(PhoneClient::batch(2, kPhone, 10)), "two notes into room for one");
    ASSERT_EQ(alerts.size(), 1);
    const QLocale locale;
    const QString holds = QStringLiteral("It holds 3 notes (%1 of text) and keeps at most 4 notes (%2).")
                              .arg(locale.formattedDataSize(inbox->heldBytes()), locale.formattedDataSize(4096));
    EXPECT_TRUE(alerts[0].text.startsWith(holds)) << alerts[0].text.toStdString();
    EXPECT_EQ(alerts[0].title, QStringLiteral("New phone notes do not fit"));
    EXPECT_EQ(inbox->notes(), held);
    EXPECT_EQ(fileBytes(path), file);

    // A note of more bytes than the inbox has room for, once the user made room for notes.
    inbox->remove(held.first());
    QByteArray large = PhoneClient::batch(1, kPhone, 20);
    large.replace("note number 20", QByteArray(4096, 'x'));
    expectClosedUnanswered(send(large), "a note past the bytes the inbox holds");
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts[1].text.startsWith(QStringLiteral("It holds 2 notes ("))) << alerts[1].text.toStdString();
    EXPECT_EQ(inbox->notes().size(), 2);
    EXPECT_EQ(send(PhoneClient::batch(2, kPhone, 30)).receipt(), receiptOf(2)) << "the room left is taken";
    EXPECT_EQ(inbox->notes(), stored());
}

TEST_F(PhoneReceiptTest, ARewriteTheFullDiskCouldNotTakeStaysToBeWrittenOnceThereIsRoom) {
    QSignalSpy told(&problems, &DataProblems::told);
    QList<std::shared_ptr<QPromise<QString>>> cleanings;
    services.clean = [&cleanings](const QString&, const DictationMode&) {
        cleanings.append(std::make_shared<QPromise<QString>>());
        cleanings.last()->start();
        return cleanings.last()->future();
    };
    open();
    ASSERT_EQ(send(PhoneClient::batch(2, kPhone, 0)).receipt(), receiptOf(2));
    ASSERT_TRUE(turnUntil([&cleanings] { return cleanings.size() == 1; }));

    ASSERT_TRUE(disk.leaveFree(0));
    cleanings[0]->addResult(QStringLiteral("Cleaned at last"));
    cleanings[0]->finish();
    ASSERT_TRUE(turnUntil([&told] { return told.size() == 1; })) << "the rewrite's write did not fail";
    const auto rewritten = [](const QList<PhoneNote>& notes) {
        return std::any_of(notes.cbegin(), notes.cend(),
                           [](const PhoneNote& note) { return note.text == QStringLiteral("Cleaned at last"); });
    };
    EXPECT_TRUE(rewritten(inbox->notes())) << "the inbox lost the rewrite its file could not take";
    EXPECT_FALSE(rewritten(stored()));
    ASSERT_EQ(cleanings.size(), 2) << "the pass goes on to its next note, and has not ended";

    disk.makeRoom();
    EXPECT_TRUE(turnUntil([&] { return rewritten(stored()); }, 20s)) << "written again once there was room";
    EXPECT_EQ(inbox->notes(), stored());
}

} // namespace
