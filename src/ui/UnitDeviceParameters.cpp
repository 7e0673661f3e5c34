/*
 * Offers the logger's transport as Bluetooth or a virtual COM port numbered 1 to 48, with a note
 * in a pointed panel. The constructor builds and sizes the form, then loads the two values from
 * the "COMMON" settings section and hands them to Hold as shown. Every close runs through done
 * into FormClose, which gives both values to StoreChanged and turns a failed write into
 * StoreProblem instead of an error.
 */
#include "ui/UnitDeviceParameters.h"

#include "data/Manager.h"
#include "file/Parameters.h"
#include "platform/Exception.h"
#include "ui/DeviceIcons.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The first key holds "1" or "0" from ComText; the second holds the combo index from PortText.
const QString VirtualComKey = QStringLiteral("VIRTUAL_COM");
const QString VirtualComPortKey = QStringLiteral("VIRTUAL_COM_PORT");
// The combo holds ComPorts + 1 items, the empty one at index 0, so an item's index equals its port
// number; the constructor's setCurrentIndex(port) and PortText both depend on that.
constexpr int ComPorts = 48;

// Fetched again on each use: the constructor reads through it and FormClose writes through it.
RyFile::TParameters& Common() {
    return *Data::TManager::Instance()->GetParameters(QStringLiteral("COMMON"));
}

// A rounded panel whose pointer points up at the port choice above it.
class TCalloutPanel : public QFrame {
public:
    static constexpr int PointerHeight = 8;

    explicit TCalloutPanel(QWidget* parent) : QFrame(parent) {
        // The top margin adds the pointer's height, so the note starts below the pointer, not
        // under it.
        setContentsMargins(8, PointerHeight + 6, 8, 6);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The box starts PointerHeight down; the half-pixel insets put the 1-pixel pen on pixel
        // centres.
        const QRectF box = QRectF(rect()).adjusted(0.5, PointerHeight + 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        const double tip = box.center().x();
        QPainterPath pointer;
        // The base, 16 pixels wide, sits one pixel inside the box's top edge, so the union below
        // leaves no seam between them.
        pointer.moveTo(tip - PointerHeight, box.top() + 1);
        pointer.lineTo(tip, 0.5);
        pointer.lineTo(tip + PointerHeight, box.top() + 1);
        pointer.closeSubpath();
        // Merged into one outline, the border runs around box and pointer without a line across
        // the pointer's base.
        path = path.united(pointer);
        painter.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1));
        painter.setBrush(QColor(0xFF, 0xFB, 0xE6));
        painter.drawPath(path);
    }
};

} // namespace

TDialogDeviceParameters::TDialogDeviceParameters(QWidget* owner) : QDialog(owner) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    RBBluetooth = new QRadioButton(QStringLiteral("BlueZ Bluetooth Stack (default)"), this);
    RBCom = new QRadioButton(QStringLiteral("Virtual COM Port"), this);
    CBCom = new QComboBox(this);
    CBCom->addItem(QString(), 0);
    for (int n = 1; n <= ComPorts; ++n)
        CBCom->addItem(QStringLiteral("Com ") + QString::number(n), n);

    CalloutPanel1 = new TCalloutPanel(this);
    Label2 =
        new QLabel(QStringLiteral("If the software doesn't find any bluetooth devices, configure a vitual "
                                  "COM to communicate with the TARVEX. "),
                   CalloutPanel1);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    auto* calloutLayout = new QVBoxLayout(CalloutPanel1);
    // Reuses the panel's margins, pointer room included.
    calloutLayout->setContentsMargins(CalloutPanel1->contentsMargins());
    calloutLayout->addWidget(Label2);

    Button1 = new QPushButton(DeviceIcons::Ok(), QStringLiteral("Ok"), this);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto* comRow = new QHBoxLayout;
    comRow->addWidget(RBCom);
    comRow->addWidget(CBCom, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(RBBluetooth);
    layout->addLayout(comRow);
    layout->addWidget(CalloutPanel1, 1);
    layout->addLayout(buttonRow);
    // The form's size, or more where a larger font needs it: every choice and the whole note.
    QSize size(280, 200);
    size.setWidth(std::max(size.width(), layout->totalMinimumSize().width()));
    // Taken for the chosen width, because the wrapped note grows taller as the form narrows.
    size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
    setFixedSize(size);

    RyFile::TParameters& common = Common();
    RBCom->setChecked(common.GetValueAsBool(VirtualComKey, false));
    const int port = common.GetValueAsInt(VirtualComPortKey, 0);
    // A stored number outside the list is port 0, the empty item: selecting nothing showed the
    // same and wrote the number back as -1, outside the list again.
    CBCom->setCurrentIndex(port >= 0 && port <= ComPorts ? port : 0);
    RBBluetooth->setChecked(!RBCom->isChecked());
    // As shown: a choice the user leaves as it is never goes back over another program's.
    common.Hold(VirtualComKey, ComText());
    common.Hold(VirtualComPortKey, PortText());
}

TDialogDeviceParameters::~TDialogDeviceParameters() = default;

int TDialogDeviceParameters::SelectedPort() const {
    // An index of -1, nothing selected, maps to port 0, the same as the empty item.
    return CBCom->currentIndex() < 0 ? 0 : CBCom->currentData().toInt();
}

void TDialogDeviceParameters::done(int result) {
    // Stores before the dialog closes, so the caller of exec can read StoreProblem as soon as exec
    // returns.
    FormClose();
    QDialog::done(result);
}

UnicodeString TDialogDeviceParameters::ComText() const {
    return RBCom->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

UnicodeString TDialogDeviceParameters::PortText() const {
    // The index is stored rather than the item's tag; the two are equal by construction.
    return QString::number(CBCom->currentIndex());
}

void TDialogDeviceParameters::FormClose() {
    // Cleared first, so a successful store leaves StoreProblem empty.
    FStoreProblem.clear();
    try {
        RyFile::TParameters& common = Common();
        common.StoreChanged(VirtualComKey, ComText());
        common.StoreChanged(VirtualComPortKey, PortText());
    } catch (const Exception& e) {
        // A data.db that refuses the write never keeps the dialog open.
        FStoreProblem = e.Message();
    }
}
