/*
 * Checks how texts, labels and controls are placed together, and how values and connection states
 * reach the texts. The layout tests give a rectangle to a layout and compare the resulting
 * geometry; where fonts matter, the expected numbers are worked out from size hints and ascents,
 * not fixed pixels. The value tests change an interpreter object, let Qt process events, and
 * compare the twin text with what the format returns for the same value. The last test puts the
 * widgets into one panel, checks that they drew, and saves a picture of it.
 */
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "QtGUIComponents/Widgets/ComboBoxWidget.h"
#include "QtGUIComponents/BasicSwitchImageFactory/BasicSwitchImageFactory.h"
#include "QtGUIComponents/Widgets/LabeledComponent.h"
#include "QtGUIComponents/Widgets/MeterWidget.h"
#include "QtGUIComponents/Widgets/SwitchWidget.h"
#include "QtGUIComponents/Widgets/TextDisplay.h"
#include "QtGUIComponents/Widgets/TwinTextWidget.h"
#include "QtGUIComponents/Widgets/UIUtility.h"
#include "QtGUIComponents/Widgets/ValueInterpreterQObject.h"
#include "QtGUIComponents/Widgets/WidgetWithValue.h"

#include "tests/QtGUIComponents/Widgets/DrawnControlsGallery.h"
#include "tests/QtGUIComponents/Widgets/WidgetTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace LabelLayoutTest {
namespace {

using vntest::cTestControl;
using vntest::cTraceCapture;
using vntest::cUISettingsScope;
using vntest::InkBounds;

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

/// A component of a given size hint and size policy.
class cSizedWidget : public QWidget
{
public:
    // Sets only the hint and the policy. A test that needs a minimum size sets it on the widget
    // itself.
    cSizedWidget(QSize hint, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical, QWidget* parent = nullptr)
        : QWidget(parent)
        , mHint(hint)
    {
        setSizePolicy(horizontal, vertical);
    }
    QSize sizeHint() const override { return mHint; }

private:
    QSize mHint;
};

/// A layout item that says when it is deleted.
class cWatchedItem : public QSpacerItem
{
public:
    explicit cWatchedItem(bool& deleted)
        : QSpacerItem(10, 10)
        , mDeleted(deleted)
    {
    }
    ~cWatchedItem() override { mDeleted = true; }

private:
    // A reference to the test's own variable, which must still exist when the item is deleted,
    // whoever deletes it.
    bool& mDeleted;
};

// The tests take their expected texts from this same format, so they check that a value arrives
// and not how it is spelt. Shared returns a pointer that the tests use freely and never delete.
const cVNCCFormat* Gain()
{
    return cVNCCFormat::Shared(cVNCCFormat::GAIN_OFFSET_DB, cVNCCFormat::ONE_DECIMAL_PLACE);
}

using WidgetLibrary = vntest::cWidgetTest;

// ---------------------------------------------------------------------------------------------
// Twin text

struct sTwinCase
{
    // Becomes part of the test name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* what;
    // Kept as an int so that a case can carry a number that the layout does not know, such as 3 or
    // 12.
    int alignment; // cUIUtility::eAlignment, or another value
    QRect r;
    const char* value;
    // The mark -1000 is needed because a centred start depends on the font's text widths, known
    // only at run time.
    int expectedX; // where the pair starts; -1000: centred in r
    // Text that the trace must contain; null demands that the trace stays empty.
    const char* report;
};

// cWidgetTest is already a test fixture, so only the parameter interface is added. TestWithParam
// would bring in a second fixture base.
class TwinTextLayout : public vntest::cWidgetTest, public ::testing::WithParamInterface<sTwinCase>
{
};

TEST_P(TwinTextLayout, OneBaselineAndTheAlignmentAsked)
{
    const sTwinCase& c = GetParam();
    QWidget host;
    cTextDisplay value(QString::fromLatin1(c.value), sFontStyle(cFontManager::FONT_12, kBlack), &host);
    cTextDisplay units(QStringLiteral(" dB"), sFontStyle(cFontManager::FONT_8, kBlack), &host);
    // Started after the displays are built, so that only messages from the layout call are judged.
    cTraceCapture capture;
    cUIUtility::LayoutTwinTextDisplays(c.r, &value, &units, cUIUtility::eAlignment(c.alignment));
    const QString output = capture.Stop();

    const QSize a = value.sizeHint();
    const QSize b = units.sizeHint();
    EXPECT_EQ(value.size(), a) << "nothing is shrunk";
    EXPECT_EQ(units.size(), b);
    EXPECT_EQ(value.y(), c.r.top() + (c.r.height() - a.height()) / 2) << "centred by its own height";
    // Makes the baseline checks meaningful: with equal ascents, two texts at the same y would pass
    // as well. Since the value's ascent is larger, the units must sit lower by the difference.
    EXPECT_GT(value.GetAscent(), units.GetAscent());
    EXPECT_EQ(value.y() + value.GetAscent(), units.y() + units.GetAscent()) << "one baseline";
    EXPECT_GT(units.y(), value.y());
    // For a pair wider than the rectangle the difference is negative and the division rounds
    // towards zero: a pair of 101 in a width of 40 gives -61 / 2 = -30, not -31. The layout has to
    // round the same way.
    const int x = c.expectedX == -1000 ? c.r.left() + (c.r.width() - a.width() - b.width()) / 2 : c.expectedX;
    EXPECT_EQ(value.x(), x);
    // The units follow directly after the value; the gap between them comes from the leading blank
    // in the units text.
    EXPECT_EQ(units.x(), x + a.width());
    if (c.report)
        EXPECT_TRUE(output.contains(QLatin1String(c.report))) << output.toStdString();
    else
        EXPECT_TRUE(output.isEmpty()) << output.toStdString();
}

// For the two unknown alignments the pair starts at x 0 although the rectangle starts at 10, so
// the rectangle's left edge is not used there, while the vertical placement still holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, TwinTextLayout,
    ::testing::Values(sTwinCase{"CentredIn100By30", cUIUtility::eCentre, QRect(0, 0, 100, 30), "-12.5", -1000, nullptr},
                      sTwinCase{"Left", cUIUtility::eLeft, QRect(7, 3, 100, 30), "-12.5", 7, nullptr},
                      sTwinCase{"AlignmentThreeAtZero", 3, QRect(10, 0, 100, 30), "-12.5", 0, "Unhandled enum value"},
                      sTwinCase{"AlignmentTwelveAtZero", 12, QRect(10, 0, 100, 30), "-12.5", 0, "Unhandled enum value"},
                      // Wider than the rectangle: starts left of it, nothing clipped or shrunk.
                      sTwinCase{"WiderPairAtNegativeX", cUIUtility::eCentre, QRect(0, 0, 40, 30), "-1234567890.123",
                                -1000, nullptr}),
    [](const ::testing::TestParamInfo<sTwinCase>& info) { return std::string(info.param.what); });

