#include "platform/linux/ProcProcessTable.h"

#include "support/FileDescriptor.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <csignal>
#include <dirent.h>
#include <unistd.h>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

constexpr char kListenState[] = "0A";
// What the kernel answers a socket diagnostics lookup that finds no socket.
constexpr int kNoSuchSocket = -ENOENT;
constexpr char kZombieState[] = "Z";

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The whole of a small /proc file; empty when it cannot be read.
QByteArray readProcFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    // /proc files report size 0: read until the end.
    return file.readAll();
}

// A socket listening on the port asked about: its inode and the account owning it.
struct ListeningSocket {
    quint64 inode = 0;
    quint32 account = 0;
};

// Which sockets of a port are asked about: its listening ones, or all the others.
enum class Kind { Listening, Other };

// The sockets of `kind` on local `port` in one table of /proc/net, as
// (inode, account); one no process holds has inode 0.
// A socket is listed once. The kernel hands its tables out a page at a time
// (and its socket dumps a message at a time), so a table that changes between
// two pieces, as a busy machine's does, may list one socket in both.
void appendOnce(QList<ProcessTable::ConnectionEnd>& sockets, const ProcessTable::ConnectionEnd& end) {
    if (end.socket == 0 || !sockets.contains(end))
        sockets.append(end);
}

void collectFromTable(const QString& table, quint16 port, Kind kind, QList<ProcessTable::ConnectionEnd>& sockets) {
    const QByteArray text = readProcFile(table);
    const QList<QByteArray> lines = text.split('\n');
    // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ..."
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 10 || (fields[3] == kListenState) != (kind == Kind::Listening))
            continue;
        const QByteArray& local = fields[1];
        bool ok = false;
        const uint localPort = local.mid(local.lastIndexOf(':') + 1).toUInt(&ok, 16);
        if (!ok || localPort != port)
            continue;
        bool accountOk = false;
        const quint32 account = fields[7].toUInt(&accountOk);
        const quint64 inode = fields[9].toULongLong(&ok);
        if (ok && accountOk)
            appendOnce(sockets, {inode, account});
    }
}

// The sockets listening on `port` in one table of /proc/net.
void collectListening(const QString& table, quint16 port, QList<ListeningSocket>& sockets) {
    QList<ProcessTable::ConnectionEnd> found;
    collectFromTable(table, port, Kind::Listening, found);
    for (const ProcessTable::ConnectionEnd& socket : found) {
        if (socket.socket != 0)
            sockets.append({socket.socket, socket.account});
    }
}

// A question to the kernel's socket diagnostics.
struct DiagQuestion {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

// A question about the TCP sockets of `family` in the states `states` (a bit
// per state); the socket asked about is left for the caller to name.
DiagQuestion tcpQuestion(int family, quint16 flags, quint32 states) {
    DiagQuestion question{};
    question.header.nlmsg_len = sizeof question;
    question.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    question.header.nlmsg_flags = flags;
    question.request.sdiag_family = quint8(family);
    question.request.sdiag_protocol = IPPROTO_TCP;
    question.request.idiag_states = states;
    return question;
}

// A link to the kernel's socket diagnostics with `question` sent on it, its
// answer to be read; below 0 when the link could not be made or the question
// not sent.
FileDescriptor askKernel(const DiagQuestion& question) {
    FileDescriptor link(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (link.get() >= 0
        && ::sendto(link.get(), &question, sizeof question, 0, reinterpret_cast<const sockaddr*>(&kernel),
                    sizeof kernel)
               != ssize_t(sizeof question))
        return FileDescriptor(-1);
    return link;
}

// Hands each socket of `family` in `states` (a bit per state) whose own port
// is `port` to `visit`, asked of the kernel's socket diagnostics; false when
// the kernel would not answer.
template <typename Visit> bool askEach(int family, quint32 states, quint16 port, Visit visit) {
    DiagQuestion question = tcpQuestion(family, NLM_F_REQUEST | NLM_F_DUMP, states);
    question.request.id.idiag_sport = htons(port);
    const FileDescriptor link = askKernel(question);
    if (link.get() < 0)
        return false;
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t received = ::recv(link.get(), buffer, sizeof buffer, 0);
        if (received <= 0)
            return false;
        // One answer holds messages one after the other, each padded to the alignment.
        for (size_t at = 0, left = size_t(received); left >= sizeof(nlmsghdr);) {
            const auto* message = reinterpret_cast<const nlmsghdr*>(buffer + at);
            if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > left)
                return false;
            if (message->nlmsg_type == NLMSG_DONE)
                return true;
            if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                return false;
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
            if ((states & (1U << socket->idiag_state)) != 0 && ntohs(socket->id.idiag_sport) == port)
                visit(*socket);
            const size_t step = std::min<size_t>(NLMSG_ALIGN(message->nlmsg_len), left);
            at += step;
            left -= step;
        }
    }
}

