/*
 * Builds a widget that pairs a control with a text display fed by a value interpreter. The filled
 * constructors and the single-style overload end in the same Init, which makes the display, lays
 * it out with the control and then connects it. After the parent-only constructor there is no
 * display until Init is called.
 */
#include "QtGUIComponents/Widgets/WidgetWithValue.h"

#include "QtGUIComponents/Widgets/TwinTextWidget.h"

#include "VNNet/Core/DebugTrace.h"

cWidgetWithValue::cWidgetWithValue(QWidget* parent)
    : QWidget(parent)
{
}

cWidgetWithValue::cWidgetWithValue(QWidget* component, cValueInterpreterQObject* vi, const sFontStyle& style,
                                   int spacing, eLabelAlignment alignment, QWidget* parent)
    : QWidget(parent)
{
    Init(component, vi, style, style, spacing, alignment);
}

cWidgetWithValue::cWidgetWithValue(QWidget* component, cValueInterpreterQObject* vi, const sFontStyle& valueStyle,
                                   const sFontStyle& unitsStyle, int spacing, eLabelAlignment alignment,
                                   QWidget* parent)
    : QWidget(parent)
{
    Init(component, vi, valueStyle, unitsStyle, spacing, alignment);
}

cWidgetWithValue::~cWidgetWithValue() = default;

void cWidgetWithValue::Init(QWidget* component, cValueInterpreterQObject* vi, const sFontStyle& valueStyle,
                            const sFontStyle& unitsStyle, int spacing, eLabelAlignment alignment)
{
    // The display pointer doubles as the initialised flag: a second call is reported and changes
    // nothing, so the first layout and connection stay.
    if (mTwinText) {
        DEBUG_ERR_TRACE("Widget with value initialised twice");
        return;
    }
    mTwinText = new cTwinTextWidget(valueStyle, unitsStyle, this);
    cLabeledComponentLayout::Install(this, mTwinText, component, spacing, alignment);
    mTwinText->ConnectToValueInterpreter(vi);
}

void cWidgetWithValue::Init(QWidget* component, cValueInterpreterQObject* vi, const sFontStyle& style, int spacing,
                            eLabelAlignment alignment)
{
    Init(component, vi, style, style, spacing, alignment);
}

void cWidgetWithValue::SetTwinTextBackground(QColor colour)
{
    // Before Init there is no display, and the colour is dropped, not kept for later.
    if (mTwinText)
        mTwinText->SetBackground(colour);
}
