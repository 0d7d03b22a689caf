// The crash line and the sanitizers: in a sanitizer build the sanitizer's
// handler is installed before the program's, and a fault must still reach
// it, or the report that names the fault's place is lost.
#include "app/CrashTrace.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/mman.h>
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

TEST(CrashTraceTest, AFaultLeavesItsLineAndGoesOnToTheHandlerThereWasBefore) {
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
    const QByteArray line = folder.read(QLatin1String(CrashTrace::kFileName));
    EXPECT_TRUE(line.endsWith(" Quorvane 1.2.3 ended by signal 11 (SIGSEGV)\n")) << line.toStdString();
}

} // namespace
