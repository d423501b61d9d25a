/*
 * Shows seven hub drivers to the PEQ graph as two bands and passes the graph's frequency and type
 * edits back to them. The band-pass switch decides what band 0 stands for: IsBandPass is asked
 * afresh on reads, writes and announcements, and FreqDriver turns the answer into the driver to
 * use. No value is copied here, so the getters follow the drivers directly. CreateConnections has
 * to supply the drivers first; until then the getters answer 0 or false and the setters do
 * nothing.
 */
#include "SystemManager/Processing/Dynamics/SideChainPEQDriverInterface.h"

#include "SystemManager/Core/ParamHubDrivers.h"

cSideChainPEQDriverInterface::cSideChainPEQDriverInterface(QObject* parent)
    : cPEQDriverInterface(parent)
{
}

void cSideChainPEQDriverInterface::CreateConnections(cParamHubCCDriver* hpfFreq, cParamHubCCDriver* lpfFreq,
                                                     cParamHubCCDriver* bandPassFreq,
                                                     cParamHubUBYTEDriver* highPassType,
                                                     cParamHubUBYTEDriver* lowPassType,
                                                     cParamHubBoolDriver* bandPassEnable, cParamHubBoolDriver* bypass)
{
    mHpfFreq = hpfFreq;
    mLpfFreq = lpfFreq;
    mBandPassFreq = bandPassFreq;
    mHighPassType = highPassType;
    mLowPassType = lowPassType;
    mBandPassEnable = bandPassEnable;
    mBypass = bypass;
    // Watching may have begun before the drivers came, and WatchDrivers then returned with nothing
    // connected, so it runs again here. A second call while watched would connect everything twice
    // and announce each change double.
    if (IsWatched())
        WatchDrivers();
}

void cSideChainPEQDriverInterface::WatchDrivers()
{
    // The seven drivers are set together, so this one null check stands for all of them.
    if (!mHpfFreq)
        return; // CreateConnections follows them when it comes
    // The two bands are announced only while they are what the graph shows.
    connect(mHpfFreq, &cParamHubCCDriver::valueChanged, this, [this] {
        if (!IsBandPass())
            emit FreqChanged(0, mHpfFreq->RawValue());
    });
    connect(mHighPassType, &cParamHubUBYTEDriver::valueChanged, this, [this] {
        if (!IsBandPass())
            emit TypeChanged(0, mHighPassType->value());
    });
    connect(mLpfFreq, &cParamHubCCDriver::valueChanged, this, [this] {
        if (!IsBandPass())
            emit FreqChanged(1, mLpfFreq->RawValue());
    });
    connect(mLowPassType, &cParamHubUBYTEDriver::valueChanged, this, [this] {
        if (!IsBandPass())
            emit TypeChanged(1, mLowPassType->value());
    });
    connect(mBandPassFreq, &cParamHubCCDriver::valueChanged, this, [this] {
        if (IsBandPass())
            emit FreqChanged(0, mBandPassFreq->RawValue());
    });
    connect(mBypass, &cParamHubBoolDriver::valueChanged, this, [this] { emit FullyBypassedChanged(mBypass->value()); });
    connect(mBandPassEnable, &cParamHubBoolDriver::valueChanged, this, &cSideChainPEQDriverInterface::BandPassSwitched);
}

// Changes of the high-pass and low-pass are held back while band-pass is on. Switching it off must
// therefore announce frequency and type of both bands, or the graph could keep stale values.
void cSideChainPEQDriverInterface::BandPassSwitched()
{
    if (IsBandPass()) {
        emit FreqChanged(0, mBandPassFreq->RawValue());
        // Type 0 is also what GetType answers for band 0 in this state.
        emit TypeChanged(0, 0);
        return;
    }
    // A receiver may switch band-pass on again in between: each step checks.
    emit FreqChanged(1, mLpfFreq->RawValue());
    if (!IsBandPass())
        emit FreqChanged(0, mHpfFreq->RawValue());
    if (!IsBandPass())
        emit TypeChanged(1, mLowPassType->value());
    if (!IsBandPass())
        emit TypeChanged(0, mHighPassType->value());
}

bool cSideChainPEQDriverInterface::IsBandPass() const
{
    return mBandPassEnable && mBandPassEnable->value();
}

cParamHubCCDriver* cSideChainPEQDriverInterface::FreqDriver(uint BandIndex) const
{
    // Band 1 stays the low-pass whatever the switch says; any other index counts as band 0. The
    // result is null before CreateConnections, hence the checks in the callers.
    if (BandIndex == 1)
        return mLpfFreq;
    return IsBandPass() ? mBandPassFreq : mHpfFreq;
}

GAIN cSideChainPEQDriverInterface::GetGain(uint) const
{
    return 0;
}

UWORD cSideChainPEQDriverInterface::GetFreq(uint BandIndex) const
{
    const cParamHubCCDriver* driver = FreqDriver(BandIndex);
    return driver ? driver->RawValue() : 0;
}

UWORD cSideChainPEQDriverInterface::GetQualityFactor(uint) const
{
    return 0;
}

// The limits follow the switch too: band 0 takes the band-pass driver's range while band-pass is
// on.
UWORD cSideChainPEQDriverInterface::GetFreqMin(uint BandIndex) const
{
    const cParamHubCCDriver* driver = FreqDriver(BandIndex);
    return driver ? UWORD(driver->min()) : 0;
}

UWORD cSideChainPEQDriverInterface::GetFreqMax(uint BandIndex) const
{
    const cParamHubCCDriver* driver = FreqDriver(BandIndex);
    return driver ? UWORD(driver->max()) : 0;
}

UBYTE cSideChainPEQDriverInterface::GetType(uint BandIndex) const
{
    if (BandIndex == 1)
        return mLowPassType ? mLowPassType->value() : 0;
    if (IsBandPass())
        return 0;
    return mHighPassType ? mHighPassType->value() : 0;
}

bool cSideChainPEQDriverInterface::IsBypassed(uint) const
{
    // Bands have no bypass of their own; the single bypass driver is read by IsFullyBypassed.
    return false;
}

bool cSideChainPEQDriverInterface::IsFullyBypassed() const
{
    return mBypass && mBypass->value();
}

void cSideChainPEQDriverInterface::SetBandFreq(uint BandIndex, UWORD Freq)
{
    // While band-pass is on, moving band 0 writes the band-pass frequency and leaves the high-pass
    // driver untouched.
    if (cParamHubCCDriver* driver = FreqDriver(BandIndex))
        driver->setValueUWORD(Freq);
}

void cSideChainPEQDriverInterface::SetBandType(uint BandIndex, UBYTE Type)
{
    // This refuses band 1 as well, although its type can still be read.
    if (IsBandPass())
        return;
    cParamHubUBYTEDriver* driver = BandIndex == 1 ? mLowPassType : mHighPassType;
    if (driver)
        driver->setValue(Type);
}
