/*
 * Tests ProcProcessTable, which answers from the kernel's tables which process listens on a port,
 * which accounts do, who holds each end of a connection, and a process's command line, start time
 * and liveness. Each query is checked against two instances: one with the default socket source
 * and one set to the kernel's text tables. A Python child started by startListener is the usual
 * subject; TearDown kills it if it still runs. A page-fault counter over collected children shows
 * that the queries run no program.
 */
#include "platform/linux/ProcProcessTable.h"
#include "support/OtherAccountListener.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <limits>
#include <ostream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Lets GoogleTest show a connection's far end as its fields.
void PrintTo(const ProcessTable::ConnectionEnd& end, std::ostream* out) {
    *out << "{socket " << end.socket << ", account " << end.account << '}';
}

namespace {

// A program listening on a free loopback port until it is stopped, printing
// the port; a "stubborn" one ignores SIGTERM, an "ipv6" one listens on ::1.
const char* kListenerProgram = R"(
import signal, socket, sys, time
kind = sys.argv[1]
if kind == "stubborn":
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
family, host = (socket.AF_INET6, "::1") if kind == "ipv6" else (socket.AF_INET, "127.0.0.1")
s = socket.socket(family)
s.bind((host, 0))
s.listen()
print(s.getsockname()[1], flush=True)
time.sleep(120)
)";
// The listener runs under this interpreter, so its path is the first word of the expected command
// line.
const QString kPython = QStringLiteral("/usr/bin/python3");

// Page faults of the children this process has waited for: any program run
// and collected adds to them.
long childPageFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    // Counts only children already waited for; the running listener is not one of them, so the sum
    // changes only if a query runs and collects a program.
    return usage.ru_minflt + usage.ru_majflt;
}

class ProcProcessTableTest : public testing::Test {
protected:
    void TearDown() override {
        // Kills a child that a failed assertion left running.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Starts the listener and returns its port, 0 when it did not start.
    quint16 startListener(const char* kind) {
        process.start(kPython,
                      {QStringLiteral("-c"), QString::fromLatin1(kListenerProgram), QString::fromLatin1(kind)});
        // Returns 0 when the child prints nothing within 10 s; an unparsable line also yields 0
        // through toUInt.
        if (!process.waitForReadyRead(10000))
            return 0;
        return quint16(process.readLine().trimmed().toUInt());
    }

    qint32 pid() const { return qint32(process.processId()); }

    ProcProcessTable table;
    // The same from the kernel's text tables, which answer where the kernel's
    // socket diagnostics do not.
    ProcProcessTable textTables{ProcProcessTable::SocketTables::TextTables};
    QProcess process;
};

TEST_F(ProcProcessTableTest, TheListenerAndItsCommandLineComeFromTheKernelTablesWithoutRunningAProgram) {
    // Both address families, so both the IPv4 and the IPv6 tables are read.
    for (const char* kind : {"plain", "ipv6"}) {
        SCOPED_TRACE(kind);
        const quint16 port = startListener(kind);
        ASSERT_NE(port, 0);
        // Taken after the listener started, so only the queries below can move the count.
        const long faultsBefore = childPageFaults();
        const auto listener = table.listener(port);
        ASSERT_TRUE(listener.has_value());
        EXPECT_EQ(listener->pid, pid());
        EXPECT_EQ(textTables.listener(port), listener);
        EXPECT_EQ(table.listenerAccounts(port), QList<quint32>{quint32(::getuid())});
        EXPECT_EQ(textTables.listenerAccounts(port), QList<quint32>{quint32(::getuid())});
        EXPECT_TRUE(table.holds(pid(), listener->socket));
        EXPECT_FALSE(table.holds(qint32(::getpid()), listener->socket));
        // The arguments are joined with single spaces and no quoting, so the multi-line program
        // text appears verbatim.
        EXPECT_EQ(table.commandLine(pid()), kPython + QStringLiteral(" -c ") + QString::fromLatin1(kListenerProgram)
                                                + QLatin1Char(' ') + QString::fromLatin1(kind));
        const auto started = table.startTime(pid());
        ASSERT_TRUE(started.has_value());
        // A second read gives the same start time.
        EXPECT_EQ(table.startTime(pid()), started);
        EXPECT_TRUE(table.isAlive(pid()));
        EXPECT_EQ(childPageFaults(), faultsBefore) << "a program was run and collected";

        // The id is kept before the kill; once waitForFinished has collected the child, every
        // lookup for it must come back empty.
        const qint32 ended = pid();
        process.kill();
        process.waitForFinished();
        EXPECT_EQ(table.listener(port), std::nullopt);
        EXPECT_EQ(table.listenerAccounts(port), QList<quint32>());
        EXPECT_EQ(textTables.listenerAccounts(port), QList<quint32>());
        EXPECT_FALSE(table.holds(ended, listener->socket));
        EXPECT_EQ(table.commandLine(ended), std::nullopt);
        EXPECT_EQ(table.startTime(ended), std::nullopt);
        EXPECT_FALSE(table.isAlive(ended));
    }
    // The largest qint32 is above any pid the kernel hands out, so no process has it.
    EXPECT_EQ(table.commandLine(std::numeric_limits<qint32>::max()), std::nullopt);
    EXPECT_EQ(table.startTime(std::numeric_limits<qint32>::max()), std::nullopt);
}

TEST_F(ProcProcessTableTest, TheListenerMayBeThisVeryProgram) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const auto listener = table.listener(server.serverPort());
    ASSERT_TRUE(listener.has_value());
    EXPECT_EQ(listener->pid, qint32(::getpid()));
    const auto command = table.commandLine(listener->pid);
    ASSERT_TRUE(command.has_value());
    // The command line begins with this program's own argv[0].
    EXPECT_TRUE(command->startsWith(QCoreApplication::arguments().constFirst())) << command->toStdString();
}

