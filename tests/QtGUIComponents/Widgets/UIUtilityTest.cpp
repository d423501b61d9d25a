/*
 * Checks the static helpers of cUIUtility, mostly with tables of inputs and expected results
 * placed on the limits where an answer changes. The tests share no state and need no event loop.
 * Where a helper reports bad input, a trace capture or recording logger is created before the call
 * and read after it, and a new one is used for each call so that an earlier report cannot satisfy
 * a later check.
 */
#include "QtGUIComponents/Widgets/UIUtility.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPalette>
#include <QtGui/QTouchDevice>
#include <QtGui/QTouchEvent>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

using vntest::cTraceCapture;

TEST(UIUtility, PadNumberString)
{
    // The width counts the digits before the first point, without the sign: -5.25 at width 3
    // becomes -005.25. Truncation keeps the leading digits and leaves the fraction alone, so
    // -123.5 at width 2 becomes -12.5. Without it, a number that is too long stays as it is, and
    // an empty string is filled with zeros.
    const struct
    {
        const char* s;
        int width;
        bool truncate;
        const char* padded;
    } cases[] = {
        {"-5.25", 3, false, "-005.25"}, {"12", 4, false, "0012"},     {"12345", 3, false, "12345"},
        {"12345", 3, true, "123"},      {"7.5", 2, false, "07.5"},    {"", 2, false, "00"},
        {"-12", 4, true, "-0012"},      {"-123.5", 2, true, "-12.5"}, {"1.2.3", 3, false, "001.2.3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cUIUtility::PadNumberString(QString::fromLatin1(c.s), c.width, c.truncate),
                  QString::fromLatin1(c.padded))
            << c.s << " " << c.width;
}

TEST(UIUtility, GetPastel)
{
    QColor warm(250, 100, 0);
    // The amount is added to each channel and capped at 255: 250 + 10 gives 255, 100 + 10 gives
    // 110, 0 + 10 gives 10.
    EXPECT_EQ(cUIUtility::GetPastel(warm, 10), QColor(255, 110, 10));
    QColor translucent(10, 20, 30, 100);
    EXPECT_EQ(cUIUtility::GetPastel(translucent, 5), QColor(15, 25, 35)) << "opaque";
    QColor dark(5, 100, 200);
    // There is no matching floor: 5 - 10 is below 0 and makes the whole colour invalid, while 5 -
    // 5 = 0 in the next check is still valid.
    EXPECT_FALSE(cUIUtility::GetPastel(dark, -10).isValid()) << "a channel below 0";
    EXPECT_EQ(cUIUtility::GetPastel(dark, -5), QColor(0, 95, 195));
}

TEST(UIUtility, KeyboardButtonLabels)
{
    // Named keys have labels of their own; codes from 32 to 126 are labelled with the character
    // itself, and both ends of that range are in the table.
    const std::pair<unsigned, const char*> cases[] = {{Qt::Key_Tab, "Tab"},
                                                      {Qt::Key_Backspace, "Backspace"},
                                                      {Qt::Key_Return, "Return"},
                                                      {Qt::Key_Shift, "Shift"},
                                                      {Qt::Key_Control, "Ctrl"},
                                                      {Qt::Key_Alt, "Alt"},
                                                      {Qt::Key_CapsLock, "Caps"},
                                                      {Qt::Key_A, "A"},
                                                      {32, " "},
                                                      {126, "~"},
                                                      {'7', "7"}};
    for (const auto& c : cases)
        EXPECT_EQ(cUIUtility::GetKeyboardButtonLabel(c.first), QString::fromLatin1(c.second)) << c.first;
    // 31 and 127 lie just outside the printable range. An unknown key gives an empty label and a
    // trace message with its number.
    for (unsigned key : {127u, 31u, unsigned(Qt::Key_Escape)}) {
        cTraceCapture capture;
        EXPECT_TRUE(cUIUtility::GetKeyboardButtonLabel(key).isEmpty());
        EXPECT_TRUE(capture.Stop().contains(QStringLiteral("%1 is an unknown key Id").arg(int(key))));
    }
}

TEST(UIUtility, NearBoundsAndDistances)
{
    const QRect r(0, 0, 10, 10);
    // QRect(0, 0, 10, 10) ends at pixel 9, so with a distance of 20 the last near position is 29
    // on the right and -20 on the left.
    EXPECT_TRUE(cUIUtility::IsNearBounds(r, QPoint(-20, -20), 20));
    EXPECT_FALSE(cUIUtility::IsNearBounds(r, QPoint(-21, 0), 20));
    EXPECT_TRUE(cUIUtility::IsNearBounds(r, QPoint(29, 29), 20));
    EXPECT_FALSE(cUIUtility::IsNearBounds(r, QPoint(30, 0), 20));

    QWidget widget;
    widget.resize(50, 50);
    // Without a distance argument the limit is 20. The widget's last column is 49, so 69 is near
    // and 70 is not. Positions are rounded to the nearest pixel rather than cut off: -19.6 becomes
    // -20, still near, and -20.6 becomes -21, too far.
    const auto near = [&widget](double x) {
        QMouseEvent event(QEvent::MouseMove, QPointF(x, 10.0), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        return cUIUtility::IsNearBounds(&widget, &event);
    };
    EXPECT_TRUE(near(69.4));
    EXPECT_FALSE(near(69.6)) << "rounded to 70, beyond 49 + 20";
    EXPECT_TRUE(near(-19.6));
    EXPECT_FALSE(near(-20.6));

    EXPECT_DOUBLE_EQ(cUIUtility::Distance(0, 0, 3, 4), 5.0);
    // The integer distance is rounded to the nearest: the root of 2 (1.41) gives 1, the root of 5
    // (2.24) gives 2 and the root of 13 (3.61) gives 4.
    const int distances[][5] = {{0, 0, 3, 4, 5}, {0, 0, 1, 1, 1}, {0, 0, 1, 2, 2}, {0, 0, 2, 3, 4}, {5, 5, 5, 5, 0}};
    for (const auto& d : distances)
        EXPECT_EQ(cUIUtility::DistanceInt(d[0], d[1], d[2], d[3]), d[4]);
}

TEST(UIUtility, LocationDelta)
{
    const QRect r(10, 20, 30, 40); // left 10, top 20, right edge 40, bottom edge 60
    const struct
    {
        QPoint p;
        int distance, x, y;
    } cases[] = {
        {{15, 25}, 0, 5, 5},   {{9, 25}, 1, 0, 5},   {{40, 25}, 0, 29, 5},  {{41, 25}, 1, 29, 5},
        {{15, 18}, 2, 5, 0},   {{15, 60}, 0, 5, 39}, {{15, 65}, 5, 5, 39},  {{7, 16}, 5, 0, 0},
        {{43, 64}, 5, 29, 39}, {{10, 20}, 0, 0, 0},  {{39, 59}, 0, 29, 39}, {{41, 19}, 1, 29, 0},
    };
    for (const auto& c : cases) {
        // For a rectangle that is not empty, both functions must give the same answer.
        for (const sLocationDelta& d :
             {cUIUtility::GetFullLocationDelta(c.p, r), cUIUtility::GetLocationDelta(c.p, r)}) {
            EXPECT_EQ(d.distance, c.distance) << c.p.x() << "," << c.p.y();
            EXPECT_EQ(d.x, c.x) << c.p.x() << "," << c.p.y();
            EXPECT_EQ(d.y, c.y) << c.p.x() << "," << c.p.y();
        }
    }
    // A rectangle with no width or no height has no nearest point, so all three values are
    // INT_MAX; a negative width counts as empty too.
    for (const QRect& empty : {QRect(0, 0, 0, 5), QRect(0, 0, 5, 0), QRect(0, 0, -3, 5)}) {
        const sLocationDelta d = cUIUtility::GetFullLocationDelta(QPoint(1, 1), empty);
        EXPECT_EQ(d.distance, INT_MAX);
        EXPECT_EQ(d.x, INT_MAX);
        EXPECT_EQ(d.y, INT_MAX);
    }
}

TEST(UIUtility, TreeOperations)
{
    QWidget parent;
    // A QPointer turns null when its object is destroyed, which makes the deletion visible. c
    // hangs below b, not directly below the parent, and must go with it. No events are handled in
    // between, so the deletion has to be immediate.
    QPointer<QObject> a = new QObject(&parent);
    QPointer<QWidget> b = new QWidget(&parent);
    QPointer<QObject> c = new QObject(b);
    cUIUtility::DeleteAllChildren(&parent);
    EXPECT_TRUE(parent.children().isEmpty());
    EXPECT_TRUE(a.isNull() && b.isNull() && c.isNull());

    // Parents are declared before their children: the children on the stack are then destroyed
    // first and detach themselves, so no parent tries to delete them.
    QObject root;
    root.setObjectName(QStringLiteral("Root"));
    QObject middle(&root);
    QObject leaf(&middle);
    leaf.setObjectName(QStringLiteral("Leaf"));
    // Counts the reports of one walk from the leaf up to the root, with a new logger each time so
    // that counts do not add up.
    const auto reports = [&leaf] {
        vntest::cRecordingEventLogger logger;
        cUIUtility::PrintObjectParentPath(&leaf);
        int count = 0;
        for (const auto& report : logger.Reports())
            count += report.text.contains(QLatin1String("Invalid Object Path: Empty object name in path")) ? 1 : 0;
        return count;
    };
    EXPECT_EQ(reports(), 1) << "the unnamed middle object";
    middle.setObjectName(QStringLiteral("Middle"));
    EXPECT_EQ(reports(), 0);
    root.setObjectName(QString());
    leaf.setObjectName(QString());
    middle.setObjectName(QString());
    // Each unnamed object on the path is reported, including the leaf where the walk starts and
    // the root where it ends.
    EXPECT_EQ(reports(), 3);

    QWidget transparent;
    cUIUtility::SetTransparent(&transparent);
    // A palette keeps a colour for each group, so a window that is clear only while active would
    // turn solid once inactive or disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        EXPECT_EQ(transparent.palette().color(group, QPalette::Window).alpha(), 0) << int(group);
}

TEST(UIUtility, SynthesiseMouseEvent)
{
    // The touch events keep a pointer to the device, so it must outlive them all.
    static QTouchDevice device;
    const auto touch = [](QEvent::Type type, QList<QTouchEvent::TouchPoint> points) {
        return std::make_unique<QTouchEvent>(type, &device, Qt::ShiftModifier, Qt::TouchPointStates(), points);
    };
    // Two points are sent, but the mouse event must take the position of the first, (12,34).
    QTouchEvent::TouchPoint first(1);
    first.setPos(QPointF(12.0, 34.0));
    QTouchEvent::TouchPoint second(2);
    second.setPos(QPointF(50.0, 60.0));
    // button is the one that caused the event and buttons are those held after it: a move is
    // caused by none while the left is held, and a release is caused by the left with none held
    // any more.
    const struct
    {
        QEvent::Type touch;
        QEvent::Type mouse;
        Qt::MouseButton button;
        Qt::MouseButtons buttons;
    } cases[] = {{QEvent::TouchBegin, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton},
                 {QEvent::TouchUpdate, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton},
                 {QEvent::TouchEnd, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton}};
    for (const auto& c : cases) {
        const auto event = touch(c.touch, {first, second});
        const std::unique_ptr<QMouseEvent> mouse = cUIUtility::SynthesiseMouseEvent(event.get());
        ASSERT_NE(mouse, nullptr);
        EXPECT_EQ(mouse->type(), c.mouse);
        EXPECT_EQ(mouse->button(), c.button);
        EXPECT_EQ(mouse->buttons(), c.buttons);
        EXPECT_EQ(mouse->localPos(), QPointF(12.0, 34.0));
        EXPECT_EQ(mouse->modifiers(), Qt::ShiftModifier);
    }
    const std::pair<QEvent::Type, const char*> refused[] = {{QEvent::TouchCancel, "Not a touch event"},
                                                            {QEvent::TouchBegin, "without a touch point"}};
    for (const auto& [type, report] : refused) {
        // Each refused event has a single fault: the cancel carries a point, so only its type is
        // wrong, and the begin has a valid type but no point.
        const auto event = touch(type, type == QEvent::TouchCancel ? QList<QTouchEvent::TouchPoint>{first}
                                                                   : QList<QTouchEvent::TouchPoint>{});
        cTraceCapture capture;
        EXPECT_EQ(cUIUtility::SynthesiseMouseEvent(event.get()), nullptr);
        EXPECT_TRUE(capture.Stop().contains(QLatin1String(report)));
    }
}

} // namespace
