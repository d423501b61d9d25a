/*
 * Shows a value and its units as two text displays and places them on a shared baseline. Init
 * creates the displays as children of the widget and hands them to the layout, which wraps them in
 * items and keeps pointers for placing them. Until Init has run, the connecting methods and
 * SetBackground return without effect. Afterwards, text and active state reach the displays
 * through signal connections.
 */
#include "QtGUIComponents/Widgets/TwinTextWidget.h"

#include "QtGUIComponents/Widgets/TextDisplay.h"
#include "QtGUIComponents/Widgets/UserControl.h"
#include "QtGUIComponents/Widgets/ValueInterpreterQObject.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtGui/QMouseEvent>

#include <algorithm>

cTwinTextWidget::cTwinTextWidget(QWidget* parent)
    : QWidget(parent)
{
}

cTwinTextWidget::cTwinTextWidget(const sFontStyle& valueStyle, const sFontStyle& unitsStyle, QWidget* parent)
    : QWidget(parent)
{
    Init(valueStyle, unitsStyle);
}

cTwinTextWidget::~cTwinTextWidget() = default;

void cTwinTextWidget::Init(const sFontStyle& valueStyle, const sFontStyle& unitsStyle)
{
    // The value display doubles as the mark that Init has run; a second pass would leave the first
    // pair behind as stray children.
    if (mValueDisplay) {
        DEBUG_ERR_TRACE("Twin text initialised twice");
        return;
    }
    mValueDisplay = new cTextDisplay(QString(), valueStyle, this);
    mUnitsDisplay = new cTextDisplay(QString(), unitsStyle, this);
    auto* layout = new cTwinTextLayout();
    layout->SetTextDisplays(mValueDisplay, mUnitsDisplay, cUIUtility::eCentre);
    setLayout(layout);
    cUIUtility::SetTransparent(this);
}

void cTwinTextWidget::ConnectToValueInterpreter(cValueInterpreterQObject* vi)
{
    if (!vi || !mValueDisplay)
        return;
    // A unique connection lets this be called again with the same interpreter without each text
    // arriving twice.
    connect(vi, &cValueInterpreterQObject::ValueTextChanged, mValueDisplay, &cTextDisplay::TextChanged,
            Qt::UniqueConnection);
    connect(vi, &cValueInterpreterQObject::UnitsTextChanged, mUnitsDisplay, &cTextDisplay::TextChanged,
            Qt::UniqueConnection);
    // Must follow the connections: a signal emitted before them would not reach the displays.
    vi->Broadcast();
}

void cTwinTextWidget::ConnectToExternalControlState(cUserControl* control)
{
    if (!control || !mValueDisplay)
        return;
    connect(control, &cUserControl::DisplayAsConnected, mValueDisplay, &cTextDisplay::SetActive, Qt::UniqueConnection);
    connect(control, &cUserControl::DisplayAsConnected, mUnitsDisplay, &cTextDisplay::SetActive, Qt::UniqueConnection);
}

void cTwinTextWidget::SetBackground(QColor colour)
{
    if (!mValueDisplay)
        return;
    mValueDisplay->SetBackground(colour);
    mUnitsDisplay->SetBackground(colour);
}

// The base handler is not called, so the event stays accepted and a press of any button goes no
// further to the parent.
void cTwinTextWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit MousePressed();
}

// ---------------------------------------------------------------------------------------------

cTwinTextLayout::cTwinTextLayout(QWidget* parent)
    : cTwoItemLayout(parent)
{
}

cTwinTextLayout::~cTwinTextLayout() = default;

void cTwinTextLayout::SetTextDisplays(cTextDisplay* value, cTextDisplay* units, cUIUtility::eAlignment alignment)
{
    mValueDisplay = value;
    mUnitsDisplay = units;
    // A QWidgetItem does not own its widget, so replacing the item deletes the wrapper and leaves
    // the display to its parent.
    SetItem(0, value ? new QWidgetItem(value) : nullptr);
    SetItem(1, units ? new QWidgetItem(units) : nullptr);
    mAlignment = alignment;
}

void cTwinTextLayout::addItem(QLayoutItem* item)
{
    // Given to the layout, so its to delete; the widget it wraps stays.
    delete item;
}

// The widths add up and the larger height counts: a value of 40 by 30 and units of 12 by 14 need
// 52 by 30 without margins.
QSize cTwinTextLayout::minimumSize() const
{
    const QSize value = MinimumOf(0);
    const QSize units = MinimumOf(1);
    const QMargins margins = contentsMargins();
    return QSize(value.width() + units.width() + margins.left() + margins.right(),
                 std::max(value.height(), units.height()) + margins.top() + margins.bottom());
}

void cTwinTextLayout::setGeometry(const QRect& r)
{
    // Stores r, which FontSizeAdjusterChanged later reads back through geometry() to place the
    // displays again in the same area.
    QLayout::setGeometry(r);
    cUIUtility::LayoutTwinTextDisplays(r, mValueDisplay, mUnitsDisplay, mAlignment);
}

void cTwinTextLayout::FontSizeAdjusterChanged()
{
    cUIUtility::LayoutTwinTextDisplays(geometry(), mValueDisplay, mUnitsDisplay, mAlignment);
}
