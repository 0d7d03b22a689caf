// The user's phone against other hosts of its own network doing their worst
// to the link: each host runs on a thread of its own with real sockets from an
// address of its own, and the link keeps the program's own limits.
#include "cleanup/CleanupEngine.h"
#include "cleanup/ModeStore.h"
#include "engine/LlmServer.h"
#include "phonelink/FrameReader.h"
#include "phonelink/PhoneInbox.h"
#include "phonelink/PhoneLink.h"
#include "support/Await.h"
#include "support/Defaults.h"
#include "support/Neighbours.h"
#include "support/PhoneClient.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using PhoneClient::Outcome;

constexpr quint32 kNetwork = 0x7F000700;           // 127.0.7.0/24
constexpr quint32 kPhone = kNetwork + 10;          // 127.0.7.10
constexpr quint32 kFirstNeighbour = kNetwork + 20; // 127.0.7.20 and on
const QString kMyPhone = QStringLiteral("my-phone");
// The pairing tests' user answers a question in this time, and must have
// paired the new phone in this: a tenth of a real user's 2 s and 90 s.
constexpr auto kAnswerTime = 200ms;
constexpr auto kPairingTime = 9s;
// The connections one network may hold at once under the program's limits.
const int kNetworkShare = PhoneLink::Limits{}.maxConnectionsPerPrefix;

QJsonObject receiptOf(int imported) { return QJsonObject{{"ok", true}, {"imported", imported}, {"discarded", false}}; }

// Whether the link closed a connection still sending its frame.
bool closedByLink(int fd) { return Neighbours::readable(fd); }

class PhoneLinkNeighboursTest : public testing::Test {
protected:
    void SetUp() override {
        defaults.set(PhoneInbox::kKnownPhonesKey, QStringList{kMyPhone});
        PhoneInbox::Services services;
        services.defaults = &defaults;
        services.modes = &modes;
        // Questions are counted, and answered only by a user a test puts in
        // place: else they wait as long as the link lets them.
        services.alerts = [this](const Alert& alert, std::function<void(int)> answered) {
            ++questions;
            if (user)
                user(alert, std::move(answered));
        };
        // Polish leaves notes as sent: a cleaner that returns nothing.
        services.clean = [](const QString&, const DictationMode&) { return QtFuture::makeReadyFuture(QString()); };
        inbox = std::make_unique<PhoneInbox>(folder.file("phone-inbox.json"), cleanup, services);
        // The program's own limits.
        startLink(PhoneLink::Limits{});
    }
    void startLink(PhoneLink::Limits limits) {
        link.reset();
        link = std::make_unique<PhoneLink>(*inbox, nullptr, QHostAddress::LocalHost, limits);
        link->start();
        ASSERT_NE(link->port(), 0);
        neighbours = std::make_unique<Neighbours>(link->port());
    }
    void TearDown() override {
        neighbours.reset();
        link.reset();
    }

    // The phone sends `frame` from `phoneAddress` as its app does, `pieceSize` bytes every `pause`.
    QFuture<Outcome> fromPhone(const QByteArray& frame, qsizetype pieceSize = 0,
                               std::chrono::milliseconds pause = 0ms) {
        PhoneClient::Options phone;
        phone.from = phoneAddress;
        phone.pieceSize = pieceSize;
        phone.pause = pause;
        phone.readTimeout = 30s;
        return PhoneClient::send(link->port(), frame, phone);
    }
    // The phone uploads a batch of one note padded to 1 MiB in 16 KiB writes
    // every 20 ms, as it does on a slow network.
    QFuture<Outcome> slowUpload(int number) {
        QByteArray large = PhoneClient::batch(1, kMyPhone, number);
        large.append(QByteArray(1024 * 1024 - large.size(), ' '));
        return fromPhone(PhoneClient::frame(large), 16 * 1024, 20ms);
    }
    // A host sends a batch of one note from a phone the user has not trusted,
    // padded to the largest frame, and waits `wait` for a receipt before it closes.
    QFuture<Outcome> fromStranger(quint32 from, std::chrono::milliseconds wait) {
        QByteArray largest = PhoneClient::batch(1, QStringLiteral("strangers-phone"));
        largest.append(QByteArray(qsizetype(FrameReader::kMaxLength) - largest.size(), ' '));
        PhoneClient::Options stranger;
        stranger.from = from;
        stranger.readTimeout = wait;
        return PhoneClient::send(link->port(), PhoneClient::frame(largest), stranger);
    }
    // Whether `upload` got its receipt.
    static bool receipted(const QFuture<Outcome>& upload) {
        return awaitResult(upload, 60000).receipt() == receiptOf(1);
    }
    // `count` slow uploads one after another, numbered from `first`; the receipts.
    int slowUploads(int count, int first = 0) {
        int receipts = 0;
        for (int n = first; n < first + count; ++n) {
            const bool receipt = receipted(slowUpload(n));
            EXPECT_TRUE(receipt) << "upload " << n;
            receipts += receipt ? 1 : 0;
        }
        return receipts;
    }

