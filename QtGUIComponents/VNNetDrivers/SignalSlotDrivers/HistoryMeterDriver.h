#pragma once

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"

#include <memory>
#include <mutex>
#include <vector>

class QPainterPathWrapper;

/// A meter driver that also keeps its last 500 values and draws them as a filled outline for a
/// gain-reduction history graph. A child of the backend that made and links it; lives on the GUI
/// thread. Values arrive on the Syscall thread and wait in a short list until the meter batch
/// takes them to the GUI thread, which adds them all and draws the outline once; the history and
/// its path are touched on the GUI thread alone. The outline is drawn only for a graph with a
/// size (a hidden graph gives none) and only when it looks different.
class cHistoryMeterDriver : public cQtSignalSlotMeterDriver
{
    Q_OBJECT
    Q_PROPERTY(QPainterPathWrapper* path READ path CONSTANT)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY heightChanged)

public:
    static constexpr int kCapacity = 500;
    /// The gain at the bottom edge of the graph: -25 dB.
    static constexpr GAIN kBottomGain = -6400;

    cHistoryMeterDriver(const char* name, GAIN bottomOfMeter, GAIN topOfMeter, GAIN attackStep, GAIN decayStep,
                        bool startAtZero, eBallisticsSetting setting, QObject* parent = nullptr);
    ~cHistoryMeterDriver() override;

    QPainterPathWrapper* path() const { return mPath; }
    double width() const { return mWidth; }
    double height() const { return mHeight; }
    /// A different size rebuilds the path; the same size does nothing.
    void setWidth(double width);
    void setHeight(double height);

    /// The samples held, oldest first.
    std::vector<GAIN> History() const;

    /// Syscall thread: the base's handling, then the value waits for the next batch.
    void NewMeterValueLog(SWORD value, SWORD peak) override;

signals:
    void widthChanged();
    void heightChanged();

public slots:
    /// GUI thread: one sample added and the outline drawn.
    void meterReceivedSlot(GAIN value);

protected:
    /// GUI thread: the base's announcements, then every waiting sample joins the history and the
    /// outline is drawn once.
    void ShowReceivedValues() override;

private:
    /// Adds one sample; false when the history looks the same as before (full of that value).
    bool AddSample(GAIN value);
    /// Draws the outline; without force, a graph with no size that shows its bare start already
    /// is left alone.
    void RebuildPath(bool force = false);

    // Made with the first sample: most meters are never fed (they are fed only while shown).
    // Read only below mCount.
    std::unique_ptr<GAIN[]> mSamples;
    int mOldest = 1;
    int mNewest = 0;
    int mCount = 0;
    int mSameRun = 0; // how many of the newest samples equal the newest, at most kCapacity
    bool mPathBare = false;
    QPainterPathWrapper* mPath;
    // Samples from the Syscall thread not yet in the history; at most kCapacity are kept, the
    // older ones would leave the history at once.
    std::mutex mArrivedMutex;
    std::vector<GAIN> mArrived;
    // Under mArrivedMutex: how many of the latest arrivals equal the last, at most kCapacity. At
    // kCapacity the history is full of that value, and the same again would change nothing.
    int mArrivedRun = 0;
    GAIN mLastArrived = 0;
    // GUI thread: swapped with mArrived. Both grow to the few samples of one batch and keep that
    // storage; most meters are never fed, so none is reserved up front.
    std::vector<GAIN> mTaking;
    double mWidth = 0.0;
    double mHeight = 0.0;
};
