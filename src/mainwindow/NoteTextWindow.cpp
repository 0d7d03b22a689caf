/*
 * Shows a note's text in a read-only window that fills in steps. A zero-interval single-shot timer
 * calls fillPiece. fillPiece takes whole shown lines from m_next until at least kPieceLength units
 * are taken, appends them to the document, and restarts the timer until the text is used up.
 * lineAt decides where each shown line ends.
 */
#include "mainwindow/NoteTextWindow.h"

#include "looks/BoundedText.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr int kWidth = 560;
constexpr int kHeight = 480;
constexpr qsizetype kTitleCharacters = 120;

// Where the line shown from `from` ends, and where the next one starts.
std::pair<qsizetype, qsizetype> lineAt(const QString& text, qsizetype from) {
    // E.g. from 0 in 5000 units with no newline and no space: limit is 2000, the space search runs
    // from 2000 down to 1001 and finds none, so the cut is 2000, or 1999 if unit 1999 is a high
    // surrogate.
    const qsizetype limit = std::min(text.size(), from + NoteTextWindow::kLineLength);
    for (qsizetype i = from; i < limit; ++i)
        if (text.at(i) == QLatin1Char('\n'))
            return {i, i + 1};
    if (limit == text.size())
        return {limit, limit};
    // After the last space in the line's second half, else at the limit,
    // never inside a surrogate pair.
    for (qsizetype i = limit; i > from + NoteTextWindow::kLineLength / 2; --i)
        if (text.at(i - 1).isSpace())
            return {i, i};
    const qsizetype cut = text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
    return {cut, cut};
}

} // namespace

NoteTextWindow::NoteTextWindow(const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent, Qt::Window), m_text(text), m_view(new QPlainTextEdit(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(BoundedText::cut(title, 1, kTitleCharacters));
    resize(kWidth, kHeight);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_view);
    m_view->setReadOnly(true);
    m_view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A word wider than the window breaks at its edge.
    m_view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_filling.setSingleShot(true);
    m_filling.setInterval(0);
    connect(&m_filling, &QTimer::timeout, this, &NoteTextWindow::fillPiece);
    m_filling.start();
}

void NoteTextWindow::fillPiece() {
    const bool first = m_next == 0;
    QStringList lines;
    // A piece can run past kPieceLength by up to one line, since lines are taken whole.
    for (qsizetype taken = 0; m_next < m_text.size() && taken < kPieceLength;) {
        const auto [end, next] = lineAt(m_text, m_next);
        lines.append(m_text.sliced(m_next, end - m_next));
        taken += next - m_next;
        m_next = next;
    }
    QTextCursor cursor(m_view->document());
    cursor.movePosition(QTextCursor::End);
    // Each later piece starts with a newline that separates it from the previous piece's last
    // line.
    cursor.insertText((first ? QString() : QStringLiteral("\n")) + lines.join(QLatin1Char('\n')));
    if (!isFilled())
        m_filling.start();
}
