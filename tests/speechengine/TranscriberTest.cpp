/*
 * Tests the transcription client against a loopback HTTP server that listens on the engine's port,
 * so every call lands on a handler the test installs. Each test installs a handler for the
 * transcription path, then calls `transcribe` (which yields the text or throws) or `diagnose`
 * (which yields a `Diagnosis` of status, transcript, body excerpt and error). Together they cover
 * the multipart request, reading a 200 answer, other statuses, the recogniser check, bodies that
 * are not text, timeouts and refused connections, cancellation, and the server warm-up. The server
 * records each request, so tests also count and inspect what was sent.
 */
#include "engine/Transcriber.h"
#include "audio/WavData.h"
#include "engine/CancelToken.h"
#include "engine/MlxServer.h"
#include "engine/RecogniserCheck.h"
#include "support/Await.h"
#include "support/LoopbackHttpServer.h"
#include "support/QuorvaneError.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using Response = LoopbackHttpServer::Response;
using Transcriber::Diagnosis;

// A fixed take sent unchanged in every request, so the expected multipart body can be rebuilt byte
// for byte.
const QByteArray take = QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + QByteArray(28, '\x01');

class TranscriberTest : public testing::Test {
protected:
    // Failing to bind the engine's port stops the test, since every call below would otherwise
    // reach nothing or another process.
    void SetUp() override { ASSERT_TRUE(server.listen(MlxServer::port)); }

    void answerWith(const Response& response) {
        // Installing a handler for the same method and path again replaces the answer, which the
        // loops below rely on.
        server.on("POST", "/v1/audio/transcriptions", [response](const auto&) { return response; });
    }

    // The timeout is in seconds; the future's `result()` rethrows whatever the call failed with,
    // so callers catch or expect a throw.
    QString transcribed(double timeout = 10) {
        auto future = Transcriber::transcribe(take, timeout);
        EXPECT_TRUE(awaitFuture(future));
        return future.result();
    }

    Diagnosis diagnosed(double timeout = 10) {
        auto future = Transcriber::diagnose(take, timeout);
        EXPECT_TRUE(awaitFuture(future));
        return future.result();
    }

    LoopbackHttpServer server;
};

TEST_F(TranscriberTest, SendsTheTakeAsAMultipartFormWithAFreshBoundaryEachTime) {
    // The surrounding spaces and newline are trimmed from the text.
    answerWith(Response::json(R"({"text":"  hello there \n"})"));
    EXPECT_EQ(transcribed(), QStringLiteral("hello there"));
    EXPECT_EQ(transcribed(), QStringLiteral("hello there"));

    ASSERT_EQ(server.requests().size(), 2);
    QStringList boundaries;
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.method, "POST");
        const QByteArray type = request.header("content-type");
        // The boundary is taken from the header itself, so the expected body is built with the
        // same boundary the client chose.
        ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=quorvane-")) << type.constData();
        const QString boundary = QString::fromUtf8(type.mid(type.indexOf('=') + 1));
        EXPECT_EQ(request.body, Transcriber::multipartBody(take, MlxServer::parakeetModelRef(), boundary));
        boundaries << boundary;
    }
    // Two calls with one answer must still differ in boundary.
    EXPECT_NE(boundaries[0], boundaries[1]);
}

TEST_F(TranscriberTest, ReadsTheTextOfA200Answer) {
    answerWith(Response::json(R"({"text":"  "})"));
    // A text of blanks trims to an empty string and counts as silence, not as a failure.
    EXPECT_EQ(transcribed(), QString()) << "silence";

    // An answer without its text is the engine failing, never silence.
    for (const char* body : {R"({"language":"en"})", R"({"text":null})", R"(["text"])"}) {
        // A missing key, a null text and an array instead of an object each throw error code 2.
        answerWith(Response::json(body));
        try {
            transcribed();
            ADD_FAILURE() << body << " was taken for a transcript";
        } catch (const QuorvaneError& error) {
            EXPECT_EQ(error.code, 2) << body;
        }
    }
    // The diagnosis of the last answer keeps the status and raw body with no transcript and no
    // error.
    EXPECT_EQ(diagnosed(), (Diagnosis{200, {}, QStringLiteral(R"(["text"])"), std::nullopt}));

    answerWith(Response::bytes("<html>busy</html>", "text/html"));
    // A 200 answer that is not JSON fails as a request failure, while `diagnose` still reports
    // status 200 and the body.
    EXPECT_THROW(transcribed(), Transcriber::RequestFailed);
    EXPECT_EQ(diagnosed(), (Diagnosis{200, {}, QStringLiteral("<html>busy</html>"), std::nullopt}));
}

