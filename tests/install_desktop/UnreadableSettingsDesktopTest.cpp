// The real program launched over a settings file it may not read, as after a
// run under sudo left root's file in the user's folder: it runs on its
// defaults (onboarding shows, since nothing says it was done), tells the user
// which file and why, and quits cleanly, the file byte for byte, owner and
// rights as they were and nothing beside it.
#include "support/FileModes.h"
#include "support/ProgramRun.h"
#include "support/QtPrinting.h"
#include "support/XClient.h"

#include <QDir>
#include <QProcess>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The "nobody" account's ids, standing for the account that owns the file.
constexpr uid_t kOtherAccount = 65534;
const QString kOnboardingTitle = QStringLiteral("Quorvane");

TEST(UnreadableSettingsDesktopTest, SettingsTheProgramMayNotReadAreLeftAsTheyWereAndTheUserIsTold) {
    if (qEnvironmentVariableIsEmpty("QV_DESKTOP_HARNESS"))
        GTEST_SKIP() << "run through scripts/run-tests.sh, which starts the desktop services";
    ProgramHome home(R"({"onboardingDone":true,"openWindowAtLaunch":false,"userName":"Grace",)"
                     R"("trustedPhones":["grace-phone"]})");
    // No engine: the launch goes as far as onboarding.
    const QString engine = home.mkdir(QStringLiteral("engine"));
    const QString settingsPath = home.file(QStringLiteral(".config/Quorvane/defaults.json"));
    const QByteArray settingsName = QFile::encodeName(settingsPath);
    QProcess program;
    if (::geteuid() == 0) {
        // Another account's private file. The program runs as root, as the
        // test must, but without root's right to read and search whatever
        // it likes: to it the file is as closed as to any other user.
        ASSERT_EQ(::chown(settingsName.constData(), kOtherAccount, kOtherAccount), 0);
        ASSERT_EQ(::chmod(settingsName.constData(), 0600), 0);
        program.setChildProcessModifier([] {
            if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0
                || ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)
                ::_exit(126);
        });
    } else {
        ASSERT_EQ(::chmod(settingsName.constData(), 0000), 0);
    }
    const FileState before = FileState::of(settingsPath);

    program.setProcessEnvironment(home.environment(engine));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(QUORVANE_BINARY));
    ASSERT_TRUE(program.waitForStarted(10000));
    const QByteArray told = QStringLiteral("told: Quorvane could not read your settings (%1): it is not allowed to "
                                           "read the file. Your changes are kept until Quorvane quits, but not saved.")
                                .arg(settingsPath)
                                .toUtf8();
    QByteArray output;
    const auto toldInTheLog = [&] {
        output += program.readAll();
        return output.contains(told);
    };
    // Onboarding shows once the launch has run its steps, the settings'
    // migration among them, which stores that it ran.
    XClient screen;
    const auto onboarding = [&] { return screen.windowTitled(kOnboardingTitle).has_value(); };
    (void)QTest::qWaitFor([&] { return toldInTheLog() && onboarding(); }, 20000);
    EXPECT_TRUE(toldInTheLog()) << "the program's output:\n" << output.toStdString();
    EXPECT_TRUE(onboarding()) << "the launch did not reach onboarding";
    EXPECT_TRUE(endProgram(program)) << program.readAll().toStdString();

    EXPECT_TRUE(FileState::of(settingsPath) == before)
        << "the settings file was replaced: it holds " << FileState::of(settingsPath).bytes.toStdString();
    EXPECT_EQ(QDir(QFileInfo(settingsPath).absolutePath())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("defaults.json")});
}

} // namespace
