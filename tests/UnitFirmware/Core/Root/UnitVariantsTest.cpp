// The offline unit of each size as the editor's offline start builds it (under the poll lock, the
// size's root, then Initialise with "Offline " and the model name): which objects exist and in
// which order, where each keeps its non-volatile cells, what survives a restart, the storage
// mark across configuration changes, the stereo hooks, the board-id tables and the audio core's
// tick over recording fakes.
#include "AES-Standards/Convert.h"
#include "Common/ChannelMapper/AudioSource.h"
#include "Common/Misc/FileLocations.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "Common/Tether/TobrinStatusManager.h"
#include "UnitFirmware/Core/Features/AECController.h"
#include "UnitFirmware/Core/Features/AECNetObject.h"
#include "UnitFirmware/Core/Features/AmbientNoiseCompensator.h"
#include "UnitFirmware/Core/Audio/Inputs/AnalogueInput.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Tether/DigitalInputOutput.h"
#include "UnitFirmware/Core/Tether/ExpanderPortDrivers.h"
#include "UnitFirmware/Core/Tether/TobrinNetObject.h"
#include "UnitFirmware/Core/Features/AutoMicMixer.h"
#include "UnitFirmware/Core/Features/RoomCombiner.h"
#include "UnitFirmware/Core/Features/SoftControls/GPIOManager.h"
#include "UnitFirmware/Core/Features/SoftControls/LevelSensingSoftSwitches.h"
#include "UnitFirmware/Core/Features/SoftControls/MIDISoftControlManager.h"
#include "UnitFirmware/Core/Features/SourceSelectorController.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerBase.h"
#include "UnitFirmware/Core/Audio/Blocks/Compressor.h"
#include "UnitFirmware/Core/Audio/Blocks/Delay.h"
#include "UnitFirmware/Core/Audio/Blocks/DelaySettings.h"
#include "UnitFirmware/Core/Audio/Blocks/DirectOutput.h"
#include "UnitFirmware/Core/Audio/Blocks/Gate.h"
#include "UnitFirmware/Core/Audio/Blocks/Insert.h"
#include "UnitFirmware/Core/Audio/Blocks/MonitorManager.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/SignalGenerator.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQUnit.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainSelect.h"
#include "UnitFirmware/Core/Audio/Blocks/StereoImage.h"
#include "UnitFirmware/Core/Audio/Blocks/DirectOutputGlobal.h"
#include "UnitFirmware/Core/Audio/Blocks/XOverLevelControl.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapperDriver.h"
#include "UnitFirmware/Core/Audio/Metering/ChromaticMeter.h"
#include "UnitFirmware/Core/Email/EmailConnectionProfile.h"
#include "UnitFirmware/Core/Features/ScheduledEventManager.h"
#include "UnitFirmware/Core/Hardware/ClockSource.h"
#include "UnitFirmware/Core/Audio/Inputs/DigitalAttenuator.h"
#include "UnitFirmware/Core/Hardware/FPGADelayUnit.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "UnitFirmware/Core/Audio/Inputs/InputChannel.h"
#include "UnitFirmware/Core/Hardware/MelvanexModuleDriver.h"
#include "UnitFirmware/Core/Audio/Metering/MeteringDriverBase.h"
#include "UnitFirmware/Core/Hardware/FPGAMixProc.h"
#include "UnitFirmware/Core/Hardware/FPGAMixProcManager.h"
#include "UnitFirmware/Core/Hardware/FPGAMixer.h"
#include "UnitFirmware/Core/Hardware/MixFPGAFastTetherStatusDriver.h"
#include "UnitFirmware/Core/Audio/Mixer/ExpanderReturnMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/MixMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Features/MultiPriorityDucker.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "UnitFirmware/Core/Features/NameColourManager.h"
#include "UnitFirmware/Core/Root/Orvel/AudioCoreDMOrvel.h"
#include "UnitFirmware/Core/Root/Orvel/ZRBoxOrvel.h"
#include "Common/Tether/TobrinStatusManager.h"
#include "UnitFirmware/Core/Root/PembleAndTavish/AudioCoreDMPemble.h"
#include "UnitFirmware/Core/PembleAndTavish/FrontPanel.h"
#include "UnitFirmware/Core/PembleAndTavish/FrontPanelBrightness.h"
#include "UnitFirmware/Core/Root/PembleAndTavish/ZRBoxPemble.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqFPGADelayUnit.h"
#include "UnitFirmware/Core/Features/Playback/PlaybackManager.h"
#include "UnitFirmware/Core/Audio/Metering/UnitMeteringRepeater.h"
#include "UnitFirmware/Core/Audio/Inputs/UnitMicPreInputDriver.h"
#include "UnitFirmware/Core/Scenes/UnitSceneManager.h"
#include "UnitFirmware/Core/System/ZRIdentification.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/HeapMemoryMapper.h"
#include "tests/support/unit/RecordingGPIODriver.h"
#include "tests/support/unit/RecordingSPIMaster.h"
#include "tests/support/unit/ScriptedUSBDevice.h"
#include "UnitFirmware/Core/Hardware/Orvel/MainframeFPGAProgramming.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace UnitVariantsTest {
namespace {

using namespace vntest;
using nVDXUnitType::eVDXUnitType;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

struct sUnitSize
{
    const char* label;
    eVDXUnitType type;
    UBYTE channels;
    int analogueInputs;
    eVDXUnitType audioCoreType; // the audio core's own convention
    bool sixteenChannels;
    bool tetherPort;
};

const sUnitSize k64{"64 channels", nVDXUnitType::VDX_L_ORVEL, 64, 12, nVDXUnitType::NUMBER_OF_VDX_UNIT_TYPES, false,
                    true};
const sUnitSize k32{"32 channels", nVDXUnitType::VDX_M_PEMBLE, 32, 12, nVDXUnitType::VDX_M_PEMBLE, false, false};
const sUnitSize k16{"16 channels", nVDXUnitType::VDX_T_TAVISH, 16, 8, nVDXUnitType::VDX_T_TAVISH, true, false};

void PrintTo(const sUnitSize& size, std::ostream* os)
{
    *os << size.label;
}

/// The offline start's build of a unit of this size; fresh: with a new non-volatile file.
std::unique_ptr<cZRBox> BuildOfflineUnit(const sUnitSize& size, bool fresh)
{
    return vntest::BuildOfflineUnit(size.type, fresh);
}

void TearDownUnit(std::unique_ptr<cZRBox>& root)
{
    cPollLockGuard lock;
    root.reset();
}

/// Every registered object's name, in handle (creation) order.
std::vector<std::string> RegisteredNames()
{
    std::vector<std::string> names;
    for (UWORD handle = 1; handle < 60000; ++handle)
        if (gRegistryRouter->GetObject(handle))
            names.push_back(gRegistryRouter->GetObjectName(handle));
    return names;
}

std::string Numbered(const char* format, int n)
{
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

/// A unit object with the start sentinel of its first cell.
struct sCellOwner
{
    std::string name;
    UWORD startSentinel;
};

/// The blocks of input channel n (from 1) in the order they take their cells; the compressor's
/// key filter keeps its cells ahead of the compressor's.
std::vector<sCellOwner> InputChannelCellOwners(int n)
{
    return {{Numbered("Digital Attenuator Input Channel %02d", n), cDigitalAttenuator::SENTINEL_BEGINNING},
            {Numbered("Stereo Image Input Channel %02d", n), cStereoImage::kStartSentinel},
            {Numbered("SCF Gate, Input Channel %02d", n), cSideChainPEQUnit::kStartSentinel},
            {Numbered("Gate Input Channel %02d", n), cGate::kStartSentinel},
            {Numbered("Insert 1, Input Channel %02d", n), cInsertNetObject::kStartSentinel},
            {Numbered("Parametric EQ, Input Channel %02d", n), cParametricEQ::kStartSentinel},
            {Numbered("Compressor Input Channel %02d (key filter)", n), cSideChainPEQUnit::kStartSentinel},
            {Numbered("Compressor Input Channel %02d", n), cCompressor::kStartSentinel},
            {Numbered("Direct Output, Input Channel %02d", n), cDirectOutput::kStartSentinel},
            {Numbered("Insert 2, Input Channel %02d", n), cInsertNetObject::kStartSentinel},
            {Numbered("Gate side chain, Input Channel %02d", n), cSideChainSelect::kStartSentinel},
            {Numbered("Compressor side chain, Input Channel %02d", n), cSideChainSelect::kStartSentinel},
            {Numbered("Delay, Input Channel %02d", n), cDelay::kStartSentinel}};
}

/// The cells of one mix channel's eight blocks.
constexpr qint64 kMixChannelBytes = 1792;
// A noise compensator: ten cells at 8-byte places, the last a 2-byte sentinel, and its padding.
constexpr qint64 kCompensatorBytes = 88;

/// The zones a new unit has configured.
int DefaultZones(const sUnitSize& size)
{
    return size.channels == 64 ? 52 : size.channels == 32 ? 26 : 16;
}

/// What a mix channel is called in slot mix (from 0) with the default configuration.
std::string DefaultMixName(const sUnitSize& size, int mix)
{
    return mix < DefaultZones(size) ? Numbered("Zone %02d", mix + 1) : Numbered("Unused Mix %02d", mix + 1);
}

/// A mix channel's blocks in the order they are made.
std::vector<std::string> MixChannelNames(const std::string& mix)
{
    std::vector<std::string> names;
    for (const char* block : {"Insert, ", "Parametric EQ, ", "GEQ-PEQ, ", "GEQ, ", "Compressor, ",
                              "Compressor side chain, ", "Mix Delay, ", "Limiter, "})
        names.push_back(block + mix);
    return names;
}

/// The input channel's objects in the order they are made.
std::vector<std::string> InputChannelNames(int n)
{
    return {Numbered("Digital Attenuator Input Channel %02d", n),
            Numbered("Stereo Image Input Channel %02d", n),
            Numbered("SCF Gate, Input Channel %02d", n),
            Numbered("Gate Input Channel %02d", n),
            Numbered("Insert 1, Input Channel %02d", n),
            Numbered("Parametric EQ, Input Channel %02d", n),
            Numbered("Compressor Input Channel %02d", n),
            Numbered("Direct Output, Input Channel %02d", n),
            Numbered("Insert 2, Input Channel %02d", n),
            Numbered("Gate side chain, Input Channel %02d", n),
            Numbered("Compressor side chain, Input Channel %02d", n),
            Numbered("Delay, Input Channel %02d", n)};
}

/// The controller slots' models in the order the holder makes them. A slot's cells: its link's
/// (sentinel, 17-byte host, sentinel: 40 bytes at 8-byte places), then a wall panel's sentinel,
/// brightness and dimmer (24), per layer each rotary's 16 bytes, each key's press and release and
/// each LED's setting (80 bytes each), and its end sentinel; a GPIO remote's sentinel, three cells
/// of eight settings and end sentinel.
struct sControllerModel
{
    const char* nameFormat;
    int count;
    qint64 bytes;
};
constexpr qint64 WallPanelBytes(int layers, int rotaries, int keys, int leds)
{
    return 40 + 8 + 8 + 8 + layers * (16 * rotaries + 160 * keys + 80 * leds) + 8;
}
constexpr sControllerModel kControllerModels[] = {
    {"RQC Manager %02d", 16, WallPanelBytes(6, 12, 19, 19)}, {"RQD Manager %02d", 16, WallPanelBytes(6, 8, 23, 23)},
    {"RQA Manager %02d", 64, WallPanelBytes(1, 2, 0, 0)},    {"RQB Manager %02d", 16, WallPanelBytes(1, 0, 4, 4)},
    {"IPGPIO Manager %02d", 8, 40 + 8 + 3 * 640 + 8},
};
constexpr qint64 ControllerSlotBytes()
{
    qint64 total = 0;
    for (const sControllerModel& model : kControllerModels)
        total += model.count * model.bytes;
    return total;
}
// About 1.04 MB on every size, which the 64-channel unit's 2 MiB image still holds.
static_assert(ControllerSlotBytes() == 1039680, "controller slots");

/// The objects of a unit that keep cells, in the order they take them.
std::vector<sCellOwner> CellOwners(const sUnitSize& size)
{
    const sCellOwner mixerConfiguration{"Mixer Configuration", cMixerConfigurationNonVolatile::kStartSentinel};
    const sCellOwner clockSource{"Audio Clock Source", cClockSourceSelector::SENTINEL_BEGINNING};
    const sCellOwner playback{"Playback Manager", cPlaybackManager::kStartSentinel};
    // The unit GPIO after the configuration, before the playback manager and the audio core.
    const sCellOwner gpio{cGPIOManager::kName, cGPIOManager::kStartSentinel};
    // The 64-channel unit makes its clock-source driver after the mixer configuration; the
    // other sizes make it before. The playback manager follows both.
    std::vector<sCellOwner> owners;
    if (size.type == nVDXUnitType::VDX_L_ORVEL)
        owners = {mixerConfiguration, clockSource, gpio, playback};
    else
        owners = {clockSource,
                  mixerConfiguration,
                  gpio,
                  {"Unit Front Panel", cFrontPanel::kStartSentinel},
                  {cFrontPanelBrightness::kName, cFrontPanelBrightness::kStartSentinel},
                  playback};
    owners.push_back({"Channel Mapper", cChannelMapper::SENTINEL_BEGINNING});
    owners.push_back({"Output Socket Polarity", 14117});
    for (int i = 1; i <= size.analogueInputs; ++i)
        owners.push_back({Numbered("Unit Analogue Input, Number %02d", i), cAnalogueInput::SENTINEL_BEGINNING});
    // An expander port: its status object, then per port the analogue input and, for even
    // ports, the digital input and output pair.
    auto expanderPort = [&owners](const char* status, const std::string& prefix) {
        owners.push_back({status, cTobrinNetObject::SENTINEL_BEGINNING});
        for (int port = 0; port < 128; ++port) {
            owners.push_back({Numbered((prefix + " Analogue Input, Number %02d").c_str(), port + 1),
                              cAnalogueInput::SENTINEL_BEGINNING});
            if (port % 2 == 0) {
                owners.push_back({Numbered((prefix + " Digital Input, Number %02d").c_str(), port / 2 + 1),
                                  cDigitalInput::SENTINEL_BEGINNING});
                owners.push_back({Numbered((prefix + " Digital Output, Number %02d").c_str(), port / 2 + 1),
                                  cDigitalOutput::SENTINEL_BEGINNING});
            }
        }
    };
    if (size.type == nVDXUnitType::VDX_L_ORVEL)
        expanderPort("VK Net Object", "Unit Tether");
    for (const char* names : {cNameColourManager::kInputManagerName, cNameColourManager::kZoneManagerName,
                              cNameColourManager::kGroupManagerName})
        owners.push_back({names, cNameColourManager::SENTINEL_BEGINNING});
    owners.push_back({"Monitor Manager", cMonitorManager::kStartSentinel});
    owners.push_back({"Multi Priority Ducker", cMultiPriorityDucker::kStartSentinel});
    owners.push_back({"Mixer", cMixer::kStartSentinel});
    owners.push_back({"Mix Mixer", cMixMixer::kStartSentinel});
    owners.push_back({"Expander Return Mixer", cExpanderReturnMixer::kStartSentinel});
    for (int g = 1; g <= 8; ++g)
        owners.push_back({Numbered("Signal Generator %02d", g), cSignalGeneratorManager::kStartSentinel});
    owners.push_back({"Delay Settings", cDelaySettings::kStartSentinel});
    owners.push_back({"Metering Repeater", cUnitMeteringRepeater::SENTINEL_BEGINNING});
    // The controller holder's 120 slots, each beginning with its link's cells.
    for (const sControllerModel& model : kControllerModels)
        for (int n = 1; n <= model.count; ++n)
            owners.push_back({Numbered(model.nameFormat, n), cIPCtlrManagerBase::kStartSentinel});
    for (int z = 1; z <= size.channels; ++z)
        owners.push_back(
            {Numbered(cSourceSelectorController::kNameFormat, z), cSourceSelectorController::kStartSentinel});
    for (int n = 1; n <= size.channels; ++n)
        for (const sCellOwner& block : InputChannelCellOwners(n))
            owners.push_back(block);
    owners.push_back({cDirectOutputGlobal::kName, cDirectOutputGlobal::SENTINEL_BEGINNING});
    // After the storage mark: the mix channels, each beginning with its insert's cells.
    for (int mix = 0; mix < size.channels; ++mix)
        owners.push_back({DefaultMixName(size, mix), cInsertNetObject::kStartSentinel});
    for (int z = 1; z <= size.channels; ++z)
        owners.push_back({Numbered("XOver Levels %02d", z), cXOverLevelControl::kStartSentinel});
    expanderPort("Port B Plus Tobrin Option Card", "Port B");
    owners.push_back({cAutoMicMixer::kName, cAutoMicMixer::SENTINEL_BEGINNING});
    owners.push_back({cRoomCombinerController::kName, cRoomCombinerController::kStartSentinel});
    owners.push_back({cRoomDividers::kName, cRoomDividers::kStartSentinel});
    owners.push_back({cMIDISoftControlManager::kName, cMIDISoftControlManager::kStartSentinel});
    for (int z = 1; z <= 64; ++z)
        owners.push_back({Numbered("Ambient Noise Compensator %02d", z), cAmbientNoiseCompensator::kStartSentinel});
    // The root's own objects after the audio core.
    owners.push_back({cLevelSensingSoftSwitches::kName, cLevelSensingSoftSwitches::kStartSentinel});
    owners.push_back({"Chromatic Meter", cChromaticMeter::SENTINEL_BEGINNING});
    owners.push_back({"Scheduled Events Manager", cScheduledEventManager::kStartSentinel});
    owners.push_back({"Email Notification Manager", nEmailSettingsCells::kStartSentinel});
    owners.push_back({"Unit Scene Manager", cUnitSceneManager::kStartSentinel});
    return owners;
}

/// The automatic mic mixer's cells at their 8-byte places: per input its slot, on flag, priority
/// and chair, then 15 cells of 8 bytes and the 16 of the solos.
qint64 AutoMicMixerBytes(int inputs)
{
    return 6 * inputs + 136;
}

/// The room combiner's cells (sentinel, zones, 16 layout rows, sentinel) and its dividers' (sentinel,
/// 16 rows, sentinel), each at its 8-byte place.
constexpr qint64 kRoomCombinerBytes = 8 + 16 + 16 * 16 + 8;
constexpr qint64 kRoomDividersBytes = 8 + 16 * 16 + 8;
/// An expander port's cells: its status object (sentinel, 20 stereo links, sentinel), then 128
/// analogue inputs (40 bytes) and 64 digital inputs and outputs (three cells, 24 bytes each).
constexpr qint64 kExpanderPortBytes = 40 + 128 * 40 + 64 * 24 * 2;
/// The unit GPIO: sentinel, three cells of two 80-byte settings, sentinel.
constexpr qint64 kGPIOBytes = 8 + 3 * 160 + 8;
/// The 32/16-channel front panel, after the unit GPIO: sentinel, three cells of eight 80-byte
/// settings, sentinel.
constexpr qint64 kFrontPanelBytes = 8 + 3 * 640 + 8;
// The brightness: sentinel, six levels, auto-dim, delay and sentinel, each at an 8-byte place.
constexpr qint64 kFrontPanelBrightnessBytes = 10 * 8;
constexpr qint64 kGPIOAndPanel = kGPIOBytes + kFrontPanelBytes + kFrontPanelBrightnessBytes;
/// The MIDI soft controls: sentinel, the 20 stored settings of 80 bytes, sentinel.
constexpr qint64 kMIDISoftControlBytes = 8 + 20 * 80 + 8;
/// The level sensing: sentinel, three cells of ten 80-byte settings, sentinel.
constexpr qint64 kLevelSensingBytes = 8 + 3 * 800 + 8;

/// Each owner's start sentinel, looked for in order at the cells' 8-byte places after the last.
std::vector<qint64> FindSentinels(const cNonVolatileStorageManager& storage, const std::vector<sCellOwner>& owners)
{
    std::vector<qint64> found;
    qint64 offset = 0;
    for (const sCellOwner& owner : owners) {
        while (offset + 2 <= storage.AllocatedBytes()) {
            UWORD value = 0;
            std::memcpy(&value, storage.StartAddress() + offset, sizeof value);
            if (value == owner.startSentinel)
                break;
            offset += 8;
        }
        found.push_back(offset);
        offset += 8;
    }
    return found;
}

UWORD ImageWord(const cNonVolatileStorageManager& storage, qint64 offset)
{
    UWORD value = 0;
    std::memcpy(&value, storage.StartAddress() + offset, sizeof value);
    return value;
}

QByteArray Image(const cNonVolatileStorageManager& storage)
{
    return QByteArray(reinterpret_cast<const char*>(storage.StartAddress()), int(storage.AllocatedBytes()));
}

/// A whole patch table with some entries changed, as the editor sends it.
std::vector<UBYTE> PatchTable(const cChannelMapper& mapper, cChannelMapper::ePatchTable table,
                              const std::vector<std::pair<UWORD, sAudioSource>>& changes)
{
    std::vector<sAudioSource> sources;
    for (UWORD i = 0; i < mapper.GetPatchTableSize(table); ++i)
        sources.push_back(mapper.GetPatchSource(table, i));
    for (const auto& change : changes)
        sources[change.first] = change.second;
    cVNNetMessage message;
    for (const sAudioSource& source : sources)
        AppendAudioSource(message, source);
    return std::vector<UBYTE>(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

/// A zone layout write: zones, no ways, the zone pairs given, flag last (1: apply at once).
std::vector<UBYTE> ZoneLayout(const cMixerConfigurationBase& configuration, UBYTE zones,
                              const std::vector<int>& stereoPairs, bool immediate)
{
    std::vector<UBYTE> payload(configuration.GetZoneLayoutLength(), 0);
    payload[0] = zones;
    for (int pair : stereoPairs)
        payload[1 + configuration.GetNumberOfMixes() + size_t(pair)] = 1;
    payload.back() = immediate ? 1 : 0;
    return payload;
}

class OfflineUnit : public ::testing::TestWithParam<sUnitSize>
{
protected:
    void TearDown() override { TearDownUnit(mRoot); }

    cRecordingEventLogger mLog;
    cFrameworkScope mFramework{true};
    cRecordingNetObject mEditor{"SM Editor", 8};
    std::unique_ptr<cZRBox> mRoot;
};

// ---- What each size builds, and in which order ----

TEST_P(OfflineUnit, BuildsItsObjectsInTheirFixedOrder)
{
    const sUnitSize& size = GetParam();
    const std::vector<std::string> before = RegisteredNames();
    mRoot = BuildOfflineUnit(size, true);

    std::vector<std::string> expected;
    if (size.type == nVDXUnitType::VDX_L_ORVEL)
        expected = {"User Profile Manager",
                    "Mixer Configuration",
                    "Date Time Manager",
                    "Unit PSU Status Monitor",
                    "Front Panel RGB LED",
                    "Audio Clock Source",
                    "PLL Locked",
                    "GPI 01",
                    "GPI 02",
                    "GPO 01",
                    "GPO 02",
                    "GPIO Manager",
                    "GPIO Mgr Soft LED 01 - Type = 00",
                    "GPIO Mgr Soft LED 02 - Type = 00",
                    "Zero dB Mic-Pre",
                    "Unit Tobrin Status Manager",
                    "Playback Manager",
                    "Update Uploader"};
    else
        expected = {"User Profile Manager",
                    "Date Time Manager",
                    "Unit PSU Status Monitor",
                    "PWM Control",
                    "Audio Clock Source",
                    "PLL Locked",
                    "Mixer Configuration",
                    "GPI 01",
                    "GPI 02",
                    "GPO 01",
                    "GPO 02",
                    "GPIO Manager",
                    "GPIO Mgr Soft LED 01 - Type = 00",
                    "GPIO Mgr Soft LED 02 - Type = 00"};
    if (size.type != nVDXUnitType::VDX_L_ORVEL) {
        // The front panel after the video controller, its eight keys on both sizes: its preset
        // header cache, its key switches and LEDs, then a fresh store's eight unused soft LEDs.
        for (const char* name : {"Unit Front Panel", "Front Panel Scene Header Getter", "Unit Front Panel Up Switch",
                                 "Unit Front Panel Down Switch", "Unit Front Panel Select Switch"})
            expected.push_back(name);
        for (int key = 1; key <= 8; ++key) {
            expected.push_back(Numbered("Unit Front Panel Switch %02d", key));
            expected.push_back(Numbered("Unit Front Panel LED %02d", key));
        }
        for (int key = 1; key <= 8; ++key)
            expected.push_back(Numbered("Unit Front Panel Soft LED %02d - Type = 00", key));
        expected.push_back("Unit Front Panel Brightness");
        for (const char* name : {"Zero dB Mic-Pre", "Front Panel RGB LED", "Update Uploader", "Playback Manager"})
            expected.push_back(name);
    }
    expected.push_back("Channel Mapper");
    expected.push_back("Output Socket Polarity");
    for (int i = 1; i <= size.analogueInputs; ++i)
        expected.push_back(Numbered("Unit Analogue Input, Number %02d", i));
    expected.push_back("Metering Sources");
    // An expander port: its status object, then per port its analogue input and, for even ports,
    // the digital input and output pair.
    auto expanderPort = [&expected](const char* status, const char* prefix) {
        expected.push_back(status);
        for (int port = 0; port < 128; ++port) {
            expected.push_back(Numbered((std::string(prefix) + " Analogue Input, Number %02d").c_str(), port + 1));
            if (port % 2 == 0) {
                expected.push_back(
                    Numbered((std::string(prefix) + " Digital Input, Number %02d").c_str(), port / 2 + 1));
                expected.push_back(
                    Numbered((std::string(prefix) + " Digital Output, Number %02d").c_str(), port / 2 + 1));
            }
        }
    };
    if (size.type == nVDXUnitType::VDX_L_ORVEL)
        expanderPort("VK Net Object", "Unit Tether");
    // Port B: the socket types, then the slot's discovery object (no card offline).
    expected.push_back("Port B Socket Type");
    expected.push_back("Option Card Discovery");
    expected.push_back("Input Channel Name Colour Manager");
    expected.push_back("Zone Channel Name Colour Manager");
    expected.push_back("Group Channel Name Colour Manager");
    expected.push_back("Monitor Manager");
    expected.push_back("Multi Priority Ducker");
    expected.push_back("Mixer");
    expected.push_back("Mix Mixer");
    expected.push_back("Expander Return Mixer");
    for (int g = 1; g <= 8; ++g)
        expected.push_back(Numbered("Signal Generator %02d", g));
    expected.push_back("Delay Settings");
    expected.push_back("Metering Repeater");
    // The controller holder, its header cache and its 120 slots on every size (each slot's soft
    // controls and screens, named by its model's short name, are left out here).
    expected.push_back("IP Controller Holder");
    expected.push_back("IP Controller Scene Header Getter");
    for (const sControllerModel& model : kControllerModels)
        for (int n = 1; n <= model.count; ++n)
            expected.push_back(Numbered(model.nameFormat, n));
    for (int z = 1; z <= size.channels; ++z)
        expected.push_back(Numbered("Source Select Controller %02d", z));
    for (int n = 1; n <= size.channels; ++n)
        for (const std::string& name : InputChannelNames(n))
            expected.push_back(name);
    expected.push_back("Global Direct Outputs");
    // The zones' mix channels, then (no crossover ways) the unused mixes; the intermediates made
    // between them are listed by name in their own test.
    for (int mix = 0; mix < size.channels; ++mix)
        for (const std::string& name : MixChannelNames(DefaultMixName(size, mix)))
            expected.push_back(name);
    for (int z = 1; z <= size.channels; ++z)
        expected.push_back(Numbered("XOver Levels %02d", z));
    expanderPort("Port B Plus Tobrin Option Card", "Port B");
    expected.push_back("Automatic Mic Mixer");
    expected.push_back("Room Combiner");
    expected.push_back("Room Dividers");
    expected.push_back("MIDI Soft Control Manager");
    expected.push_back("MIDI Manager");
    // A noise compensator per zone slot on every size.
    for (int z = 1; z <= 64; ++z)
        expected.push_back(Numbered("Ambient Noise Compensator %02d", z));
    expected.push_back("Box Identification");
    expected.push_back("Embedded Scene Recall");
    // The level sensing, with a fresh store's ten level-sensing LEDs and no switches.
    expected.push_back("level Sensing Soft Switch Manager");
    for (int n = 1; n <= 10; ++n)
        expected.push_back(Numbered("Level Sensing Mgr Soft LED %02d - Type = 08", n));
    expected.push_back("Scene Custom MIDI");
    expected.push_back("Custom IP Send");
    expected.push_back("Chromatic Meter");
    expected.push_back("Scheduled Events Manager");
    expected.push_back("Email Notification Manager");
    expected.push_back("Unit Scene Manager");
    // The 64- and 32-channel units carry the echo-cancellation module: its ganging object, then
    // its twelve channels, after the scene engine.
    const bool echoCanceller = !size.sixteenChannels;
    if (echoCanceller) {
        expected.push_back("AEC Ganging");
        for (int c = 1; c <= 12; ++c)
            expected.push_back(Numbered("AEC Channel %d", c));
    }
    expected.push_back("Unit Scene Manager Intermediate");
    // 16. The custom-controller service with its own objects.
    for (const char* name :
         {"Custom Controller Config Manager", "Custom Controller User List Server", "Custom Controller Manager Version",
          "Custom Controller Scene Names", "Custom Controller Config Manager Param Interface"})
        expected.push_back(name);
    std::vector<std::string> made = RegisteredNames();
    made.erase(made.begin(), made.begin() + long(before.size()));
    made.erase(
        std::remove_if(made.begin(), made.end(),
                       [](const std::string& name) { return name.find(" - Intermediate") != std::string::npos; }),
        made.end());
    const auto slotControl = [](const std::string& name) {
        for (const char* model : {"RQC - ", "RQD - ", "RQA - ", "RQB - ", "GPIO - "})
            if (name.rfind(model, 0) == 0)
                return true;
        return false;
    };
    // A fresh GPIO remote has its eight unused LEDs and no switch.
    const std::vector<std::string> gpioControls = {"GPIO - 8 Soft LED 01 - Type = 00",
                                                   "GPIO - 8 Soft LED 08 - Type = 00"};
    for (const std::string& name : gpioControls)
        EXPECT_NE(std::find(made.begin(), made.end(), name), made.end()) << name;
    EXPECT_EQ(
        std::count_if(made.begin(), made.end(), [](const std::string& name) { return name.rfind("GPIO - ", 0) == 0; }),
        8 * 8);
    made.erase(std::remove_if(made.begin(), made.end(), slotControl), made.end());
    EXPECT_EQ(made, expected);

    cAudioCoreDM* core = mRoot->AudioCore();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->GetNumberOfInputs(), size.channels);
    EXPECT_EQ(core->GetNumberOfZones(), size.channels);
    EXPECT_EQ(core->GetUnitType(), size.audioCoreType);
    EXPECT_EQ(mRoot->UnitType(), size.type) << "the root keeps the system's own convention";
    ASSERT_NE(core->GetChannelMapper(), nullptr);
    EXPECT_EQ(core->GetChannelMapper()->IsSixteenChannelUnit(), size.sixteenChannels);
    EXPECT_EQ(core->GetChannelMapper()->HasTetherPort(), size.tetherPort);
    EXPECT_EQ(core->GetExpansionModuleType(), echoCanceller ? EXPANSION_MODULE_AEC : EXPANSION_MODULE_NONE);
    EXPECT_EQ(mRoot->ExpansionModuleType(), int(core->GetExpansionModuleType()));
    EXPECT_EQ(mRoot->MelvanexModuleDriver() != nullptr, echoCanceller);
    EXPECT_EQ(core->GetAECController() != nullptr, echoCanceller);
    EXPECT_EQ(core->GetMeteringDriver()->GetMeterAECDataPointer() != nullptr, echoCanceller);
    EXPECT_NE(core->GetFDSPDriver(), nullptr);
    EXPECT_NE(core->GetFPGAInputProc(), nullptr);
    EXPECT_NE(core->GetFPGAMonitorProc(), nullptr);
    ASSERT_NE(core->GetFPGAMixer(), nullptr);
    EXPECT_EQ(core->GetFPGAMixer()->GetNumberOfMixes(), size.channels);
    ASSERT_NE(core->GetMixer(), nullptr);
    EXPECT_EQ(core->GetMixer()->GetNumberOfInputs(), size.channels);
    EXPECT_EQ(core->GetMixer()->GetNumberOfMixes(), size.channels);
    // One mix processor on every size; each family its own delay memory.
    ASSERT_NE(core->GetFPGAMixProcManager(), nullptr);
    EXPECT_NE(core->GetFPGAMixProcManager()->GetFPGAMixProc1(), nullptr);
    EXPECT_EQ(core->GetFPGAMixProcManager()->GetFPGAMixProc1(), core->GetFPGAMixProcManager()->GetFPGAMixProc2());
    if (size.type == nVDXUnitType::VDX_L_ORVEL)
        EXPECT_NE(dynamic_cast<cFPGADelayUnit*>(core->GetFPGADelayUnit()), nullptr);
    else
        EXPECT_NE(dynamic_cast<cZynqFPGADelayUnit*>(core->GetFPGADelayUnit()), nullptr);
    EXPECT_EQ(mRoot->MixerConfiguration()->GetNumberOfInputs(), size.channels);
    // The preamps hand their trims to this unit's channel mapper.
    EXPECT_EQ(mRoot->MicPreDriver()->InputCount(), size.analogueInputs);

    // No link waits for an object the unit does not have yet: the one system builder it shares
    // with the editor would seek it for ever and hold every later link behind it.
    cFrameworkScope::PollAll();
    ASSERT_NE(gSystemBuilder, nullptr);
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    // The root's own links: the repeater's highest meter to the chromatic meter, its colour to the
    // front LED.
    {
        cPollLockGuard lock;
        EXPECT_EQ(mRoot->ChromaticMeter()->GetNumberOfInformListItems(cChromaticMeter::M_COLOUR), 1);
        EXPECT_EQ(core->GetMeteringRepeater()->GetNumberOfInformListItems(cMeteringRepeaterBase::M_HIGHEST_METER), 1);
        // The scheduler's recall and play-request outputs reach the scene engine and the
        // playback manager.
        EXPECT_EQ(
            mRoot->ScheduledEventManager()->GetNumberOfInformListItems(cScheduledEventManager::PARAM_RECALL_SCENE), 1);
        EXPECT_EQ(mRoot->ScheduledEventManager()->GetNumberOfInformListItems(cScheduledEventManager::PARAM_START_TRACK),
                  1);
    }

    // Offline: not announced, and after the storage mark only the mix channels (1792 bytes
    // each), the crossover level controls (80 bytes each at their 8-byte places), the Port B
    // link's objects (kExpanderPortBytes), the automatic
    // mic mixer (6 bytes an input and 136 more at their 8-byte places), the 64 noise compensators
    // (88 bytes each, the last ending with its 2-byte end sentinel), the root's own chromatic meter
    // (its start sentinel at the next 8-byte place, 60 bytes of steps, its end sentinel), the
    // scheduled events (start sentinel, 50 cells of 28 bytes, end sentinel, each at its 8-byte
    // place) and the scene engine (start
    // sentinel, power-up scene, embedded-recall option and end sentinel, each at its 8-byte
    // place; fresh: no power-up scene, the option on) keep cells.
    EXPECT_EQ(mRoot->FindMe(), nullptr);
    const cNonVolatileStorageManager& storage = *mRoot->NonVolatileStorage();
    const qint64 chromaticMeter = ((core->GetStorageMark() + 7) & ~qint64(7)) + kMixChannelBytes * size.channels +
                                  80 * size.channels + kExpanderPortBytes + AutoMicMixerBytes(size.channels) +
                                  kRoomCombinerBytes + kRoomDividersBytes + kMIDISoftControlBytes +
                                  kCompensatorBytes * 64 + kLevelSensingBytes;
    // The level sensing before it: start sentinel, three 800-byte cells, end sentinel.
    const qint64 levelSensing = chromaticMeter - kLevelSensingBytes;
    EXPECT_EQ(ImageWord(storage, levelSensing), cLevelSensingSoftSwitches::kStartSentinel);
    EXPECT_EQ(ImageWord(storage, levelSensing + 8 + 2400), cLevelSensingSoftSwitches::kEndSentinel);
    // The MIDI soft controls: start sentinel, the 1600-byte cell, end sentinel (fresh: all 0).
    const qint64 midiSoftControls = levelSensing - kCompensatorBytes * 64 - kMIDISoftControlBytes;
    EXPECT_EQ(ImageWord(storage, midiSoftControls), cMIDISoftControlManager::kStartSentinel);
    EXPECT_EQ(ImageWord(storage, midiSoftControls + 8 + 1600), cMIDISoftControlManager::kEndSentinel);
    EXPECT_EQ(ImageWord(storage, chromaticMeter), cChromaticMeter::SENTINEL_BEGINNING);
    const qint64 scheduledEvents = chromaticMeter + 80;
    EXPECT_EQ(ImageWord(storage, scheduledEvents), cScheduledEventManager::kStartSentinel);
    EXPECT_EQ(ImageWord(storage, scheduledEvents + 8 + 50 * 32), cScheduledEventManager::kEndSentinel);
    // The e-mail settings: start sentinel, profile, receiver, level, end sentinel (fresh: the
    // default profile, port 465 least significant byte first).
    const qint64 email = scheduledEvents + 8 + 50 * 32 + 8;
    EXPECT_EQ(ImageWord(storage, email), nEmailSettingsCells::kStartSentinel);
    EXPECT_EQ(ImageWord(storage, email + 8 + cEmailConnectionProfile::kPortOffset), 465);
    EXPECT_EQ(ImageWord(storage, email + 8 + 1288 + 512 + 8), nEmailSettingsCells::kEndSentinel);
    const qint64 sceneEngine = email + 8 + 1288 + 512 + 8 + 8;
    EXPECT_EQ(ImageWord(storage, sceneEngine), 0xA6A5);
    EXPECT_EQ(ImageWord(storage, sceneEngine + 8), 0xFFFF);
    EXPECT_EQ(storage.StartAddress()[sceneEngine + 16], 1);
    EXPECT_EQ(ImageWord(storage, sceneEngine + 24), 0x46A7);
    // Then each echo-canceller channel: start sentinel, 26 cells and end sentinel, each at its
    // 8-byte place (224 bytes a channel), in channel order.
    const qint64 echoChannels = ((sceneEngine + 24 + 2 + 7) & ~qint64(7));
    if (echoCanceller) {
        for (int c = 0; c < 12; ++c) {
            EXPECT_EQ(ImageWord(storage, echoChannels + 224 * c), cAECNetObject::SENTINEL_BEGINNING) << c;
            EXPECT_EQ(ImageWord(storage, echoChannels + 224 * c + 27 * 8), cAECNetObject::SENTINEL_END) << c;
        }
        EXPECT_EQ(storage.AllocatedBytes(), echoChannels + 224 * 11 + 27 * 8 + 2);
    } else {
        EXPECT_EQ(storage.AllocatedBytes(), sceneEngine + 24 + 2);
    }
    EXPECT_FALSE(mLog.Contains("BoardID")) << "an offline unit has the board of its size";
    EXPECT_FALSE(mLog.Contains("Board ID"));
}

// The echo canceller rides with the unit: the scene's expansion flags reach its channels before
// a recall, and the unit tick sends its frames (the offline master exchanges nothing).
TEST_P(OfflineUnit, TheEchoCancellerTakesItsRecallFlagsAndTicksWithTheUnit)
{
    const sUnitSize& size = GetParam();
    mRoot = BuildOfflineUnit(size, true);
    cAECController* controller = mRoot->AudioCore()->GetAECController();
    if (size.sixteenChannels) {
        EXPECT_EQ(controller, nullptr);
        EXPECT_EQ(mRoot->MelvanexModuleDriver(), nullptr);
        EXPECT_EQ(mRoot->ExpansionModuleType(), int(EXPANSION_MODULE_NONE));
        return;
    }
    ASSERT_NE(controller, nullptr);
    cUnitSceneSafesOrRecallFilter filter;
    filter.mExpanderControlFilter.mFlags[3] = false;
    filter.mExpanderControlFilter.mFlags[11] = false;
    {
        cPollLockGuard lock;
        mRoot->SetRecallFilters(filter);
    }
    for (int channel = 0; channel < 12; ++channel)
        EXPECT_EQ(controller->GetChannel(channel)->GetRecallFilter(), channel != 3 && channel != 11) << channel;
    const size_t waiting = controller->QueueContents(0).size();
    ASSERT_EQ(waiting, 60u) << "each channel's ten settings";
    {
        cPollLockGuard lock;
        mRoot->TickEvent();
        mRoot->TickEvent();
    }
    EXPECT_EQ(controller->QueueContents(0).size(), waiting - 2);
    EXPECT_EQ(controller->QueueContents(1).size(), 58u);
    // "AEC Ganging" hears the channel mapper's echo-canceller table (no far end is shared yet).
    cFrameworkScope::PollAll();
    {
        cPollLockGuard lock;
        EXPECT_EQ(mRoot->AudioCore()->GetChannelMapper()->GetNumberOfInformListItems(0x1008), 1);
    }
    for (int channel = 0; channel < 12; ++channel)
        EXPECT_GE(controller->GetFarEndSource(UBYTE(channel)), 64) << channel;
}

TEST_P(OfflineUnit, TheIdentityReportsTheInterfaceVersionUnknown)
{
    mRoot = BuildOfflineUnit(GetParam(), true);
    SendFrom(mEditor, "Box Identification", cZRIdentification::CMD_M4_VERSION, {});
    const std::vector<sSeenMessage> replies = mEditor.Received();
    ASSERT_FALSE(replies.empty());
    const std::vector<UBYTE>& payload = replies.back().payload;
    const std::string text(payload.begin(), std::find(payload.begin(), payload.end(), UBYTE(0)));
    // The 64-channel unit's interface opens no device offline and says so; the other sizes have
    // no such interface.
    EXPECT_EQ(text, "Unknown");
}

// Offline no expander is ever found: each link's status object gives every subscriber ten empty
// records and a link that is down; its stereo links and the ports' preamps are stored settings.
TEST_P(OfflineUnit, ItsExpanderLinksPublishEmptyStatusAndKeepTheirSettings)
{
    const sUnitSize& size = GetParam();
    mRoot = BuildOfflineUnit(size, true);
    std::vector<const char*> links{"Port B Plus Tobrin Option Card"};
    if (size.tetherPort)
        links.push_back("VK Net Object");
    ASSERT_EQ(mRoot->AudioCore()->GetVKDriver() != nullptr, size.tetherPort);
    // The 64-channel root mirrors its own port: linked one way to every record, all empty.
    ASSERT_EQ(mRoot->TobrinStatusManager() != nullptr, size.tetherPort);
    if (size.tetherPort) {
        cFrameworkScope::PollAll();
        cPollLockGuard lock;
        cNetObject* vk = gRegistryRouter->GetObject(gRegistryRouter->GetHandle("VK Net Object"));
        ASSERT_NE(vk, nullptr);
        for (UWORD n = 0; n < 10; ++n) {
            const std::vector<sInformListEntry> list = vk->GetInformList(UWORD(4117 + n));
            EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const sInformListEntry& e) {
                return e.mHandle == mRoot->TobrinStatusManager()->GetHandle() && e.mDestinationMethod == 4096 + n;
            })) << n;
        }
        EXPECT_FALSE(mRoot->TobrinStatusManager()->AreAnyTobrinDevicesPresent());
        EXPECT_EQ(mRoot->TobrinStatusManager()->GetFloorboxProductType(UBYTE(0)), FLOORBOX_NONE);
    }
    std::vector<UBYTE> empty(32, 0);
    empty[10] = 255;
    empty[13] = 255;
    empty[31] = 13;
    for (const char* link : links) {
        cRecordingNetObject subscriber("SM Expander Status Mirror", 31);
        {
            cPollLockGuard lock;
            cNetObject* status = gRegistryRouter->GetObject(gRegistryRouter->GetHandle(link));
            ASSERT_NE(status, nullptr) << link;
            for (UWORD method = 4116; method <= 4126; ++method)
                status->AddObjectToInformList(0, subscriber.GetHandle(), method, method, 0, 1, false);
        }
        cFrameworkScope::PollAll();
        const auto received = subscriber.Received();
        ASSERT_EQ(received.size(), 11u) << link;
        EXPECT_EQ(received[0].payload, std::vector<UBYTE>(5, 0)) << link;
        for (UBYTE slot = 0; slot < 10; ++slot) {
            empty[0] = slot;
            EXPECT_EQ(received[1 + slot].payload, empty) << link << " slot " << int(slot);
        }
        // The link's ticks and the router's find nothing to publish.
        for (int tick = 0; tick < 20; ++tick) {
            {
                cPollLockGuard lock;
                mRoot->AudioCore()->TickEvent();
            }
            cFrameworkScope::PostTick();
            cFrameworkScope::PollAll();
        }
        EXPECT_EQ(subscriber.Received().size(), 11u) << link;
        SendFrom(mEditor, link, 4100, {1});
    }
    const UWORD gain = GainToUWORD(SWORD(30 * 256));
    SendFrom(mEditor, "Port B Analogue Input, Number 03", cAnalogueInput::PARAM_GAIN, {UBYTE(gain >> 8), UBYTE(gain)});
    const SWORD stored = mRoot->AudioCore()->GetPortBTobrinDriver()->GetAnalogueInput(2)->Gain();
    EXPECT_EQ(stored, 30 * 256);