TEST_F(TranscriberTest, AnotherStatusFailsWithItsNumberAndTheDiagnosisKeepsTheBody) {
    // The body is longer than the 300-character excerpt, so the excerpt below is its first 300
    // bytes.
    const QByteArray body = R"({"text":" partial ","detail":")" + QByteArray(400, 'e') + "\"}";
    answerWith(Response::json(body, 503));
    try {
        transcribed();
        ADD_FAILURE() << "a 503 answer was taken";
    } catch (const QuorvaneError& error) {
        EXPECT_EQ(error, (QuorvaneError{2, QStringLiteral("Transcription failed (HTTP 503)")}));
    }
    // Even on a 503 the diagnosis reads and trims the text, giving "partial", while `transcribe`
    // throws with only the status.
    EXPECT_EQ(diagnosed(),
              (Diagnosis{503, QStringLiteral("partial"), QString::fromUtf8(body.left(300)), std::nullopt}));
}

TEST_F(TranscriberTest, TheRecogniserCheckGivesTheReasonOnlyOfAnEngineThatCannotTranscribe) {
    const auto checked = [] {
        auto future = RecogniserCheck::run();
        EXPECT_TRUE(awaitFuture(future));
        return future.result();
    };
    answerWith(Response::json(R"({"detail":"the dictation model in /m did not load: x is missing"})", 503));
    // Only a 503 carrying a detail yields a reason, and the detail is given as it stands.
    EXPECT_EQ(checked(), QStringLiteral("the dictation model in /m did not load: x is missing"));
    // A reason longer than the excerpt is cut, not lost.
    answerWith(Response::json(R"({"detail":")" + QByteArray(400, 'r') + "\"}", 503));
    // The body begins with an 11-character `{"detail":"`, so a 300-character excerpt holds 289 r's
    // and no closing quote, and the reason is still read from it.
    EXPECT_EQ(checked(), QString(300 - 11, QLatin1Char('r')));
    answerWith(Response::json(R"({"text":""})"));
    // A working answer and a 500 give no reason, so only a 503 marks an engine that cannot
    // transcribe.
    EXPECT_EQ(checked(), std::nullopt);
    answerWith(Response::json(R"({"detail":"busy"})", 500));
    EXPECT_EQ(checked(), std::nullopt);
}

TEST_F(TranscriberTest, ABodyThatIsNotUtf8IsNamedByItsLength) {
    answerWith(Response::bytes(QByteArray("\xff\xfe\xfd\xc3\x28\xa0\xa1\xe2\x28\xa1\xf0\x90", 12), "audio/wav", 500));
    const Diagnosis diagnosis = diagnosed();
    EXPECT_EQ(diagnosis.status, 500);
    // Bytes that do not decode as UTF-8 are replaced by a note of their count, 12 here.
    EXPECT_EQ(diagnosis.bodyExcerpt, QStringLiteral("<non-text 12 bytes>"));
}