TEST_F(WidgetLibrary, TwinTextRightAlignmentEndsAtTheRightEdge)
{
    QWidget host;
    cTextDisplay value(QStringLiteral("100"), sFontStyle(cFontManager::FONT_12, kBlack), &host);
    cTextDisplay units(QStringLiteral("Hz"), sFontStyle(cFontManager::FONT_8, kBlack), &host);
    cUIUtility::LayoutTwinTextDisplays(QRect(5, 0, 120, 30), &value, &units, cUIUtility::eRight);
    // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1. The
    // rectangle ends at 5 + 120 = 125.
    EXPECT_EQ(units.geometry().right() + 1, 125);
    // A missing display counts as -1 by -1 with no ascent.
    cUIUtility::LayoutTwinTextDisplays(QRect(0, 0, 100, 30), &value, nullptr, cUIUtility::eLeft);
    EXPECT_EQ(value.x(), 0);
}

TEST_F(WidgetLibrary, TwinTextWidgetInitAndItsLayout)
{
    // Built without fonts, the widget has no displays until Init is called, so callers must expect
    // null.
    cTwinTextWidget empty;
    EXPECT_EQ(empty.ValueDisplay(), nullptr);

    cTwinTextWidget twin(sFontStyle(cFontManager::FONT_16, kBlack), sFontStyle(cFontManager::FONT_8, kBlack));
    ASSERT_NE(twin.ValueDisplay(), nullptr);
    EXPECT_EQ(twin.ValueDisplay()->parent(), &twin);
    EXPECT_EQ(twin.UnitsDisplay()->parent(), &twin);
    EXPECT_EQ(twin.ValueDisplay()->FontStyle().mFontIndex, cFontManager::FONT_16);
    // A fully transparent window colour lets the parent show through behind the texts.
    EXPECT_EQ(twin.palette().color(QPalette::Window).alpha(), 0);
    auto* layout = qobject_cast<cTwinTextLayout*>(twin.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins());
    EXPECT_EQ(layout->Alignment(), cUIUtility::eCentre);
    cTraceCapture capture;
    // The constructor with two fonts has already initialised the widget, so this call must be
    // reported. The checks below show that it leaves the layout with two items.
    twin.Init(sFontStyle(), sFontStyle());
    EXPECT_TRUE(capture.Stop().contains(QLatin1String("initialised twice")));

    // The layout only ever holds its two displays.
    EXPECT_EQ(layout->count(), 2);
    // Both ways of adding to a QLayout are tried, and neither may add a third entry.
    layout->addItem(new QSpacerItem(5, 5));
    layout->addWidget(new QWidget(&twin));
    EXPECT_EQ(layout->count(), 2);
    EXPECT_EQ(layout->itemAt(0)->widget(), twin.ValueDisplay());
    EXPECT_EQ(layout->itemAt(1)->widget(), twin.UnitsDisplay());
    EXPECT_EQ(layout->itemAt(2), nullptr);
    EXPECT_EQ(layout->expandingDirections(), Qt::Orientations());
    const QSize a = twin.ValueDisplay()->minimumSizeHint();
    const QSize b = twin.UnitsDisplay()->minimumSizeHint();
    // Side by side, the widths add up and the taller text sets the height.
    EXPECT_EQ(layout->minimumSize(), QSize(a.width() + b.width(), std::max(a.height(), b.height())));
    EXPECT_EQ(layout->sizeHint(), layout->minimumSize());
    // takeAt hands the layout item to the caller, so it is held in a unique_ptr. Deleting a widget
    // item does not delete its widget, and the units display stays a child of the twin text.
    std::unique_ptr<QLayoutItem> taken(layout->takeAt(1));
    EXPECT_EQ(taken->widget(), twin.UnitsDisplay());
    EXPECT_EQ(layout->count(), 1);
    EXPECT_EQ(layout->takeAt(1), nullptr);
    // The missing units count as -1 by -1: the width sum drops by one, and the height is the
    // larger of the value's height and -1.
    EXPECT_EQ(layout->minimumSize(), QSize(a.width() - 1, a.height()));
}

