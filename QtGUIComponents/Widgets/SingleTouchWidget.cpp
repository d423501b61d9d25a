/*
 * Reduces multi-touch input to gesture calls for a single finger. Touch events are diverted from
 * QWidget's handling into touchEvent, which picks out the tracked point by id, remembers the other
 * ids as ignored, and passes the tracked position on.
 */
#include "QtGUIComponents/Widgets/SingleTouchWidget.h"

#include <QtGui/QTouchEvent>

cSingleTouchWidget::cSingleTouchWidget(QWidget* parent)
    : cSquishableWidget(parent, true)
{
    // Without this attribute Qt does not deliver touch events to a widget.
    setAttribute(Qt::WA_AcceptTouchEvents);
}

cSingleTouchWidget::~cSingleTouchWidget() = default;

bool cSingleTouchWidget::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        if (!isEnabled())
            return false;
        return touchEvent(static_cast<QTouchEvent*>(e));
    default: return QWidget::event(e);
    }
}

bool cSingleTouchWidget::touchEvent(QTouchEvent* e)
{
    // While tracking, any other id is ignored; otherwise the first point not already ignored is
    // adopted. If fingers 4 and 7 land together, 4 is tracked and 7 ignored.
    const bool trackingAtStart = mTrackingTouch;
    bool found = false;
    QPointF trackedPosition;
    for (const QTouchEvent::TouchPoint& point : e->touchPoints()) {
        const int id = point.id();
        if (!mIgnoredTouchIds.contains(id)) {
            if (trackingAtStart) {
                if (id == mTrackedTouchId) {
                    trackedPosition = point.pos();
                    found = true;
                } else {
                    mIgnoredTouchIds.append(id);
                }
            } else if (!found) {
                mTrackedTouchId = id;
                trackedPosition = point.pos();
                found = true;
            } else {
                mIgnoredTouchIds.append(id);
            }
        }
        // Touch ids can be reused, so a lifted one must leave the list or a later finger with that
        // id would be ignored.
        if (point.state() == Qt::TouchPointReleased)
            mIgnoredTouchIds.removeAll(id);
    }
    mTrackingTouch = found;
    e->accept();
    if (!found)
        return true;

    const QPoint p = trackedPosition.toPoint();
    switch (e->type()) {
    case QEvent::TouchBegin: BeginGesture(p); break;
    case QEvent::TouchUpdate: UpdateGesture(p); break;
    case QEvent::TouchEnd:
        EndGesture(p);
        mTrackingTouch = false;
        break;
    default: break;
    }
    return true;
}
