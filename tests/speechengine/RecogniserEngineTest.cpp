// The real engine's recogniser behind the program's own clients: what a user
// says as numbers keeps the meaning of each number style, and a damaged model
// is reported at once and set aside for the next start's set-up.
#include "cleanup/CleanupEngine.h"
#include "engine/EngineBootstrap.h"
#include "engine/MlxServer.h"
#include "engine/ModelDownload.h"
#include "engine/ModelTable.h"
#include "engine/RecogniserCheck.h"
#include "engine/Transcriber.h"
#include "platform/Platform.h"
#include "platform/linux/PasswdUserAccount.h"
#include "platform/linux/PdeathsigChildProcesses.h"
#include "platform/linux/ProcProcessTable.h"
#include "support/Await.h"
#include "support/PortLock.h"
#include "support/QuorvaneError.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/TestEngine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>

namespace {

constexpr int kReadyMs = 90000;
constexpr int kTakeMs = 60000;

QByteArray spoken(const QString& text) {
    TempFolder folder;
    QProcess::execute(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("slt"), QStringLiteral("-t"),
                                                text, QStringLiteral("-o"), folder.file(QStringLiteral("take.wav"))});
    return folder.read(QStringLiteral("take.wav"));
}

QByteArray engineLog() {
    QFile log(MlxServer::logFile());
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

class RecogniserEngineTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(TestEngine::folder().isEmpty());
        QFile::remove(MlxServer::logFile());
        Platform services = Platform::current();
        services.processTable = &processes;
        services.childProcesses = &children;
        services.userAccount = &account;
        previous = Platform::install(services);
    }
    void TearDown() override {
        server.stop();
        Platform::install(previous);
        if (HasFailure())
            std::cerr << "engine log:\n" << engineLog().constData();
    }

    // Starts the engine of the folder `root` and waits until it answers.
    void start(const QString& root) {
        environment.set("QV_ENGINE_ROOT", QFile::encodeName(root));
        auto ready = server.ensureReady();
        ASSERT_TRUE(awaitFuture(ready, kReadyMs));
        ASSERT_TRUE(ready.result());
    }

    QString heard(const QString& said) {
        auto text = Transcriber::transcribe(spoken(said), 60);
        return awaitFuture(text, kTakeMs) && text.resultCount() > 0 ? text.result() : QStringLiteral("<nothing>");
    }

    PortLock portLock{MlxServer::port};
    ProcProcessTable processes;
    PdeathsigChildProcesses children;
    PasswdUserAccount account;
    Platform previous;
    ScopedEnvironment environment;
    MlxServer server;
};

TEST_F(RecogniserEngineTest, NumbersSaidAsWordsKeepTheMeaningOfEachNumberStyle) {
    start(TestEngine::folder());
    // The model writes "$80", "25%" or a telephone number in digits when it
    // likes; the engine gives them back as said, and each style decides.
    const QString money = heard(QStringLiteral("it costs eighty dollars"));
    EXPECT_TRUE(money.contains(QStringLiteral("eighty dollars"))) << money.toStdString();
    EXPECT_TRUE(CleanupEngine::digitizeNumbers(money, NumberStyle::Words).contains(QStringLiteral("eighty dollars")));
    EXPECT_TRUE(CleanupEngine::digitizeNumbers(money, NumberStyle::Smart).contains(QStringLiteral("eighty dollars")));
    EXPECT_TRUE(CleanupEngine::digitizeNumbers(money, NumberStyle::Digits).contains(QStringLiteral("$80")));

    const QString share = heard(QStringLiteral("we sold twenty five percent more than last year"));
    EXPECT_TRUE(share.contains(QRegularExpression(QStringLiteral("twenty[- ]five percent")))) << share.toStdString();
    const QString shareInWords = CleanupEngine::digitizeNumbers(share, NumberStyle::Words);
    EXPECT_TRUE(shareInWords.contains(QStringLiteral("percent")) && !shareInWords.contains(QLatin1Char('%')))
        << shareInWords.toStdString();
    EXPECT_TRUE(CleanupEngine::digitizeNumbers(share, NumberStyle::Smart).contains(QStringLiteral("25%")));
    EXPECT_TRUE(CleanupEngine::digitizeNumbers(share, NumberStyle::Digits).contains(QStringLiteral("25%")));

    // Digits said one by one become one number in every style.
    const QString phone = heard(QStringLiteral("my number is four one five five five five one two one two"));
    EXPECT_TRUE(phone.startsWith(QStringLiteral("My number is four one five five"))) << phone.toStdString();
    for (NumberStyle style : {NumberStyle::Words, NumberStyle::Smart, NumberStyle::Digits}) {
        const QString written = CleanupEngine::digitizeNumbers(phone, style);
        EXPECT_TRUE(written.contains(QRegularExpression(QStringLiteral("^My number is 41555\\d{3,}$"))))
            << toString(style).toStdString() << ": " << written.toStdString();
    }
}

TEST_F(RecogniserEngineTest, ADamagedModelIsReportedAtOnceAndSetAsideForTheNextStartsSetUp) {
    // An engine folder of its own: the test engine's environment and a copy of
    // its model with one network damaged in the middle, its size unchanged.
    TempFolder root;
    ASSERT_TRUE(QFile::link(TestEngine::folder() + QStringLiteral("/mlx-venv"), root.file(QStringLiteral("mlx-venv"))));
    const QString from = TestEngine::folder() + QStringLiteral("/models/") + QLatin1String(ModelTable::kModelName);
    const QString model = root.file(QStringLiteral("models/") + QLatin1String(ModelTable::kModelName));
    ASSERT_TRUE(QDir().mkpath(model));
    for (const ModelFile& file : ModelTable::files())
        ASSERT_TRUE(QFile::copy(from + QLatin1Char('/') + file.name, model + QLatin1Char('/') + file.name));
    QFile network(model + QStringLiteral("/decoder_model_merged.onnx"));
    ASSERT_TRUE(network.open(QIODevice::ReadWrite));
    ASSERT_TRUE(network.seek(network.size() / 2));
    ASSERT_EQ(network.write(QByteArray(4096, '\xff')), 4096);
    network.close();
    ASSERT_TRUE(ModelDownload::complete(model, ModelTable::files()));

    start(root.path());
    auto check = RecogniserCheck::run();
    ASSERT_TRUE(awaitFuture(check, kTakeMs));
    ASSERT_TRUE(check.result().has_value());
    const QString reason = *check.result();
    EXPECT_TRUE(reason.contains(QStringLiteral("decoder_model_merged.onnx is damaged"))) << reason.toStdString();
    EXPECT_TRUE(engineLog().contains("the recogniser did not load: the dictation model in "));
    // A take is refused with the reason, never answered with an empty text.
    auto take = Transcriber::transcribe(spoken(QStringLiteral("hello there")), 60);
    ASSERT_TRUE(awaitFuture(take, kTakeMs));
    EXPECT_THROW((void)take.result(), QuorvaneError);
    // The next start's set-up finds the file missing and fetches it again.
    EXPECT_FALSE(ModelDownload::complete(model, ModelTable::files()));

    EngineBootstrap bootstrap(EngineBootstrap::Setup::defaults(), {});
    bootstrap.reportUnusable(reason);
    EXPECT_EQ(bootstrap.stage(), EngineBootstrap::Stage::Failed);
    EXPECT_EQ(bootstrap.failureMessage(),
              QStringLiteral("Dictation cannot work yet: %1. Quorvane repairs the speech engine at its next start; "
                             "choose Start Over to repair it now.")
                  .arg(reason));
}

} // namespace
