/*
 * Tests AvahiServiceAdvertiser through PhoneLink against a D-Bus system bus of the test's own and
 * an avahi-daemon confined to a network namespace that has only loopback. PrivateAvahi builds the
 * bus once for the whole suite and points DBUS_SYSTEM_BUS_ADDRESS at it. It starts and stops the
 * daemon when a test asks, and the fixture stops the daemon after every test, so each test begins
 * without one. The tests run only as root and are skipped otherwise. One test checks the announced
 * port and the rename on a name collision; the other checks that the listener outlives a missing
 * daemon and is announced again once the daemon returns.
 */
#include "platform/linux/AvahiServiceAdvertiser.h"
#include "cleanup/CleanupEngine.h"
#include "cleanup/ModeStore.h"
#include "engine/LlmServer.h"
#include "phonelink/PhoneInbox.h"
#include "phonelink/PhoneLink.h"
#include "support/Await.h"
#include "support/Defaults.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// How long the daemon may take to start or to answer.
constexpr auto kAvahiWait = 15s;

// A system bus of our own and an avahi-daemon in a network namespace with
// only loopback, so no announcement leaves the machine.
class PrivateAvahi {
public:
    // Derives a private bus configuration from the stock system.conf. It strips the elements that
    // would switch user, write a pid file, log to syslog, use a service helper or read the
    // standard service directories. It rewrites the listen address to a socket inside the temp
    // folder. It makes the includedir absolute, because the copy no longer sits next to system.d.
    PrivateAvahi() {
        QFile stock(QStringLiteral("/usr/share/dbus-1/system.conf"));
        stock.open(QIODevice::ReadOnly);
        QString config = QString::fromUtf8(stock.readAll());
        for (const char* pattern : {"<user>[^<]*</user>", "<pidfile>[^<]*</pidfile>", "<syslog/>",
                                    "<servicehelper>[^<]*</servicehelper>", "<standard_system_servicedirs/>"})
            config.remove(QRegularExpression(QString::fromLatin1(pattern)));
        config.replace(QRegularExpression(QStringLiteral("<listen>[^<]*</listen>")),
                       QStringLiteral("<listen>unix:path=%1</listen>").arg(busPath()));
        config.replace(QStringLiteral("<includedir>system.d</includedir>"),
                       QStringLiteral("<includedir>/usr/share/dbus-1/system.d</includedir>"));
        m_folder.write("sysbus.conf", config.toUtf8());
        // The daemon serves only lo over IPv4, with wide-area lookups off and no host-info or
        // workstation records published.
        m_folder.write("avahi.conf", "[server]\nallow-interfaces=lo\nuse-ipv4=yes\nuse-ipv6=no\n"
                                     "[wide-area]\nenable-wide-area=no\n"
                                     "[publish]\npublish-hinfo=no\npublish-workstation=no\n");
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + m_folder.file("sysbus.conf")});
        // Ready needs both the process start and the socket file; waitForStarted returns before
        // dbus-daemon has created its listening socket.
        m_ready = m_bus.waitForStarted() && turnUntil([this] { return QFile::exists(busPath()); }, 5s);
        // Set even when the bus failed, and before anything in the process connects, since the
        // D-Bus library reads the address only once.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + busPath()).toUtf8());
    }
    // The daemon is stopped before the bus it is connected to.
    ~PrivateAvahi() {
        stopDaemon();
        m_bus.terminate();
        m_bus.waitForFinished(3000);
    }

    bool ready() const { return m_ready; }
    QString busPath() const { return m_folder.file("sysbus"); }

    // unshare -n -m gives the daemon a fresh network namespace, whose lo starts down, and its own
    // mounts. The tmpfs over /run/avahi-daemon keeps its runtime files apart from any host daemon.
    // exec makes m_daemon's process the daemon itself, so terminate reaches it. The path-based bus
    // socket is still reachable from inside the new network namespace.
    bool startDaemon() {
        const QString script =
            QStringLiteral("ip link set lo up && ip link set lo multicast on && mkdir -p /run/avahi-daemon && "
                           "mount -t tmpfs tmpfs /run/avahi-daemon && exec avahi-daemon -f '%1' --no-drop-root "
                           "--no-chroot --no-rlimits")
                .arg(m_folder.file("avahi.conf"));
        // Merged so that readAll sees the daemon's messages whichever channel carries them.
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        m_daemon.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("sh"),
                                                   QStringLiteral("-c"), script});
        // Cleared so that a startup message from an earlier run cannot satisfy this one.
        m_log.clear();
        return m_daemon.waitForStarted()
               && turnUntil(
                   [this] {
                       m_log += m_daemon.readAll();
                       // The wait also ends when the process exits, so a failed start does not sit
                       // out kAvahiWait.
                       return m_log.contains("Server startup complete") || m_daemon.state() == QProcess::NotRunning;
                   },
                   kAvahiWait)
               && m_log.contains("Server startup complete");
    }
    void stopDaemon() {
        // A no-op when nothing runs, so TearDown and the destructor may both call it.
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    QByteArray log() const { return m_log; }

    // What avahi-browse resolves for the phone link's service type.
    QString browse() {
        QProcess browse;
        // -r resolves, -t stops after the current cache, and -p prints semicolon-separated fields,
        // which the tests match as ";value;". Whatever arrived within 15 s is returned.
        browse.start(QStringLiteral("avahi-browse"), {QStringLiteral("-rtp"), PhoneLink::kServiceType});
        browse.waitForFinished(15000);
        return QString::fromUtf8(browse.readAllStandardOutput());
    }

private:
    TempFolder m_folder;
    QProcess m_bus;
    QProcess m_daemon;
    QByteArray m_log;
    bool m_ready = false;
};

