/*
 * Keeps a label stacked above or below another widget. The container's Init overloads meet in the
 * one that takes two widgets, which has Install build a layout, fill its two places and hand it to
 * the container. From then on Qt drives the layout: minimumSize reports the room the pair needs
 * and setGeometry places it, both working from the sizes that Measure returns.
 */
#include "QtGUIComponents/Widgets/LabeledComponent.h"

#include "QtGUIComponents/Widgets/TextDisplay.h"

#include <algorithm>

cLabeledComponent::cLabeledComponent(QWidget* parent)
    : QWidget(parent)
{
}

cLabeledComponent::cLabeledComponent(QString text, const sFontStyle& style, QWidget* component, QWidget* parent)
    : QWidget(parent)
{
    Init(std::move(text), style, component, 2, eLabelAbove);
}

cLabeledComponent::cLabeledComponent(QWidget* label, QWidget* component, QWidget* parent)
    : QWidget(parent)
{
    Init(label, component, 2, eLabelAbove);
}

cLabeledComponent::~cLabeledComponent() = default;

QWidget* cLabeledComponent::Init(QString text, const sFontStyle& style, QWidget* component, int spacing,
                                 eLabelAlignment alignment)
{
    // Copied because the text itself is moved into the label further down. "Low\nCut Off" names
    // the container "LowCutOff" and, through the other overload, the label "LowCutOffLabel".
    QString name = text;
    name.remove(QLatin1Char('\n'));
    name.remove(QLatin1Char(' '));
    setObjectName(name);
    if (component && component->objectName().isEmpty())
        component->setObjectName(name);
    auto* label = new cTextDisplay(std::move(text), style, this);
    return Init(label, component, spacing, alignment);
}

QWidget* cLabeledComponent::Init(QWidget* label, QWidget* component, int spacing, eLabelAlignment alignment)
{
    // Replaces a name the label already had. In a container without a name the label is called
    // just "Label".
    if (label)
        label->setObjectName(objectName() + QStringLiteral("Label"));
    // Initialised again: the new pair replaces the old one's layout (not its widgets).
    delete layout();
    // QWidget::setLayout refuses a second layout, so the old one has to be gone by now.
    cLabeledComponentLayout::Install(this, label, component, spacing, alignment);
    return label;
}

void cLabeledComponent::paintEvent(QPaintEvent*) { }

// ---------------------------------------------------------------------------------------------

cLabeledComponentLayout::cLabeledComponentLayout(int spacing, eLabelAlignment alignment, QWidget* parent)
    : cTwoItemLayout(parent)
    , mLabelAlignment(alignment)
{
    setSpacing(spacing);
}

cLabeledComponentLayout* cLabeledComponentLayout::Install(QWidget* container, QWidget* label, QWidget* component,
                                                          int spacing, eLabelAlignment alignment)
{
    // Created without a parent; setLayout below passes its ownership to the container.
    auto* stack = new cLabeledComponentLayout(spacing, alignment);
    stack->SetLabel(label);
    stack->SetComponent(component);
    // Installing it makes both widgets the container's children.
    container->setLayout(stack);
    return stack;
}

cLabeledComponentLayout::~cLabeledComponentLayout() = default;

void cLabeledComponentLayout::SetLabel(QWidget* label)
{
    if (label)
        addChildWidget(label);
    // A null label passes on a null item, whereas SetComponent ignores null and keeps the
    // component it has.
    SetItem(kLabel, label ? new QWidgetItem(label) : nullptr);
}

void cLabeledComponentLayout::SetComponent(QWidget* component)
{
    if (!component)
        return;
    addChildWidget(component);
    addItem(new QWidgetItem(component));
}

void cLabeledComponentLayout::addItem(QLayoutItem* item)
{
    // QLayout::addWidget ends in addItem as well, so a widget added that way becomes the
    // component, not the label.
    SetItem(kComponent, item);
}

void cLabeledComponentLayout::Measure(QSize& component, QSize& label) const
{
    // The component counts with its preferred size and the label with its smallest, so minimumSize
    // asks for the component's full hint.
    component = SizeHintOf(kComponent);
    label = MinimumOf(kLabel);
}

QSize cLabeledComponentLayout::minimumSize() const
{
    QSize component, label;
    Measure(component, label);
    QSize size = component;
    // A component of 60 x 100 and a label of 80 x 14 with spacing 2 need 80 x 116. Without a label
    // its spacing is dropped too.
    if (itemAt(kLabel))
        size = QSize(std::max(component.width(), label.width()), component.height() + spacing() + label.height());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void cLabeledComponentLayout::setGeometry(const QRect& r)
{
    QLayout::setGeometry(r);
    const QRect area = r.marginsRemoved(contentsMargins());
    const int x0 = area.x();
    const int y0 = area.y();
    const int W = area.width();
    const int H = area.height();
    QSize component, label;
    Measure(component, label);
    // Centred horizontally where the area is wider, else at its left; never centred vertically.
    const auto centred = [x0, W](int width) { return W > width ? x0 + (W - width) / 2 : x0; };

    QLayoutItem* labelItem = itemAt(kLabel);
    QLayoutItem* componentItem = itemAt(kComponent);
    if (labelItem) {
        // In an area 150 high, a label 14 high starts at y 136 when below. It keeps its measured
        // size whatever the area.
        const int y = mLabelAlignment == eLabelBelow ? y0 + H - label.height() : y0;
        labelItem->setGeometry(QRect(centred(label.width()), y, label.width(), label.height()));
    }
    if (!componentItem)
        return;
    const int used = labelItem ? label.height() + spacing() : 0;
    // The label's share is taken off the height in both alignments, but it moves the component
    // down just when the label is above: with label 14 and spacing 2, top is 16 above and 0 below.
    const int top = labelItem && mLabelAlignment == eLabelAbove ? y0 + used : y0;
    const Qt::Orientations expanding = componentItem->expandingDirections();
    const bool horizontal = expanding & Qt::Horizontal;
    const bool vertical = expanding & Qt::Vertical;
    // An expanding component fills the area but does not shrink under its hint: in a width of 40,
    // a hint of 60 stays 60 and runs past the right edge.
    const int width = horizontal ? std::max(W, component.width()) : component.width();
    const int height = vertical ? std::max(H - used, component.height()) : component.height();
    // An expanding component starts at the left edge, as it has no spare width to centre in.
    const int x = horizontal ? x0 : centred(component.width());
    componentItem->setGeometry(QRect(x, top, width, height));
}
