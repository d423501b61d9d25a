/*
 * Keeps a copy of the backend's picture scaled to the item, so that painting only draws a ready
 * image. The slot fills that copy and paint reads it, both under the item's mutex.
 */
#include "SystemManager/FrontPanel/FrontPanelScreen.h"

#include "SystemManager/FrontPanel/FrontPanelBackend.h"

#include <QtGui/QPainter>

cFrontPanelScreen::cFrontPanelScreen(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
}

cFrontPanelScreen::~cFrontPanelScreen() = default;

void cFrontPanelScreen::setBackend(cFrontPanelBackend* backend)
{
    if (mBackend)
        disconnect(mBackend, &cFrontPanelBackend::screenChanged, this, &cFrontPanelScreen::screenChangedSlot);
    {
        // The swap needs the lock because paint tests this pointer, possibly on the render thread.
        std::lock_guard<std::mutex> lock(mMutex);
        mBackend = backend;
    }
    // The signal comes from the Syscall thread: an automatic connection queues it here.
    if (backend)
        connect(backend, &cFrontPanelBackend::screenChanged, this, &cFrontPanelScreen::screenChangedSlot);
    emit backendChanged();
    // Called directly so that a new backend's present picture shows at once and a null backend
    // clears the old one.
    screenChangedSlot();
    update();
}

void cFrontPanelScreen::screenChangedSlot()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mBackend) {
            const QImage picture = mBackend->screen();
            const QSize size{int(width()), int(height())};
            // A null picture or an item without area, such as 0 by 40, leaves a null image, which
            // paint skips.
            mScaled = picture.isNull() || size.isEmpty()
                          ? QImage()
                          : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        } else {
            mScaled = QImage();
        }
    }
    update();
}

void cFrontPanelScreen::paint(QPainter* painter)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mBackend && !mScaled.isNull())
        painter->drawImage(boundingRect().topLeft(), mScaled);
}

QImage cFrontPanelScreen::ScaledPicture() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mScaled;
}
