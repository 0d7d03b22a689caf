#pragma once

#include <QProcess>
#include <QString>
#include <QtTest/QTest>

// An X server of the test's own (Xvfb on a display number it picks itself),
// which the test can end under a program as a logout ends the session's. It
// is ended when this object goes.
class PrivateDisplay {
public:
    PrivateDisplay() = default;
    ~PrivateDisplay() { end(); }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Starts it and waits until it takes connections; false when it did not.
    bool start() {
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        if (!m_server.waitForStarted(5000))
            return false;
        // The display number, then a line feed, once it takes connections.
        if (!QTest::qWaitFor([this] { return m_server.canReadLine(); }, 10000))
            return false;
        m_name = QLatin1Char(':') + QString::fromLatin1(m_server.readLine().trimmed());
        return m_name.size() > 1;
    }

    // What DISPLAY names for its clients, as ":N".
    QString name() const { return m_name; }

    // Ends the server as a session's end does, and waits for it.
    void end() {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

private:
    QProcess m_server;
    QString m_name;
};