TEST_F(ProcProcessTableTest, EveryAccountListeningOnAPortOrTakingUpAConnectionIsKnownByItsUserId) {
    if (!OtherAccountListener::canStart())
        GTEST_SKIP() << "only root can run a listener as another account";
    for (const char* host : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        OtherAccountListener other;
        const quint16 port = other.start(QString::fromLatin1(host), 0);
        ASSERT_NE(port, 0);
        // The listener's socket belongs to OtherAccountListener::kAccount, not to the account
        // running the test.
        EXPECT_EQ(table.listenerAccounts(port), QList<quint32>{OtherAccountListener::kAccount});
        EXPECT_EQ(textTables.listenerAccounts(port), QList<quint32>{OtherAccountListener::kAccount});
        QTcpSocket client;
        client.connectToHost(QHostAddress(QString::fromLatin1(host)), port);
        ASSERT_TRUE(client.waitForConnected(5000));
        const ProcessTable::Endpoint far{QHostAddress(QString::fromLatin1(host)), port};
        const ProcessTable::Endpoint near{client.localAddress(), client.localPort()};
        // Taken up on the other account's own time.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return table.connectionEnd(far, near).value_or(ProcessTable::ConnectionEnd{}).socket != 0; }, 5000));
        for (const ProcProcessTable* tables : {&table, &textTables}) {
            const auto end = tables->connectionEnd(far, near);
            ASSERT_TRUE(end.has_value());
            EXPECT_NE(end->socket, 0U);
            EXPECT_EQ(end->account, OtherAccountListener::kAccount);
        }
        // A socket of this account on the same port hides the other one's from nobody.
        const bool ipv6 = QByteArray(host) == "::1";
        QTcpServer own;
        ASSERT_TRUE(own.listen(QHostAddress(ipv6 ? QHostAddress::LocalHost : QHostAddress::LocalHostIPv6), port));
        for (const ProcProcessTable* tables : {&table, &textTables}) {
            QList<quint32> both = tables->listenerAccounts(port);
            // Sorted because the table's order is not fixed; as root, getuid() is 0 and sorts
            // before kAccount.
            std::sort(both.begin(), both.end());
            EXPECT_EQ(both, (QList<quint32>{quint32(::getuid()), OtherAccountListener::kAccount}));
        }
        EXPECT_TRUE(other.running());
    }
}

// The kernel's identifier of a socket this program holds.
quint64 inodeOf(const QAbstractSocket& socket) {
    struct stat status {};
    // fstat on a socket gives the inode the kernel tables list for it; 0 when fstat fails.
    return ::fstat(int(socket.socketDescriptor()), &status) == 0 ? quint64(status.st_ino) : 0;
}

TEST_F(ProcProcessTableTest, TheFarEndOfAConnectionIsKnownOnceAProcessHasTakenItUp) {
    using End = ProcessTable::ConnectionEnd;
    const quint32 own = quint32(::getuid());
    // Listening on ::1, on 127.0.0.1, and on every address of both families
    // (shown as 0.0.0.0), where an IPv4 connection is taken up by an IPv6 socket.
    for (const auto& [listenOn, connectTo] :
         {std::pair{QHostAddress(QHostAddress::LocalHostIPv6), QHostAddress(QHostAddress::LocalHostIPv6)},
          std::pair{QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHost)},
          std::pair{QHostAddress(QHostAddress::Any), QHostAddress(QHostAddress::LocalHost)}}) {
        SCOPED_TRACE(listenOn.toString().toStdString());
        QTcpServer server;
        ASSERT_TRUE(server.listen(listenOn));
        QTcpSocket client;
        client.connectToHost(connectTo, server.serverPort());
        ASSERT_TRUE(client.waitForConnected(5000));
        const ProcessTable::Endpoint far{connectTo, server.serverPort()};
        const ProcessTable::Endpoint near{client.localAddress(), client.localPort()};
        for (const ProcProcessTable* tables : {&table, &textTables}) {
            const std::optional<End> waiting = tables->connectionEnd(far, near);
            ASSERT_TRUE(waiting.has_value());
            // Before accept, the connection sits in the backlog with no socket inode of its own.
            EXPECT_EQ(waiting->socket, 0U) << "still in the listener's queue";
        }
        ASSERT_TRUE(server.waitForNewConnection(5000));
        QTcpSocket* taken = server.nextPendingConnection();
        for (const ProcProcessTable* tables : {&table, &textTables}) {
            EXPECT_EQ(tables->connectionEnd(far, near), (End{inodeOf(*taken), own}));
            // Swapping the endpoints looks up the client's end of the same connection.
            EXPECT_EQ(tables->connectionEnd(near, far), (End{inodeOf(client), own}));
            // Flipping the lowest port bit, for example 50001 to 50000, names an endpoint with no
            // connection, which must give nullopt.
            EXPECT_EQ(tables->connectionEnd(far, {near.address, quint16(near.port ^ 1)}), std::nullopt);
        }
    }
}