    TearDownUnit(mRoot);
    mRoot = BuildOfflineUnit(size, false);
    EXPECT_TRUE(mRoot->AudioCore()->GetPortBTobrinDriver()->GetStereoLink(4));
    EXPECT_FALSE(mRoot->AudioCore()->GetPortBTobrinDriver()->GetStereoLink(5));
    if (size.tetherPort) {
        EXPECT_TRUE(mRoot->AudioCore()->GetVKDriver()->GetStereoLink(4));
    }
    EXPECT_EQ(mRoot->AudioCore()->GetPortBTobrinDriver()->GetAnalogueInput(2)->Gain(), stored);
    EXPECT_EQ(mRoot->AudioCore()->GetPortBTobrinDriver()->GetGain(2), stored) << "applied to the link at start";
}

TEST_P(OfflineUnit, ItsGeneralPurposeLinesHaveNoDeviceSoItsReadyLineIsNotHeldBack)
{
    mRoot = BuildOfflineUnit(GetParam(), true);
    // Run Offline builds this root: with no device behind the lines the ready delay is skipped.
    ASSERT_NE(mRoot->HWGPIODriver(), nullptr);
    EXPECT_FALSE(mRoot->HWGPIODriver()->HasDevice());
}

// ---- Non-volatile layout ----

