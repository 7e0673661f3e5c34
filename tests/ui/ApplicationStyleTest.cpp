/*
 * Checks that a deferred icon engine makes its icon only on first use and only once, and that the
 * application style hands out the same standard icons as the platform style it wraps, in both
 * layout directions.
 */
#include "ui/ApplicationStyle.h"
#include "ui/DeferredIcon.h"

#include <QImage>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <gtest/gtest.h>
#include <memory>

TEST(DeferredIcon, IsMadeOnceWhenFirstDrawnOrMeasuredAndNotBefore) {
    int made = 0;
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    const QIcon icon(new TDeferredIconEngine([&] {
        ++made;
        return QIcon(picture);
    }));
    // A copy shares the engine, so copying alone must not make the icon.
    const QIcon copy = icon;
    EXPECT_EQ(made, 0);
    // Measuring makes the icon; a 16×16 picture asked for at 32 reports 16.
    EXPECT_EQ(copy.actualSize(QSize(32, 32)), QSize(16, 16));
    EXPECT_EQ(icon.pixmap(16).toImage(), picture.toImage());
    EXPECT_FALSE(icon.isNull());
    // Measuring, drawing and the null check all reuse the single icon made.
    EXPECT_EQ(made, 1);
}

TEST(ApplicationStyle, IconsAreThoseOfThePlatformsStyleInEitherDirection) {
    TApplicationStyle style;
    // A fresh style of the base style's name, so icons are compared against the platform's own
    // style.
    const std::unique_ptr<QStyle> platform(QStyleFactory::create(style.baseStyle()->name()));
    ASSERT_NE(platform, nullptr);
    for (const QStyle::StandardPixmap icon :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
          QStyle::SP_MessageBoxCritical}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QStyleOption option;
            option.direction = direction;
            EXPECT_EQ(style.standardIcon(icon, &option).pixmap(16).toImage(),
                      platform->standardIcon(icon, &option).pixmap(16).toImage())
                << icon << " " << direction;
        }
        EXPECT_EQ(style.standardIcon(icon).pixmap(32).toImage(), platform->standardIcon(icon).pixmap(32).toImage())
            << icon;
    }
}
