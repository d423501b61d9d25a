#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/Core/HubBackend.h"
#include "VNNet/Core/VNTypes.h"

#include <memory>
#include <string>
#include <vector>

class cConnectedUnit;
class cConnectedUnitChannels;
class cParamHub;
class cProcessingChannel;
class cProcessingChannelDirectory;

/// A block's editor mirror: hubs retargeted to its channel's intermediates, owned by the channel
/// backend, which lets go of it with UnregisterAndDeleteLater (a tNetOwnerPtr); GUI thread.
class cProcessingBackend : public cQObjectCppOwned, public cHubBackend
{
    Q_OBJECT

public:
    /// The editor's metering repeater, which feeds the blocks' meters.
    static constexpr const char* kMeterRepeaterName = "SM Meter Repeater";
    // The blocks' meter scales and steps: bottoms at -80, -48 and -25 dB (top 0 dB), rising at
    // once and falling 3 dB a step.
    static constexpr SWORD kMeterBottom80dB = SWORD(0xB000);
    static constexpr SWORD kMeterBottom48dB = SWORD(0xD000);
    static constexpr SWORD kMeterBottom25dB = SWORD(0xE700);
    static constexpr SWORD kMeterInstantAttack = 0x7FFF;
    static constexpr SWORD kMeterDecayStep = SWORD(0xFD00);

    ~cProcessingBackend() override;

    /// Retargets every hub to its intermediate for this channel. Nothing for a right-hand stereo
    /// half (its left partner's intermediates serve the pair), a zone beyond the unit's zones, or
    /// a kind of channel the unit has no such intermediate for.
    virtual void RecreateLinks();

    bool IsZone() const { return mZone != nullptr; }
    /// 0-based.
    int ChannelNumber() const { return mChannelNumber; }
    /// Where channels are looked up (borrowed; null: the connected unit's).
    void SetChannelDirectory(const cProcessingChannelDirectory* channels);
    const cProcessingChannelDirectory& Channels() const;

signals:
    /// Once in the backend's life: the first message of the hub the block armed for it, which
    /// is the unit's first answer to the links.
    void initialLinksCompleted();
    /// A channel's name or stereo pair changed, or SetChannelDirectory changed where channels
    /// are looked up.
    void channelsChanged();

protected:
    /// Exactly one of input and zone is the block's channel (input, when both are given).
    cProcessingBackend(cConnectedUnit& unit, cProcessingChannel* input, cProcessingChannel* zone);

    /// A hub of count parameters without a target, named from hubName with kind ("I"/"Z" or
    /// "Input"/"Zone", as the block names its hubs) and the channel's number from 1. RecreateLinks
    /// retargets it to the intermediate named from the format of the channel's kind with "%02d"
    /// (null: the unit has none for that kind). Takes the poll lock.
    cParamHub* AddHub(const char* hubName, const char* kind, UWORD count, bool options, const char* inputIntermediate,
                      const char* zoneIntermediate);
    /// A hub named name, of count parameters, with the hub's two flags, targeted at targetPath
    /// (null: none); RecreateLinks leaves it to the block. Takes the poll lock.
    cParamHub* AddNamedHub(const std::string& name, UWORD count, bool firstOption, bool secondOption,
                           const char* targetPath = nullptr);
    const cConnectedUnit& Unit() const { return mUnit; }
    /// The zone's face, for a zone block (null for an input block).
    cProcessingChannel* ZoneChannel() const { return mZone; }
    /// initialLinksCompleted follows hub's first message.
    void SignalInitialLinks(cParamHub* hub);
    /// format ("%s ... %d" or "%02d") with text and the channel's number from 1.
    std::string Name(const char* format, const char* text = nullptr) const;

private:
    /// A hub (owned by the base) and the intermediates RecreateLinks retargets it to.
    struct sHub
    {
        cParamHub* hub;
        const char* inputIntermediate;
        const char* zoneIntermediate;
    };

    const cConnectedUnit& mUnit;
    cProcessingChannel* mInput;
    cProcessingChannel* mZone;
    int mChannelNumber;
    std::vector<sHub> mHubs;
    std::unique_ptr<const cConnectedUnitChannels> mUnitChannels; // the connected unit's
    const cProcessingChannelDirectory* mChannels = nullptr;
};
