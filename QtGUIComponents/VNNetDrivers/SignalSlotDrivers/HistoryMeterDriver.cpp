#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"

#include "AES-Standards/Convert.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"

#include <QtGui/QPainterPath>

#include <algorithm>

cHistoryMeterDriver::cHistoryMeterDriver(const char* name, GAIN bottomOfMeter, GAIN topOfMeter, GAIN attackStep,
                                         GAIN decayStep, bool startAtZero, eBallisticsSetting setting, QObject* parent)
    : cQtSignalSlotMeterDriver(name, bottomOfMeter, topOfMeter, attackStep, decayStep, startAtZero, setting, parent)
    , mPath(new QPainterPathWrapper(this))
{
    RebuildPath(true);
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
    {
        std::lock_guard<std::mutex> lock(mArrivedMutex);
        const bool same = mArrivedRun > 0 && value == mLastArrived;
        // A held value that already fills the history is not pushed again: it draws nothing.
        if (same && mArrivedRun == kCapacity)
            return;
        mArrivedRun = same ? mArrivedRun + 1 : 1;
        mLastArrived = value;
        if (mArrived.size() == size_t(kCapacity))
            mArrived.erase(mArrived.begin());
        mArrived.push_back(value);
    }
    AskToBeShown();
}

void cHistoryMeterDriver::ShowReceivedValues()
{
    cQtSignalSlotMeterDriver::ShowReceivedValues();
    {
        std::lock_guard<std::mutex> lock(mArrivedMutex);
        mTaking.swap(mArrived);
    }
    bool changed = false;
    for (GAIN value : mTaking)
        changed = AddSample(value) || changed;
    mTaking.clear();
    if (changed)
        RebuildPath();
}

void cHistoryMeterDriver::meterReceivedSlot(GAIN value)
{
    {
        // A sample from here breaks the run of arrivals the history is known to hold.
        std::lock_guard<std::mutex> lock(mArrivedMutex);
        mArrivedRun = 0;
    }
    if (AddSample(value))
        RebuildPath();
}

bool cHistoryMeterDriver::AddSample(GAIN value)
{
    if (!mSamples)
        mSamples.reset(new GAIN[kCapacity]);
    const bool same = mCount > 0 && mSamples[size_t(mNewest)] == value;
    // A full history of one value scrolls into itself: it looks the same.
    const bool looksSame = same && mCount == kCapacity && mSameRun == kCapacity;
    mSameRun = same ? std::min(mSameRun + 1, int(kCapacity)) : 1;
    mNewest = (mNewest + 1) % kCapacity;
    mSamples[size_t(mNewest)] = value;
    if (mCount == kCapacity)
        mOldest = (mOldest + 1) % kCapacity;
    else
        ++mCount;
    return !looksSame;
}

std::vector<GAIN> cHistoryMeterDriver::History() const
{
    std::vector<GAIN> samples;
    samples.reserve(size_t(mCount));
    for (int k = 0; k < mCount; ++k)
        samples.push_back(mSamples[size_t((mOldest + k) % kCapacity)]);
    return samples;
}

void cHistoryMeterDriver::RebuildPath(bool force)
{
    const bool drawn = mCount > 0 && mWidth > 0 && mHeight > 0;
    // A graph without a size (not shown) keeps its bare start: new samples draw nothing.
    if (!drawn && mPathBare && !force)
        return;
    mPathBare = !drawn;
    QPainterPath path;
    path.moveTo(0, 0);
    if (drawn) {
        // The newest sample at the right edge, one step per sample of the full history.
        const float step = float(mWidth) / float(kCapacity);
        const float x0 = float(mWidth) - float(mCount) * step;
        for (int k = 0; k < mCount; ++k) {
            const GAIN sample = mSamples[size_t((mOldest + k) % kCapacity)];
            // The meter's off value is no reading (a unit whose meters read nothing sends it with
            // no signal): no block reduces its gain to nothing, so it draws no reduction.
            const double reduction = sample <= kGainOff ? 0.0 : double(sample);
            path.lineTo(double(x0 + float(k) * step), reduction * mHeight / double(kBottomGain));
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
    RebuildPath(true);
    emit widthChanged();
}

void cHistoryMeterDriver::setHeight(double height)
{
    if (mHeight == height)
        return;
    mHeight = height;
    RebuildPath(true);
    emit heightChanged();
}
