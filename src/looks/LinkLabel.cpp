#include "looks/LinkLabel.h"

#include "looks/FocusRing.h"

#include <QFocusEvent>
#include <QUrl>

LinkLabel::LinkLabel(const QUrl& url, const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setText(QStringLiteral("<a href=\"%1\">%2</a>")
                .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped()));
    setOpenExternalLinks(true);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The label's link shows no focus of its own.
    FocusRing::drawOver(*this);
}

void LinkLabel::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    // The label's own step onto its link, taken at once: Return opens it.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        QLabel::focusNextPrevChild(true);
}

bool LinkLabel::focusNextPrevChild(bool next) {
    // On from the link to the next control, past the label's own walk.
    return QFrame::focusNextPrevChild(next);
}