// The sockets of `family` listening on `port`, asked of the kernel's socket
// diagnostics, which look at listening sockets only; false when the kernel
// would not answer.
bool askListening(int family, quint16 port, QList<ListeningSocket>& sockets) {
    return askEach(family, 1U << TCP_LISTEN, port, [&sockets](const inet_diag_msg& socket) {
        if (socket.idiag_inode != 0)
            sockets.append({socket.idiag_inode, socket.idiag_uid});
    });
}

// The sockets of `family` other than listening ones whose own port is `port`.
bool askConnectionsFrom(int family, quint16 port, QList<ProcessTable::ConnectionEnd>& sockets) {
    return askEach(family, ~(1U << TCP_LISTEN), port, [&sockets](const inet_diag_msg& socket) {
        appendOnce(sockets, {socket.idiag_inode, socket.idiag_uid});
    });
}

// The address in the form of the kernel's text tables: the 32-bit words of
// the address as the machine stores them, each in upper-case hex. An IPv4
// address is also given as an IPv6 socket shows it, mapped.
QList<QByteArray> tableForms(const QHostAddress& address) {
    const auto words = [](const quint8* bytes, int count) {
        QByteArray text;
        for (int word = 0; word < count; ++word) {
            quint32 value = 0;
            std::memcpy(&value, bytes + 4 * word, sizeof value);
            text += QByteArray::number(value, 16).rightJustified(8, '0').toUpper();
        }
        return text;
    };
    bool ipv4 = false;
    const quint32 host = address.toIPv4Address(&ipv4);
    if (ipv4) {
        const quint32 network = htonl(host);
        return {words(reinterpret_cast<const quint8*>(&network), 1), words(QHostAddress(host).toIPv6Address().c, 4)};
    }
    return {words(address.toIPv6Address().c, 4)};
}

// The connection's socket from the kernel's text tables, which list every
// socket with its account and inode.
std::optional<ProcessTable::ConnectionEnd> readConnectionEnd(const ProcessTable::Endpoint& local,
                                                             const ProcessTable::Endpoint& peer) {
    const QList<QByteArray> locals = tableForms(local.address);
    const QList<QByteArray> peers = tableForms(peer.address);
    const QByteArray localPort = ':' + QByteArray::number(local.port, 16).rightJustified(4, '0').toUpper();
    const QByteArray peerPort = ':' + QByteArray::number(peer.port, 16).rightJustified(4, '0').toUpper();
    for (const QString& table : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        const QList<QByteArray> lines = readProcFile(table).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].simplified().split(' ');
            if (fields.size() < 10 || fields[3] == kListenState)
                continue;
            const auto matches = [](const QByteArray& field, const QList<QByteArray>& addresses,
                                    const QByteArray& port) {
                return field.endsWith(port) && addresses.contains(field.chopped(port.size()));
            };
            if (!matches(fields[1], locals, localPort) || !matches(fields[2], peers, peerPort))
                continue;
            bool accountOk = false;
            bool inodeOk = false;
            const quint32 account = fields[7].toUInt(&accountOk);
            const quint64 inode = fields[9].toULongLong(&inodeOk);
            if (accountOk && inodeOk)
                return ProcessTable::ConnectionEnd{inode, account};
        }
    }
    return std::nullopt;
}

