#pragma once

#include "SystemManager/Processing/EQ/PEQDriverInterface.h"
#include "VNNet/Core/NetObjectOwner.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QList>

#include <array>
#include <string>

class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubUBYTEDriver;
class cPEQUnitObjectSeek;
class cConnectedUnit;

/// Where a parametric EQ sits: an input's, a zone's, or the second one of a zone's or a
/// crossover way's GEQ-PEQ block.
enum ePEQLocation
{
    PEQ_LOCATION_INPUT = 0,
    PEQ_LOCATION_ZONE = 1,
    PEQ_LOCATION_ZONE_SECOND = 2,
};

/// The drivers of one band of a PEQ hub, for the PEQ form. Owned by its interface (QObject
/// parent); the drivers belong to the hub. GUI thread.
class cPEQBandDrivers : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(cParamHubUBYTEDriver* bandTypeDriver READ bandTypeDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* frequencyDriver READ frequencyDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* widthDriver READ widthDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* gainDriver READ gainDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ bypassDriver CONSTANT)
    Q_PROPERTY(int peqTypeValue READ peqTypeValue WRITE setPeqTypeValue NOTIFY peqTypeValueChanged)
    Q_PROPERTY(int notchWidthIndex READ notchWidthIndex WRITE setNotchWidthIndex NOTIFY notchWidthIndexChanged)

public:
    static constexpr UWORD kGainMethod = 4102;
    static constexpr UWORD kFrequencyMethod = 4110;
    static constexpr UWORD kWidthMethod = 4118;
    static constexpr UWORD kTypeMethod = 4126;
    static constexpr UWORD kBypassMethod = 4134;
    static constexpr UWORD kFrequencyRangeMethod = 4142;
    static constexpr UWORD kWidthRangeMethod = 4150;
    static constexpr UWORD kGainMin = 0x7100; // -15 dB
    static constexpr UWORD kGainMax = 0x8F00; // +15 dB
    static constexpr UWORD kWidthMin = 128;
    static constexpr int kWidthStep = 16;
    static constexpr int kGainStep = 64;
    static constexpr UWORD kWidthMax = 1536;
    /// The types the PEQ screen offers, in menu order.
    static const std::array<UBYTE, 7> mPEQTypeValues;

    cPEQBandDrivers(cParamHub& hub, int band, UWORD freqMin, UWORD freqMax, QObject* parent);

    cParamHubUBYTEDriver* bandTypeDriver() const { return mType; }
    cParamHubCCDriver* frequencyDriver() const { return mFrequency; }
    cParamHubCCDriver* widthDriver() const { return mWidth; }
    cParamHubCCDriver* gainDriver() const { return mGain; }
    cParamHubBoolDriver* bypassDriver() const { return mBypass; }
    int Band() const { return mBand; }

    /// The menu index of the band's type, -1 for a type the menu does not offer.
    int peqTypeValue() const;
    /// Sets the type of menu entry index; an index off the menu is reported and ignored.
    void setPeqTypeValue(int index);

    /// A notch's width as the index of the form's menu (10, 40, 80, 100 Hz): the width code's whole
    /// part, the last entry for anything above it.
    int notchWidthIndex() const;
    void setNotchWidthIndex(int index);
    /// A bell's Q as the form shows it: the width code in 8.8 fixed point, two decimals.
    Q_INVOKABLE QString qTextOf(int code) const;

    /// Type, frequency, width and gain codes (not the band bypass).
    void CopyFrom(const cPEQBandDrivers* other);

signals:
    void peqTypeValueChanged();
    void notchWidthIndexChanged();

private:
    int mBand;
    cParamHubUBYTEDriver* mType;
    cParamHubCCDriver* mFrequency;
    cParamHubCCDriver* mWidth;
    cParamHubCCDriver* mGain;
    cParamHubBoolDriver* mBypass;
};

/// The editor's mirror of one of the unit's 8-band parametric EQs: a hub of the 62 parameters of
/// the EQ's intermediate with one cPEQBandDrivers per band, the cPEQDriverInterface of the PEQ
/// graph, and a seek of the unit's EQ object so that reset() can reach it. Made by the channel
/// backend that shows the EQ, owned by it (QObject parent); GUI thread. The seek's answer arrives
/// on the Syscall thread and is kept as one atomic word.
class cPEQBandDriverInterface : public cPEQDriverInterface
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> bands READ bands CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ bypassDriver CONSTANT)

