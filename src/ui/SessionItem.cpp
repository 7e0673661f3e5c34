#include "ui/SessionItem.h"

#include "ui/DeviceIcons.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>

namespace {

QLabel* PlainLabel(const UnicodeString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace

TSessionItem::TSessionItem(const UnicodeString& hour, const UnicodeString& driver, const UnicodeString& track,
                           const UnicodeString& infos, QWidget* parent)
    : QWidget(parent) {
    ImageChecked = new QLabel(this);
    ImageChecked->setFixedWidth(26);
    ImageChecked->setAlignment(Qt::AlignCenter);
    ImageChecked->setPixmap(DeviceIcons::Checked(20));
    ImageChecked->setGraphicsEffect(new QGraphicsOpacityEffect(ImageChecked));
    SetCheckedOpacity(1);

    Hour = PlainLabel(hour, this);
    Hour->setObjectName(QStringLiteral("Hour"));
    Hour->setFixedSize(34, 30);
    Hour->setAlignment(Qt::AlignCenter);
    Hour->setStyleSheet(QStringLiteral("QLabel { border: 1px solid #8C8C8C; border-radius: 3px; "
                                       "background: #F4F4F4; font-size: 8pt; }"));

    Driver = PlainLabel(driver, this);
    Driver->setObjectName(QStringLiteral("Driver"));
    Driver->setFixedWidth(88);

    Track = PlainLabel(track, this);
    Track->setObjectName(QStringLiteral("Track"));
    Track->setAlignment(Qt::AlignCenter);
    Track->setStyleSheet(QStringLiteral("QLabel { background: black; color: white; font-weight: bold; "
                                        "font-size: 10pt; border-radius: 6px; padding: 2px 8px; }"));

    Infos = PlainLabel(infos, this);
    Infos->setObjectName(QStringLiteral("Infos"));
    Infos->setContentsMargins(8, 0, 0, 0);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(4);
    layout->addWidget(ImageChecked);
    layout->addWidget(Hour);
    layout->addWidget(Driver);
    layout->addWidget(Track);
    layout->addWidget(Infos, 1);
}

void TSessionItem::SetCheckedOpacity(double opacity) {
    FCheckedOpacity = opacity;
    static_cast<QGraphicsOpacityEffect*>(ImageChecked->graphicsEffect())->setOpacity(opacity);
}
