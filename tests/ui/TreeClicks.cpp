/*
 * Clicks or double-clicks one drawn element of a session tree row, at the centre of the rectangle
 * the tree's delegate reports for it.
 */
#include "MainWindowFixture.h"

#include <QTest>

void MainWindowFixture::ClickElement(QTreeWidgetItem* item, TSessionTreeDelegate::TElement element,
                                     bool doubleClick) {
    // Scrolled into view first, so that the reported rectangle lies inside the viewport.
    Tree().scrollToItem(item);
    const auto* delegate = static_cast<TSessionTreeDelegate*>(Tree().itemDelegate());
    const QRect rect = delegate->ElementRect(item, element);
    ASSERT_FALSE(rect.isEmpty()) << "no such element on the row";
    if (doubleClick)
        QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, {}, rect.center());
    else
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, rect.center());
}
