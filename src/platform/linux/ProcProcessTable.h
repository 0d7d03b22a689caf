#pragma once

#include "platform/ProcessTable.h"

// The process table read from /proc: listening sockets, the sockets of
// connections and the accounts owning them asked of the kernel's socket
// diagnostics (else read from /proc/net/tcp and /proc/net/tcp6), their
// holders from
// /proc/<pid>/fd, command lines from /proc/<pid>/cmdline and start times and
// states from /proc/<pid>/stat; ending a process by signal. Finding a port's listener walks every process folder
// (a few milliseconds on a busy desktop); asking whether a known process still
// holds a socket reads that one process's descriptors. Any thread.
class ProcProcessTable : public ProcessTable {
public:
    // Where the listening sockets are looked up: asked of the kernel, with its
    // text tables when it does not answer, or read from those tables only.
    enum class SocketTables { KernelQuery, TextTables };

    explicit ProcProcessTable(SocketTables tables = SocketTables::KernelQuery) : m_tables(tables) {}

    std::optional<Listener> listener(quint16 port) const override;
    QList<quint32> listenerAccounts(quint16 port) const override;
    std::optional<ConnectionEnd> connectionEnd(const Endpoint& local, const Endpoint& peer) const override;
    QList<ConnectionEnd> connectionsFrom(quint16 port) const override;
    bool holds(qint32 pid, quint64 socket) const override;
    std::optional<QString> commandLine(qint32 pid) const override;
    std::optional<quint64> startTime(qint32 pid) const override;
    bool isAlive(qint32 pid) const override;
    void terminate(qint32 pid) override;
    void kill(qint32 pid) override;

private:
    SocketTables m_tables;
};
