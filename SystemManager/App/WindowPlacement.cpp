#include "SystemManager/App/WindowPlacement.h"

#include <QtCore/QEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

#include <algorithm>

namespace {

/// The program's own windows: not popups, tool tips or the splash screen, nor windows inside others.
bool IsPlaced(const QWindow* window)
{
    const Qt::WindowType type = window->type();
    return window->parent() == nullptr && (type == Qt::Window || type == Qt::Dialog);
}

QSize Grown(const QSize& size, const QMargins& frame)
{
    return QSize(size.width() + frame.left() + frame.right(), size.height() + frame.top() + frame.bottom());
}

QSize Shrunk(const QSize& size, const QMargins& frame)
{
    return QSize(std::max(0, size.width() - frame.left() - frame.right()),
                 std::max(0, size.height() - frame.top() - frame.bottom()));
}

/// Whether windows holds window; windows gone are forgotten first.
bool Holds(std::vector<QPointer<QWindow>>& windows, const QWindow* window)
{
    windows.erase(std::remove_if(windows.begin(), windows.end(), [](const QPointer<QWindow>& w) { return w.isNull(); }),
                  windows.end());
    return std::any_of(windows.begin(), windows.end(), [window](const QPointer<QWindow>& w) { return w == window; });
}

} // namespace

cWindowPlacement::cWindowPlacement(QObject* parent)
    : QObject(parent)
{
}

QRect cWindowPlacement::Fitted(const QRect& outer, const QSize& leastOuter, const QRect& area)
{
    if (leastOuter.width() > area.width() || leastOuter.height() > area.height())
        return QRect();
    QRect fitted(outer.topLeft(), outer.size().boundedTo(area.size()));
    if (fitted.right() > area.right())
        fitted.moveRight(area.right());
    if (fitted.bottom() > area.bottom())
        fitted.moveBottom(area.bottom());
    if (fitted.left() < area.left())
        fitted.moveLeft(area.left());
    if (fitted.top() < area.top())
        fitted.moveTop(area.top());
    return fitted;
}

bool cWindowPlacement::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWindowType())
        return false;
    auto* window = static_cast<QWindow*>(watched);
    if (event->type() == QEvent::Show) {
        PlaceOnShow(window);
    } else if (event->type() == QEvent::Expose && Holds(mChecking, window) && PlaceOnExpose(window)) {
        mChecking.erase(std::remove_if(mChecking.begin(), mChecking.end(),
                                       [window](const QPointer<QWindow>& w) { return w == window; }),
                        mChecking.end());
    }
    return false;
}

void cWindowPlacement::PlaceOnShow(QWindow* window)
{
    if (!IsPlaced(window) || Holds(mPlaced, window))
        return;
    mPlaced.emplace_back(window);
    // The show event comes before the window is mapped: what is set now is its first geometry.
    Fit(window, mFrame, false);
    if (!window->flags().testFlag(Qt::FramelessWindowHint))
        mChecking.emplace_back(window);
}

bool cWindowPlacement::PlaceOnExpose(QWindow* window)
{
    if (!window->isExposed())
        return false;
    const QMargins frame = window->frameMargins();
    if (!frame.isNull())
        mFrame = frame;
    Fit(window, frame, true);
    return true;
}

void cWindowPlacement::Fit(QWindow* window, const QMargins& frame, bool mapped)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize room = Shrunk(area.size(), frame);
    if (window->windowStates().testFlag(Qt::WindowMaximized) || window->windowStates().testFlag(Qt::WindowFullScreen)) {
        // The window manager sizes it; a least size beyond the area would keep it from fitting.
        window->setMinimumSize(window->minimumSize().boundedTo(room));
        return;
    }
    // Before it is mapped, a window the program has not placed stands at the origin; the window
    // manager places a window that fits inside the free area.
    const bool unplaced = !mapped && window->position() == QPoint(0, 0);
    const QRect outer(window->position() - QPoint(frame.left(), frame.top()), Grown(window->size(), frame));
    if (unplaced && outer.width() <= area.width() && outer.height() <= area.height())
        return;
    QRect fitted = Fitted(outer, Grown(window->minimumSize(), frame), area);
    if (fitted.isNull()) {
        // Not even its least size fits the screen: the whole free area, which its least size
        // gives way to.
        window->setMinimumSize(window->minimumSize().boundedTo(room));
        window->resize(window->size().boundedTo(room));
        window->setWindowStates(window->windowStates() | Qt::WindowMaximized);
        return;
    }
    if (fitted == outer)
        return;
    if (unplaced)
        fitted.moveCenter(QPoint(area.center().x(), fitted.center().y()));
    window->resize(Shrunk(fitted.size(), frame));
    window->setFramePosition(fitted.topLeft());
}
