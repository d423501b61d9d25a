#pragma once

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/MeterBatch.h"

#include <QtCore/QRect>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <atomic>
#include <mutex>

/// The lit bar of a meter widget: copies from a lit and an unlit picture of the whole meter the
/// parts that the level selects, plus a one-pixel peak line. Knows only pixel lengths; its owner
/// turns gains into them. A Qt child of its meter widget, GUI thread, except that the level setters
/// take any thread: a level set elsewhere waits for the meter batch, so a stream of levels costs
/// the GUI thread one wake per batch, never a queued call per value.
class cBasicMeterWidget : public QWidget, public cMeterBatchClient
{
    Q_OBJECT

public:
    // An int underneath: values outside the list are reported and handled, not undefined.
    enum eAlignment : int
    {
        eVertical = 0,
        eHorizontal = 1
    };

    /// Repaint requests are made only while this is true.
    static std::atomic<bool> mAllowUpdates;

    explicit cBasicMeterWidget(QWidget* parent = nullptr);
    ~cBasicMeterWidget() override;

    /// The meter's length: the width of a horizontal bar, the height of a vertical one.
    int GetMaxPixels() const;
    /// For opaque pictures: the meter's grey behind the bar and no background painted by Qt.
    void MakeOpaque();

    /// Any thread: stores the length and asks for a repaint of the band it changed.
    void SetLevelInPixels(int level);
    /// Any thread: as SetLevelInPixels, with the peak.
    void SetLevelAndPeakInPixels(int level, int peak);
    /// Asks for a repaint of rect under the setters' conditions. GUI thread.
    void CallUpdateRect(QRect rect);
    /// Accepted and ignored: the bar always shows its level.
    void IgnoreMeterSuppression(bool ignore);

    int GetLevel() const { return mLevel.load(); }
    int GetPeak() const { return mPeak.load(); }

    // What the owner sets on the GUI thread.
    void SetImages(const QPixmap& inactive, const QPixmap& active);
    const QPixmap& InactiveImage() const { return mInactiveImage; }
    const QPixmap& ActiveImage() const { return mActiveImage; }
    void SetNormalDirection(bool normal) { mNormalDirection = normal; }
    bool IsNormalDirection() const { return mNormalDirection; }
    void SetAlignment(eAlignment alignment) { mAlignment = alignment; }
    eAlignment GetAlignment() const { return mAlignment; }
    /// Any thread; the owner asks for the repaint.
    void SetDisconnected(bool disconnected) { mDisconnected.store(disconnected); }
    bool IsDisconnected() const { return mDisconnected.load(); }

signals:
    void UpdateThisRect(QRect DirtyRect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void ShowReceivedValues() override;

private slots:
    void MeterSuppression(bool Suppress);
    void UpdateRect(QRect DirtyRect);

private:
    /// The range of values a repaint must cover: levels and peaks, smallest and largest.
    struct sSpan
    {
        int mLo;
        int mHi;
        int mPeakLo;
        int mPeakHi;
    };

    void RequestRepaint(const sSpan& span);
    /// The band of span, corners inclusive. GUI thread (reads the bar's size).
    QRect Band(const sSpan& span) const;
    bool MayRequest(const QRect& rect) const;

    std::atomic<int> mLevel{0};
    std::atomic<int> mPeak{0};
    QPixmap mInactiveImage;
    QPixmap mActiveImage;
    bool mNormalDirection = true;
    eAlignment mAlignment = eVertical;
    std::atomic<bool> mDisconnected{true};

    // Spans set from other threads since the last batch; taken on the GUI thread. Taken after the
    // owner's value lock (cMeterWidget), never before it.
    std::mutex mPendingMutex;
    bool mPending = false;
    sSpan mPendingSpan{0, 0, 0, 0};
};
