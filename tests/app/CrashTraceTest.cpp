// The crash record and the sanitizers: in a sanitizer build the sanitizer's
// handler is installed before the program's, and a fault must still reach
// it, or the report that names the fault's place is lost. And an abort in a
// library on one of the program's threads (a failed assertion) leaves where
// it was: the thread and its frames.
#include "app/CrashTrace.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

// The exit status of the handler that was there before.
constexpr int kHandedOn = 42;

void earlierHandler(int, siginfo_t* info, void*) { _exit(info->si_code > 0 ? kHandedOn : 1); }

// Writes to a page that may not be written: a fault the processor raises.
void fault() {
    void* page = ::mmap(nullptr, size_t(::sysconf(_SC_PAGESIZE)), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

TEST(CrashTraceTest, AFaultLeavesItsRecordAndGoesOnToTheHandlerThereWasBefore) {
    TempFolder folder;
    EXPECT_EXIT(
        {
            struct sigaction earlier {};
            earlier.sa_sigaction = earlierHandler;
            earlier.sa_flags = SA_SIGINFO;
            sigemptyset(&earlier.sa_mask);
            ::sigaction(SIGSEGV, &earlier, nullptr);
            CrashTrace::install(folder.path(), QStringLiteral("1.2.3"));
            fault();
        },
        testing::ExitedWithCode(kHandedOn), "");
    const QByteArray record = folder.read(QLatin1String(CrashTrace::kFileName));
    const QList<QByteArray> lines = record.split('\n');
    ASSERT_GE(lines.size(), 3) << record.toStdString();
    EXPECT_TRUE(lines[0].endsWith(" Quorvane 1.2.3 ended by signal 11 (SIGSEGV)")) << record.toStdString();
    EXPECT_TRUE(lines[1].startsWith("thread ")) << record.toStdString();
    EXPECT_TRUE(record.endsWith("]\n")) << record.toStdString();
}

TEST(CrashTraceTest, AnAbortOnAThreadLeavesTheThreadAndTheFramesItDiedIn) {
    TempFolder folder;
    EXPECT_EXIT(
        {
            CrashTrace::install(folder.path(), QStringLiteral("1.2.3"));
            std::thread([] {
                ::pthread_setname_np(::pthread_self(), "sound loop");
                std::abort();
            }).join();
        },
        testing::KilledBySignal(SIGABRT), "");
    const QByteArray record = folder.read(QLatin1String(CrashTrace::kFileName));
    const QList<QByteArray> lines = record.split('\n');
    ASSERT_GE(lines.size(), 3) << record.toStdString();
    EXPECT_TRUE(lines[0].endsWith(" Quorvane 1.2.3 ended by signal 6 (SIGABRT)")) << record.toStdString();
    EXPECT_TRUE(lines[1].startsWith("thread ") && lines[1].endsWith(" \"sound loop\"")) << record.toStdString();
    // Each frame a line, named as the dynamic linker names it: abort() is
    // among them.
    EXPECT_TRUE(record.contains("(abort+0x")) << record.toStdString();
}

} // namespace