TEST_F(WidgetLibrary, TwinTextFollowsItsInterpreterAndTheControlsConnection)
{
    cUISettingsScope settings(true);
    cVNCCValueInterpreterQObject vi(0x8000, Gain());
    cTwinTextWidget twin(sFontStyle(cFontManager::FONT_16, kBlack), sFontStyle(cFontManager::FONT_8, kBlack));
    twin.ConnectToValueInterpreter(&vi);
    const cValueUnitStrings zero = Gain()->InterpretValue(0x8000, 1.0);
    // Read without processing events, so connecting must fill in the current value at once and not
    // wait for the next change.
    EXPECT_EQ(twin.ValueDisplay()->GetText(), zero.Value()) << "both texts at once";
    EXPECT_EQ(twin.UnitsDisplay()->GetText(), zero.Units());
    vi.EmitInterpretedValue(0x8300);
    // Unlike the first text, a later change is read only after the event loop has run, which
    // allows for queued delivery.
    QCoreApplication::processEvents();
    EXPECT_EQ(twin.ValueDisplay()->GetText(), Gain()->InterpretValue(0x8300, 1.0).Value());

    cTestControl control(cControlData::EXTERNAL_CONTROL_ALLOWED);
    twin.ConnectToExternalControlState(&control);
    // Connected a second time on purpose. Two live connections would show as two redraws below.
    twin.ConnectToExternalControlState(&control);
    int redraws = 0;
    // Counting starts after both connect calls, so only the change of the control's state is
    // counted.
    QObject::connect(twin.ValueDisplay(), &cTextDisplay::UpdateVisuals, [&redraws] { ++redraws; });
    control.ConnectedToExternalControl();
    EXPECT_TRUE(twin.ValueDisplay()->IsActive());
    EXPECT_TRUE(twin.UnitsDisplay()->IsActive());
    EXPECT_EQ(redraws, 1) << "one connection each";
    control.DisconnectedFromExternalControl();
    EXPECT_FALSE(twin.ValueDisplay()->IsActive());

    twin.SetBackground(kWhite);
    EXPECT_EQ(twin.ValueDisplay()->Background(), kWhite);
    EXPECT_EQ(twin.UnitsDisplay()->Background(), kWhite);

    int presses = 0;
    QObject::connect(&twin, &cTwinTextWidget::MousePressed, [&presses] { ++presses; });
    // Both buttons are sent but a single signal is expected, which is the one for the left button.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(&twin, &press);
    }
    EXPECT_EQ(presses, 1);
}

// ---------------------------------------------------------------------------------------------
// Labelled component

