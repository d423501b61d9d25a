#pragma once
// The offline start's build of a unit, shared by the unit tests that restart one, and the mixer
// layout that the intermediates tests store in it.
#include "Common/Misc/FileLocations.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Root/Orvel/ZRBoxOrvel.h"
#include "UnitFirmware/Core/Root/PembleAndTavish/ZRBoxPemble.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"

#include <QtCore/QFile>

#include <memory>
#include <string>
#include <vector>

namespace vntest {

/// A unit of this type as "Run Offline" builds it; fresh: with a new non-volatile file.
/// The unit without its controller slots, for tests that make controller managers of their own
/// (their objects take the same names).
inline void RemoveControllerSlots(cZRBox& root)
{
    cPollLockGuard lock;
    root.AudioCore()->DestroyIPControllerHolder();
}

inline std::unique_ptr<cZRBox> BuildOfflineUnit(nVDXUnitType::eVDXUnitType type, bool fresh)
{
    cFileLocations::ConfigureForUnitType(type);
    if (fresh)
        QFile::remove(cFileLocations::NonVolatileFilePath());
    cPollLockGuard lock;
    std::unique_ptr<cZRBox> root;
    if (type == nVDXUnitType::VDX_L_ORVEL)
        root = std::make_unique<cZRBoxOrvel>(nullptr, false, type);
    else
        root = std::make_unique<cZRBoxPemble>(nullptr, false, type);
    root->Initialise((std::string("Offline ") + cZRBox::ModelName(type)).c_str());
    return root;
}

/// Queues a message from sender to the object of that name, without delivering it.
inline void QueueFrom(const cNetObject& sender, const char* object, UWORD method, const std::vector<UBYTE>& payload)
{
    cVNNetMessage message;
    message.SetConnectionId(0);
    message.SetDestination(gRegistryRouter->GetHandle(object));
    message.SetSource(sender.GetHandle());
    message.SetMethod(method);
    for (UBYTE byte : payload)
        message.AppendDataBufferUBYTE(byte);
    SyscallSendMessage(message);
}

/// Queues the message and delivers everything queued.
inline void SendFrom(const cNetObject& sender, const char* object, UWORD method, const std::vector<UBYTE>& payload)
{
    QueueFrom(sender, object, method, payload);
    cFrameworkScope::PollAll();
}

/// The layout the intermediates tests store, as the editor stores one: inputs 1-2 and 7-8 stereo
/// pairs; kTestZones zones with the given crossover ways, zones 3 and 4 a stereo pair when asked.
constexpr int kTestZones = 8;
constexpr int kTestWays[kTestZones] = {0, 0, 2, 2, 3, 0, 0, 0};

inline void StoreTestLayout(const cMixerConfigurationBase& configuration, const cNetObject& editor, bool zonePairStereo,
                            const int (&ways)[kTestZones] = kTestWays)
{
    std::vector<UBYTE> layout(configuration.GetZoneLayoutLength(), 0);
    layout[0] = kTestZones;
    for (int zone = 0; zone < kTestZones; ++zone)
        layout[size_t(1 + zone)] = UBYTE(ways[zone]);
    layout[size_t(1 + configuration.GetNumberOfMixes() + 1)] = zonePairStereo ? 1 : 0;
    layout.back() = 1;
    SendFrom(editor, "Mixer Configuration", 4096, layout);
    std::vector<UBYTE> pairs(configuration.GetInputPairsLength(), 0);
    pairs[0] = 1;
    pairs[3] = 1;
    SendFrom(editor, "Mixer Configuration", 4097, pairs);
}

} // namespace vntest