struct sLayoutCase
{
    sUnitSize size;
    std::vector<qint64> offsets; // of each cell owner's start sentinel, in order
    qint64 mark;
};

void PrintTo(const sLayoutCase& c, std::ostream* os)
{
    *os << c.size.label;
}

class NonVolatileLayout : public ::testing::TestWithParam<sLayoutCase>
{
protected:
    void TearDown() override { TearDownUnit(mRoot); }

    cFrameworkScope mFramework{true};
    std::unique_ptr<cZRBox> mRoot;
};

// Each object's cells begin where they always did: the layout is what a stored unit relies on.
TEST_P(NonVolatileLayout, EveryObjectTakesItsCellsAtItsPlace)
{
    const sLayoutCase& c = GetParam();
    mRoot = BuildOfflineUnit(c.size, true);
    const cNonVolatileStorageManager& storage = *mRoot->NonVolatileStorage();
    const std::vector<sCellOwner> owners = CellOwners(c.size);
    ASSERT_EQ(owners.size(), c.offsets.size());
    for (size_t i = 0; i < owners.size(); ++i)
        EXPECT_EQ(ImageWord(storage, c.offsets[i]), owners[i].startSentinel) << owners[i].name;
    EXPECT_EQ(FindSentinels(storage, owners), c.offsets);

    EXPECT_EQ(mRoot->AudioCore()->GetStorageMark(), c.mark);
    EXPECT_EQ(storage.VolatileCellCount(), 0u);
}

