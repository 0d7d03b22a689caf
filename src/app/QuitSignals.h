#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a logout, a `kill`, Control-C in a
// terminal, the terminal that started the program closing) into an orderly
// quit, so the program's shutdown steps run as they do for the menu's quit:
// the recording stops and its take is kept, the volume comes back, the engine
// ends, and the program exits with status 0.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
};
