#pragma once

#include "SystemManager/Core/ProcessingBackend.h"

#include <QtCore/QList>
#include <QtCore/QString>

class cGridSelectionTabsBackend;
class cHistoryMeterDriver;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubMultiValDriver;
class cParamHubUBYTEDriver;
class cSideChainPEQDriverInterface;

/// A dynamics block keyed by a side chain (compressor, gate): drivers, meters, source and filter; GUI thread.
class cDynamicsBackend : public cProcessingBackend
{
    Q_OBJECT
    Q_PROPERTY(cParamHubUBYTEDriver* typeDriver READ typeDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ bypassDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* attackDriver READ attackDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* releaseDriver READ releaseDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* thresholdDriver READ thresholdDriver CONSTANT)
    Q_PROPERTY(QString sideChainSourceString READ sideChainSourceString NOTIFY sideChainSourceStringChanged)
    Q_PROPERTY(QObject* sideChainPEQBackend READ sideChainPEQBackend CONSTANT)

public:
    // How a block describes itself to the constructor.
    /// A CC driver's parameter and range.
    struct sCC
    {
        UWORD method;
        UWORD min;
        UWORD max;
    };

    /// The block's own intermediate and the drivers every dynamics block has. Names as for
    /// AddHub: hubName with "I" or "Z", the intermediates with "%02d".
    struct sBlock
    {
        const char* hubName;
        UWORD parameters;
        const char* inputIntermediate;
        const char* zoneIntermediate;
        UWORD typeMethod;
        UWORD switchMethod;
        sCC attack;
        sCC release;
        sCC threshold;
    };

    /// The side-chain level and gain-reduction meters: named from the channel kind's format with
    /// "%s" the meter's word and "%02d" the channel's number from 1, fed from the repeater's
    /// parameter plus the channel's number.
    struct sMeters
    {
        const char* inputName;
        const char* zoneName;
        const char* sideChainWord;
        const char* gainReductionWord;
        UWORD inputSideChain;
        UWORD inputGainReduction;
        UWORD zoneSideChain;
        UWORD zoneGainReduction;
    };

    /// The side-chain filter's parameters.
    struct sFilterMethods
    {
        UWORD bypass;
        UWORD bandPassEnable;
        UWORD bandPassFreq;
        UWORD hpfFreq;
        UWORD lpfFreq;
        UWORD highPassType;
        UWORD lowPassType;
    };

    /// The side chain: its select intermediate (hub named with "Input" or "Zone"), the filter's
    /// own intermediate (filterHubName null: the filter's parameters are the block's), and the
    /// popup's titles ("%1": the channel's number from 1).
    struct sSideChain
    {
        const char* selectHubName;
        const char* selectInputIntermediate;
        const char* selectZoneIntermediate;
        const char* filterHubName;
        UWORD filterParameters;
        const char* filterInputIntermediate;
        const char* filterZoneIntermediate;
        sFilterMethods filter;
        const char* inputTitle;
        const char* zoneTitle;
    };

    /// The side-chain select intermediate's one parameter: [channel type, channel number].
    static constexpr UWORD kSourceMethod = 0x1000;

    /// Deletes the side-chain filter interface later; the hubs go as every block's do.
    ~cDynamicsBackend() override;

    cParamHub* BlockHub() const { return mBlockHub; }
    cParamHub* SideChainSelectHub() const { return mSelectHub; }
    cParamHubMultiValDriver* SideChainSourceDriver() const { return mSourceDriver; }
    /// The hub that carries the side-chain filter's parameters: its own or the block's.
    cParamHub* SideChainFilterHub() const { return mFilterHub; }
    cSideChainPEQDriverInterface* SideChainFilter() const { return mSideChainFilter; }
    cHistoryMeterDriver* SideChainMeter() const { return mSideChainMeter; }
    cHistoryMeterDriver* GainReductionMeter() const { return mGainReductionMeter; }

    cParamHubUBYTEDriver* typeDriver() const { return mTypeDriver; }
    /// Reads true (bypassed) while the unit's in-switch is off.
    cParamHubBoolDriver* bypassDriver() const { return mBypassDriver; }
    cParamHubCCDriver* attackDriver() const { return mAttackDriver; }
    cParamHubCCDriver* releaseDriver() const { return mReleaseDriver; }
    cParamHubCCDriver* thresholdDriver() const { return mThresholdDriver; }
    QObject* sideChainPEQBackend() const;

    /// "Self Keyed", another channel's numbered name, or empty.
    QString sideChainSourceString() const;

    /// The select popup's model, handed to QML, which owns it.
    Q_INVOKABLE cGridSelectionTabsBackend* createSideChainSelectGrid();
    /// The popup's choice: the source becomes [param2, param1] and goes to the unit.
    Q_INVOKABLE void gridItemChosen(int gridType, int param1, int param2);

signals:
    void sideChainSourceStringChanged();

protected:
    /// Makes the hubs, the drivers, the meters (linked at once) and the side-chain filter
    /// interface; the block adds its own drivers to BlockHub. Takes the poll lock for the
    /// networked objects it makes.
    cDynamicsBackend(cConnectedUnit& unit, cProcessingChannel* input, cProcessingChannel* zone, const sBlock& block,
                     const sMeters& meters, const sSideChain& sideChain);

    /// The text of source, a value as the unit keeps it. This reading: any type other than 0
    /// names a zone, and a value that names no channel reads as empty.
    virtual QString SourceText(const QList<int>& source) const;
    /// The two meters leave the registry with the hubs (the drivers stay for QML until the block
    /// goes), so that the strip's next build may take their names at once.
    void ReleaseOwnNetObjects() override;

private:
    cHistoryMeterDriver* MakeMeter(const char* word, SWORD bottom, bool noBallistics, UWORD repeaterMethod);

    cParamHub* mBlockHub = nullptr;
    cParamHubUBYTEDriver* mTypeDriver = nullptr;
    cParamHubBoolDriver* mBypassDriver = nullptr;
    cParamHubCCDriver* mAttackDriver = nullptr;
    cParamHubCCDriver* mReleaseDriver = nullptr;
    cParamHubCCDriver* mThresholdDriver = nullptr;
    const char* mMeterName;
    cHistoryMeterDriver* mSideChainMeter = nullptr;
    cHistoryMeterDriver* mGainReductionMeter = nullptr;
    cParamHub* mSelectHub = nullptr;
    cParamHubMultiValDriver* mSourceDriver = nullptr;
    cParamHub* mFilterHub = nullptr;
    cSideChainPEQDriverInterface* mSideChainFilter = nullptr;
    const char* mInputTitle;
    const char* mZoneTitle;
};
