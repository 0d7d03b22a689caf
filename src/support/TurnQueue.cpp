#include "support/TurnQueue.h"

namespace {

// A zero-interval timer may run twice before the loop's other timers get
// their turn; one millisecond lets them in.
constexpr int kBetweenPiecesMs = 1;

} // namespace

TurnQueue::TurnQueue(QObject* parent) : QObject(parent) {
    m_next.setSingleShot(true);
    m_next.setInterval(kBetweenPiecesMs);
    connect(&m_next, &QTimer::timeout, this, &TurnQueue::runNext);
}

void TurnQueue::add(std::function<void()> piece) {
    if (!piece)
        return;
    m_pieces.push_back(std::move(piece));
    if (!m_next.isActive())
        m_next.start();
}

void TurnQueue::clear() {
    m_pieces.clear();
    m_next.stop();
}

void TurnQueue::runNext() {
    if (m_pieces.empty())
        return;
    const std::function<void()> piece = std::move(m_pieces.front());
    m_pieces.pop_front();
    if (!m_pieces.empty())
        m_next.start();
    piece();
}
