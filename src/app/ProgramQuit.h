#pragma once

#include "app/QuitDeadline.h"

#include <QFuture>
#include <QObject>

#include <functional>
#include <optional>

// Ends the running program the way its menu's quit does: a question still
// open goes away unanswered, so that it cannot hold the quit up; then the
// shutdown's preparation runs while the event loop still turns, and the loop
// ends once it has finished, or when the quit's bound says the loop must end.
// Without a preparation the loop ends at once. Does nothing before the event
// loop runs. GUI thread.
void quitProgram();

// What a quit waits for, installed by the program's main for as long as this
// object lives; a later quit while it runs waits for the same preparation.
class QuitPreparation {
public:
    // `prepare` is given the bound of the quit it prepares, which started
    // with the first ask; `end` ends the event loop; tests pass their own.
    explicit QuitPreparation(std::function<QFuture<void>(const QuitDeadline&)> prepare,
                             std::function<void()> end = defaultEnd());
    ~QuitPreparation();
    QuitPreparation(const QuitPreparation&) = delete;
    QuitPreparation& operator=(const QuitPreparation&) = delete;

    // The bound of the quit asked for; when none was asked (the loop ended
    // by other means), one that starts now.
    QuitDeadline deadline() const { return m_deadline.value_or(QuitDeadline()); }

private:
    friend void quitProgram();
    static std::function<void()> defaultEnd();
    void run();

    std::function<QFuture<void>(const QuitDeadline&)> m_prepare;
    std::function<void()> m_end;
    std::optional<QuitDeadline> m_deadline;
    // What the waits run in: they end with this object.
    QObject m_context;
    bool m_running = false;
};
