#pragma once

// The answers a connected unit in this process gives when nothing stands behind them.

#include "SystemManager/Core/ConnectedUnit.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <string>

namespace vntest {

/// A connected unit in this process with nothing behind it: paths are the objects' names (under
/// the unit's name once SetUnitPathName gives one, as the system manager makes them), and there
/// are no channels, mixes, mic pres, local outputs, configuration discovery, hubs, tables, labels
/// or link reports. Subclasses give the counts, backends and hubs they stand in for.
class cStubConnectedUnit : public cConnectedUnit
{
public:
    // Tests own their stand-ins, subclasses among them, through pointers to this class.
    virtual ~cStubConnectedUnit() = default;

    std::string ConnectedUnitPath(const char* name) const override
    {
        return mUnitPathName.empty() ? std::string(name) : mUnitPathName + "/" + name;
    }
    void SetUnitPathName(const std::string& name) { mUnitPathName = name; }
    int unitNumberOfInputs() const override { return 0; }
    int numberOfZones() const override { return 0; }
    QObject* inputChannelBackend(int) const override { return nullptr; }
    QObject* zoneChannelBackend(int) const override { return nullptr; }
    int unitNumberOfMixes() const override { return 0; }
    int unitNumberOfMicPres() const override { return 0; }
    int unitNumberOfLocalOutputs() const override { return 0; }
    cSystemManagerMixerConfigurationDiscovery* MixerConfigurationDiscovery() const override { return nullptr; }
    cParamHub* MixerHub() const override { return nullptr; }
    cParamHub* InputNamesHub() const override { return nullptr; }
    cChannelMapperManager* ChannelMapperManager() const override { return nullptr; }
    int AudioSourceInputType(const sAudioSource&) const override { return 0; }
    QString LabelForAudioSource(const sAudioSource&) const override { return QString(); }
    void InputChannelLinkCompleted(int) override { }
    void InputNameColourChanged(int) override { }
    QObject* BackendParent() override { return nullptr; }
    cConnectedUnitEvents& Events() override { return mEvents; }

protected:
    cConnectedUnitEvents mEvents;

private:
    std::string mUnitPathName;
};

} // namespace vntest