    // A new phone, not yet trusted, sends `frame` from `phoneAddress` as its
    // app does: again a moment after each close without a receipt, until a
    // receipt comes or `limit` has passed. Samples the batches waiting for
    // their question meanwhile.
    std::optional<QJsonObject> sendUntilReceipt(const QByteArray& frame, std::chrono::milliseconds limit) {
        const QDeadlineTimer deadline(limit);
        while (!deadline.hasExpired()) {
            PhoneClient::Options phone;
            phone.from = phoneAddress;
            phone.readTimeout = std::chrono::milliseconds(deadline.remainingTime());
            QFuture<Outcome> sent = PhoneClient::send(link->port(), frame, phone);
            turnUntil(
                [&] {
                    mostWaiting = std::max(mostWaiting, inbox->waitingBatches());
                    return sent.isFinished();
                },
                phone.readTimeout + 1s);
            if (!sent.isFinished())
                return std::nullopt;
            if (const std::optional<QJsonObject> receipt = sent.result().receipt())
                return receipt;
            ++resent;
            turnFor(200ms);
        }
        return std::nullopt;
    }

    // `hosts` hosts of the network send an unknown phone's batch each, under
    // the name the user's phone has, every 100-200 ms; a user answers every
    // question within 200 ms, adding the batch that opens with their own
    // words and discarding the others; a new phone of theirs sends its first
    // batch once the flood is under way. It is paired within 9 s. The time
    // is a tenth of the user's: batches every 1-2 s, 2 s an answer, 90 s to pair.
    void pairsANewPhoneWhileStrangersFlood(quint32 hosts) {
        const QString newPhone = QStringLiteral("new-phone");
        constexpr int kOwnNumber = 777777;
        const QString ownOpening = QStringLiteral("\u201Cnote number %1\u201D").arg(kOwnNumber);
        user = [this, ownOpening](const Alert& alert, std::function<void(int)> answered) {
            mostOpen = std::max(mostOpen, ++openQuestions);
            const bool own = alert.text.contains(ownOpening);
            const int button = own ? 0 : int(alert.buttons.size()) - 1;
            QTimer::singleShot(kAnswerTime, inbox.get(), [this, button, answered = std::move(answered)] {
                --openQuestions;
                answered(button);
            });
        };
        neighbours->sendUnknownBatches(kFirstNeighbour, hosts, 100ms, 200ms);
        // Under way: the user is being asked, and many hosts have sent their
        // network's batches for a minute.
        const int networkShare = hosts > 1 ? PhoneLink::Limits{}.maxBatchesPerPrefix : 0;
        ASSERT_TRUE(turnUntil([&] { return questions >= 2 && neighbours->sent() >= networkShare; }))
            << neighbours->sent() << " batches sent, " << questions << " questions";

        const auto start = std::chrono::steady_clock::now();
        const std::optional<QJsonObject> receipt =
            sendUntilReceipt(PhoneClient::frame(PhoneClient::batch(1, newPhone, kOwnNumber)), kPairingTime);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        neighbours->stop();
        EXPECT_TRUE(receipt == receiptOf(1)) << "not paired in " << took.count() << " ms; sent again " << resent
                                             << " times; " << questions << " questions";
        EXPECT_EQ(defaults.stringList(PhoneInbox::kKnownPhonesKey), (QStringList{kMyPhone, newPhone}))
            << "a stranger was trusted";
        ASSERT_EQ(inbox->notes().size(), 1);
        EXPECT_EQ(inbox->notes().first().deviceID, newPhone);
        EXPECT_EQ(mostOpen, 1) << "more than one question open at once";
        EXPECT_LE(mostWaiting, qsizetype(hosts) + 1) << "more batches waited than there were senders";
        std::cout << hosts << " host(s): paired in " << took.count() << " ms after " << questions
                  << " questions, sent again " << resent << " times\n";
    }

    TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
    ModeStore modes{defaults};
    CleanupEngine cleanup{defaults, LlmServer::shared()};
    std::unique_ptr<PhoneInbox> inbox;
    std::unique_ptr<PhoneLink> link;
    std::unique_ptr<Neighbours> neighbours;
    quint32 phoneAddress = kPhone;
    int questions = 0;
    // The user who answers the questions, when a test puts one in place.
    std::function<void(const Alert&, std::function<void(int)>)> user;
    int openQuestions = 0;
    int mostOpen = 0;
    qsizetype mostWaiting = 0;
    int resent = 0;
};

TEST_F(PhoneLinkNeighboursTest, AnsweredConnectionsKeptOpenByTwentyHostsLeaveThePhoneItsPlace) {
    for (quint32 host = 0; host < 20; ++host)
        neighbours->answerAndStay(kFirstNeighbour + host);
    ASSERT_TRUE(turnUntil([this] { return link->openConnections() >= kNetworkShare; }))
        << "the hosts never held their network's share of connections";

    int receipts = 0;
    for (int n = 0; n < 15; ++n) {
        const bool receipt = receipted(fromPhone(PhoneClient::frame(PhoneClient::batch(1, kMyPhone, n))));
        EXPECT_TRUE(receipt) << "batch " << n;
        receipts += receipt ? 1 : 0;
        turnFor(100ms);
    }
    EXPECT_EQ(receipts, 15);
    EXPECT_GT(link->openConnections(), kNetworkShare)
        << "the answered connections no longer outnumbered the network's share";
    EXPECT_EQ(inbox->notes().size(), 15);
}

TEST_F(PhoneLinkNeighboursTest, TwoHostsHoldingNearlyAFrameEachLeaveASlowUploadItsBytes) {
    for (quint32 host = 0; host < 2; ++host)
        neighbours->holdNearly(kFirstNeighbour + host, FrameReader::kMaxLength);
    ASSERT_TRUE(turnUntil([this] { return neighbours->holding() >= 2; }));
    turnFor(200ms); // the link reads what they sent

    EXPECT_EQ(slowUploads(3), 3);
    EXPECT_GT(neighbours->closed(), 0) << "no host was closed for the phone's bytes";
}

TEST_F(PhoneLinkNeighboursTest, ThePhonesKeptBytesTakeItsLargestFrameBesideEightHostsHoldingAMebibyteEach) {
    // The phone has delivered from its address before.
    ASSERT_TRUE(receipted(fromPhone(PhoneClient::frame(PhoneClient::batch(1, kMyPhone, 0)))));
    // Eight hosts each want nearly 1 MiB: together the network's share. Past
    // 1 MiB of its own the phone's address would hold most.
    for (quint32 host = 0; host < 8; ++host)
        neighbours->holdNearly(kFirstNeighbour + host, 1024 * 1024);
    ASSERT_TRUE(turnUntil([this] { return neighbours->holding() >= 8; }));
    turnFor(200ms);

    QByteArray largest = PhoneClient::batch(1, kMyPhone, 1);
    largest.append(QByteArray(qsizetype(FrameReader::kMaxLength) - largest.size(), ' '));
    EXPECT_TRUE(receipted(fromPhone(PhoneClient::frame(largest), 64 * 1024, 20ms)));
    EXPECT_GT(neighbours->closed(), 0) << "no host was closed for the phone's bytes";
}

TEST_F(PhoneLinkNeighboursTest, ThePhonesAddressKeepsAConnectionOthersOfItsNetworkCannotTake) {
    // The phone has delivered from its address before.
    ASSERT_TRUE(receipted(fromPhone(PhoneClient::frame(PhoneClient::batch(1, kMyPhone, 0)))));
    // As many hosts as the network has places each open a silent connection.
    std::vector<int> silent;
    for (int host = 0; host < kNetworkShare; ++host)
        silent.push_back(Neighbours::connectFrom(link->port(), kFirstNeighbour + quint32(host)));
    const auto closed = [&silent] { return std::count_if(silent.cbegin(), silent.cend(), closedByLink); };
    EXPECT_TRUE(turnUntil([&closed] { return closed() == 1; })) << "the phone's place went to another";
    EXPECT_EQ(link->openConnections(), kNetworkShare - 1);
    // The phone takes its place without closing another.
    EXPECT_TRUE(receipted(fromPhone(PhoneClient::frame(PhoneClient::batch(1, kMyPhone, 1)))));
    EXPECT_EQ(closed(), 1);
    for (const int fd : silent)
        ::close(fd);
}