TEST_F(WidgetLibrary, LabelledComponentNames)
{
    const sFontStyle style = sFontStyle::TextStyle(cFontManager::TEXT_STYLE_BLACK);
    // A component without a name takes the container's name, which is the label text without its
    // blanks: "Gain 1" becomes Gain1. The label gets the same name with Label added.
    QWidget* unnamed = new QWidget;
    cLabeledComponent gain(QStringLiteral("Gain 1"), style, unnamed);
    EXPECT_EQ(gain.objectName(), QStringLiteral("Gain1"));
    EXPECT_EQ(unnamed->objectName(), QStringLiteral("Gain1"));
    EXPECT_EQ(unnamed->parent(), &gain);
    auto* layout = qobject_cast<cLabeledComponentLayout*>(gain.layout());
    ASSERT_NE(layout, nullptr);
    QWidget* label = layout->itemAt(0)->widget();
    ASSERT_NE(qobject_cast<cTextDisplay*>(label), nullptr);
    EXPECT_EQ(label->objectName(), QStringLiteral("Gain1Label"));
    EXPECT_EQ(label->parent(), &gain);
    EXPECT_EQ(qobject_cast<cTextDisplay*>(label)->GetText(), QStringLiteral("Gain 1"));
    EXPECT_EQ(layout->spacing(), 2);
    EXPECT_EQ(layout->LabelAlignment(), eLabelAbove);

    // A name the component already has is kept. Only the container and its label are named after
    // the text, and the line break is dropped just as a blank is.
    QWidget* named = new QWidget;
    named->setObjectName(QStringLiteral("TrimKnob"));
    cLabeledComponent trim;
    // The two-step form: a default-built container is filled by Init, which returns the label it
    // made.
    QWidget* trimLabel = trim.Init(QStringLiteral("Input\nTrim 2"), style, named, 4, eLabelBelow);
    EXPECT_EQ(trim.objectName(), QStringLiteral("InputTrim2"));
    EXPECT_EQ(named->objectName(), QStringLiteral("TrimKnob"));
    EXPECT_EQ(trimLabel->objectName(), QStringLiteral("InputTrim2Label"));

    // A label of one's own is named after the container too.
    QWidget* ownLabel = new QWidget;
    cLabeledComponent own(ownLabel, new QWidget);
    // This container was given no text to be named from, so only the suffix is left.
    EXPECT_EQ(ownLabel->objectName(), QStringLiteral("Label"));
    EXPECT_EQ(ownLabel->parent(), &own);
}

struct sStackCase
{
    const char* what;
    // Says at which end the label goes. The component gets the other end.
    eLabelAlignment alignment;
    QSizePolicy::Policy horizontal;
    QSizePolicy::Policy vertical;
    QRect label;     // where the 40 x 10 label goes in the 100 x 80 area at (5, 5)
    QRect component; // where the 30 x 20 component goes
};

class LabelledComponentLayout : public vntest::cWidgetTest, public ::testing::WithParamInterface<sStackCase>
{
};

// The label keeps its size and is centred at its own end. The component is centred too, but fills
// the space left in each direction in which its policy expands.
TEST_P(LabelledComponentLayout, PlacesByAlignmentAndExpandingDirections)
{
    const sStackCase& c = GetParam();
    QWidget host;
    auto* label = new cSizedWidget(QSize(40, 10), QSizePolicy::Fixed, QSizePolicy::Fixed, &host);
    label->setMinimumSize(40, 10);
    auto* component = new cSizedWidget(QSize(30, 20), c.horizontal, c.vertical, &host);
    // Not installed on the host, so no resize reaches it and the test sets the geometry itself.
    cLabeledComponentLayout layout(3, c.alignment);
    layout.SetLabel(label);
    layout.SetComponent(component);
    // The width is the larger of 40 and 30; the height adds the spacing of 3. The expanding cases
    // expect the same although their component sets no minimum, so the component counts with its
    // size hint.
    EXPECT_EQ(layout.minimumSize(), QSize(40, 20 + 3 + 10));
    EXPECT_EQ(layout.sizeHint(), layout.minimumSize());
    layout.setGeometry(QRect(5, 5, 100, 80));
    EXPECT_EQ(label->geometry(), c.label);
    EXPECT_EQ(component->geometry(), c.component);
}

constexpr auto kFixed = QSizePolicy::Fixed;
constexpr auto kExpanding = QSizePolicy::Expanding;

