#pragma once

#include "QtGUIComponents/Widgets/TwoItemLayout.h"

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

struct sFontStyle;

/// Where a label sits against its component.
enum eLabelAlignment
{
    eLabelAbove = 0,
    eLabelBelow = 1
};

/// A container that keeps a label above or below another widget (the component); it paints
/// nothing itself. A user control inside one puts its external-control glow on it. GUI thread.
class cLabeledComponent : public QWidget
{
    Q_OBJECT

public:
    explicit cLabeledComponent(QWidget* parent = nullptr);
    cLabeledComponent(QString text, const sFontStyle& style, QWidget* component, QWidget* parent = nullptr);
    cLabeledComponent(QWidget* label, QWidget* component, QWidget* parent = nullptr);
    ~cLabeledComponent() override;

    /// Names the container (and an unnamed component) after the text without newlines and spaces
    /// and labels component with a new text display; returns the label.
    QWidget* Init(QString text, const sFontStyle& style, QWidget* component, int spacing, eLabelAlignment alignment);
    /// Names the label after the container and stacks the two; returns label.
    QWidget* Init(QWidget* label, QWidget* component, int spacing, eLabelAlignment alignment);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// The layout of a labelled component: the label (item 0) centred above or below the component
/// (item 1), which fills the rest in the directions it expands in. GUI thread.
class cLabeledComponentLayout : public cTwoItemLayout
{
    Q_OBJECT

public:
    cLabeledComponentLayout(int spacing, eLabelAlignment alignment, QWidget* parent = nullptr);
    ~cLabeledComponentLayout() override;

    /// A new layout stacking label and component, installed on container.
    static cLabeledComponentLayout* Install(QWidget* container, QWidget* label, QWidget* component, int spacing,
                                            eLabelAlignment alignment);

    void SetLabel(QWidget* label);
    void SetComponent(QWidget* component);
    eLabelAlignment LabelAlignment() const { return mLabelAlignment; }

    /// The item becomes the component; the one before is deleted.
    void addItem(QLayoutItem* item) override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& r) override;

private:
    static constexpr int kLabel = 0;
    static constexpr int kComponent = 1;

    /// The component's size hint and the label's minimum size, each at least -1 by -1.
    void Measure(QSize& component, QSize& label) const;

    eLabelAlignment mLabelAlignment;
};