TEST_F(PhoneLinkNeighboursTest, PastTheirLimitTheConnectionsAnsweredFirstAreClosed) {
    PhoneLink::Limits limits;
    limits.maxAnsweredConnections = 4;
    limits.connection.linger = 30s;
    startLink(limits);
    // Ten hosts one after another send a frame that is no batch, and keep
    // their connection open once the receipt is in.
    std::vector<int> answered;
    for (quint32 host = 0; host < 10; ++host) {
        const int fd = Neighbours::connectFrom(link->port(), kFirstNeighbour + host);
        ASSERT_GE(fd, 0);
        answered.push_back(fd);
        ASSERT_TRUE(Neighbours::sendAll(fd, PhoneClient::frame("x"), {}));
        ASSERT_TRUE(turnUntil([fd] { return Neighbours::readable(fd); })) << "no receipt for host " << host;
    }
    EXPECT_TRUE(turnUntil([this] { return link->openConnections() == 4; }, 1s)) << "all of them still wait";
    // A connection the link has closed answers a byte with a reset, which
    // fails the next send; one still waiting reads and drops it.
    for (const int fd : answered)
        ::send(fd, " ", 1, MSG_NOSIGNAL);
    turnFor(100ms);
    for (std::size_t host = 0; host < answered.size(); ++host) {
        const bool reset = ::send(answered[host], " ", 1, MSG_NOSIGNAL) < 0;
        EXPECT_EQ(reset, host < 6) << "host " << host;
        ::close(answered[host]);
    }
}

TEST_F(PhoneLinkNeighboursTest, TwoHostsChurningConnectionsLeaveASlowUploadItsPlace) {
    for (quint32 host = 0; host < 2; ++host)
        neighbours->churn(kFirstNeighbour + host);
    ASSERT_TRUE(turnUntil([this] { return link->openConnections() >= kNetworkShare; }))
        << "the hosts never filled their network's share of connections";

    EXPECT_EQ(slowUploads(3), 3);
}

TEST_F(PhoneLinkNeighboursTest, SixteenTricklingConnectionsLeaveASlowUploadItsPlace) {
    // The first upload is under way when the trickling connections come, the
    // others start among them.
    QFuture<Outcome> first = slowUpload(0);
    ASSERT_TRUE(turnUntil([this] { return link->openConnections() == 1; }));
    // Sixteen connections come, each trickling a byte every 100 ms.
    neighbours->trickle(kFirstNeighbour, 16);
    EXPECT_TRUE(receipted(first)) << "upload 0";
    // Back in place: all of the network's share but the place kept for the phone.
    ASSERT_TRUE(turnUntil([this] { return link->openConnections() == kNetworkShare - 1; }));
    EXPECT_EQ(slowUploads(2, 1), 2);
    EXPECT_GT(neighbours->closed(), 0) << "no trickling connection was closed for the phone's";
}