public:
    static constexpr int kBands = 8;
    static constexpr UWORD kNumberOfParameters = 62;
    static constexpr UWORD kFullBypassMethod = 4099;
    static constexpr UWORD kLowestFrequency = 10699;  // 20 Hz
    static constexpr UWORD kHighestFrequency = 56622; // 20 kHz
    /// A unit EQ object not (yet) found: its connection and handle.
    static constexpr UWORD kNotFound = 0xFFFF;

    /// Builds hub, drivers and seek; nothing reaches the unit before CreateAssignments. way -1
    /// for none. Takes the poll lock for the networked objects it makes.
    cPEQBandDriverInterface(QObject* parent, cConnectedUnit& manager, const char* seekName, ePEQLocation location,
                            int channel, int way);
    /// Takes the hub and the seek out of the registry at once; the hub's drivers go with it later.
    ~cPEQBandDriverInterface() override;

    /// Links the hub to the unit's intermediate and seeks the unit's EQ object. A crossover way's
    /// EQ is named after its zone's number of ways, taken from the mixer configuration.
    void CreateAssignments();
    /// As above with the zone's number of crossover ways given by the caller.
    void CreateAssignments(int zoneXOverWays);

    /// Asks the unit's EQ object to load its defaults; sends nothing (and reports) while the
    /// object's address is unknown.
    Q_INVOKABLE void reset();
    /// The other's full bypass and every band's type, frequency, width and gain.
    void CopyFrom(const cPEQBandDriverInterface* other);

    QList<QObject*> bands() const { return mBandObjects; }
    cParamHubBoolDriver* bypassDriver() const { return mBypassDriver; }
    cPEQBandDrivers* Band(int index) const { return mBands[size_t(index)]; }
    cParamHub* Hub() const { return mHub.get(); }

    /// The names this EQ uses: the hub's, its target's and the unit EQ object's (without the
    /// unit's path). zoneXOverWays names a crossover way's EQ.
    std::string HubName() const;
    std::string IntermediateName() const;
    std::string UnitObjectName(int zoneXOverWays) const;
    /// The unit EQ object's (connection, handle); kNotFound for both until a seek succeeds.
    void UnitObjectAddress(UWORD& connectionId, UWORD& handle) const;

    GAIN GetGain(uint BandIndex) const override;
    UWORD GetFreq(uint BandIndex) const override;
    UWORD GetQualityFactor(uint BandIndex) const override;
    UWORD GetFreqMin(uint BandIndex) const override;
    UWORD GetFreqMax(uint BandIndex) const override;
    UBYTE GetType(uint BandIndex) const override;
    bool IsBypassed(uint BandIndex) const override;
    bool IsFullyBypassed() const override;

public slots:
    void SetBandGain(uint BandIndex, GAIN Gain) override;
    void SetBandFreq(uint BandIndex, UWORD Freq) override;
    void SetBandQualityFactor(uint BandIndex, UWORD QualityFactor) override;
    /// Does nothing: the frequency range is the unit's to set.
    void SetBandFreqRange(uint BandIndex, UWORD FreqMin, UWORD FreqMax) override;
    void SetBandType(uint BandIndex, UBYTE Type) override;
    void SetBandBypassed(uint BandIndex, bool Bypass) override;
    void SetFullyBypassed(bool Bypass) override;

protected:
    void WatchDrivers() override;

private:
    /// The band's drivers; null, reported, off the eight.
    const cPEQBandDrivers* At(uint BandIndex, const char* function) const;

    cConnectedUnit& mManager;
    ePEQLocation mLocation;
    int mChannel;
    int mWay;
    tNetOwnerPtr<cParamHub> mHub;
    tNetObjectPtr<cPEQUnitObjectSeek> mSeek;
    QList<QObject*> mBandObjects;
    std::array<cPEQBandDrivers*, kBands> mBands{};
    cParamHubBoolDriver* mBypassDriver = nullptr;
};
