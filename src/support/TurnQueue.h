#pragma once

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

// Pieces of GUI-thread work run one per turn of the event loop, in the order
// they were added. Between two pieces the loop serves input, paints and
// timers: a piece waits on a timer, not in the posted-event queue, which Qt
// empties in one go. A piece added by a piece runs after those already
// waiting. GUI thread.
class TurnQueue : public QObject {
    Q_OBJECT
public:
    explicit TurnQueue(QObject* parent = nullptr);

    void add(std::function<void()> piece);
    // Drops the pieces not yet run.
    void clear();
    bool isEmpty() const { return m_pieces.empty(); }

private:
    void runNext();

    std::deque<std::function<void()>> m_pieces;
    QTimer m_next;
};