// The connection's socket asked of the kernel's socket diagnostics by its
// addresses and ports, a lookup in the kernel's table of connections; the
// outer nothing when the kernel would not answer.
std::optional<std::optional<ProcessTable::ConnectionEnd>> askConnectionEnd(const ProcessTable::Endpoint& local,
                                                                           const ProcessTable::Endpoint& peer) {
    bool localIpv4 = false;
    bool peerIpv4 = false;
    const quint32 localHost = local.address.toIPv4Address(&localIpv4);
    const quint32 peerHost = peer.address.toIPv4Address(&peerIpv4);
    if (localIpv4 != peerIpv4)
        return std::optional<ProcessTable::ConnectionEnd>();
    // The kernel's lookup of an IPv4 connection also finds one taken by an IPv6 socket.
    DiagQuestion question = tcpQuestion(localIpv4 ? AF_INET : AF_INET6, NLM_F_REQUEST, ~0U);
    inet_diag_sockid& id = question.request.id;
    id.idiag_sport = htons(local.port);
    id.idiag_dport = htons(peer.port);
    if (localIpv4) {
        id.idiag_src[0] = htonl(localHost);
        id.idiag_dst[0] = htonl(peerHost);
    } else {
        std::memcpy(id.idiag_src, local.address.toIPv6Address().c, sizeof id.idiag_src);
        std::memcpy(id.idiag_dst, peer.address.toIPv6Address().c, sizeof id.idiag_dst);
    }
    id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    const FileDescriptor link = askKernel(question);
    if (link.get() < 0)
        return std::nullopt;
    alignas(nlmsghdr) char buffer[4096];
    const ssize_t received = ::recv(link.get(), buffer, sizeof buffer, 0);
    if (received < ssize_t(sizeof(nlmsghdr)))
        return std::nullopt;
    const auto* message = reinterpret_cast<const nlmsghdr*>(buffer);
    if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > size_t(received))
        return std::nullopt;
    if (message->nlmsg_type == NLMSG_ERROR && message->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
        if (static_cast<const nlmsgerr*>(NLMSG_DATA(message))->error == kNoSuchSocket)
            return std::optional<ProcessTable::ConnectionEnd>();
        return std::nullopt;
    }
    if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return std::nullopt;
    const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
    // Without the connection, the lookup may answer the port's listener instead.
    const bool same = socket->idiag_state != TCP_LISTEN && socket->id.idiag_sport == id.idiag_sport
                      && socket->id.idiag_dport == id.idiag_dport;
    if (!same)
        return std::optional<ProcessTable::ConnectionEnd>();
    return std::optional<ProcessTable::ConnectionEnd>(
        ProcessTable::ConnectionEnd{socket->idiag_inode, socket->idiag_uid});
}

// The TCP sockets listening on `port` on any local address, IPv4 and IPv6;
// empty when none.
QList<ListeningSocket> listeningSockets(ProcProcessTable::SocketTables tables, quint16 port) {
    QList<ListeningSocket> sockets;
    if (tables == ProcProcessTable::SocketTables::KernelQuery && askListening(AF_INET, port, sockets)
        && askListening(AF_INET6, port, sockets))
        return sockets;
    // Without the kernel's answer, its tables as text: these list every
    // connection too, and take a millisecond or more to read.
    sockets.clear();
    collectListening(QStringLiteral("/proc/net/tcp"), port, sockets);
    collectListening(QStringLiteral("/proc/net/tcp6"), port, sockets);
    return sockets;
}

// The inodes of `sockets`, each once.
QList<quint64> inodesOf(const QList<ListeningSocket>& sockets) {
    QList<quint64> inodes;
    for (const ListeningSocket& socket : sockets) {
        if (!inodes.contains(socket.inode))
            inodes.append(socket.inode);
    }
    return inodes;
}

