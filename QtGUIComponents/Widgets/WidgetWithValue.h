/*
 * Declares a composite widget that shows a control with its value texts, set up in one step
 * through the filled constructors or in two through the parent-only constructor and one later
 * Init.
 */
#pragma once

#include "QtGUIComponents/Widgets/LabeledComponent.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class cTwinTextWidget;
class cValueInterpreterQObject;
struct sFontStyle;

/// A control together with its value and units: a twin text fed by a value interpreter, above
/// or below the control. GUI thread.
class cWidgetWithValue : public QWidget
{
    Q_OBJECT

public:
    explicit cWidgetWithValue(QWidget* parent = nullptr);
    cWidgetWithValue(QWidget* component, cValueInterpreterQObject* vi, const sFontStyle& style, int spacing,
                     eLabelAlignment alignment, QWidget* parent = nullptr);
    cWidgetWithValue(QWidget* component, cValueInterpreterQObject* vi, const sFontStyle& valueStyle,
                     const sFontStyle& unitsStyle, int spacing, eLabelAlignment alignment, QWidget* parent = nullptr);
    ~cWidgetWithValue() override;

    void Init(QWidget* component, cValueInterpreterQObject* vi, const sFontStyle& valueStyle,
              const sFontStyle& unitsStyle, int spacing, eLabelAlignment alignment);
    void Init(QWidget* component, cValueInterpreterQObject* vi, const sFontStyle& style, int spacing,
              eLabelAlignment alignment);
    void SetTwinTextBackground(QColor colour);

    // Null until Init has run, so code using the two-step construction must check it.
    cTwinTextWidget* TwinText() const { return mTwinText; }

private:
    // Made by Init as a Qt child of this widget, which deletes it; non-null also marks Init as
    // done.
    cTwinTextWidget* mTwinText = nullptr;
};
