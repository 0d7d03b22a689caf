/*
 * Shows an auto-raised tool button with a tinted play symbol; a click hands the stored words,
 * trimmed, to the speak callback given at construction. setText keeps the words in m_text and
 * names the button by them for screen readers.
 */
#include "looks/PlayButton.h"

#include "looks/TintedSymbol.h"

QColor PlayButton::ember() { return QColor::fromRgbF(0.831f, 0.4f, 0.122f); }

PlayButton::PlayButton(Speak speak, QWidget* parent) : QToolButton(parent), m_speak(std::move(speak)) {
    setAutoRaise(true);
    setToolTip(tr("Hear it"));
    setIcon(QIcon(TintedSymbol::pixmap(QStringLiteral("play.circle.fill"), kSymbolSize, ember(), devicePixelRatioF())));
    setIconSize(QSize(kSymbolSize, kSymbolSize));
    setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    // Starts the accessible name as the bare verb before any caller sets words.
    setText(QString());
    connect(this, &QToolButton::clicked, this, &PlayButton::play);
}

void PlayButton::setText(const QString& text) {
    m_text = text;
    // Named by its words: with nothing to play, "Hear" alone, not "Hear ".
    setAccessibleName(tr("Hear %1").arg(text).trimmed());
}

void PlayButton::play() {
    const QString spoken = m_text.trimmed();
    // With only spaces stored, or no callback given, a click does nothing.
    if (spoken.isEmpty() || !m_speak)
        return;
    m_speak(spoken);
}
