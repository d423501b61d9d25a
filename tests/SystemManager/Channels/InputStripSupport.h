#pragma once

// Input strips of a small unit against stand-ins of the unit objects they link to, on a framework
// the test thread dispatches (see cMixerConfigurationFixture).

#include "tests/SystemManager/Core/MixerConfigurationSupport.h"
#include "tests/SystemManager/Core/ParamHubTestSupport.h"

#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vntest {

inline std::string Numbered(const char* format, int number)
{
    return QString::asprintf(format, number).toStdString();
}

class cInputStripFixture : public cMixerConfigurationFixture
{
public:
    static constexpr int kInputs = 8;
    static constexpr int kMicPres = 12;

    /// Pair 0 stereo, the unit objects the strips link to as stand-ins, then the strips.
    void MakeStrips()
    {
        MakeUnit(kInputs, 4);
        cSystemManagerTestPeer::SetMicPresAndOutputs(*mManager, kMicPres, 12);
        // Pair 0 is stereo before the strips are made.
        mManager->setInputsStereoConfig({true});
        Settle();
        const auto add = [&](const std::string& name, UWORD parameters) {
            cPollLockGuard lock;
            mUnitObjects[name] = std::make_unique<cUnitStandIn>(name.c_str(), parameters);
        };
        add("Channel Mapper", 9);
        add("SM Meter Repeater", 600);
        for (int n = 1; n <= kInputs; ++n) {
            add(Numbered("Digital Attenuator Input Channel %02d", n), 2);
            add(Numbered("Direct Output, Input Channel %02d", n), 5);
        }
        for (int n = 1; n <= kMicPres; ++n)
            add(Numbered("Unit Analogue Input, Number %02d", n), 5);
        cSystemManagerTestPeer::MakePatchesAndStripHubs(*mManager);
        mManager->CreateInputChannelBackends();
        // The strips of a connected unit: the pages list them only then.
        cSystemManagerTestPeer::SetConnected(*mManager, QStringLiteral("Strip Unit"));
        Settle();
    }
    /// The unit's zone strips beside the input strips: every mix gets a strip, the zones in use
    /// are listed; the crossover levels they link at once stand in for the unit's.
    void MakeZoneStrips()
    {
        cUnitObjectGraphTestPeer::MakeZoneStripHubs(mManager->Graph());
        for (int n = 1; n <= kInputs; ++n) {
            cPollLockGuard lock;
            const std::string name = Numbered("XOver Levels %02d", n);
            mUnitObjects[name] = std::make_unique<cUnitStandIn>(name.c_str(), 8);
        }
        mManager->CreateZoneChannelBackends();
        Settle();
    }
    cZoneChannelBackend& Zone(int zone)
    {
        return *qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(zone));
    }

    void Release()
    {
        mManager->ClearModels();
        Settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            cPollLockGuard lock;
            mUnitObjects.clear();
        }
        cMixerConfigurationFixture::Release();
    }

    cInputChannelBackend& Strip(int input) { return *mManager->InputChannelBackend(input); }
    cUnitStandIn& Unit(const std::string& name) { return *mUnitObjects.at(name); }
    /// The last value of method the unit object received; empty when none.
    std::vector<UBYTE> Last(const std::string& name, UWORD method)
    {
        std::vector<UBYTE> last;
        for (const cUnitStandIn::sReceived& seen : Unit(name).Received())
            if (seen.mMethod == method && !seen.mPayload.empty())
                last = seen.mPayload;
        return last;
    }
    bool Registered(const std::string& name)
    {
        cPollLockGuard lock;
        return gRegistryRouter->GetHandle(name.c_str()) != 0xFFFF;
    }

    std::map<std::string, std::unique_ptr<cUnitStandIn>> mUnitObjects;
};

} // namespace vntest
