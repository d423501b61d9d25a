#pragma once

#include "SystemManager/Processing/EQ/PEQDriverInterface.h"

class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubUBYTEDriver;

/// A dynamics block's two-band side-chain filter as the PEQ graph sees it: band 0 the high-pass
/// (or, while band-pass is on, the band-pass), band 1 the low-pass. Made and owned by its
/// dynamics backend (QObject parent), never by the QML engine; the drivers belong to the hub that
/// made them. GUI thread.
class cSideChainPEQDriverInterface : public cPEQDriverInterface
{
    Q_OBJECT
    Q_PROPERTY(cParamHubCCDriver* hpfFreqDriver READ hpfFreqDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* lpfFreqDriver READ lpfFreqDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* bandPassFreqDriver READ bandPassFreqDriver CONSTANT)
    Q_PROPERTY(cParamHubUBYTEDriver* highPassBandTypeDriver READ highPassBandTypeDriver CONSTANT)
    Q_PROPERTY(cParamHubUBYTEDriver* lowPassBandTypeDriver READ lowPassBandTypeDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bandPassEnableDriver READ bandPassEnableDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ bypassDriver CONSTANT)

public:
    explicit cSideChainPEQDriverInterface(QObject* parent = nullptr);

    /// Keeps the seven drivers (none may be null); their changes are followed once the interface
    /// is watched. Once, right after construction: the QML properties are constant.
    void CreateConnections(cParamHubCCDriver* hpfFreq, cParamHubCCDriver* lpfFreq, cParamHubCCDriver* bandPassFreq,
                           cParamHubUBYTEDriver* highPassType, cParamHubUBYTEDriver* lowPassType,
                           cParamHubBoolDriver* bandPassEnable, cParamHubBoolDriver* bypass);

    cParamHubCCDriver* hpfFreqDriver() const { return mHpfFreq; }
    cParamHubCCDriver* lpfFreqDriver() const { return mLpfFreq; }
    cParamHubCCDriver* bandPassFreqDriver() const { return mBandPassFreq; }
    cParamHubUBYTEDriver* highPassBandTypeDriver() const { return mHighPassType; }
    cParamHubUBYTEDriver* lowPassBandTypeDriver() const { return mLowPassType; }
    cParamHubBoolDriver* bandPassEnableDriver() const { return mBandPassEnable; }
    cParamHubBoolDriver* bypassDriver() const { return mBypass; }

    /// False before CreateConnections.
    bool IsBandPass() const;

    GAIN GetGain(uint BandIndex) const override;
    UWORD GetFreq(uint BandIndex) const override;
    UWORD GetQualityFactor(uint BandIndex) const override;
    UWORD GetFreqMin(uint BandIndex) const override;
    UWORD GetFreqMax(uint BandIndex) const override;
    UBYTE GetType(uint BandIndex) const override;
    bool IsBypassed(uint BandIndex) const override;
    bool IsFullyBypassed() const override;

public slots:
    void SetBandGain(uint, GAIN) override { }
    void SetBandFreq(uint BandIndex, UWORD Freq) override;
    void SetBandQualityFactor(uint, UWORD) override { }
    void SetBandFreqRange(uint, UWORD, UWORD) override { }
    /// Ignored while band-pass is on: the band-pass has no type to choose.
    void SetBandType(uint BandIndex, UBYTE Type) override;
    void SetBandBypassed(uint, bool) override { }
    void SetFullyBypassed(bool) override { }

protected:
    void WatchDrivers() override;

private:
    /// The frequency driver band reads: band 1 the low-pass, band 0 the high-pass or band-pass.
    cParamHubCCDriver* FreqDriver(uint BandIndex) const;
    void BandPassSwitched();

    cParamHubCCDriver* mHpfFreq = nullptr;
    cParamHubCCDriver* mLpfFreq = nullptr;
    cParamHubCCDriver* mBandPassFreq = nullptr;
    cParamHubUBYTEDriver* mHighPassType = nullptr;
    cParamHubUBYTEDriver* mLowPassType = nullptr;
    cParamHubBoolDriver* mBandPassEnable = nullptr;
    cParamHubBoolDriver* mBypass = nullptr;
};
