/*
 * Lays the label's text out in a fresh QTextDocument at every measure and paint, so wrapping,
 * height and drawing agree. UpdateScrollBar runs on text, size, font and style changes. It shows
 * the child scroll bar when the whole text is taller than the contents, and sets the bar's range
 * from the text laid out beside it. paintEvent shifts the text up by the bar's value, or places it
 * by the vertical alignment while the bar is hidden.
 */
#include "ui/BannerText.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextOption>
#include <QWheelEvent>
#include <cmath>

TBannerText::TBannerText(QWidget* parent) : QLabel(parent), FScrollBar(new QScrollBar(Qt::Vertical, this)) {
    // Plain text, so markup in a message shows as written.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    FScrollBar->setVisible(false);
    // Scrolling only moves the painted text, so a repaint is all it needs.
    connect(FScrollBar, &QScrollBar::valueChanged, this, [this] { update(); });
}

TBannerText::~TBannerText() = default;

void TBannerText::SetMessage(const UnicodeString& text) {
    setText(text);
    UpdateScrollBar();
}

std::unique_ptr<QTextDocument> TBannerText::Document(int width) const {
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    document->setDefaultFont(font());
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    // A path or a name without blanks wider than the banner goes on the next line, not past the
    // edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    document->setPlainText(text());
    // At least one pixel, even when the margins eat the whole width.
    document->setTextWidth(std::max(width, 1));
    return document;
}

int TBannerText::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    // Rounds up: a layout height of 40.2 counts as 41, so the last line is never cut.
    return static_cast<int>(std::ceil(Document(inner)->size().height())) + margins.top() + margins.bottom();
}

QSize TBannerText::minimumSizeHint() const {
    return {0, 0};
}

int TBannerText::TextWidth() const {
    const int inner = contentsRect().width();
    return FScrollBar->isVisibleTo(this) ? inner - FScrollBar->sizeHint().width() : inner;
}

void TBannerText::UpdateScrollBar() {
    const QRect contents = contentsRect();
    // Measured at the full width. Empty contents never show the bar.
    const bool tall = contents.height() > 0 && heightForWidth(width()) > height();
    FScrollBar->setVisible(tall);
    if (!tall) {
        // Reset, so the bar starts at the top the next time it appears.
        FScrollBar->setValue(0);
        update();
        return;
    }
    // Narrower beside the bar, the text takes more lines: the range is that text's.
    const int barWidth = FScrollBar->sizeHint().width();
    const int textHeight =
        static_cast<int>(std::ceil(Document(contents.width() - barWidth)->size().height()));
    FScrollBar->setGeometry(contents.right() + 1 - barWidth, contents.top(), barWidth, contents.height());
    FScrollBar->setPageStep(contents.height());
    FScrollBar->setSingleStep(fontMetrics().lineSpacing());
    // Example: 300 px of text in 100 px of contents gives a range of 0 to 200, paging by 100.
    FScrollBar->setRange(0, std::max(0, textHeight - contents.height()));
    update();
}

void TBannerText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect contents = contentsRect();
    const std::unique_ptr<QTextDocument> document = Document(TextWidth());
    const int textHeight = static_cast<int>(std::ceil(document->size().height()));
    int top = contents.top();
    // With AlignVCenter, 60 px of text in 100 px of contents starts (100 - 60) / 2 = 20 px down.
    if (FScrollBar->isVisibleTo(this))
        top -= FScrollBar->value();
    else if (alignment() & Qt::AlignVCenter)
        top += (contents.height() - textHeight) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += contents.height() - textHeight;
    // Lines scrolled above or below stay inside the frame.
    painter.setClipRect(contents);
    painter.translate(contents.left(), top);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The layout draws in the Text role. Here that role takes the label's foreground colour, from
    // the disabled group while the label is disabled.
    context.palette.setColor(
        QPalette::Text,
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    document->documentLayout()->draw(&painter, context);
}

void TBannerText::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    UpdateScrollBar();
}

void TBannerText::wheelEvent(QWheelEvent* event) {
    // While the bar shows, the wheel scrolls the text; otherwise the label handles it as usual.
    if (FScrollBar->isVisibleTo(this))
        QCoreApplication::sendEvent(FScrollBar, event);
    else
        QLabel::wheelEvent(event);
}

void TBannerText::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A style sheet's font comes at the polish: the lines change with it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        UpdateScrollBar();
}
