#pragma once

#include "QtGUIComponents/Widgets/SquishableWidget.h"

#include <QtCore/QList>
#include <QtCore/QPoint>

class QTouchEvent;

/// A drawn widget that follows exactly one touch point and turns it into gesture calls: the first
/// finger down is tracked until it lifts, every other finger is ignored until it lifts. GUI thread.
class cSingleTouchWidget : public cSquishableWidget
{
    Q_OBJECT

public:
    explicit cSingleTouchWidget(QWidget* parent = nullptr);
    ~cSingleTouchWidget() override;

    virtual void BeginGesture(QPoint p) = 0;
    virtual void UpdateGesture(QPoint p) = 0;
    virtual void EndGesture(QPoint p) = 0;

    bool IsTrackingTouch() const { return mTrackingTouch; }
    int TrackedTouchId() const { return mTrackedTouchId; }
    const QList<int>& IgnoredTouchIds() const { return mIgnoredTouchIds; }

protected:
    /// A disabled widget takes no touch: its touch events return false unhandled.
    bool event(QEvent* e) override;
    bool touchEvent(QTouchEvent* e);

private:
    bool mTrackingTouch = false;
    int mTrackedTouchId = -2;
    QList<int> mIgnoredTouchIds;
};
