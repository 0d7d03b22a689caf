#pragma once

#include <QLabel>

// A one-line plain-text label that ends in "…" where its text does not fit
// its width, instead of being cut off mid-letter; `text()` stays whole. It
// asks for no width of its own, so a long text never widens its layout.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
