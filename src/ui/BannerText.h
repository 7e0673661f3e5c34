#pragma once

#include "platform/UnicodeString.h"

#include <QLabel>
#include <memory>

class QScrollBar;
class QTextDocument;

// A plain-text label for messages of any length. Its text wraps at word boundaries, a word
// wider than a line is broken where the line ends, and a text taller than the label scrolls
// under a scroll bar at its right: no line is ever cut. text() stays the whole text.
class TBannerText : public QLabel {
public:
    explicit TBannerText(QWidget* parent = nullptr);
    ~TBannerText() override;

    // Sets the text, and the scroll bar to it.
    void SetMessage(const UnicodeString& text);

    // The height of the whole text at that width, without scrolling.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Never wider than the width it is given: its text wraps into any width.
    QSize minimumSizeHint() const override;

    // Shown while the text is taller than the label.
    QScrollBar* ScrollBar() const { return FScrollBar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The text laid out at that width, in the label's font and alignment.
    std::unique_ptr<QTextDocument> Document(int width) const;
    // The width the text has: the contents' less the scroll bar while it shows.
    int TextWidth() const;
    void UpdateScrollBar();

    QScrollBar* FScrollBar;
};
