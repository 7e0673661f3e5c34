#include "ui/UnitSessionInformations.h"

#include "ui/WholeCharacterLimit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The width of the driver and track columns of the session table, counted as the table cuts its
// texts: in UTF-16 units, a character outside the Basic Multilingual Plane taking two.
constexpr int TextLimit = 16;

} // namespace

TDialogSessionInformations::TDialogSessionInformations(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("DialogSessionInformations"));
    // The close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(358, 120);
    Label1 = new QLabel(QStringLiteral("Driver :"), this);
    Label1->setGeometry(16, 16, 70, 24);
    EditDriver = new QLineEdit(this);
    EditDriver->setObjectName(QStringLiteral("EditDriver"));
    EditDriver->setGeometry(90, 16, 252, 24);
    Label2 = new QLabel(QStringLiteral("Track :"), this);
    Label2->setGeometry(16, 48, 70, 24);
    EditTrack = new QLineEdit(this);
    EditTrack->setObjectName(QStringLiteral("EditTrack"));
    EditTrack->setGeometry(90, 48, 252, 24);
    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(262, 84, 80, 28);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });

    move(200, 200);
    TWholeCharacterLimit::Apply(EditDriver, TextLimit);
    TWholeCharacterLimit::Apply(EditTrack, TextLimit);
}

void TDialogSessionInformations::Button1Click(QObject*) {
    close();
}