/// Where the analogue inputs' cells begin (each input's five cells take 40 bytes), then the
/// three name managers (64 or 32 names of 16 bytes, the colours and two sentinels: 1104 and 560
/// bytes), the monitor manager (32 bytes), the ducker (a sentinel, each input's settings and each
/// zone's two priorities, each in its own 8-byte place, and a sentinel), the mixer (mixerBytes),
/// the mix mixer (two sentinels and 10 bytes a crosspoint), the expander-return mixer (two
/// sentinels and 10 bytes for each of 32 returns into each mix), the eight signal generators (48
/// bytes each), the delay settings (48 bytes), the metering repeater (34 bytes and its padding),
/// each zone's source selector (kSourceSelectorBytes), each input channel's blocks (1328 bytes a
/// channel), the global direct outputs (42 bytes, up to the mark), the mix channels from the first 8-byte place after the mark, the crossover level
/// controls (80 bytes each), the automatic mic mixer, the 64 noise compensators (88 bytes each),
/// the root's chromatic meter after them (80 bytes with its padding), the scheduled events (1616
/// bytes), the e-mail settings (1824 bytes) and the scene engine.
/// A source selector's cells, each in its 8-byte place: the sentinel, 20 present flags (24), 80
/// bytes of types, 40 of channels, 40 of on levels, the two fade times and the current source,
/// 20 names (24) each with its colour (8), the end sentinel.
constexpr qint64 kSourceSelectorBytes = 8 + 24 + 80 + 40 + 40 + 8 + 8 + 8 + 20 * (24 + 8) + 8;