class AvahiServiceAdvertiserTest : public testing::Test {
protected:
    // One bus for the whole program: the D-Bus library reads the system bus's
    // address once per process.
    static void SetUpTestSuite() {
        // Without root, avahi stays null and every test's SetUp skips.
        if (::geteuid() == 0)
            avahi = new PrivateAvahi;
    }
    static void TearDownTestSuite() {
        delete avahi;
        avahi = nullptr;
    }
    void SetUp() override {
        if (!avahi)
            GTEST_SKIP() << "a network namespace of our own needs root";
        ASSERT_TRUE(avahi->ready()) << "the private system bus did not start";
    }
    void TearDown() override {
        // Leaves no daemon running, which the second test relies on at its start.
        if (avahi)
            avahi->stopDaemon();
    }

    static PrivateAvahi* avahi;
};

PrivateAvahi* AvahiServiceAdvertiserTest::avahi = nullptr;

TEST_F(AvahiServiceAdvertiserTest, AnnouncesTheListenersPortAndRenamesOnACollision) {
    ASSERT_TRUE(avahi->startDaemon()) << avahi->log().toStdString();
    TempFolder folder;
    Defaults defaults(folder.file("defaults.json"));
    ModeStore modes(defaults);
    CleanupEngine cleanup(defaults, LlmServer::shared());
    // A no-op alert callback; the remaining services are left empty.
    PhoneInbox::Services services{&defaults, &modes, [](const Alert&, std::function<void(int)>) {}, {}, {}, {}};
    PhoneInbox inbox(folder.file("phone-inbox.json"), cleanup, services);
    AvahiServiceAdvertiser advertiser;
    // Listens on loopback only, the one interface the namespaced daemon serves.
    PhoneLink link(inbox, &advertiser, QHostAddress::LocalHost, PhoneLink::Limits{});
    link.start();
    ASSERT_TRUE(turnUntil([&link] { return link.isAdvertising(); }, kAvahiWait)) << avahi->log().toStdString();
    EXPECT_FALSE(link.lastError().has_value());
    const QString name = advertiser.serviceName();
    EXPECT_FALSE(name.isEmpty());

    // A second service of the same type from this host takes the next name.
    AvahiServiceAdvertiser second;
    // Same type from the same host, so Avahi must choose an alternative name; 4242 is an arbitrary
    // port.
    second.advertise(PhoneLink::kServiceType, 4242);
    ASSERT_TRUE(turnUntil([&second] { return second.isAdvertised(); }, kAvahiWait));
    EXPECT_NE(second.serviceName(), name);
    // Avahi's alternative name adds a suffix to the taken one, so it starts with it.
    EXPECT_TRUE(second.serviceName().startsWith(name)) << second.serviceName().toStdString();

    const QString found = avahi->browse();
    // The listener's real port appears as its own field in a resolved line.
    EXPECT_TRUE(found.contains(QStringLiteral(";%1;").arg(link.port()))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral(";4242;"))) << found.toStdString();
    // The service type and the local domain appear as neighbouring fields.
    EXPECT_TRUE(found.contains(QStringLiteral(";_quorvane._tcp;local;"))) << found.toStdString();
}

// No daemon runs at this point, since the fixture stopped the one from the previous test.
TEST_F(AvahiServiceAdvertiserTest, KeepsListeningWithoutTheDaemonAndAnnouncesOnceItReturns) {
    TempFolder folder;
    Defaults defaults(folder.file("defaults.json"));
    ModeStore modes(defaults);
    CleanupEngine cleanup(defaults, LlmServer::shared());
    PhoneInbox::Services services{&defaults, &modes, [](const Alert&, std::function<void(int)>) {}, {}, {}, {}};
    PhoneInbox inbox(folder.file("phone-inbox.json"), cleanup, services);
    AvahiServiceAdvertiser advertiser;
    PhoneLink link(inbox, &advertiser, QHostAddress::LocalHost, PhoneLink::Limits{});
    link.start();
    ASSERT_TRUE(turnUntil([&link] { return link.lastError().has_value(); }, kAvahiWait));
    // The TCP listener is up even though the announcement failed.
    EXPECT_NE(link.port(), 0) << "the listener stays up";
    EXPECT_FALSE(link.isAdvertising());

    ASSERT_TRUE(avahi->startDaemon()) << avahi->log().toStdString();
    ASSERT_TRUE(turnUntil([&link] { return link.isAdvertising(); }, kAvahiWait)) << avahi->log().toStdString();
    EXPECT_FALSE(link.lastError().has_value());

    // The daemon goes away and comes back: announced again.
    avahi->stopDaemon();
    // PhoneLink notices the daemon's loss by itself and reports it as an error.
    ASSERT_TRUE(turnUntil([&link] { return !link.isAdvertising(); }, kAvahiWait));
    EXPECT_TRUE(link.lastError().has_value());
    ASSERT_TRUE(avahi->startDaemon()) << avahi->log().toStdString();
    ASSERT_TRUE(turnUntil([&link] { return link.isAdvertising(); }, kAvahiWait));
    // The announcement after the second start carries the same listener's port.
    EXPECT_TRUE(avahi->browse().contains(QStringLiteral(";%1;").arg(link.port())));
}

} // namespace