// The ends a process holds; other tests' closed connections may share a port
// while they wait out their close, held by none.
static QList<ProcessTable::ConnectionEnd> heldOnly(const QList<ProcessTable::ConnectionEnd>& ends) {
    QList<ProcessTable::ConnectionEnd> held;
    // Keeps only ends that a process holds.
    std::copy_if(ends.begin(), ends.end(), std::back_inserter(held), [](const auto& end) { return end.socket != 0; });
    return held;
}

// What keeps a server from binding a port: every socket but the listener
// that has it as its own, held by a process or, once closed first, by none.
TEST_F(ProcProcessTableTest, TheConnectionsFromAPortAreKnownWithTheirHoldersButNotItsListener) {
    using End = ProcessTable::ConnectionEnd;
    const quint32 own = quint32(::getuid());
    for (const QHostAddress& host :
         {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        SCOPED_TRACE(host.toString().toStdString());
        QTcpServer server;
        ASSERT_TRUE(server.listen(host));
        QTcpSocket client;
        client.connectToHost(host, server.serverPort());
        ASSERT_TRUE(client.waitForConnected(5000));
        ASSERT_TRUE(server.waitForNewConnection(5000));
        QTcpSocket* taken = server.nextPendingConnection();
        for (const ProcProcessTable* tables : {&table, &textTables}) {
            // A port's connections include only the sockets whose local port it is; for the
            // server's port that is the accepted socket, not the listener.
            EXPECT_EQ(heldOnly(tables->connectionsFrom(client.localPort())), QList<End>{(End{inodeOf(client), own})});
            EXPECT_EQ(heldOnly(tables->connectionsFrom(server.serverPort())), QList<End>{(End{inodeOf(*taken), own})});
        }
        EXPECT_TRUE(table.holds(qint32(::getpid()), inodeOf(client)));

        // Closed by the client first, its end waits out the close held by no process.
        const quint16 closed = client.localPort();
        client.disconnectFromHost();
        // The client closed first, so its end stays in the kernel's tables with no process holding
        // it.
        ASSERT_TRUE(taken->waitForDisconnected(5000));
        for (const ProcProcessTable* tables : {&table, &textTables}) {
            const QList<End> ends = tables->connectionsFrom(closed);
            EXPECT_FALSE(ends.isEmpty());
            EXPECT_EQ(heldOnly(ends), QList<End>{});
        }
    }
}

TEST_F(ProcProcessTableTest, AnEndedProcessNotYetCollectedIsNotAlive) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child exits at once and stays a zombie until waitpid below.
    if (child == 0)
        ::_exit(0);
    const QString stat = QStringLiteral("/proc/%1/stat").arg(child);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QFile file(stat);
            // In /proc/<pid>/stat the state follows the parenthesised command name; Z is a zombie.
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(") Z ");
        },
        5000));
    EXPECT_FALSE(table.isAlive(child));
    EXPECT_EQ(table.commandLine(child), std::nullopt);
    ::waitpid(child, nullptr, 0);
    // Signal 0 sent to id 0 targets the caller's process group and succeeds, so id 0 must be ruled
    // out separately.
    EXPECT_FALSE(table.isAlive(0)) << "an id of 0 names this program's process group";
}

TEST_F(ProcProcessTableTest, TerminateAsksAndKillEnds) {
    ASSERT_NE(startListener("plain"), 0);
    table.terminate(pid());
    ASSERT_TRUE(process.waitForFinished(5000));
    // QProcess reports a death by signal as CrashExit, with the signal number as the exit code.
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(process.exitCode(), SIGTERM);

    ASSERT_NE(startListener("stubborn"), 0);
    table.terminate(pid());
    // The stubborn listener ignores SIGTERM, so only kill ends it.
    table.kill(pid());
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(process.exitCode(), SIGKILL) << "the stubborn one ignored SIGTERM";
}

} // namespace
