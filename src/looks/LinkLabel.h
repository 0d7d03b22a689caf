#pragma once

#include <QLabel>

class QUrl;

// A label that shows one web link, opened in the desktop's browser by a click
// or by Return. The link is one Tab stop: coming in by Tab or Shift-Tab puts
// the keyboard on the link at once, and the next Tab or Shift-Tab leaves. (A
// plain label with a link stops twice, on itself and then on its link, and
// Shift-Tab never leaves a link that opens its text.) The focus ring is drawn
// over it. GUI thread.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    // Shows `text` (plain text) as a link to `url`.
    LinkLabel(const QUrl& url, const QString& text, QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
};
