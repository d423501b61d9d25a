#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"

#include "QtGUIComponents/PathItems/PainterPathWrapper.h"

#include <QtGui/QPainterPath>

cHistoryMeterDriver::cHistoryMeterDriver(const char* name, GAIN bottomOfMeter, GAIN topOfMeter, GAIN attackStep,
                                         GAIN decayStep, bool startAtZero, eBallisticsSetting setting,
                                         QObject* parent)
    : cQtSignalSlotMeterDriver(name, bottomOfMeter, topOfMeter, attackStep, decayStep, startAtZero, setting, parent)
    , mPath(new QPainterPathWrapper(this))
{
    connect(this, &cHistoryMeterDriver::meterReceivedSignal, this, &cHistoryMeterDriver::meterReceivedSlot,
            Qt::QueuedConnection);
    RebuildPath();
}

cHistoryMeterDriver::~cHistoryMeterDriver()
{
    // The meter object calls NewMeterValueLog on the Syscall thread: it goes before this class's
    // part of the driver does, not in the base's destructor.
    DestroyDriver();
}

void cHistoryMeterDriver::NewMeterValueLog(SWORD value, SWORD peak)
{
    cQtSignalSlotMeterDriver::NewMeterValueLog(value, peak);
    emit meterReceivedSignal(value);
}

void cHistoryMeterDriver::meterReceivedSlot(GAIN value)
{
    mNewest = (mNewest + 1) % kCapacity;
    mSamples[size_t(mNewest)] = value;
    if (mCount == kCapacity)
        mOldest = (mOldest + 1) % kCapacity;
    else
        ++mCount;
    RebuildPath();
}

std::vector<GAIN> cHistoryMeterDriver::History() const
{
    std::vector<GAIN> samples;
    samples.reserve(size_t(mCount));
    for (int k = 0; k < mCount; ++k)
        samples.push_back(mSamples[size_t((mOldest + k) % kCapacity)]);
    return samples;
}

void cHistoryMeterDriver::RebuildPath()
{
    QPainterPath path;
    path.moveTo(0, 0);
    if (mCount > 0 && mWidth > 0 && mHeight > 0) {
        // The newest sample at the right edge, one step per sample of the full history.
        const float step = float(mWidth) / float(kCapacity);
        const float x0 = float(mWidth) - float(mCount) * step;
        for (int k = 0; k < mCount; ++k) {
            const GAIN sample = mSamples[size_t((mOldest + k) % kCapacity)];
            path.lineTo(double(x0 + float(k) * step), double(sample) * mHeight / double(kBottomGain));
        }
        path.lineTo(mWidth, 0);
        path.closeSubpath();
    }
    mPath->setPainterPath(path);
}

void cHistoryMeterDriver::setWidth(double width)
{
    if (mWidth == width)
        return;
    mWidth = width;
    RebuildPath();
    emit widthChanged();
}

void cHistoryMeterDriver::setHeight(double height)
{
    if (mHeight == height)
        return;
    mHeight = height;
    RebuildPath();
    emit heightChanged();
}
