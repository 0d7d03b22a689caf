#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

class AppState;
class BubbleControl;

// Shows messages that arise outside a take (data that could not be saved) in
// the bubble's flash without cutting into one: a message waits while a take
// records or the bubble shows anything, and is shown in the first turn that
// finds the bubble hidden and nothing recorded. Waiting messages are shown
// one after another, oldest first. GUI thread.
class QuietFlash : public QObject {
    Q_OBJECT
public:
    // Long enough to read a sentence that names a file.
    static constexpr std::chrono::milliseconds kShown{6000};

    QuietFlash(AppState& state, BubbleControl& bubble, QObject* parent = nullptr);

    void show(const QString& message);

private:
    // Looks again in the next turn: a take that hides its bubble may show the
    // next look in the same turn.
    void showWhenQuiet();

    AppState& m_state;
    BubbleControl& m_bubble;
    QStringList m_waiting;
};
