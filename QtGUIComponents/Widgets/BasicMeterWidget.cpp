/*
 * Keeps a bar's level and peak as pixel lengths and repaints the strip that a change touched. A
 * setter swaps the new values into atomics and hands old and new together to RequestRepaint as a
 * span. On the widget's own thread the span becomes a rectangle and an UpdateThisRect signal at
 * once; from another thread it is merged into one pending span, which ShowReceivedValues later
 * turns into a single request. Painting reads the current atomics, not the span, so merged
 * requests still end with the latest values on screen.
 */
#include "QtGUIComponents/Widgets/BasicMeterWidget.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QThread>
#include <QtGui/QPainter>

#include <algorithm>

// One switch shared by all bars. A request dropped while it is false is not remembered, though the
// level itself is still stored.
std::atomic<bool> cBasicMeterWidget::mAllowUpdates{true};

cBasicMeterWidget::cBasicMeterWidget(QWidget* parent)
    : QWidget(parent)
{
    resize(3, 123);
    // An emit on the widget's own thread calls UpdateRect directly; from another thread Qt would
    // queue it.
    connect(this, &cBasicMeterWidget::UpdateThisRect, this, &cBasicMeterWidget::UpdateRect, Qt::AutoConnection);
}

cBasicMeterWidget::~cBasicMeterWidget()
{
    mInactiveImage = QPixmap();
    mActiveImage = QPixmap();
}

int cBasicMeterWidget::GetMaxPixels() const
{
    switch (mAlignment) {
    case eHorizontal: return width();
    case eVertical: return height();
    }
    DEBUG_ERR_TRACE("Unhandled Alignment: %d", int(mAlignment));
    return height();
}

