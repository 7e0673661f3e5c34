#include "ui/ApplicationStyle.h"

#include "ui/DeferredIcon.h"

#include <QPointer>
#include <QStyleOption>

QIcon TApplicationStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                      const QWidget* widget) const {
    if (standardIcon != SP_ToolBarHorizontalExtensionButton && standardIcon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    // The arrow depends on the direction the option gives, or else the application's; the
    // option and the widget may be gone by the time the arrow is drawn.
    QStyleOption kept;
    if (option)
        kept.direction = option->direction;
    const bool hasOption = option != nullptr;
    const QPointer<QStyle> base = baseStyle();
    return QIcon(new TDeferredIconEngine([base, standardIcon, kept, hasOption] {
        return base ? base->standardIcon(standardIcon, hasOption ? &kept : nullptr, nullptr) : QIcon();
    }));
}