TEST_F(TranscriberTest, NoAnswerFailsTheRequest) {
    server.on("POST", "/v1/audio/transcriptions", [](const auto&) {
        Response late = Response::json(R"({"text":"late"})");
        late.delayMs = 3000;
        return late;
    });
    // The answer comes after 3 s but the timeout is 0.2 s, so the request fails and the diagnosis
    // has no status, shown as -1.
    EXPECT_THROW(transcribed(0.2), Transcriber::RequestFailed);
    EXPECT_EQ(diagnosed(0.2).status, -1);

    server.close();
    // With the server closed the connection is refused: status -1, no transcript or body, and a
    // non-empty error text.
    EXPECT_THROW(transcribed(), Transcriber::RequestFailed);
    const Diagnosis refused = diagnosed();
    EXPECT_EQ(refused.status, -1);
    EXPECT_TRUE(refused.transcript.isEmpty());
    EXPECT_TRUE(refused.bodyExcerpt.isEmpty());
    ASSERT_TRUE(refused.error.has_value());
    EXPECT_FALSE(refused.error->isEmpty());
}

TEST_F(TranscriberTest, ACancelledRequestEndsAtOnceWithoutItsAnswer) {
    // The first take's answer would take a minute; later ones come at once.
    int asked = 0;
    server.on("POST", "/v1/audio/transcriptions", [&asked](const auto&) {
        Response response = Response::json(asked == 0 ? R"({"text":"preview"})" : R"({"text":"final"})");
        // `asked++` makes only the first request wait 60 s; every later one is answered at once.
        response.delayMs = asked++ == 0 ? 60000 : 0;
        return response;
    });
    const auto failure = [](QFuture<QString> future) -> QString {
        try {
            future.result();
        } catch (const Transcriber::RequestFailed& failed) {
            return failed.message;
        }
        return QStringLiteral("answered");
    };

    CancelToken preview;
    auto previewText = Transcriber::transcribe(take, 120, preview);
    // Cancel only once the request has reached the server, so it is the in-flight path that is
    // tested.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.requests().size() == 1; }, 10000));
    preview.cancel();
    // Cancelling does not complete the future inside the call; it ends shortly after, on its own.
    EXPECT_FALSE(previewText.isFinished()) << "the answer never arrives inside cancel()";
    ASSERT_TRUE(awaitFuture(previewText, 10000));
    EXPECT_EQ(failure(previewText), QStringLiteral("The request was cancelled."));
    // The cancelled request does not hold up the next one, which gets "final" at once.
    EXPECT_EQ(transcribed(), QStringLiteral("final"));

    // A token cancelled before the call sends nothing.
    auto unsent = Transcriber::transcribe(take, 10, preview);
    ASSERT_TRUE(awaitFuture(unsent));
    EXPECT_EQ(failure(unsent), QStringLiteral("The request was cancelled."));
    // Still two requests: the token stays cancelled, so the third call failed before sending
    // anything.
    EXPECT_EQ(server.requests().size(), 2);

    // Cancelling after the answer changes nothing.
    CancelToken late;
    auto answered = Transcriber::transcribe(take, 10, late);
    ASSERT_TRUE(awaitFuture(answered));
    // The future has already finished, so cancelling now leaves its text in place.
    late.cancel();
    EXPECT_EQ(answered.result(), QStringLiteral("final"));
}

TEST_F(TranscriberTest, TheServerWarmUpSpeaksThenTranscribesHalfASecondOfSilence) {
    // The speech request fails with 500, yet the warm-up still goes on to the transcription.
    server.on("POST", "/v1/audio/speech", [](const auto&) { return Response::json("{}", 500); });
    answerWith(Response::json(R"({"text":""})"));
    MlxServer engine;
    auto warmed = engine.warmUp();
    ASSERT_TRUE(awaitFuture(warmed));

    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].path, "/v1/audio/speech");
    const auto& transcription = server.requests()[1];
    const QByteArray type = transcription.header("content-type");
    // The second request carries 8000 zero samples encoded as WAV, under the boundary the client
    // picked.
    EXPECT_EQ(transcription.body,
              Transcriber::multipartBody(WavData::encode(QList<float>(8000, 0.0f)), MlxServer::parakeetModelRef(),
                                         QString::fromUtf8(type.mid(type.indexOf('=') + 1))));

    // Nothing listening: the warm-up still ends, quietly.
    server.close();
    auto unanswered = engine.warmUp();
    // The future still finishes when nothing listens; the warm-up is not expected to throw.
    EXPECT_TRUE(awaitFuture(unanswered));
}

} // namespace