TEST_F(PhoneLinkNeighboursTest, AStrangersBatchWaitingForItsAnswerLeavesThePhoneThatMovedWithinItsNetworkItsReceipt) {
    // The phone has delivered from its address before, and then gets a new lease within its network.
    ASSERT_TRUE(receipted(fromPhone(PhoneClient::frame(PhoneClient::batch(1, kMyPhone, 0)))));
    phoneAddress = kPhone + 1;
    // A host of that network sends the largest frame as an unknown phone and closes.
    ASSERT_TRUE(awaitResult(fromStranger(kFirstNeighbour, 0ms)).connected);
    ASSERT_TRUE(turnUntil([this] { return questions == 1; })) << "the stranger's batch was never asked about";

    const Outcome moved = awaitResult(fromPhone(PhoneClient::frame(PhoneClient::batch(1, kMyPhone, 1))), 10'000);
    EXPECT_TRUE(moved.receipt() == receiptOf(1)) << "the phone was refused while the stranger's question waited";
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(inbox->notes().size(), 2);
}

TEST_F(PhoneLinkNeighboursTest, AStrangersNewerBatchTakesThePlaceOfItsWaitingOneAndTheQuestionKeepsItsOwn) {
    ASSERT_TRUE(receipted(fromPhone(PhoneClient::frame(PhoneClient::batch(1, kMyPhone, 0)))));
    phoneAddress = kPhone + 1;
    // A host's largest batch is asked about; it sends two more while the question waits.
    QFuture<Outcome> asked = fromStranger(kFirstNeighbour, 30s);
    ASSERT_TRUE(turnUntil([this] { return questions == 1; })) << "the first batch was never asked about";
    QFuture<Outcome> replaced = fromStranger(kFirstNeighbour, 30s);
    ASSERT_TRUE(turnUntil([this] { return inbox->waitingBatches() == 1; }));
    ASSERT_TRUE(awaitResult(fromStranger(kFirstNeighbour, 0ms)).connected);

    // The second waited in the third's place: it gets no receipt. The batch
    // asked about keeps its connection, and the third waits beside it.
    const Outcome dropped = awaitResult(replaced, 10'000);
    EXPECT_TRUE(dropped.closed);
    EXPECT_TRUE(dropped.received.isEmpty());
    EXPECT_FALSE(asked.isFinished()) << "the batch on screen was let go";
    EXPECT_TRUE(turnUntil([this] { return link->openConnections() == 2; }, 5s))
        << link->openConnections() << " connections open";
    EXPECT_EQ(inbox->waitingBatches(), 1);
    EXPECT_EQ(questions, 1);
    const Outcome moved = awaitResult(fromPhone(PhoneClient::frame(PhoneClient::batch(1, kMyPhone, 1))), 10'000);
    EXPECT_TRUE(moved.receipt() == receiptOf(1));
}

TEST_F(PhoneLinkNeighboursTest, AYesTrustsThePhoneTheQuestionShowedThoughAStrangerSentUnderItsNameMeanwhile) {
    // Every PhoneClient batch names its phone "Test Phone": the stranger's
    // question differs from the phone's only in the opening words.
    const QString newPhone = QStringLiteral("new-phone");
    QList<Alert> shown;
    QList<std::function<void(int)>> answers;
    user = [&](const Alert& alert, std::function<void(int)> answered) {
        shown.append(alert);
        answers.append(std::move(answered));
    };
    QFuture<Outcome> phone = fromPhone(PhoneClient::frame(PhoneClient::batch(2, newPhone, 40)));
    ASSERT_TRUE(turnUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(shown[0].title, QStringLiteral("Notes from Test Phone"));
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("2 notes "))) << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.endsWith(QStringLiteral("The first begins: \u201Cnote number 40\u201D")))
        << shown[0].text.toStdString();

    QFuture<Outcome> stranger = fromStranger(kFirstNeighbour, 30s);
    ASSERT_TRUE(turnUntil([this] { return inbox->waitingBatches() == 1; }))
        << "the stranger's batch never reached the inbox";
    EXPECT_FALSE(phone.isFinished()) << "the phone's batch was let go";
    answers[0](0); // Add and remember: the phone the question showed
    EXPECT_TRUE(awaitResult(phone, 10'000).receipt() == receiptOf(2));
    EXPECT_EQ(defaults.stringList(PhoneInbox::kKnownPhonesKey), (QStringList{kMyPhone, newPhone}));
    ASSERT_EQ(inbox->notes().size(), 2);
    EXPECT_EQ(inbox->notes().first().deviceID, newPhone);

    // Then the stranger's own question, told apart by its opening words.
    ASSERT_TRUE(turnUntil([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown[1].title, shown[0].title);
    EXPECT_TRUE(shown[1].text.endsWith(QStringLiteral("\u201Cnote number 0\u201D"))) << shown[1].text.toStdString();
    answers[1](2); // Discard
    EXPECT_TRUE(awaitResult(stranger, 10'000).receipt()
                == (QJsonObject{{"ok", true}, {"imported", 0}, {"discarded", true}}));
    EXPECT_EQ(defaults.stringList(PhoneInbox::kKnownPhonesKey), (QStringList{kMyPhone, newPhone}));
    EXPECT_EQ(inbox->notes().size(), 2);
}

TEST_F(PhoneLinkNeighboursTest, AUserAnsweringEveryQuestionPairsANewPhoneWhileOneHostFloods) {
    pairsANewPhoneWhileStrangersFlood(1);
}

TEST_F(PhoneLinkNeighboursTest, AUserAnsweringEveryQuestionPairsANewPhoneWhileTwentyHostsFlood) {
    pairsANewPhoneWhileStrangersFlood(20);
}

} // namespace