/// An expander port's cells after the owner before it (previous bytes): the status object (40
/// bytes), then per port its analogue input (40) and for even ports a digital input and output
/// (24 each). Returns the bytes of the last owner.
qint64 ExpanderPortLayout(std::vector<qint64>& head, qint64 previous)
{
    head.push_back(head.back() + previous);
    previous = 40;
    for (int port = 0; port < 128; ++port) {
        head.push_back(head.back() + previous);
        previous = 40;
        if (port % 2 == 0) {
            head.push_back(head.back() + 40);
            head.push_back(head.back() + 24);
            previous = 24;
        }
    }
    return previous;
}

std::vector<qint64> Layout(std::vector<qint64> head, int analogueInputs, qint64 mixerBytes, int zones,
                           bool unitExpanderPort)
{
    for (int i = 1; i < analogueInputs; ++i)
        head.push_back(head.back() + 40);
    const qint64 afterInputs = unitExpanderPort ? ExpanderPortLayout(head, 40) : 40;
    const qint64 duckerBytes = 16 + 16 * qint64(zones);
    const qint64 mixMixerBytes = 16 + 10 * qint64(zones) * zones;
    const qint64 expanderReturnBytes = 16 + 320 * qint64(zones);
    for (qint64 size : {afterInputs, qint64(1104), qint64(1104), qint64(560), qint64(32), duckerBytes, mixerBytes,
                        mixMixerBytes, expanderReturnBytes})
        head.push_back(head.back() + size);
    // The eight signal generators (48 bytes each), the delay settings, the repeater and the first
    // source selector.
    for (int generator = 0; generator < 8; ++generator)
        head.push_back(head.back() + 48);
    head.push_back(head.back() + 48);
    // The controller slots between the repeater (40 bytes) and the first source selector.
    qint64 previous = 40;
    for (const sControllerModel& model : kControllerModels)
        for (int n = 0; n < model.count; ++n) {
            head.push_back(head.back() + previous);
            previous = model.bytes;
        }
    head.push_back(head.back() + previous);
    // An input channel's blocks in their order: trim, image, key filter, gate, insert 1, EQ, the
    // compressor's key filter and the compressor, direct output, insert 2, both key selects, delay.
    const qint64 blocks[] = {48, 32, 216, 96, 32, 248, 216, 288, 24, 32, 32, 32, 32};
    // Each zone's source selector sits between the repeater and the first input's trim: the
    // first right after the repeater, the others and the first trim a selector's size further.
    for (int z = 0; z < zones; ++z)
        head.push_back(head.back() + kSourceSelectorBytes);
    for (int channel = 0; channel < zones; ++channel)
        for (qint64 size : blocks)
            head.push_back(head.back() + size);
    const qint64 mark = (head.back() + 42 + 7) & ~qint64(7);
    for (int mix = 0; mix < zones; ++mix)
        head.push_back(mark + kMixChannelBytes * mix);
    for (int z = 0; z < zones; ++z)
        head.push_back(mark + kMixChannelBytes * zones + 80 * z);
    // The Port B link's objects right after the last crossover level control; then the automatic
    // mic mixer, the noise compensators, the root's chromatic meter and scene engine.
    const qint64 lastPortOwner = ExpanderPortLayout(head, 80);
    head.push_back(head.back() + lastPortOwner);
    head.push_back(head.back() + AutoMicMixerBytes(zones));
    head.push_back(head.back() + kRoomCombinerBytes);
    head.push_back(head.back() + kRoomDividersBytes);
    const qint64 compensators = head.back() + kMIDISoftControlBytes;
    for (int z = 0; z <= 64; ++z)
        head.push_back(compensators + kCompensatorBytes * z);
    head.push_back(head.back() + kLevelSensingBytes);
    head.push_back(head.back() + 80);
    // The scheduled events: start sentinel, 50 cells of 28 bytes, end sentinel, 8-byte places.
    head.push_back(head.back() + 8 + 50 * 32 + 8);
    // The e-mail settings: start sentinel, profile (1284), receiver (512), level, end sentinel.
    head.push_back(head.back() + 8 + 1288 + 512 + 8 + 8);
    return head;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NonVolatileLayout,
    ::testing::Values(
        sLayoutCase{k64,
                    Layout({0, 152, 176, 176 + kGPIOBytes, 200 + kGPIOBytes, 6488 + kGPIOBytes, 6776 + kGPIOBytes}, 12,
                           178704, 64, true),
                    336778 + kExpanderPortBytes + kGPIOBytes + 64 * kSourceSelectorBytes + ControllerSlotBytes()},
        sLayoutCase{k32,
                    Layout({0, 24, 112, 112 + kGPIOBytes, 112 + kGPIOBytes + kFrontPanelBytes, 112 + kGPIOAndPanel,
                            136 + kGPIOAndPanel, 5400 + kGPIOAndPanel, 5688 + kGPIOAndPanel},
                           12, 89616, 32, false),
                    162634 + kGPIOAndPanel + 32 * kSourceSelectorBytes + ControllerSlotBytes()},
        sLayoutCase{k16,
                    Layout({0, 24, 80, 80 + kGPIOBytes, 80 + kGPIOBytes + kFrontPanelBytes, 80 + kGPIOAndPanel,
                            104 + kGPIOAndPanel, 4856 + kGPIOAndPanel, 5144 + kGPIOAndPanel},
                           8, 45072, 16, false),
                    83082 + kGPIOAndPanel + 16 * kSourceSelectorBytes + ControllerSlotBytes()}));

TEST_P(OfflineUnit, WhatWasStoredIsFoundAgainAfterARestart)
{
    const sUnitSize& size = GetParam();
    mRoot = BuildOfflineUnit(size, true);
    {
        cPollLockGuard lock;
        mRoot->AudioCore()->GetDelaySettings()->SetInputUnits(cDelaySettings::eFeet);
        mRoot->MicPreDriver()->GetAnalogueInput(1)->MIDISetGain(5120);
    }
    cMixerConfigurationBase& configuration = *mRoot->MixerConfiguration();
    SendFrom(mEditor, "Mixer Configuration", 4096, ZoneLayout(configuration, 10, {2}, true));
    const cChannelMapper& mapper = *mRoot->AudioCore()->GetChannelMapper();
    SendFrom(mEditor, "Channel Mapper", 4096,
             PatchTable(mapper, cChannelMapper::PATCH_TABLE_INPUT_CHANNELS, {{3, {AUDIO_SOURCE_MIXER_OUTPUT, 5}}}));
    SendFrom(mEditor, cNameColourManager::kInputManagerName, 4096 + 2, {'L', 'e', 'c', 't', 'e', 'r', 'n', 0});
    SendFrom(mEditor, cNameColourManager::kGroupManagerName, 4096 + 32 + 31, {6});
    SendFrom(mEditor, cDirectOutputGlobal::kName, 4096 + cDirectOutputGlobal::kSourcePoint, {5});
    const UWORD trim = GainToUWORD(-1536);
    const UWORD threshold = GainToUWORD(-5120);
    const std::string lastChannel = Numbered("Gate Input Channel %02d", size.channels);
    SendFrom(mEditor, "Digital Attenuator Input Channel 02", 4096 + cDigitalAttenuator::kTrim,
             {UBYTE(trim >> 8), UBYTE(trim)});
    SendFrom(mEditor, lastChannel.c_str(), 4096 + cGate::kThreshold, {UBYTE(threshold >> 8), UBYTE(threshold)});
    const UWORD send = GainToUWORD(-2048);
    SendFrom(mEditor, "Mix Mixer", cMixMixer::kSendGain + 64 + 3, {UBYTE(send >> 8), UBYTE(send)});
    SendFrom(mEditor, "Expander Return Mixer", cExpanderReturnMixer::kGain + 64 * 31 + 4,
             {UBYTE(send >> 8), UBYTE(send)});
    SendFrom(mEditor, "Multi Priority Ducker", cMultiPriorityDucker::kPriority2 + 5, {7});
    // The 32/16-channel front panel's key 1: Preset Recall 12.
    const bool panel = size.type != nVDXUnitType::VDX_L_ORVEL;
    if (panel)
        SendFrom(mEditor, cFrontPanel::kName, cFrontPanel::kPressSetting, {0x03, 0x01, 0x00, 0x0C});
    const QByteArray saved = Image(*mRoot->NonVolatileStorage());
    TearDownUnit(mRoot);

    mRoot = BuildOfflineUnit(size, false);
    EXPECT_EQ(mRoot->AudioCore()->GetDelaySettings()->GetUnits(cDelaySettings::kInputUnits), cDelaySettings::eFeet);
    EXPECT_EQ(mRoot->MicPreDriver()->GetAnalogueInput(1)->Gain(), 5120);
    EXPECT_EQ(mRoot->MicPreDriver()->GetAnalogueInput(0)->Gain(), cAnalogueInput::kDefaultGain);
    EXPECT_EQ(mRoot->MixerConfiguration()->GetNumberOfZones(), 10);
    EXPECT_TRUE(mRoot->MixerConfiguration()->IsZoneStereoPair(2));
    EXPECT_EQ(mRoot->AudioCore()->GetChannelMapper()->GetPatchSource(cChannelMapper::PATCH_TABLE_INPUT_CHANNELS, 3),
              (sAudioSource{AUDIO_SOURCE_MIXER_OUTPUT, 5}));
    EXPECT_STREQ(mRoot->AudioCore()->GetInputChannelName(2), "Lectern");
    EXPECT_STREQ(mRoot->AudioCore()->GetInputChannelName(3), "Input 4");
    EXPECT_EQ(*mRoot->AudioCore()->GetControlGroupChannelColour(31), 6);
    EXPECT_EQ(mRoot->AudioCore()->GetDirectOutputGlobal()->GetSourcePoint(), 5);
    cAudioCoreDM& core = *mRoot->AudioCore();
    EXPECT_EQ(core.GetInputChannel(1)->GetAttenuatorDriver()->GetAttenuator()->GetTrim(), -1536);
    EXPECT_EQ(core.GetInputChannel(0)->GetAttenuatorDriver()->GetAttenuator()->GetTrim(), 0);
    EXPECT_EQ(core.GetInputChannel(UBYTE(size.channels - 1))->GetGateDriver()->GetGate()->GetThreshold(), -5120);
    EXPECT_EQ(core.GetMixMixer()->SendGain(1, 3).mCurrentGain, -2048);
    EXPECT_EQ(core.GetMixMixer()->SendGain(1, 2).mCurrentGain, cMixMixer::kOff);
    EXPECT_EQ(core.GetExpanderReturnMixer()->Gain(31, 4).mCurrentGain, -2048);
    EXPECT_EQ(core.GetDucker()->GetPriority2(5), 7);
    EXPECT_TRUE(core.GetDucker()->IsMarked(7)) << "a stored priority is marked at start";
    if (panel) {
        const cFrontPanel& front = *static_cast<cZRBoxPemble&>(*mRoot).FrontPanel();
        EXPECT_EQ(front.GetSetting(cFrontPanel::PRESS, 0).mFunction, cSoftControlSetting::PRESET_RECALL);
        EXPECT_EQ(front.GetSetting(cFrontPanel::PRESS, 0).mData.mSceneRecall, 12);
    }
    // No object found a wrong sentinel and wrote its defaults over what it had kept.
    EXPECT_EQ(Image(*mRoot->NonVolatileStorage()), saved);
}

