#pragma once

#include "platform/UnicodeString.h"

#include <QLabel>

// A one-line plain-text label that, narrower than its text, draws the text cut with "..." at
// its end and offers the whole of it as its tool tip; text() and sizeHint() stay the whole
// text's.
class TElidedLabel : public QLabel {
public:
    explicit TElidedLabel(const UnicodeString& text, QWidget* parent = nullptr);

    // The text does not fit the label's width.
    bool IsElided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    UnicodeString Shown() const;
};