// The area covers x 5 to 104 and y 5 to 84. Centred, the label starts at 5 + (100 - 40) / 2 = 35
// and the component at 5 + (100 - 30) / 2 = 40. Under a label above, the component starts at 5 +
// 10 + 3 = 18. An expanding height is 80 - 10 - 3 = 67. In BelowFixed the component stays at the
// top and the label at the bottom, so the spare height lies between them.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelledComponentLayout,
    ::testing::Values(
        sStackCase{"AboveFixed", eLabelAbove, kFixed, kFixed, QRect(35, 5, 40, 10), QRect(40, 18, 30, 20)},
        sStackCase{"BelowFixed", eLabelBelow, kFixed, kFixed, QRect(35, 75, 40, 10), QRect(40, 5, 30, 20)},
        sStackCase{"AboveHorizontal", eLabelAbove, kExpanding, kFixed, QRect(35, 5, 40, 10), QRect(5, 18, 100, 20)},
        sStackCase{"AboveVertical", eLabelAbove, kFixed, kExpanding, QRect(35, 5, 40, 10), QRect(40, 18, 30, 67)},
        sStackCase{"BelowBoth", eLabelBelow, kExpanding, kExpanding, QRect(35, 75, 40, 10), QRect(5, 5, 100, 67)}),
    [](const ::testing::TestParamInfo<sStackCase>& info) { return std::string(info.param.what); });

TEST_F(WidgetLibrary, LabelledLayoutItems)
{
    cLabeledComponentLayout layout(2, eLabelAbove);
    EXPECT_EQ(layout.count(), 0);
    // With neither part present the size is invalid, and the spacing of 2 is not added to it.
    EXPECT_EQ(layout.minimumSize(), QSize(-1, -1));
    bool firstDeleted = false;
    bool secondDeleted = false;
    auto* first = new cWatchedItem(firstDeleted);
    auto* second = new cWatchedItem(secondDeleted);
    layout.addItem(first);
    // addItem fills the component's place, which holds one item. The layout owns what it was
    // given, so it deletes the first item when the second takes over.
    layout.addItem(second);
    EXPECT_TRUE(firstDeleted) << "the first component item is deleted";
    EXPECT_FALSE(secondDeleted);
    EXPECT_EQ(layout.count(), 1);
    // Indexes name places, not a sequence: 0 is the label and 1 the component, even when only the
    // component exists. With a count of 1, the item is at index 1, so a loop that stops at the
    // count or at the first null misses it.
    EXPECT_EQ(layout.itemAt(1), second);
    EXPECT_EQ(layout.itemAt(0), nullptr);
    EXPECT_EQ(layout.expandingDirections(), Qt::Orientations());
    // The caller owns the item from here on. The unique_ptr is declared after the flags and so
    // deletes the item while secondDeleted still exists; the layout, declared before them, is
    // destroyed too late for that.
    std::unique_ptr<QLayoutItem> taken(layout.takeAt(1));
    EXPECT_EQ(taken.get(), second);
    EXPECT_EQ(layout.count(), 0);
    EXPECT_EQ(layout.takeAt(5), nullptr);
}

TEST_F(WidgetLibrary, LabelWrapsAWidgetInPlace)
{
    const sFontStyle style = sFontStyle::TextStyle(cFontManager::TEXT_STYLE_BLACK);
    QWidget parent;
    auto* knob = new QWidget(&parent);
    // Set before the call, because the container has to take over the widget's place in the
    // parent.
    knob->setGeometry(10, 20, 50, 30);
    QWidget* label = cUIUtility::Label(knob, QStringLiteral("Pan"), style);
    ASSERT_NE(label, nullptr);
    // Label returns the label and not the container, which is reached as the label's parent.
    auto* container = qobject_cast<cLabeledComponent*>(label->parentWidget());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->parentWidget(), &parent);
    EXPECT_EQ(container->geometry(), QRect(10, 20, 50, 30));
    EXPECT_EQ(knob->parentWidget(), container);
    EXPECT_EQ(container->objectName(), QStringLiteral("Pan"));

    auto* fader = new QWidget(&parent);
    // The optional size is applied to the wrapped widget as both minimum and maximum, which fixes
    // it at 24 by 90.
    QWidget* faderLabel = cUIUtility::Label(fader, QStringLiteral("Level"), style, QSize(24, 90));
    EXPECT_EQ(fader->minimumSize(), QSize(24, 90));
    EXPECT_EQ(fader->maximumSize(), QSize(24, 90));
    EXPECT_EQ(qobject_cast<cTextDisplay*>(faderLabel)->GetText(), QStringLiteral("Level"));
}