// A configuration change rebuilds the zone side from the storage mark, so the allocation point
// is the same after every change.
TEST_P(OfflineUnit, AConfigurationChangeReturnsToTheStorageMark)
{
    mRoot = BuildOfflineUnit(GetParam(), true);
    cNonVolatileStorageManager& storage = *mRoot->NonVolatileStorage();
    const qint64 mark = mRoot->AudioCore()->GetStorageMark();
    // The root's objects after the audio core keep their cells beyond the zone side's.
    const qint64 end = storage.AllocatedBytes();
    ASSERT_GT(end, mark);
    cMixerConfigurationBase& configuration = *mRoot->MixerConfiguration();
    for (UBYTE zones : {UBYTE(4), UBYTE(12), UBYTE(GetParam().channels)}) {
        SendFrom(mEditor, "Mixer Configuration", 4096, ZoneLayout(configuration, zones, {}, true));
        EXPECT_EQ(configuration.GetNumberOfZones(), zones);
        EXPECT_EQ(storage.AllocatedBytes(), end) << int(zones);
    }
    EXPECT_EQ(mRoot->AudioCore()->GetStorageMark(), mark);

    // The allocation point itself: a point outside the image is refused and nothing moves.
    EXPECT_FALSE(storage.SetAllocatedBytes(storage.SizeOfSRAM() + 1));
    EXPECT_FALSE(storage.SetAllocatedBytes(-1));
    EXPECT_EQ(storage.AllocatedBytes(), end);
    EXPECT_TRUE(mLog.Contains("outside the image"));
}

// The noise compensators follow the configuration: a zone left out (beyond the zones, or the right
// zone of a pair) loses its links while it stays on, and has them again when the zone is back.
TEST_P(OfflineUnit, NoiseCompensatorsFollowTheZonesAndPairs)
{
    mRoot = BuildOfflineUnit(GetParam(), true);
    cAudioCoreDM& core = *mRoot->AudioCore();
    cMixerConfigurationBase& configuration = *mRoot->MixerConfiguration();
    for (UBYTE zone : {UBYTE(1), UBYTE(5)})
        SendFrom(mEditor, Numbered("Ambient Noise Compensator %02d", zone + 1).c_str(), 0x1008, {1});
    auto gainLinked = [&](UBYTE zone) {
        cPollLockGuard lock;
        return core.GetAmbientNoiseCompensator(zone)->GetNumberOfInformListItems(0x1009) == 1;
    };
    EXPECT_TRUE(gainLinked(1));
    EXPECT_TRUE(gainLinked(5));

    SendFrom(mEditor, "Mixer Configuration", 4096, ZoneLayout(configuration, 4, {0}, true));
    cFrameworkScope::PollAll();
    EXPECT_TRUE(core.GetAmbientNoiseCompensator(1)->IsDisabled()) << "the right zone of pair 0";
    EXPECT_TRUE(core.GetAmbientNoiseCompensator(5)->IsDisabled()) << "beyond four zones";
    EXPECT_TRUE(core.GetAmbientNoiseCompensator(5)->IsOn());
    EXPECT_FALSE(gainLinked(1));
    EXPECT_FALSE(gainLinked(5));

    SendFrom(mEditor, "Mixer Configuration", 4096, ZoneLayout(configuration, 8, {}, true));
    cFrameworkScope::PollAll();
    EXPECT_TRUE(gainLinked(1));
    EXPECT_TRUE(gainLinked(5));
    EXPECT_FALSE(mLog.Contains("Can't find"));
}

// Each zone's source selector is told of an input pair change: a source on the right input of the
// new pair is removed and the later sources move up.
TEST_P(OfflineUnit, SourceSelectorsFollowAnInputPairChange)
{
    mRoot = BuildOfflineUnit(GetParam(), true);
    cMixerConfigurationBase& configuration = *mRoot->MixerConfiguration();
    std::vector<UBYTE> sources(cSourceSelectorController::kSourcesLength, 0);
    for (int slot = 0; slot < 3; ++slot) {
        sources[4 * size_t(slot)] = 1;
        sources[4 * size_t(slot) + 3] = UBYTE(6 + slot); // inputs 7, 8 and 9
    }
    SendFrom(mEditor, "Source Select Controller 02", cSourceSelectorController::kSources, sources);
    const cSourceSelectorController& selector = *mRoot->AudioCore()->GetSourceSelectorController(1);
    ASSERT_EQ(selector.GetNumberOfSources(), 3);

    std::vector<UBYTE> pairs(configuration.GetInputPairsLength(), 0);
    pairs[3] = 1;
    SendFrom(mEditor, "Mixer Configuration", 4097, pairs);
    ASSERT_TRUE(configuration.IsInputStereoPair(3));
    EXPECT_EQ(selector.GetNumberOfSources(), 2);
    EXPECT_EQ(selector.GetChannel(0), 6);
    EXPECT_EQ(selector.GetChannel(1), 8);
}

// The monitor over the unit's own channel mapper: an input tap feeds the monitor slots from the
// input processor's listens, a zone tap from the mix processor's, off from silence; each after the
// silent wait.
TEST_P(OfflineUnit, TheMonitorSwitchesTheMappersListenFeeds)
{
    mRoot = BuildOfflineUnit(GetParam(), true);
    cAudioCoreDM& core = *mRoot->AudioCore();
    ASSERT_NE(core.GetMonitorManagerDriver(), nullptr);
    cChannelMapper& mapper = *core.GetChannelMapper();
    auto feedPort = [&] {
        cPollLockGuard lock;
        return int(mapper.GetChannelMapEntry(2480).mSourcePort);
    };
    auto ticks = [](int count) {
        for (int i = 0; i < count; ++i) {
            cFrameworkScope::PostTick();
            cFrameworkScope::PollAll();
        }
    };
    EXPECT_EQ(feedPort(), 0) << "every start is off";
    SendFrom(mEditor, "Monitor Manager", 4096, {2, 0, 3, 3});
    ticks(3);
    EXPECT_EQ(feedPort(), 0);
    ticks(1);
    EXPECT_EQ(feedPort(), 1);
    SendFrom(mEditor, "Monitor Manager", 4096, {13, 1, 0, 1});
    ticks(4);
    EXPECT_EQ(feedPort(), 2);
    SendFrom(mEditor, "Monitor Manager", 4096, {0});
    ticks(4);
    EXPECT_EQ(feedPort(), 0);
}

// Input pair 3 (inputs 6 and 7) made stereo: both channels start again from their defaults, and
// the right trim follows every change of the left one until the pair is split again.
TEST_P(OfflineUnit, AnInputPairMadeStereoResetsBothChannelsAndLinksTheTrims)
{
    const sUnitSize& size = GetParam();
    mRoot = BuildOfflineUnit(size, true);
    cAudioCoreDM& core = *mRoot->AudioCore();
    cMixerConfigurationBase& configuration = *mRoot->MixerConfiguration();
    cFrameworkScope::PollAll();
    const auto trimOf = [&core](UBYTE input) {
        return core.GetInputChannel(input)->GetAttenuatorDriver()->GetAttenuator();
    };
    const auto word = [](SWORD gain) {
        const UWORD code = GainToUWORD(gain);
        return std::vector<UBYTE>{UBYTE(code >> 8), UBYTE(code)};
    };
    SendFrom(mEditor, "Digital Attenuator Input Channel 07", 4096 + cDigitalAttenuator::kTrim, word(-2560));
    SendFrom(mEditor, "Digital Attenuator Input Channel 08", 4096 + cDigitalAttenuator::kMute, {1});
    SendFrom(mEditor, "Gate Input Channel 08", 4096 + cGate::kThreshold, word(-5120));
    ASSERT_EQ(trimOf(6)->GetTrim(), -2560);

    std::vector<UBYTE> pairs(configuration.GetInputPairsLength(), 0);
    pairs[3] = 1;
    SendFrom(mEditor, "Mixer Configuration", 4097, pairs);
    ASSERT_TRUE(configuration.IsInputStereoPair(3));
    EXPECT_EQ(trimOf(6)->GetTrim(), 0);
    EXPECT_FALSE(trimOf(7)->IsMuted());
    EXPECT_EQ(core.GetInputChannel(7)->GetGateDriver()->GetGate()->GetThreshold(), cGate::kGateDefaults.mThreshold);
    EXPECT_TRUE(core.GetInputChannel(7)->GetStereoImageDriver()->GetStereoImage()->IsStereo());
    EXPECT_TRUE(core.GetInputChannel(6)->GetGateSideChainSelectDriver()->GetSelect()->GetStereo());

    SendFrom(mEditor, "Digital Attenuator Input Channel 07", 4096 + cDigitalAttenuator::kTrim, word(-1280));
    SendFrom(mEditor, "Digital Attenuator Input Channel 07", 4096 + cDigitalAttenuator::kPolarity, {1});
    EXPECT_EQ(trimOf(7)->GetTrim(), -1280);
    EXPECT_TRUE(trimOf(7)->IsInverted());
    EXPECT_EQ(trimOf(5)->GetTrim(), 0) << "pair 2 is still mono";

    pairs[3] = 0;
    SendFrom(mEditor, "Mixer Configuration", 4097, pairs);
    EXPECT_FALSE(core.GetInputChannel(7)->GetStereoImageDriver()->GetStereoImage()->IsStereo());
    SendFrom(mEditor, "Digital Attenuator Input Channel 07", 4096 + cDigitalAttenuator::kTrim, word(-512));
    EXPECT_EQ(trimOf(6)->GetTrim(), -512);
    EXPECT_EQ(trimOf(7)->GetTrim(), -1280) << "split again, the right trim keeps its own";
    EXPECT_EQ(trimOf(7)->GetNumberOfInformListItems(PARAMETER_BASE + cDigitalAttenuator::kTrim),
              trimOf(5)->GetNumberOfInformListItems(PARAMETER_BASE + cDigitalAttenuator::kTrim));
    EXPECT_FALSE(gSystemBuilder->IsBusy());
}

