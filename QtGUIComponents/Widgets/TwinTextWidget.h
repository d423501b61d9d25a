#pragma once

#include "QtGUIComponents/Widgets/TwoItemLayout.h"
#include "QtGUIComponents/Widgets/UIUtility.h"

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class cTextDisplay;
class cUserControl;
class cValueInterpreterQObject;
struct sFontStyle;

/// A value and its units side by side, each in its own text display and font, on one baseline
/// (a large number followed by a small unit). Owns both displays; GUI thread.
class cTwinTextWidget : public QWidget
{
    Q_OBJECT

public:
    /// No displays until Init.
    explicit cTwinTextWidget(QWidget* parent = nullptr);
    cTwinTextWidget(const sFontStyle& valueStyle, const sFontStyle& unitsStyle, QWidget* parent = nullptr);
    ~cTwinTextWidget() override;

    /// Makes the two displays and their layout; once (a second call is reported and ignored).
    void Init(const sFontStyle& valueStyle, const sFontStyle& unitsStyle);
    /// The displays follow the interpreter's texts from now on, the current ones at once.
    void ConnectToValueInterpreter(cValueInterpreterQObject* vi);
    /// Both texts turn to the active colour while the control shows its external-control link.
    void ConnectToExternalControlState(cUserControl* control);
    void SetBackground(QColor colour);

    cTextDisplay* ValueDisplay() const { return mValueDisplay; }
    cTextDisplay* UnitsDisplay() const { return mUnitsDisplay; }

signals:
    void MousePressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    cTextDisplay* mValueDisplay = nullptr;
    cTextDisplay* mUnitsDisplay = nullptr;
};

/// The layout of a twin text: holds only its two displays (value item 0, units item 1) and places
/// them with cUIUtility::LayoutTwinTextDisplays. GUI thread.
class cTwinTextLayout : public cTwoItemLayout
{
    Q_OBJECT

public:
    explicit cTwinTextLayout(QWidget* parent = nullptr);
    ~cTwinTextLayout() override;

    void SetTextDisplays(cTextDisplay* value, cTextDisplay* units, cUIUtility::eAlignment alignment);
    cUIUtility::eAlignment Alignment() const { return mAlignment; }

    /// The layout holds only its two displays: any other item is dropped.
    void addItem(QLayoutItem* item) override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& r) override;

public slots:
    void FontSizeAdjusterChanged();

private:
    cTextDisplay* mValueDisplay = nullptr;
    cTextDisplay* mUnitsDisplay = nullptr;
    cUIUtility::eAlignment mAlignment = cUIUtility::eCentre;
};
