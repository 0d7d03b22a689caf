#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

class QPlainTextEdit;

// The whole text of a phone note in a window of its own, for reading: a
// read-only plain-text view, filled a piece per turn of the event loop so that
// a note of megabytes never holds the GUI thread. The view lays out only what
// comes into sight, but each paragraph as a whole: lines longer than
// kLineLength show as several, broken after a space near the limit where
// there is one. Deleted when closed; a child window of `parent`, which it
// does not outlive. GUI thread.
class NoteTextWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype kLineLength = 2'000;
    // The UTF-16 units put into the view in one turn.
    static constexpr qsizetype kPieceLength = 16 * 1024;

    NoteTextWindow(const QString& title, const QString& text, QWidget* parent);

    QPlainTextEdit* view() const { return m_view; }
    // Whether the whole text is in the view.
    bool isFilled() const { return m_next >= m_text.size(); }

private:
    void fillPiece();

    QString m_text;
    // Where the text not yet in the view starts.
    qsizetype m_next = 0;
    QPlainTextEdit* m_view;
    QTimer m_filling;
};