// A process directory name: a positive decimal process id.
std::optional<qint32> processId(const char* name) {
    if (*name < '1' || *name > '9')
        return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(name, &end, 10);
    if (*end != '\0' || value <= 0 || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

// The socket inode a descriptor link "socket:[12345]" names, else 0.
quint64 socketOf(const char* link, ssize_t length) {
    constexpr char prefix[] = "socket:[";
    constexpr size_t prefixLength = sizeof(prefix) - 1;
    if (length <= ssize_t(prefixLength) + 1 || std::memcmp(link, prefix, prefixLength) != 0 || link[length - 1] != ']')
        return 0;
    return QByteArray(link + prefixLength, qsizetype(length - prefixLength - 1)).toULongLong();
}

// Whether process `pid` holds one of `sockets`; which one.
std::optional<quint64> heldBy(qint32 pid, const QList<quint64>& sockets) {
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd";
    const DirHandle descriptors(::opendir(folder.constData()));
    if (!descriptors)
        return std::nullopt; // gone, or another user's
    const int folderFd = ::dirfd(descriptors.get());
    char link[64];
    while (const dirent* entry = ::readdir(descriptors.get())) {
        if (entry->d_name[0] == '.')
            continue;
        const ssize_t length = ::readlinkat(folderFd, entry->d_name, link, sizeof link);
        if (length <= 0 || length == ssize_t(sizeof link))
            continue;
        const quint64 inode = socketOf(link, length);
        if (inode != 0 && sockets.contains(inode))
            return inode;
    }
    return std::nullopt;
}

// The lowest process id holding one of `sockets`, and the socket it holds.
std::optional<ProcessTable::Listener> holderOf(const QList<quint64>& sockets) {
    if (sockets.isEmpty())
        return std::nullopt;
    const DirHandle processes(::opendir("/proc"));
    if (!processes)
        return std::nullopt;
    std::optional<ProcessTable::Listener> lowest;
    while (const dirent* entry = ::readdir(processes.get())) {
        const std::optional<qint32> pid = processId(entry->d_name);
        if (!pid || (lowest && *pid > lowest->pid))
            continue;
        if (const std::optional<quint64> socket = heldBy(*pid, sockets))
            lowest = ProcessTable::Listener{*pid, *socket};
    }
    return lowest;
}

// The fields of /proc/<pid>/stat after the command name: [0] is the state
// (field 3), [19] the start time (field 22). Empty when the process is gone.
QList<QByteArray> statFields(qint32 pid) {
    const QByteArray line = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype afterName = line.lastIndexOf(')');
    if (afterName < 0)
        return {};
    return line.mid(afterName + 2).trimmed().split(' ');
}

} // namespace

std::optional<ProcessTable::Listener> ProcProcessTable::listener(quint16 port) const {
    return holderOf(inodesOf(listeningSockets(m_tables, port)));
}

QList<quint32> ProcProcessTable::listenerAccounts(quint16 port) const {
    QList<quint32> accounts;
    for (const ListeningSocket& socket : listeningSockets(m_tables, port)) {
        if (!accounts.contains(socket.account))
            accounts.append(socket.account);
    }
    return accounts;
}

std::optional<ProcessTable::ConnectionEnd> ProcProcessTable::connectionEnd(const Endpoint& local,
                                                                           const Endpoint& peer) const {
    if (m_tables == SocketTables::KernelQuery) {
        if (const auto asked = askConnectionEnd(local, peer))
            return *asked;
    }
    // Without the kernel's answer, its tables as text, which take a
    // millisecond or more to read.
    return readConnectionEnd(local, peer);
}

QList<ProcessTable::ConnectionEnd> ProcProcessTable::connectionsFrom(quint16 port) const {
    QList<ConnectionEnd> sockets;
    if (m_tables == SocketTables::KernelQuery && askConnectionsFrom(AF_INET, port, sockets)
        && askConnectionsFrom(AF_INET6, port, sockets))
        return sockets;
    sockets.clear();
    collectFromTable(QStringLiteral("/proc/net/tcp"), port, Kind::Other, sockets);
    collectFromTable(QStringLiteral("/proc/net/tcp6"), port, Kind::Other, sockets);
    return sockets;
}

bool ProcProcessTable::holds(qint32 pid, quint64 socket) const { return heldBy(pid, {socket}).has_value(); }

std::optional<QString> ProcProcessTable::commandLine(qint32 pid) const {
    QByteArray arguments = readProcFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
    arguments.replace('\0', ' ');
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = QString(utf8.decode(arguments)).trimmed();
    if (utf8.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<quint64> ProcProcessTable::startTime(qint32 pid) const {
    const QList<QByteArray> fields = statFields(pid);
    bool ok = false;
    const quint64 ticks = fields.value(19).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return ticks;
}

bool ProcProcessTable::isAlive(qint32 pid) const {
    if (pid <= 0 || ::kill(pid, 0) != 0)
        return false;
    const QList<QByteArray> fields = statFields(pid);
    return fields.isEmpty() || fields[0] != kZombieState;
}

// An id of 0 or below would signal a whole process group: never sent.
void ProcProcessTable::terminate(qint32 pid) {
    if (pid > 0)
        ::kill(pid, SIGTERM);
}

void ProcProcessTable::kill(qint32 pid) {
    if (pid > 0)
        ::kill(pid, SIGKILL);
}
