/*
 * Tests RecognizerBias against a loopback HTTP server that records every request; the tests read
 * back the word lists that were posted to the bias path. The fixture's `words` list is what the
 * bias object reads on each send, so a test sets it and then calls push, sendOnceReady or the
 * launches of a followed MlxServer. push sends the current list, but an unforced push skips a list
 * equal to the last one sent. sendOnceReady probes the models path until it answers and then sends
 * once. The timing rests on the short probe pause set in SetUp and on fixed waits.
 */
#include "engine/RecognizerBias.h"
#include "engine/MlxServer.h"
#include "support/Await.h"
#include "support/HttpEngineFolder.h"
#include "support/LoopbackHttpServer.h"
#include "support/PortLock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using Response = LoopbackHttpServer::Response;
using namespace std::chrono_literals;

// Members are built in declaration order: `server` first, then `listening` calls listen(), then
// `bias` reads url(). The URL is therefore taken after listening has started. The lambda reads
// `words` at each send, so it sees later changes.
class RecognizerBiasTest : public testing::Test {
protected:
    void SetUp() override {
        // A failed listen stops the test here instead of letting every send time out.
        ASSERT_TRUE(listening);
        // The default reply for every bias POST; individual tests replace it with their own
        // handler for the same route.
        server.on("POST", "/v1/quorvane/bias", [](const auto&) { return Response::json(R"({"words":0,"boost":9})"); });
        // With a 10 ms pause, the give-up test's kMaxProbes probes fit well inside its 20 s wait.
        bias.setProbePause(10ms);
    }

    // The word lists the server received, in arrival order.
    QList<QStringList> received() const {
        // Each bias request gives one entry, even one whose body has no "words" array; that body
        // reads as an empty list, so an empty send still counts.
        QList<QStringList> lists;
        for (const auto& request : server.requests()) {
            if (request.path != "/v1/quorvane/bias")
                continue;
            QStringList words;
            for (const auto& word : QJsonDocument::fromJson(request.body).object().value("words").toArray())
                words.append(word.toString());
            lists.append(words);
        }
        return lists;
    }

    // Counts requests to the models path whatever their method, which is how the probes are seen.
    int modelProbes() const {
        return int(std::count_if(server.requests().begin(), server.requests().end(),
                                 [](const auto& request) { return request.path == "/v1/models"; }));
    }

    // Lets queued sends go out and be answered.
    void settle() { QTest::qWait(300); }

    LoopbackHttpServer server;
    const bool listening = server.listen();
    QStringList words;
    RecognizerBias bias{server.url(), [this] { return words; }};
};

// body() is static, so this needs no server: the list goes under "words" and the boost is the
// number 9.
TEST(RecognizerBiasBody, CarriesTheWordsAndTheBoostOfNine) {
    const QJsonObject body = QJsonDocument::fromJson(RecognizerBias::body({"Nakamura", "Quorvane"})).object();
    EXPECT_EQ(body.value("words").toArray(), QJsonArray({"Nakamura", "Quorvane"}));
    EXPECT_EQ(body.value("boost").toDouble(), 9.0);
}

// Trace: the first push sends; the equal unforced push is skipped (one list); the forced push
// resends it; the reordered list differs, so it is sent too, giving three lists.
TEST_F(RecognizerBiasTest, AnEqualListIsSentOnceButAForcedOrReorderedOneAgain) {
    words = {"Nakamura", "Quorvane"};
    bias.push(false);
    settle();
    bias.push(false);
    settle();
    EXPECT_EQ(received().size(), 1);

    bias.push(true);
    settle();
    words = {"Quorvane", "Nakamura"};
    bias.push(false);
    settle();
    EXPECT_EQ(received(),
              (QList<QStringList>{{"Nakamura", "Quorvane"}, {"Nakamura", "Quorvane"}, {"Quorvane", "Nakamura"}}));
    EXPECT_EQ(server.requests().first().header("content-type"), "application/json");
    // lastSent follows the most recent push that was sent.
    EXPECT_EQ(bias.lastSent(), (QStringList{"Quorvane", "Nakamura"}));
}

// With no words set, an unforced push sends nothing and a forced one posts a single empty list.
TEST_F(RecognizerBiasTest, AnEmptyDictionarySendsAnEmptyListWhenForced) {
    bias.push(false);
    settle();
    EXPECT_TRUE(received().isEmpty());
    bias.push(true);
    settle();
    EXPECT_EQ(received(), QList<QStringList>{QStringList{}});
}

