/*
 * Frees an engine port that is held by a listener left over from an earlier launch. The listener
 * is replaced only when it belongs to this account, its command is a python from the engine root's
 * mlx-venv or llm-venv, and the keep test does not spare it. Replacing means terminating it, then
 * killing it if it outlives kTerminationChecks looks. replaceIfStale runs replaceIfStaleNow on the
 * worker pool. ListenerVerdicts remembers each spared listener, so a later call can skip the port
 * search while the same process still holds the same socket. True means no listener is left on the
 * port.
 */
#include "engine/StaleEngine.h"

#include "engine/ForeignListener.h"
#include "engine/MlxServer.h"
#include "platform/Platform.h"
#include "platform/ProcessTable.h"
#include "platform/UserAccount.h"
#include "support/WorkerPool.h"

#include <QDir>
#include <QThread>

#include <optional>

namespace StaleEngine {

namespace {

void sleepFor(std::chrono::milliseconds interval) { QThread::msleep(static_cast<unsigned long>(interval.count())); }

// Whether the listener remembered for `port` still holds it: the same process
// (its id alive with the same start time) still has the same listening socket.
// Costs a look at that one process, not a search of every process for the
// port's listener.
bool rememberedStillListens(const ProcessTable& processes, const ListenerVerdicts& verdicts, quint16 port,
                            const QString& root) {
    const std::optional<ListenerVerdicts::Listener> known = verdicts.remembered(port);
    return known && known->engineRoot == root && processes.startTime(known->pid) == known->startTime
           && processes.holds(known->pid, known->socket);
}

} // namespace

bool replaceIfStaleNow(ProcessTable& processes, quint16 port, const KeepTest& keep, const QString& engineRoot,
                       std::chrono::milliseconds checkInterval, ListenerVerdicts* verdicts) {
    // Another account's listener is not this program's to end, whatever it runs.
    if (const UserAccount* account = Platform::current().userAccount;
        account && ForeignListener::holds(processes, account->id(), port))
        return false;
    // An empty engineRoot means MlxServer's root. Cleaning the path keeps the comparison with the
    // remembered root and the command prefix from depending on trailing or doubled separators.
    const QString root = QDir::cleanPath(engineRoot.isEmpty() ? MlxServer::engineRoot() : engineRoot);
    if (verdicts && rememberedStillListens(processes, *verdicts, port, root))
        return false;
    // With no listener at all there is nothing to replace, and the port counts as free.
    const std::optional<ProcessTable::Listener> holder = processes.listener(port);
    if (!holder)
        return true;
    const qint32 pid = holder->pid;
    // Every path that spares the holder remembers it along with its start time, so the next call
    // only has to look at this one process. If the start time cannot be read, nothing is
    // remembered.
    const auto leave = [&] {
        if (const std::optional<quint64> started = processes.startTime(pid); verdicts && started)
            verdicts->remember(port, {holder->socket, pid, *started, root});
        return false;
    };

    const auto command = processes.commandLine(pid);
    // When the command line cannot be read, the holder is spared.
    if (!command)
        return leave();
    // Only a python from one of the two environments under this root counts as an engine. For
    // example, with root /x, a command starting /x/mlx-venv/bin/python3 matches.
    if (!command->startsWith(root + QStringLiteral("/mlx-venv/bin/python"))
        && !command->startsWith(root + QStringLiteral("/llm-venv/bin/python")))
        return leave();
    if (keep && keep(*command))
        return leave();

    // The remembered verdict is dropped before the listener is ended, since that listener will not
    // hold the port again.
    if (verdicts)
        verdicts->forget(port);
    MlxServer::note(QStringLiteral("replacing an engine left from an earlier launch (pid %1)").arg(pid));
    processes.terminate(pid);
    // Checks kTerminationChecks times, one interval apart, whether the process has exited. If it
    // is still alive after that, it is killed, and one last look follows after two intervals.
    for (int check = 0; check < kTerminationChecks; ++check) {
        sleepFor(checkInterval);
        if (!processes.isAlive(pid))
            return true;
    }
    processes.kill(pid);
    sleepFor(checkInterval * 2);
    return !processes.isAlive(pid);
}

QFuture<bool> replaceIfStale(quint16 port, KeepTest keep, QString engineRoot, std::chrono::milliseconds checkInterval,
                             std::shared_ptr<ListenerVerdicts> verdicts) {
    // Without a process table the port cannot be looked into, so it is reported as free.
    ProcessTable* processes = Platform::current().processTable;
    if (!processes)
        return QtFuture::makeReadyFuture(true);
    // The root is resolved on the calling thread, so the worker receives a fixed path.
    if (engineRoot.isEmpty())
        engineRoot = MlxServer::engineRoot();
    return WorkerPool::run(
        [processes, port, keep = std::move(keep), engineRoot, checkInterval, verdicts = std::move(verdicts)] {
            return replaceIfStaleNow(*processes, port, keep, engineRoot, checkInterval, verdicts.get());
        });
}

} // namespace StaleEngine