// Inside a labelled container the glow surrounds label and control: it is installed on the
// container.
TEST_F(WidgetLibrary, DropShadowOnALabelledParent)
{
    cUISettingsScope settings(true);
    // Given to the container, which becomes its parent and deletes it, so the test does not.
    auto* control = new cTestControl(cControlData::EXTERNAL_CONTROL_ALLOWED);
    cLabeledComponent container(QStringLiteral("Gain"), sFontStyle::TextStyle(cFontManager::TEXT_STYLE_BLACK), control);
    // Called after the container exists, since the effect is installed on the labelled parent when
    // there is one.
    control->EnableExternalControlEffect(true);
    control->ConnectedToExternalControl();
    ASSERT_NE(control->DropShadowEffect(), nullptr);
    EXPECT_EQ(container.graphicsEffect(), control->DropShadowEffect());
    // A graphics effect belongs to one widget at a time, so it cannot be on the control and the
    // container together.
    EXPECT_EQ(control->graphicsEffect(), nullptr);
    EXPECT_TRUE(control->DropShadowEffect()->isEnabled());
    control->DisconnectedFromExternalControl();
    // Disconnecting only switches the effect off. It stays installed on the container, ready for
    // the next connection.
    EXPECT_FALSE(container.graphicsEffect()->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// Widget with value

TEST_F(WidgetLibrary, WidgetWithValueShowsTheValueBelowTheControl)
{
    // Declared before the widget so that it outlives it.
    cVNCCValueInterpreterQObject vi(0x8000, Gain());
    auto* component = new cSizedWidget(QSize(60, 60), kFixed, kFixed);
    cWidgetWithValue widget(component, &vi, sFontStyle(cFontManager::FONT_16, kBlack),
                            sFontStyle(cFontManager::FONT_8, kBlack), 2, eLabelBelow);
    cTwinTextWidget* twin = widget.TwinText();
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->parent(), &widget);
    EXPECT_EQ(component->parent(), &widget);
    // Already shown after construction, before any event is processed.
    EXPECT_EQ(twin->ValueDisplay()->GetText(), Gain()->InterpretValue(0x8000, 1.0).Value());

    widget.resize(120, 100);
    widget.show();
    ASSERT_TRUE(vntest::WaitUntil([&widget] { return widget.isVisible(); }));
    QCoreApplication::processEvents();
    // With the label below, the component keeps its hinted size at the top, centred at (120 - 60)
    // / 2 = 30.
    EXPECT_EQ(component->geometry(), QRect(30, 0, 60, 60));
    // QRect::bottom() is the last row inside, so a height of 100 ends at 99.
    EXPECT_EQ(twin->geometry().bottom(), 99) << "the label at the bottom";
    EXPECT_EQ(twin->x(), (120 - twin->width()) / 2) << "centred";

    // A change of the value reaches the text with no call on the widget.
    vi.EmitInterpretedValue(0x8A00);
    QCoreApplication::processEvents();
    EXPECT_EQ(twin->ValueDisplay()->GetText(), Gain()->InterpretValue(0x8A00, 1.0).Value());
    EXPECT_EQ(twin->UnitsDisplay()->GetText(), Gain()->InterpretValue(0x8A00, 1.0).Units());

    widget.SetTwinTextBackground(kWhite);
    EXPECT_EQ(twin->ValueDisplay()->Background(), kWhite);
    EXPECT_EQ(twin->UnitsDisplay()->Background(), kWhite);

    cWidgetWithValue plain;
    EXPECT_EQ(plain.TwinText(), nullptr);
    // There is no twin text yet, so this call must cope with null displays.
    plain.SetTwinTextBackground(kWhite);
    // The form with one font uses it for both texts, which is why the units are checked for
    // FONT_10.
    plain.Init(new QWidget, &vi, sFontStyle(cFontManager::FONT_10, kBlack), 0, eLabelAbove);
    ASSERT_NE(plain.TwinText(), nullptr);
    EXPECT_EQ(plain.TwinText()->UnitsDisplay()->FontStyle().mFontIndex, cFontManager::FONT_10);
}

// ---------------------------------------------------------------------------------------------
// A sample panel of the library, for review

TEST_F(WidgetLibrary, SamplePanelRendersToAScreenshot)
{
    cUISettingsScope settings(true);
    sMeterWidgetImages pictures; // the meter's user pictures outlive it
    QWidget panel;
    panel.setObjectName(QStringLiteral("WidgetLibraryPanel"));
    panel.setAutoFillBackground(true);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, QColor(77, 77, 79));
    panel.setPalette(palette);
    auto* column = new QVBoxLayout(&panel);

    auto* title = new cTextDisplay(QStringLiteral("Widget library"), sFontStyle(cFontManager::FONT_16_BOLD, kWhite));
    title->SetBackground(QColor(30, 30, 32));
    title->SetBorderColour(QColor(0xF7, 0xAD, 0x34));
    title->SetBorderWidth(2);
    title->SetCornerRadius(6);
    column->addWidget(title);

    cVNCCValueInterpreterQObject gain(0x8A80, Gain());
    // A plain text display takes the control's part here: the widget with value accepts any
    // QWidget.
    auto* knob = new cTextDisplay(QStringLiteral("control"), sFontStyle(cFontManager::FONT_10, kBlack));
    knob->SetBackground(QColor(225, 225, 225));
    knob->SetCornerRadius(12);
    knob->setFixedSize(80, 24);
    auto* valued = new cWidgetWithValue(knob, &gain, sFontStyle(cFontManager::FONT_20_BOLD, kWhite),
                                        sFontStyle(cFontManager::FONT_10, kWhite), 2, eLabelBelow);
    column->addWidget(valued);

    auto* combo = new cComboBoxWidget;
    combo->addItems({QStringLiteral("Mic"), QStringLiteral("Line")});
    column->addWidget(
        new cLabeledComponent(QStringLiteral("Source"), sFontStyle(cFontManager::FONT_10, kWhite), combo));

    auto* vertical = new cTextDisplay(QStringLiteral("Zone 1"), sFontStyle(cFontManager::FONT_12, kBlack));
    vertical->SetTextOrientation(Qt::Vertical);
    vertical->SetBackground(QColor(225, 225, 225));
    vertical->setFixedSize(24, 100);
    column->addWidget(vertical);

    auto* control = new cTestControl(cControlData::EXTERNAL_CONTROL_ALLOWED);
    control->setFixedSize(40, 40);
    control->SetOpaque();
    control->EnableExternalControlEffect(true);
    auto* glowing =
        new cLabeledComponent(QStringLiteral("Connected"), sFontStyle(cFontManager::FONT_10, kWhite), control);
    column->addWidget(glowing);
    // Connected once the labelled container has become its parent, so that the glow surrounds the
    // label as well.
    control->ConnectedToExternalControl();

    // Switches: off, on, inverted, styled, pressed and disabled.
    InstallBasicSwitchImageFactory();
    auto* switches = new QWidget;
    auto* row = new QHBoxLayout(switches);
    std::vector<cSwitchWidget*> shown;
    // The index fixes what each switch shows. Number 4 is left alone in the setup below and is
    // pressed only after the panel is visible.
    for (int i = 0; i < 6; ++i) {
        auto* s = new cSwitchWidget;
        s->setFixedSize(40, 20);
        row->addWidget(s);
        shown.push_back(s);
    }
    shown[1]->SetState(1);
    shown[2]->SetInverted(true);
    shown[3]->SetStyle(QStringLiteral("BASIC_RED_RECT_BUTTON"));
    shown[5]->setEnabled(false);
    shown[0]->SetFonts(sFontStyle(cFontManager::FONT_8, kWhite), sFontStyle(cFontManager::FONT_8, kBlack));
    shown[0]->SetLabelText(QStringLiteral("Off"), QStringLiteral("On"));
    column->addWidget(switches);

    // Meters: a mono meter, a stereo pair, a gain-reduction meter, a stepped meter, a horizontal
    // one and one drawn from user pictures, each showing a level and a peak.
    auto* meters = new QWidget;
    meters->setFixedHeight(130);
    auto* meterRow = new QHBoxLayout(meters);
    // Gives these meters one range, -10240 to 2560, which contains all levels sent later. The
    // layout hands each meter to the panel, so the returned pointer is only for use and must not
    // be deleted.
    const auto addMeter = [meterRow](int width, int height, int style, cMeterWidget::eStereoChannel channel,
                                     sMeterWidgetImages* images) {
        auto* meter = new cMeterWidget;
        meter->setFixedSize(width, height);
        meter->Init(-10240, 2560, cMeterWidget::eMeterStyle(style), images, 0);
        meter->SetStereoChannel(channel);
        meter->SetConnected(true);
        meterRow->addWidget(meter);
        return meter;
    };
    std::vector<cMeterWidget*> meterWidgets;
    meterWidgets.push_back(addMeter(14, 120, cMeterWidget::eStyleDefault, cMeterWidget::eMono, nullptr));
    meterWidgets.push_back(addMeter(10, 120, cMeterWidget::eStyleDefault, cMeterWidget::eLeft, nullptr));
    meterWidgets.push_back(addMeter(10, 120, cMeterWidget::eStyleDefault, cMeterWidget::eRight, nullptr));
    meterWidgets.push_back(addMeter(14, 120, cMeterWidget::eStyleGainReduction, cMeterWidget::eMono, nullptr));
    auto* stepped = addMeter(12, 120, cMeterWidget::eStyleGreen, cMeterWidget::eMono, nullptr);
    short steps[] = {-8192, -6144, -4096, -3072, -2048, -1024, -512, 0};
    // The count must match the number of thresholds, which are listed in rising order.
    stepped->SetStepped(8, steps, cBasicMeterWidget::eVertical);
    meterWidgets.push_back(stepped);
    QImage unlit(8, 64, QImage::Format_RGB32);
    unlit.fill(QColor(40, 40, 60));
    QImage lit(8, 64, QImage::Format_RGB32);
    {
        // In its own block, so that painting has ended before the image is copied into the
        // pictures.
        QPainter painter(&lit);
        QLinearGradient gradient(0, 0, 0, 64);
        gradient.setColorAt(0, QColor(255, 60, 60));
        gradient.setColorAt(1, QColor(60, 160, 255));
        painter.fillRect(lit.rect(), gradient);
    }
    // Filled before the meter below is given its address. The last two pictures are left null.
    pictures = {unlit, lit, QImage(), QImage()};
    meterWidgets.push_back(addMeter(14, 120, cMeterWidget::eStyleDefault, cMeterWidget::eMono, &pictures));
    // Built apart from the helper because the alignment is set before Init, a step the helper does
    // not have.
    auto* horizontal = new cMeterWidget;
    horizontal->setFixedSize(110, 12);
    horizontal->SetAlignment(cBasicMeterWidget::eHorizontal);
    horizontal->Init(-10240, 2560, cMeterWidget::eStyleThreeColour, nullptr, 0);
    horizontal->SetConnected(true);
    meterRow->addWidget(horizontal);
    meterWidgets.push_back(horizontal);
    // One row of level and peak for each meter, in the order in which they were added: mono, left,
    // right, gain reduction, stepped, user pictures, horizontal. The loop runs over the meters and
    // not the rows, so another meter needs another row, or it reads past the end.
    const short levels[][2] = {{-1536, -512},  {-2560, -768}, {-3584, -1024}, {-3072, -2048},
                               {-2500, -2500}, {-768, 0},     {-1800, -600}};
    for (size_t i = 0; i < meterWidgets.size(); ++i)
        meterWidgets[i]->NewMeterValueLog(levels[i][0], levels[i][1]);
    column->addWidget(meters);

    // Rotaries and faders.
    auto* drawn = new vntest::cDrawnControlsGallery;
    column->addWidget(drawn);
    drawn->ConnectTheConnected();

    panel.resize(460, 740);
    panel.show();
    ASSERT_TRUE(vntest::WaitUntil([&panel] { return panel.isVisible(); }));
    QCoreApplication::processEvents();
    // The middle of a 40 by 20 switch. No release follows, so the switch is still held down when
    // the panel is grabbed.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(shown[4], &press);
    ASSERT_TRUE(shown[4]->IsPressed());
    // The state has changed although the button is not released yet: this switch acts on the
    // press.
    EXPECT_EQ(shown[4]->GetState(), 1);
    // No state was set on this switch, so showing 1 comes from the inversion alone.
    EXPECT_EQ(shown[2]->GetDisplayedState(), 1);
    EXPECT_EQ(shown[3]->GetSwitchImages() != nullptr, true) << "the styled switch drew its images";
    for (cMeterWidget* meter : meterWidgets) {
        EXPECT_FALSE(meter->Bar()->ActiveImage().isNull()) << "every meter has its pictures";
        // The levels sent are all negative, so the bar must have converted them to a scale of its
        // own, where a visible level is above 0.
        EXPECT_GT(meter->Bar()->GetLevel(), 0) << "and shows its level";
    }
    // Renders the panel with all its children, so the checks above that a widget is ready come
    // first.
    const QImage image = panel.grab().toImage();
    ASSERT_FALSE(image.isNull());

    // The title and the value drew their text.
    EXPECT_FALSE(InkBounds(title->grab().toImage()).isNull());
    EXPECT_EQ(valued->TwinText()->ValueDisplay()->GetText(), Gain()->InterpretValue(0x8A80, 1.0).Value());
    const QImage valueImage = valued->TwinText()->ValueDisplay()->grab().toImage();
    EXPECT_FALSE(InkBounds(valueImage).isNull());
    // Every rotary and fader has its room and drew its images.
    for (cRotaryWidget* r : drawn->Rotaries())
        EXPECT_EQ(r->size(), r->minimumSize()) << r->Diameter();
    for (cFaderWidget* f : drawn->Faders()) {
        // Checks that the column left the faders their full size; with too little height in the
        // panel they would be the first sign of squeezing.
        EXPECT_EQ(f->size(), QSize(24, 100));
        EXPECT_FALSE(f->FaderImageData()->mFaderImage.isNull());
    }

    // The macro has to be a string literal set by the build, since QStringLiteral accepts nothing
    // else.
    const QString folder = QStringLiteral(VN_SCREENSHOT_DIR);
    // mkpath also succeeds if the folder already exists, so repeated runs pass. The file name is
    // fixed, and each run replaces the last picture.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("widget_library_panel.png"))));
}

} // namespace

} // namespace LabelLayoutTest