// The second and third pushes arrive while the first send is still waiting on its reply; only the
// newest list follows, so "second" is never posted.
TEST_F(RecognizerBiasTest, ASlowSendThenNewerPushesLeaveOnlyTheNewestListLast) {
    server.on("POST", "/v1/quorvane/bias", [this](const auto&) {
        Response response = Response::json("{}");
        // The first send is slow; later ones would overtake it if they were not held back.
        response.delayMs = received().size() == 1 ? 400 : 0;
        return response;
    });
    words = {"first"};
    bias.push(false);
    QTest::qWait(100);
    words = {"second"};
    bias.push(false);
    words = {"third"};
    bias.push(false);
    // 800 ms covers the held 400 ms reply plus the queued send.
    QTest::qWait(800);
    EXPECT_EQ(received(), (QList<QStringList>{{"first"}, {"third"}}));
}

// The probes answer 503, 503, 503 and then 200, so there are exactly four probes followed by one
// send. A launch send does not record lastSent.
TEST_F(RecognizerBiasTest, TheLaunchSendWaitsThroughServerErrorsAndLeavesLastSentAlone) {
    int probes = 0;
    server.on("GET", "/v1/models",
              [&probes](const auto&) { return Response::json(R"({"data":[]})", ++probes < 4 ? 503 : 200); });
    words = {"Nakamura"};
    EXPECT_TRUE(awaitResult(bias.sendOnceReady()));
    settle();
    EXPECT_EQ(probes, 4);
    EXPECT_EQ(received(), QList<QStringList>{{"Nakamura"}});
    EXPECT_TRUE(bias.lastSent().isEmpty());
}

// Every probe fails, so the probing stops at kMaxProbes and nothing is posted; the 20 s limit
// leaves room for all the probes at a 10 ms pause.
TEST_F(RecognizerBiasTest, TheLaunchSendGivesUpAfterFortyFailedProbes) {
    server.on("GET", "/v1/models", [](const auto&) { return Response::json("{}", 500); });
    EXPECT_FALSE(awaitResult(bias.sendOnceReady(), 20000));
    EXPECT_EQ(modelProbes(), RecognizerBias::kMaxProbes);
    EXPECT_TRUE(received().isEmpty());
}

// This uses a real MlxServer on its fixed port. PortLock holds the port for the whole test, and
// bias.follow makes each launch that answers trigger one send of the list current at that time.
TEST_F(RecognizerBiasTest, EveryServerTheProgramLaunchesIsSentTheListOnceItAnswers) {
    // Test programs of other build folders launch speech servers on the port too.
    const PortLock port{MlxServer::port};
    HttpEngineFolder engine;
    ASSERT_TRUE(engine.made);
    MlxServer speechServer;
    speechServer.setPollInterval(50ms);
    bias.follow(speechServer);
    const auto sentTimes = [this](qsizetype count) {
        return QTest::qWaitFor([&] { return received().size() >= count; }, 5000);
    };

    // The first launch, long after the launch's own send gave up.
    words = {"Nakamura"};
    ASSERT_TRUE(awaitResult(speechServer.ensureReady()));
    ASSERT_TRUE(sentTimes(1));

    // The server crashes and the next dictation launches it again.
    words = {"Nakamura", "Quorvane"};
    // SIGKILL ends the process at once, as a crash would.
    ASSERT_EQ(::kill(pid_t(speechServer.processId()), SIGKILL), 0);
    // The program has seen its server end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return speechServer.processId() == 0; }, 5000));
    ASSERT_TRUE(awaitResult(speechServer.ensureReady()));
    ASSERT_TRUE(sentTimes(2));

    // A repair stops the server and starts it again.
    words = {"Quorvane"};
    speechServer.stop();
    ASSERT_TRUE(awaitResult(speechServer.ensureReady()));
    ASSERT_TRUE(sentTimes(3));

    // The server takes connections but answers nothing, and is replaced.
    words = {"Quorvane", "Jaxon"};
    // SIGSTOP keeps the process and its socket open but it answers nothing; the 500 ms silence
    // limit lets ensureReady replace it quickly.
    speechServer.setSilenceLimit(500ms);
    ASSERT_EQ(::kill(pid_t(speechServer.processId()), SIGSTOP), 0);
    ASSERT_TRUE(awaitResult(speechServer.ensureReady()));
    ASSERT_TRUE(speechServer.lastSilentReplacement());
    ASSERT_TRUE(sentTimes(4));

    // A server that was already answering is not sent the list again.
    ASSERT_TRUE(awaitResult(speechServer.ensureReady()));
    settle();
    speechServer.stop();

    EXPECT_EQ(received(),
              (QList<QStringList>{{"Nakamura"}, {"Nakamura", "Quorvane"}, {"Quorvane"}, {"Quorvane", "Jaxon"}}));
    // The follow sends, like the launch send, leave lastSent unset.
    EXPECT_TRUE(bias.lastSent().isEmpty());
}

} // namespace
