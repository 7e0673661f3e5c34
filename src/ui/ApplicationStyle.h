#pragma once

#include <QProxyStyle>

// The program's style: the platform's own, except that the arrow of a bar's extension button
// is read from its image only when first shown. A menu bar asks for it as it is made, at every
// start, and shows it only when its menus do not fit.
class TApplicationStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