INSTANTIATE_TEST_SUITE_P(Sizes, OfflineUnit, ::testing::Values(k64, k32, k16));

// ---- Stereo hooks ----

struct sStereoCase
{
    const char* label;
    UWORD configurationMethod;
    cChannelMapper::ePatchTable table;
};

void PrintTo(const sStereoCase& c, std::ostream* os)
{
    *os << c.label;
}

class StereoHooks : public ::testing::TestWithParam<sStereoCase>
{
protected:
    void TearDown() override { TearDownUnit(mRoot); }

    cRecordingEventLogger mLog;
    cFrameworkScope mFramework{true};
    cRecordingNetObject mEditor{"SM Editor", 8};
    std::unique_ptr<cZRBox> mRoot;
};

// A pair made stereo reaches the channel mapper through the root and the audio core, which clears
// the pair's patches that cannot feed a stereo pair (mixes 3 and 4 are no pair).
TEST_P(StereoHooks, APairMadeStereoHasItsPatchesChecked)
{
    const sStereoCase& c = GetParam();
    mRoot = BuildOfflineUnit(k64, true);
    const cChannelMapper& mapper = *mRoot->AudioCore()->GetChannelMapper();
    const sAudioSource mix3{AUDIO_SOURCE_MIXER_OUTPUT, 3};
    const sAudioSource mix4{AUDIO_SOURCE_MIXER_OUTPUT, 4};
    SendFrom(mEditor, "Channel Mapper", cChannelMapper::PatchTableMethod(c.table),
             PatchTable(mapper, c.table, {{0, mix3}, {1, mix4}, {2, mix3}, {3, mix4}}));
    ASSERT_EQ(mapper.GetPatchSource(c.table, 0), mix3);

    cMixerConfigurationBase& configuration = *mRoot->MixerConfiguration();
    if (c.configurationMethod == 4096) {
        SendFrom(mEditor, "Mixer Configuration", 4096,
                 ZoneLayout(configuration, configuration.GetNumberOfZones(), {0}, false));
        EXPECT_TRUE(configuration.IsZoneStereoPair(0));
    } else {
        std::vector<UBYTE> pairs(configuration.GetInputPairsLength(), 0);
        pairs[0] = 1;
        SendFrom(mEditor, "Mixer Configuration", 4097, pairs);
        EXPECT_TRUE(configuration.IsInputStereoPair(0));
    }
    EXPECT_EQ(mapper.GetPatchSource(c.table, 0), kNoAudioSource);
    EXPECT_EQ(mapper.GetPatchSource(c.table, 1), kNoAudioSource);
    EXPECT_EQ(mapper.GetPatchSource(c.table, 2), mix3) << "pair 1 is still mono";
}

INSTANTIATE_TEST_SUITE_P(Table, StereoHooks,
                         ::testing::Values(sStereoCase{"input pair", 4097, cChannelMapper::PATCH_TABLE_INPUT_CHANNELS},
                                           sStereoCase{"zone pair", 4096,
                                                       cChannelMapper::PATCH_TABLE_ZONE_INSERT_RETURNS}));

// ---- Board ids ----

struct sPembleBoardCase
{
    UBYTE boardId;
    UBYTE channels;
    bool sixteenChannels;
    eVDXUnitType unitType;
    const char* report; // "" for none
};

void PrintTo(const sPembleBoardCase& c, std::ostream* os)
{
    *os << "board " << int(c.boardId);
}

class PembleBoards : public ::testing::TestWithParam<sPembleBoardCase>
{
};

TEST_P(PembleBoards, TheBoardIdPicksTheSize)
{
    const sPembleBoardCase& c = GetParam();
    cRecordingEventLogger log;
    const cAudioCoreDMPemble::sBoardSize size = cAudioCoreDMPemble::BoardSize(c.boardId);
    EXPECT_EQ(size.mChannels, c.channels);
    EXPECT_EQ(size.mSixteenChannels, c.sixteenChannels);
    EXPECT_EQ(size.mUnitType, c.unitType);
    if (*c.report) {
        EXPECT_TRUE(log.Contains(c.report));
        EXPECT_EQ(log.Reports().size(), 1u);
    } else {
        EXPECT_TRUE(log.Reports().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PembleBoards,
    ::testing::Values(sPembleBoardCase{1, 32, false, nVDXUnitType::VDX_L_ORVEL, "Wrong BoardID!"},
                      sPembleBoardCase{2, 32, false, nVDXUnitType::VDX_L_ORVEL, "Wrong BoardID!"},
                      sPembleBoardCase{16, 32, false, nVDXUnitType::VDX_M_PEMBLE, ""},
                      sPembleBoardCase{24, 16, true, nVDXUnitType::VDX_T_TAVISH, ""},
                      sPembleBoardCase{32, 32, false, nVDXUnitType::VDX_M_PEMBLE, "Wrong BoardID!"},
                      sPembleBoardCase{40, 32, true, nVDXUnitType::VDX_T_TAVISH, "Wrong BoardID!"},
                      sPembleBoardCase{7, 32, false, nVDXUnitType::VDX_M_PEMBLE, "Unknown Board ID"}));

TEST(OrvelBoards, OnlyTheLargeBoardsPassAndEveryOtherIsReported)
{
    const struct
    {
        UBYTE id;
        bool passes;
        const char* report;
    } cases[] = {{1, true, ""},
                 {2, true, ""},
                 {16, false, "Wrong BoardID!"},
                 {24, false, "Wrong BoardID!"},
                 {32, false, "Wrong BoardID!"},
                 {40, false, "Wrong BoardID!"},
                 {0, false, "Unknown Board ID"},
                 {99, false, "Unknown Board ID"}};
    for (const auto& c : cases) {
        cRecordingEventLogger log;
        EXPECT_EQ(cAudioCoreDMOrvel::CheckBoardID(c.id), c.passes) << int(c.id);
        EXPECT_EQ(log.Reports().size(), *c.report ? 1u : 0u) << int(c.id);
        if (*c.report) {
            EXPECT_TRUE(log.Contains(c.report)) << int(c.id);
        }
    }
}

/// An audio core of either family over recording fakes, with a mic-pre driver that reads its
/// board id over SPI as on unit hardware.
class AudioCoreOverFakes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mStorage = std::make_unique<cNonVolatileStorageManager>(mDir.path() + QStringLiteral("/NonVolatileRamFile"),
                                                                0x200000, false, true);
    }
    void TearDown() override
    {
        mCore.reset();
        mMicPres.reset();
    }

    /// The mic-pre board answers the id query with boardId.
    void MakeMicPres(UBYTE boardId)
    {
        mSPI.SetResponder([boardId](const cRecordingSPIMaster::sTransaction&) { return std::vector<UBYTE>{boardId}; });
        mMicPres = std::make_unique<cOrvelUnitMicPreInputDriver>(&mSPI, &mGPIO, nVDXUnitType::VDX_REAL_HW);
        mSPI.SetResponder(nullptr);
    }

    cRecordingEventLogger mLog;
    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    cRecordingSPIMaster mSPI;
    cRecordingGPIODriver mGPIO;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUnitMicPreInputDriver> mMicPres;
    std::unique_ptr<cAudioCoreDM> mCore;
};

// Board 40 on the smaller family: the larger channel count with the smaller unit's local inputs,
// as the board table says; on the 64-channel family a smaller board still builds 64 channels.
TEST_F(AudioCoreOverFakes, AWrongBoardIsReportedAndTheFamilysSizeIsBuilt)
{
    cMixerConfiguration configuration32(32, 32);
    cHeapMemoryMapper memory;
    MakeMicPres(40);
    mCore = std::make_unique<cAudioCoreDMPemble>(&mSPI, &mGPIO, *mStorage, configuration32, mMicPres.get(), memory);
    mCore->Initialise(nullptr, nullptr);
    EXPECT_EQ(mCore->GetNumberOfInputs(), 32);
    EXPECT_EQ(mCore->GetNumberOfZones(), 32);
    EXPECT_EQ(mCore->GetUnitType(), nVDXUnitType::VDX_T_TAVISH);
    EXPECT_TRUE(mCore->GetChannelMapper()->IsSixteenChannelUnit());
    EXPECT_TRUE(mLog.Contains("Wrong BoardID!"));
    // The delay memory is mapped right after the DSP driver's areas; only the link-status
    // driver's registers come after it, before the shared objects.
    const std::vector<cHeapMemoryMapper::sMapRecord> maps = memory.Maps();
    const auto delayMap = std::find_if(maps.begin(), maps.end(), [](const cHeapMemoryMapper::sMapRecord& map) {
        return map.mPhysicalAddress == cZynqFPGADelayUnit::kDelayBlockBase;
    });
    ASSERT_NE(delayMap, maps.end());
    EXPECT_EQ(delayMap->mLength, cZynqFPGADelayUnit::kDelayBlockLength);
    ASSERT_EQ(delayMap + 2, maps.end());
    EXPECT_EQ((delayMap + 1)->mPhysicalAddress, cPembleMixFPGAFastTetherStatusDriver::kRegisterBase);
    mCore.reset();
    mMicPres.reset();
    EXPECT_EQ(memory.LiveMappings(), 0u) << "the drivers unmapped what they mapped";

    cMixerConfiguration configuration64(64, 64);
    MakeMicPres(24);
    mCore = std::make_unique<cAudioCoreDMOrvel>(&mSPI, &mGPIO, *mStorage, configuration64, mMicPres.get(), nullptr);
    mCore->Initialise(nullptr, nullptr);
    EXPECT_EQ(mCore->GetNumberOfInputs(), 64);
    EXPECT_EQ(mCore->GetNumberOfZones(), 64);
    EXPECT_EQ(mCore->GetUnitType(), nVDXUnitType::NUMBER_OF_VDX_UNIT_TYPES);
    EXPECT_FALSE(mCore->GetChannelMapper()->IsSixteenChannelUnit());
}

// One tick: the DSP driver's queued words, then the meters, then the router's marked entries, then
// the preamps. The meters are read on every tick, so a quiet tick reads only them.
TEST_F(AudioCoreOverFakes, ATickRunsTheDriversInTheirOrder)
{
    cMixerConfiguration configuration(64, 64);
    MakeMicPres(1);
    mCore = std::make_unique<cAudioCoreDMOrvel>(&mSPI, &mGPIO, *mStorage, configuration, mMicPres.get(), nullptr);
    mCore->Initialise(nullptr, nullptr);
    mCore->TickEvent();
    mCore->TickEvent(); // everything built has gone out
    mSPI.Clear();
    mCore->TickEvent();
    auto isMeters = [](const cRecordingSPIMaster::sTransaction& sent) {
        return sent.mConfig.mChipSelect == SPI_CS_10 && sent.mConfig.mDeferredRead;
    };
    // The expander port's scheduler polls its link controller every tick, as the meters are read.
    auto isLink = [](const cRecordingSPIMaster::sTransaction& sent) { return sent.mConfig.mChipSelect == SPI_CS_11; };
    const std::vector<cRecordingSPIMaster::sTransaction> quiet = mSPI.Transactions();
    ASSERT_FALSE(quiet.empty());
    EXPECT_TRUE(
        std::all_of(quiet.begin(), quiet.end(), [&](const auto& sent) { return isMeters(sent) || isLink(sent); }));
    EXPECT_TRUE(std::any_of(quiet.begin(), quiet.end(), isLink));
    mSPI.Clear();

    mCore->GetFPGAInputProc()->WriteCoefficientMemory(0x10, 0x12345678);
    mMicPres->SetGain(2, 2560); // a new preamp step and a new digital trim for the router
    mCore->TickEvent();
    std::vector<std::string> kinds;
    for (const cRecordingSPIMaster::sTransaction& sent : mSPI.Transactions()) {
        std::string kind = sent.mConfig.mChipSelect == SPI_CS_0              ? "preamps"
                           : isLink(sent)                                    ? "link"
                           : isMeters(sent)                                  ? "meters"
                           : sent.mSent.size() == 8 && sent.mSent[0] == 0x2D ? "router"
                                                                             : "dsp";
        // The link's polls come at its own interval: not every tick has one.
        if (kind != "link" && (kinds.empty() || kinds.back() != kind))
            kinds.push_back(kind);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"dsp", "meters", "router", "preamps"}));
}

