#pragma once

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"

#include <array>
#include <vector>

class QPainterPathWrapper;

/// A meter driver that also keeps its last 500 values and draws them as a filled outline for a
/// gain-reduction history graph. A child of the backend that made and links it; lives on the GUI
/// thread. Values arrive on the Syscall thread and reach the history only through a queued
/// signal, so the history and its path are touched on the GUI thread alone.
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

    /// Syscall thread: the base's handling, then the value goes to the GUI thread.
    void NewMeterValueLog(SWORD value, SWORD peak) override;

signals:
    void meterReceivedSignal(GAIN value);
    void widthChanged();
    void heightChanged();

public slots:
    void meterReceivedSlot(GAIN value);

private:
    void RebuildPath();

    std::array<GAIN, kCapacity> mSamples{};
    int mOldest = 1;
    int mNewest = 0;
    int mCount = 0;
    QPainterPathWrapper* mPath;
    double mWidth = 0.0;
    double mHeight = 0.0;
};
