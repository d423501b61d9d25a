/*
 * Filters the mouse events of the items nested in it: childMouseEventFilter runs before the target
 * item and, by returning true, keeps the event from it. The two steal flags decide which clicks
 * are held back and turned into signals instead.
 */
#include "SystemManager/Core/DoubleClickThief.h"

#include <QtGui/QMouseEvent>

cDoubleClickThief::cDoubleClickThief(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this Qt does not call childMouseEventFilter.
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
}

cDoubleClickThief::~cDoubleClickThief() = default;

void cDoubleClickThief::setStealDoubleClick(bool steal)
{
    mStealDoubleClick = steal;
    emit stealDoubleClickChanged();
}

void cDoubleClickThief::setStealRightClick(bool steal)
{
    mStealRightClick = steal;
    emit stealRightClickChanged();
}

bool cDoubleClickThief::childMouseEventFilter(QQuickItem*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A stolen right press stays silent; rightMouseClicked waits for the release.
        return mStealRightClick && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
    case QEvent::MouseButtonRelease:
        if (mStealRightClick && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            emit rightMouseClicked();
            return true;
        }
        return false;
    case QEvent::MouseButtonDblClick:
        if (mStealDoubleClick) {
            emit doubleClicked();
            return true;
        }
        return false;
    default: return false;
    }
}