// ---- The 64-channel root with a device ----

// The interface's codes of chip selects 2, 3 and 4 in an SPI start frame (byte 7).
constexpr UBYTE kUSBChipSelectCode2 = 15;
constexpr UBYTE kUSBChipSelectCode3 = 14;
constexpr UBYTE kUSBChipSelectCode4 = 9;

/// A reading SPI start frame on the FPGAs' configuration status port.
bool IsConfigurationStatusRead(const cScriptedUSBDevice::tFrame& frame)
{
    return frame.size() >= 10 && frame[2] == 0x02 && frame[7] == kUSBChipSelectCode2 && (frame[8] & 0x01) == 0;
}

/// The index of the first SPI start frame on the chip select's code; frames.size() when none.
size_t FirstSPIStartOn(const std::vector<cScriptedUSBDevice::tFrame>& frames, UBYTE code)
{
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].size() >= 10 && frames[i][2] == 0x02 && frames[i][7] == code)
            return i;
    return frames.size();
}

// With its interface device the 64-channel root also sets the ADC type and switches line 1 on
// before the audio core exists; the audio core reads the link's MAC address; the identity reports
// the interface's own version.
TEST(OrvelRoot, WithItsDeviceTheHardwareRowsRun)
{
    cFrameworkScope framework{true};
    cRecordingEventLogger log;
    cScriptedUSBDevice device;
    ASSERT_TRUE(device.IsOpen());
    // The Ethernet switch's start-up reads back through its management access (command bit 11).
    device.SetResponder([fallback = cScriptedUSBDevice::DefaultResponder()](const cScriptedUSBDevice::tFrame& frame) {
        if (frame.size() == 8 && frame[2] == 0x11 && (frame[6] & 0x08) != 0)
            return cScriptedUSBDevice::tFrame{0x34, 0x12};
        // The FPGAs' configuration port: INIT and DONE high for both.
        if (IsConfigurationStatusRead(frame))
            return cScriptedUSBDevice::tFrame{0xFF, 0xFF};
        return fallback(frame);
    });
    cFileLocations::ConfigureForUnitType(nVDXUnitType::VDX_L_ORVEL);
    std::unique_ptr<cZRBox> root;
    {
        cPollLockGuard lock;
        root = std::make_unique<cZRBoxOrvel>(nullptr, false, nVDXUnitType::VDX_L_ORVEL, device.Path());
        root->Initialise("Offline VDX-L");
    }
    EXPECT_EQ(root->HardwareFailure(), HW_FAILURE_NONE);
    auto* core = static_cast<cAudioCoreDMOrvel*>(root->AudioCore());
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->GetMacAddress(), 0x060504030201ull);
    EXPECT_TRUE(log.Contains("Tether MAC Address: 06:05:04:03:02:01"));

    // The ADC-type frame (board 1: type 0) and the MAC query, in that order among the frames.
    const std::vector<cScriptedUSBDevice::tFrame> frames = device.Frames();
    const auto contains = [](const cScriptedUSBDevice::tFrame& frame, const std::vector<UBYTE>& bytes) {
        return std::search(frame.begin(), frame.end(), bytes.begin(), bytes.end()) != frame.end();
    };
    size_t adcType = frames.size();
    size_t macQuery = frames.size();
    for (size_t i = 0; i < frames.size(); ++i) {
        if (adcType == frames.size() && contains(frames[i], {0xE1, 0x00, 0x00, 0x03, 0x00}))
            adcType = i;
        if (frames[i] == cScriptedUSBDevice::tFrame{0x00, 0x03, 0x14})
            macQuery = i;
    }
    EXPECT_LT(adcType, macQuery);
    EXPECT_LT(macQuery, frames.size());
    // Both FPGAs' images (data selects 3 and 4) went out before the ADC type.
    const size_t mixImage = FirstSPIStartOn(frames, kUSBChipSelectCode3);
    const size_t vkImage = FirstSPIStartOn(frames, kUSBChipSelectCode4);
    EXPECT_LT(mixImage, vkImage);
    EXPECT_LT(vkImage, adcType);

    cRecordingNetObject editor("SM Editor", 1);
    SendFrom(editor, "Box Identification", cZRIdentification::CMD_M4_VERSION, {});
    const std::vector<sSeenMessage> replies = editor.Received();
    ASSERT_FALSE(replies.empty());
    const std::vector<UBYTE>& payload = replies.back().payload;
    EXPECT_EQ(std::string(payload.begin(), std::find(payload.begin(), payload.end(), UBYTE(0))), "Version 1.1");
    TearDownUnit(root);
}

// A mix FPGA that never reports DONE stops the unit after its identity, which reports boot
// status 2; the expander FPGA is not touched.
TEST(OrvelRoot, AMixFPGAThatTakesNoImageStopsTheUnitAfterItsIdentity)
{
    cFrameworkScope framework{true};
    cRecordingEventLogger log;
    cScriptedUSBDevice device;
    ASSERT_TRUE(device.IsOpen());
    device.SetResponder([fallback = cScriptedUSBDevice::DefaultResponder()](const cScriptedUSBDevice::tFrame& frame) {
        if (frame.size() == 8 && frame[2] == 0x11 && (frame[6] & 0x08) != 0)
            return cScriptedUSBDevice::tFrame{0x34, 0x12};
        if (IsConfigurationStatusRead(frame))
            return cScriptedUSBDevice::tFrame{0xFF, UBYTE(0xFF & ~cMainframeFPGAProgramming::MAINFRAME_DONE_MASK)};
        return fallback(frame);
    });
    cFileLocations::ConfigureForUnitType(nVDXUnitType::VDX_L_ORVEL);
    std::unique_ptr<cZRBox> root;
    {
        cPollLockGuard lock;
        root = std::make_unique<cZRBoxOrvel>(nullptr, false, nVDXUnitType::VDX_L_ORVEL, device.Path());
        root->Initialise("Offline VDX-L");
    }
    EXPECT_EQ(root->HardwareFailure(), HW_FAILURE_MIX_FPGA);
    EXPECT_TRUE(log.Contains("Mix FPGA Programming failed"));
    const std::vector<cScriptedUSBDevice::tFrame> frames = device.Frames();
    EXPECT_LT(FirstSPIStartOn(frames, kUSBChipSelectCode3), frames.size());
    EXPECT_EQ(FirstSPIStartOn(frames, kUSBChipSelectCode4), frames.size());
    cRecordingNetObject editor("SM Editor", 1);
    SendFrom(editor, "Box Identification", cZRIdentification::CMD_BOOT_STATUS, {});
    const std::vector<sSeenMessage> replies = editor.Received();
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies.back().payload, std::vector<UBYTE>{2});
    TearDownUnit(root);
}

// An interface that cannot be opened leaves only the identity, which reports the failure: no
// hardware layer, no audio core.
TEST(OrvelRoot, AFailedInterfaceLeavesOnlyTheIdentity)
{
    cFrameworkScope framework{true};
    cRecordingEventLogger log;
    QTemporaryDir folder;
    const std::vector<std::string> before = RegisteredNames();
    cFileLocations::ConfigureForUnitType(nVDXUnitType::VDX_L_ORVEL);
    const QByteArray missing = (folder.path() + QStringLiteral("/no-such-device")).toLocal8Bit();
    std::unique_ptr<cZRBox> root;
    {
        cPollLockGuard lock;
        root = std::make_unique<cZRBoxOrvel>(nullptr, false, nVDXUnitType::VDX_L_ORVEL, missing.constData());
        root->Initialise("Offline VDX-L");
    }
    EXPECT_EQ(root->HardwareFailure(), HW_FAILURE_USB_INTERFACE);
    EXPECT_EQ(root->AudioCore(), nullptr);
    EXPECT_EQ(root->MixerConfiguration(), nullptr);
    EXPECT_NE(root->Identification(), nullptr);
    std::vector<std::string> made = RegisteredNames();
    made.erase(made.begin(), made.begin() + long(before.size()));
    // The uploader is made on this path too: a new package can still reach the unit.
    EXPECT_EQ(made, (std::vector<std::string>{"User Profile Manager", "Update Uploader", "Box Identification"}));
    EXPECT_NE(root->UpdateUploader(), nullptr);
    root->TickEvent(); // nothing to tick, and no fault
    TearDownUnit(root);
}

// ---- The 32/16-channel root ----

/// A heap-backed mapper that notes, as it goes, what was still mapped and what was unmapped wrongly.
class cWatchedMapper : public cHeapMemoryMapper
{
public:
    cWatchedMapper(size_t& liveAtEnd, int& badAtEnd)
        : mLiveAtEnd(liveAtEnd)
        , mBadAtEnd(badAtEnd)
    {
    }
    ~cWatchedMapper() override
    {
        mLiveAtEnd = LiveMappings();
        mBadAtEnd = BadUnmaps();
    }

private:
    size_t& mLiveAtEnd;
    int& mBadAtEnd;
};

// The heartbeat line changes every 25th tick, starting on. The drivers that the unit's objects
// hold unmap through the root's mapper when they go, so the mapper goes after all of them (the
// root used to release it first and leave them unmapping through a deleted mapper).
TEST(PembleRoot, HeartbeatAndTheMapperOutlivingEveryDriver)
{
    cFrameworkScope framework{true};
    cFileLocations::ConfigureForUnitType(nVDXUnitType::VDX_M_PEMBLE);
    size_t liveAtEnd = 99;
    int badAtEnd = -1;
    auto memory = std::make_unique<cWatchedMapper>(liveAtEnd, badAtEnd);
    cWatchedMapper* mapper = memory.get();
    {
        cPollLockGuard lock;
        auto root = std::make_unique<cZRBoxPemble>(nullptr, false, nVDXUnitType::VDX_M_PEMBLE, std::move(memory));
        root->Initialise("Offline VDX-M");
        EXPECT_NE(root->AudioPlayback(), nullptr) << "the root makes the playback engine";
        EXPECT_GE(mapper->LiveMappings(), 5u) << "GPIO, SPI, screen, DSP and router memories";
        std::vector<bool> states;
        for (int tick = 1; tick <= 75; ++tick) {
            root->TickEvent();
            if (tick % 25 == 24 || tick % 25 == 0)
                states.push_back(root->HeartbeatState());
        }
        EXPECT_EQ(states, (std::vector<bool>{false, true, true, false, false, true}));
    }
    EXPECT_EQ(liveAtEnd, 0u);
    EXPECT_EQ(badAtEnd, 0);
}

// Repeated build and teardown of every size leaves nothing behind (AddressSanitizer's leak check
// covers the whole process) and each build finds the registry as the last left it.
TEST(OfflineUnits, RepeatedBuildAndTeardown)
{
    cFrameworkScope framework{true};
    const size_t before = RegisteredNames().size();
    for (int round = 0; round < 2; ++round) {
        for (const sUnitSize& size : {k64, k32, k16}) {
            std::unique_ptr<cZRBox> root = BuildOfflineUnit(size, round == 0);
            EXPECT_GT(RegisteredNames().size(), before + 10) << size.label;
            TearDownUnit(root);
            EXPECT_EQ(RegisteredNames().size(), before) << size.label;
        }
    }
}

} // namespace

} // namespace UnitVariantsTest