void cBasicMeterWidget::MakeOpaque()
{
    setStyleSheet(QStringLiteral("background-color: rgb(77, 77, 79);"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void cBasicMeterWidget::SetLevelInPixels(int level)
{
    // Exchange reads the old level and stores the new one in one step, so two threads setting
    // levels at once cannot both start from the same old value and leave a strip uncovered.
    const int old = mLevel.exchange(level);
    if (old == level)
        return;
    const int peak = mPeak.load();
    RequestRepaint({std::min(old, level), std::max(old, level), peak, peak});
}

void cBasicMeterWidget::SetLevelAndPeakInPixels(int level, int peak)
{
    if (mLevel.load() == level && mPeak.load() == peak)
        return;
    const int oldLevel = mLevel.exchange(level);
    const int oldPeak = mPeak.exchange(peak);
    // Level and peak share one range because a normal bar measures both from the same edge. Level
    // 40 to 50 with peak 90 to 70 gives 40..90, and the peaks' own range 70..90 is kept apart for
    // inverted bars.
    const int lo = std::min({oldLevel, level, oldPeak, peak});
    const int hi = std::max({oldLevel, level, oldPeak, peak});
    RequestRepaint({lo, hi, std::min(oldPeak, peak), std::max(oldPeak, peak)});
}

void cBasicMeterWidget::RequestRepaint(const sSpan& span)
{
    if (!mAllowUpdates.load())
        return;
    if (QThread::currentThread() == thread()) {
        const QRect band = Band(span);
        if (MayRequest(band))
            emit UpdateThisRect(band);
        return;
    }
    // The bar's size and visibility belong to the GUI thread: the span waits there for the batch,
    // joined with any that came before it.
    {
        std::lock_guard<std::mutex> lock(mPendingMutex);
        if (mPending) {
            // The pending span only widens until the batch takes it: 40..60 joined with 55..75
            // becomes 40..75.
            mPendingSpan.mLo = std::min(mPendingSpan.mLo, span.mLo);
            mPendingSpan.mHi = std::max(mPendingSpan.mHi, span.mHi);
            mPendingSpan.mPeakLo = std::min(mPendingSpan.mPeakLo, span.mPeakLo);
            mPendingSpan.mPeakHi = std::max(mPendingSpan.mPeakHi, span.mPeakHi);
        } else {
            mPendingSpan = span;
            mPending = true;
        }
    }
    // Called after the lock is released, since ShowReceivedValues takes the same mutex.
    AskToBeShown();
}

void cBasicMeterWidget::ShowReceivedValues()
{
    sSpan span{0, 0, 0, 0};
    {
        std::lock_guard<std::mutex> lock(mPendingMutex);
        if (!mPending)
            return;
        // Copied and cleared under one lock, so a span arriving afterwards starts a new pending
        // one instead of being lost.
        span = mPendingSpan;
        mPending = false;
    }
    const QRect band = Band(span);
    if (mAllowUpdates.load() && MayRequest(band))
        emit UpdateThisRect(band);
}

QRect cBasicMeterWidget::Band(const sSpan& span) const
{
    const int w = width();
    const int h = height();
    switch (mAlignment) {
    case eVertical: {
        // Rows count from the top while levels count from the bottom, hence the swap of low and
        // high. At height 123, a change from 40 to 60 gives rows 63 to 83, both included.
        QRect band(QPoint(0, h - span.mHi), QPoint(w - 1, h - span.mLo));
        // An inverted bar's peak line sits at the peak's distance from the far edge, outside the
        // band measured from the origin: without its rows the old line would stay on screen.
        if (!mNormalDirection)
            band |= QRect(QPoint(0, span.mPeakLo), QPoint(w - 1, span.mPeakHi));
        return band;
    }
    case eHorizontal: {
        QRect band(QPoint(span.mLo, 0), QPoint(span.mHi, h - 1));
        if (!mNormalDirection)
            band |= QRect(QPoint(w - span.mPeakHi, 0), QPoint(w - span.mPeakLo, h - 1));
        return band;
    }
    }
    DEBUG_ERR_TRACE("Unhandled Alignment: %d", int(mAlignment));
    return QRect(QPoint(0, 0), QPoint(w - 1, h - 1));
}

bool cBasicMeterWidget::MayRequest(const QRect& rect) const
{
    // Corners are compared inclusively, so a span whose ends are equal still passes as one row or
    // column, while a bar of zero width or height fails.
    return rect.top() <= rect.bottom() && rect.left() <= rect.right() && isVisible() && updatesEnabled();
}

void cBasicMeterWidget::CallUpdateRect(QRect rect)
{
    if (mAllowUpdates.load() && MayRequest(rect))
        emit UpdateThisRect(rect);
}

void cBasicMeterWidget::IgnoreMeterSuppression(bool ignore)
{
    (void)ignore;
}

void cBasicMeterWidget::MeterSuppression(bool Suppress)
{
    (void)Suppress;
}

void cBasicMeterWidget::UpdateRect(QRect DirtyRect)
{
    update(DirtyRect);
}

void cBasicMeterWidget::SetImages(const QPixmap& inactive, const QPixmap& active)
{
    mInactiveImage = inactive;
    mActiveImage = active;
}

void cBasicMeterWidget::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    if (mDisconnected.load()) {
        // A disconnected bar shows the unlit picture alone, whatever level and peak are stored.
        painter.drawPixmap(0, 0, mInactiveImage);
        return;
    }
    const int w = width();
    const int h = height();
    // Each value is loaded once, so the lit and unlit parts meet at the same edge even if another
    // thread sets a level during the paint.
    const int level = mLevel.load();
    const int peak = mPeak.load();
    // Each part is copied from the same rectangle of its picture; an empty part is skipped.
    const auto copy = [&painter](const QPixmap& from, const QRect& r) {
        if (r.width() > 0 && r.height() > 0)
            painter.drawPixmap(r, from, r);
    };
    const bool showPeak = peak != level;
    switch (mAlignment) {
    case eVertical:
        if (mNormalDirection) {
            // At height 123 and level 40, rows 0 to 82 are unlit and rows 83 to 122 lit.
            copy(mInactiveImage, QRect(0, 0, w, h - level));
            copy(mActiveImage, QRect(0, h - level, w, level));
            if (showPeak)
                copy(mActiveImage, QRect(0, h - peak, w, 1));
        } else {
            // Inverted, the level measures the unlit part at the bottom: at height 123 and level
            // 40, rows 0 to 82 are lit.
            copy(mInactiveImage, QRect(0, h - level, w, level));
            copy(mActiveImage, QRect(0, 0, w, h - level));
            if (showPeak)
                copy(mActiveImage, QRect(0, peak, w, 1));
        }
        return;
    case eHorizontal:
        if (mNormalDirection) {
            copy(mInactiveImage, QRect(level, 0, w - level, h));
            copy(mActiveImage, QRect(0, 0, level, h));
            if (showPeak)
                copy(mActiveImage, QRect(peak, 0, 1, h));
        } else {
            copy(mInactiveImage, QRect(0, 0, level, h));
            copy(mActiveImage, QRect(level, 0, w - level, h));
            if (showPeak)
                copy(mActiveImage, QRect(w - peak, 0, 1, h));
        }
        return;
    }
    DEBUG_ERR_TRACE("Unhandled Alignment: %d", int(mAlignment));
    // An alignment outside the list is drawn as a normal vertical bar without a peak line.
    copy(mInactiveImage, QRect(0, 0, w, h - level));
    copy(mActiveImage, QRect(0, h - level, w, level));
}
