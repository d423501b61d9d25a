#include "UnitFirmware/Core/CustomController/ConfigManagerOrvel.h"

#include "Common/Misc/Encryption.h"
#include "Common/Misc/FileLocations.h"
#include "Common/UserProfile.h"
#include "UnitFirmware/Core/CustomController/SceneNames.h"
#include "UnitFirmware/Core/Scenes/UnitSceneManager.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <cstdio>
#include <vector>

namespace CustomController {

namespace {

constexpr const char* kMixer = "Mixer";
constexpr const char* kMixMixer = "Mix Mixer";
constexpr const char* kRoomCombiner = "Room Combiner";
constexpr const char* kRoomDividers = "Room Dividers";
constexpr const char* kPlaybackManager = "Playback Manager";
constexpr const char* kSourceSelectController = "Source Select Controller %02d";
constexpr const char* kAutomaticMicMixer = "Automatic Mic Mixer";
constexpr const char* kMIDIManager = "MIDI Manager";
constexpr const char* kCustomIPSend = "Custom IP Send";
constexpr const char* kInputNames = "Input Channel Name Colour Manager";
constexpr const char* kZoneNames = "Zone Channel Name Colour Manager";
constexpr const char* kGroupNames = "Group Channel Name Colour Manager";
constexpr const char* kMeteringRepeater = "Metering Repeater";

// Mixer parameter bases.
constexpr UWORD kSendLevelBase = 0x2000;
constexpr UWORD kSendMuteBase = 0x4000;
constexpr UWORD kInputGainBase = 0x7000;
constexpr UWORD kInputMuteBase = 0x7080;
constexpr UWORD kZoneGainBase = 0x7100;
constexpr UWORD kZoneMuteBase = 0x71C0;
constexpr UWORD kZoneBalanceBase = 0x7240;
constexpr UWORD kGroupGainBase = 0x7280;
constexpr UWORD kGroupMuteBase = 0x72C0;

/// The hash a profile holds for the blank password: sixteen spaces.
const ULONG kBlankPasswordHash = [] {
    cEncryption::tPasswordBytes blank;
    blank.fill(' ');
    return cEncryption::EncryptPassword(blank.data());
}();

/// Splits as a stream reader with "/" as delimiter: empty parts kept, none after a trailing
/// slash, none at all for an empty path.
std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < path.size()) {
        const size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            parts.push_back(path.substr(start));
            break;
        }
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

/// A name from a format with one number, always within its buffer.
std::string FormatName(const char* format, int number)
{
    char name[64];
    std::snprintf(name, sizeof name, format, number);
    return name;
}

/// The pair's first channel when n is the right channel of a stereo pair; n must be valid.
int InputPairFirst(const cMixerConfigurationBase& configuration, int n)
{
    return configuration.IsInputStereoRight(n) ? n - 1 : n;
}

int ZonePairFirst(const cMixerConfigurationBase& configuration, int n)
{
    return configuration.IsZoneStereoRight(n) ? n - 1 : n;
}

} // namespace

// ---------------------------------------------------------------------------------------------

cConfigManagerParamInterface::cConfigManagerParamInterface(const char* name, cConfigManagerOrvel* owner)
    : cNetObject(name, 0, false, false)
    , mOwner(owner)
{
    if (!gSystemBuilder)
        return;
    sParameterLinkingCommand command;
    command.SourceParam = 4161;
    command.DestParam = M_NUMBER_OF_AMMS;
    command.Sync = 1;
    command.SetSourcePath(kAutomaticMicMixer);
    command.SetDestinationPath(name);
    gSystemBuilder->AddLinkCommandToList(command, false);
}

cConfigManagerParamInterface::~cConfigManagerParamInterface()
{
    Unregister();
}

void cConfigManagerParamInterface::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() != M_NUMBER_OF_AMMS) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (message.GetLength() < 1) {
        DEBUG_ERR_TRACE("Automatic mixer count without payload ignored");
        return;
    }
    if (mOwner)
        mOwner->NumberOfAMMsChanged(message.GetDataBufferUBYTE(0));
}

// ---------------------------------------------------------------------------------------------

cConfigManagerOrvel::cConfigManagerOrvel(cUserProfileManager* userProfileManager, cUnitSceneManager* sceneManager,
                                         cMixerConfigurationBase& mixerConfiguration, UBYTE numberOfInputs,
                                         UBYTE numberOfSourceSelectors)
    : cConfigManager(kNoScene, kNumberOfScenes, cFileLocations::CustomControllerConfigPath(),
                     &cFileLocations::mCustomControllerConfigFileMutex)
    , mNumberOfInputs(numberOfInputs)
    , mNumberOfSourceSelectors(numberOfSourceSelectors)
    , mUserProfileManager(userProfileManager)
    , mSceneManager(sceneManager)
    , mMixerConfiguration(mixerConfiguration.GetNumberOfInputs(), mixerConfiguration.GetNumberOfMixes())
{
    mMixerConfiguration = mixerConfiguration;
    mNumberOfAMMs = kDefaultNumberOfAMMs;
    mSceneNames = std::make_unique<cSceneNames>(sceneManager);
    mSceneNames->ConnectToSceneManager();
    mParamInterface = std::make_unique<cConfigManagerParamInterface>(cConfigManagerParamInterface::kName, this);
    if (!gSystemBuilder)
        return;
    const auto link = [](UWORD source, UWORD destination, bool sync) {
        sParameterLinkingCommand command;
        command.SourceParam = source;
        command.DestParam = destination;
        command.Sync = sync ? 1 : 0;
        command.SetSourcePath(cUnitSceneManager::kName);
        command.SetDestinationPath(kName);
        gSystemBuilder->AddLinkCommandToList(command, false);
    };
    link(4101, 4096, true);
    link(4102, 4096, false);
    link(4100, 4097, false);
}

cConfigManagerOrvel::~cConfigManagerOrvel()
{
    mSceneNames.reset();
    mParamInterface.reset();
}

void cConfigManagerOrvel::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() == P_LAST_SCENE_RECALLED && message.GetLength() == 2) {
        const UWORD scene = message.GetDataBufferUWORD(0);
        if (scene >= kNumberOfScenes && scene != kNoScene) {
            DEBUG_TRACE("Recall of scene %u is not a scene change", unsigned(scene));
            return;
        }
    }
    cConfigManager::EntrypointMessage(message);
}

// --- Users and scenes ------------------------------------------------------------------------

std::string cConfigManagerOrvel::UserName(UWORD user)
{
    return mUserProfileManager ? mUserProfileManager->GetUserProfile(user).GetUserName() : std::string();
}

std::string cConfigManagerOrvel::UserPassword(UWORD user)
{
    const ULONG hash = mUserProfileManager ? mUserProfileManager->GetUserProfile(user).GetPasswordHash()
                                           : kBlankPasswordHash;
    return std::to_string(static_cast<unsigned long>(hash));
}

bool cConfigManagerOrvel::UserHasPassword(UWORD user)
{
    return mUserProfileManager && mUserProfileManager->GetUserProfile(user).GetPasswordHash() != kBlankPasswordHash;
}

bool cConfigManagerOrvel::UserIsActive(UWORD user)
{
    return mUserProfileManager && mUserProfileManager->GetUserProfile(user).IsActive();
}

UWORD cConfigManagerOrvel::NumberOfUserProfiles() const
{
    return cUserProfileManager::kNumberOfProfiles;
}

std::string cConfigManagerOrvel::GetSceneName(UWORD scene) const
{
    // A scene number from outside is not handed on to the scene manager.
    if (scene >= kNumberOfScenes || !mSceneManager)
        return std::string();
    return mSceneManager->GetSceneName(scene);
}

// --- Resolution ------------------------------------------------------------------------------

int cConfigManagerOrvel::ToPositiveInt(const std::string& part)
{
    if (part.empty() || part.size() > 5)
        return -1;
    int value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

eAudioChannelType cConfigManagerOrvel::ToAudioChannelType(const std::string& part)
{
    if (part == "ip")
        return AUDIO_CHANNEL_INPUT;
    if (part == "zone")
        return AUDIO_CHANNEL_ZONE;
    return AUDIO_CHANNEL_NONE;
}

bool cConfigManagerOrvel::IsAudioChannelValid(eAudioChannelType type, int index,
                                              const cMixerConfigurationBase& configuration) const
{
    if (type == AUDIO_CHANNEL_INPUT)
        return index >= 0 && index < mNumberOfInputs;
    if (type == AUDIO_CHANNEL_ZONE)
        return index >= 0 && index < configuration.GetNumberOfZones();
    return false;
}

void cConfigManagerOrvel::GetSendLevelParamBaseAndMixerName(char* mixerName, UWORD& method, eAudioChannelType srcType,
                                                            int src, eAudioChannelType dstType, int dst)
{
    mixerName[0] = '\0';
    method = 0;
    if (dstType != AUDIO_CHANNEL_ZONE)
        return;
    if (srcType == AUDIO_CHANNEL_ZONE)
        std::snprintf(mixerName, kMixerNameLength, "%s", kMixMixer);
    else if (srcType == AUDIO_CHANNEL_INPUT)
        std::snprintf(mixerName, kMixerNameLength, "%s", kMixer);
    else
        return;
    method = UWORD(kSendLevelBase + src * 64 + dst);
}

void cConfigManagerOrvel::GetSendMuteParamAndMixerName(char* mixerName, UWORD& method, eAudioChannelType srcType,
                                                       int src, eAudioChannelType dstType, int dst)
{
    mixerName[0] = '\0';
    method = 0;
    if (srcType == AUDIO_CHANNEL_NONE || dstType == AUDIO_CHANNEL_NONE)
        return;
    if (srcType == AUDIO_CHANNEL_ZONE && dstType == AUDIO_CHANNEL_ZONE) {
        std::snprintf(mixerName, kMixerNameLength, "%s", kMixMixer);
        method = UWORD(kSendMuteBase + src * 64 + dst);
    } else if (srcType == AUDIO_CHANNEL_INPUT && dstType == AUDIO_CHANNEL_ZONE) {
        std::snprintf(mixerName, kMixerNameLength, "%s", kMixer);
        method = UWORD(kSendMuteBase + src * 64 + dst);
    } else if (srcType == AUDIO_CHANNEL_ZONE && dstType == AUDIO_CHANNEL_INPUT) {
        // The input is always the row.
        std::snprintf(mixerName, kMixerNameLength, "%s", kMixer);
        method = UWORD(kSendMuteBase + dst * 64 + src);
    }
}

void cConfigManagerOrvel::GetNetObjectNameAndParameter(const std::string& path, UWORD& status, tEntries& entries)
{
    GetNetObjectNameAndParameter(path, status, entries, *mSceneNames, mMixerConfiguration, mNumberOfAMMs);
}

void cConfigManagerOrvel::GetNetObjectNameAndParameter(const std::string& path, UWORD& status, tEntries& entries,
                                                       const cSceneNames& sceneNames,
                                                       cMixerConfiguration& configuration, UBYTE numberOfAMMs)
{
    entries.clear();
    status = 1;
    const std::vector<std::string> parts = SplitPath(path);
    const size_t count = parts.size();
    const auto add = [&entries](const std::string& name, int method) { entries.emplace_back(name, UWORD(method)); };
    const auto found = [&status] { status = 0; };
    const auto notFound = [&status, &entries] {
        status = 1;
        entries.emplace_back(std::string(), UWORD(0));
    };
    if (count == 0) {
        notFound();
        return;
    }
    const std::string& keyword = parts[0];
    const int inputs = mNumberOfInputs;
    const int zones = configuration.GetNumberOfZones();
    const auto isInput = [inputs](int n) { return n >= 0 && n < inputs; };
    const auto isZone = [zones](int n) { return n >= 0 && n < zones; };
    const auto isGroup = [](int n) { return n >= 0 && n < kNumberOfControlGroups; };
    const auto isRoom = [](int n) { return n >= 0 && n < kNumberOfRooms; };
    // Pair flags are read only for a channel already checked against its count.
    const auto L = [&configuration](int n) { return InputPairFirst(configuration, n); };
    const auto Z = [&configuration](int n) { return ZonePairFirst(configuration, n); };
    const auto valid = [&](eAudioChannelType type, int n) { return IsAudioChannelValid(type, n, configuration); };
    const auto adjust = [&](eAudioChannelType type, int n) { return type == AUDIO_CHANNEL_INPUT ? L(n) : Z(n); };

    if (keyword == "vdxlevel" || keyword == "levelup" || keyword == "leveldown" || keyword == "mainlevel" ||
        keyword == "faderonoff" || keyword == "faderstart" || keyword == "mute") {
        const bool mute = keyword == "mute";
        if (count >= 3) {
            const std::string& kind = parts[1];
            const int n = ToPositiveInt(parts[2]);
            if (kind == "ip" && isInput(n))
                add(kMixer, (mute ? kInputMuteBase : kInputGainBase) + L(n));
            else if (kind == "controlgrp" && isGroup(n))
                add(kMixer, (mute ? kGroupMuteBase : kGroupGainBase) + n);
            else if (kind == "zone" && isZone(n))
                add(kMixer, (mute ? kZoneMuteBase : kZoneGainBase) + Z(n));
            else if (!mute && kind == "room" && isRoom(n))
                add(kRoomCombiner, 4113 + n);
        }
        if (entries.empty())
            notFound();
        else
            found();
        return;
    }
    if (keyword == "vdxoutputBal" || keyword == "outputBal") {
        const size_t kindAt = keyword == "outputBal" ? 2 : 1;
        if (count >= kindAt + 2 && parts[kindAt] == "zone") {
            const int n = ToPositiveInt(parts[kindAt + 1]);
            if (isZone(n) && configuration.IsZoneStereoPair(n / 2)) {
                add(kMixer, kZoneBalanceBase + Z(n));
                found();
                return;
            }
        }
        notFound();
        return;
    }
    if (keyword == "roomdivider") {
        if (count >= 3) {
            const int a = ToPositiveInt(parts[1]);
            const int b = ToPositiveInt(parts[2]);
            if (isRoom(a) && isRoom(b) && a != b) {
                add(kRoomDividers, 4096 + std::max(a, b) + 16 * std::min(a, b));
                found();
                return;
            }
        }
        notFound();
        return;
    }
    if (keyword == "rooms") {
        add(kRoomCombiner, 4096);
        add(kRoomCombiner, 4913);
        for (int method = 4161; method <= 4176; ++method)
            add(kRoomCombiner, method);
        found();
        return;
    }
    if (keyword == "playback") {
        add(kPlaybackManager, 4102);
        add(kPlaybackManager, 4103);
        add(kPlaybackManager, 4098);
        found();
        return;
    }
    if (keyword == "custmidi") {
        add(kMIDIManager, 4096);
        found();
        return;
    }
    if (keyword == "custip") {
        // The framework's set-status method, through which the object takes a custom IP message.
        add(kCustomIPSend, 10);
        found();
        return;
    }
    if (keyword == "sourcesel" || keyword == "sourceselroom" || keyword == "scenerecall" ||
        keyword == "scenename" || keyword == "ammchactive" || keyword == "amminout") {
        const int n = count >= 2 ? ToPositiveInt(parts[1]) : -1;
        if (keyword == "sourcesel" && n >= 0 && n < mNumberOfSourceSelectors) {
            const std::string name = FormatName(kSourceSelectController, n + 1);
            for (const int method : {4159, 4160, 4117, 4137})
                add(name, method);
        } else if (keyword == "sourceselroom" && n >= 0 && n < mNumberOfSourceSelectors) {
            add(kRoomCombiner, 4193 + n);
            add(kRoomCombiner, 4865 + n);
            add(kRoomCombiner, 4225 + 20 * n);
            add(kRoomCombiner, 4545 + 20 * n);
        } else if (keyword == "scenerecall" && n >= 0 && n < kNumberOfScenes) {
            add(cUnitSceneManager::kName, 4096);
        } else if (keyword == "scenename" && n >= 0 && n < kNumberOfScenes) {
            add(sceneNames.GetName() ? sceneNames.GetName() : cSceneNames::kName, cSceneNames::M_FIRST_NAME + n);
        } else if (keyword == "ammchactive" && isInput(n)) {
            add(kAutomaticMicMixer, 4097 + n);
        } else if (keyword == "amminout" && n >= 0 && n < numberOfAMMs) {
            add(kAutomaticMicMixer, 4435 + n);
        }
        if (entries.empty())
            notFound();
        else
            found();
        return;
    }
    if (keyword == "channelname") {
        if (count >= 3) {
            const std::string& kind = parts[1];
            const int n = ToPositiveInt(parts[2]);
            if (kind == "ip" && isInput(n)) {
                add(kInputNames, 4160 + L(n));
                add(kInputNames, 4096 + L(n));
            } else if (kind == "zone" && isZone(n)) {
                add(kZoneNames, 4160 + Z(n));
                add(kZoneNames, 4096 + Z(n));
            } else if (kind == "controlgrp" && isGroup(n)) {
                add(kGroupNames, 4128 + n);
                add(kGroupNames, 4096 + n);
            }
        }
        if (entries.empty())
            notFound();
        else
            found();
        return;
    }
    if (keyword == "vdxxplevel" || keyword == "sendlevelup" || keyword == "sendleveldown" || keyword == "sendlevel" ||
        keyword == "xpmute") {
        if (count >= 5) {
            const eAudioChannelType srcType = ToAudioChannelType(parts[1]);
            const eAudioChannelType dstType = ToAudioChannelType(parts[3]);
            const int src = ToPositiveInt(parts[2]);
            const int dst = ToPositiveInt(parts[4]);
            if (valid(srcType, src) && valid(dstType, dst)) {
                char mixerName[kMixerNameLength];
                UWORD method = 0;
                if (keyword == "xpmute")
                    GetSendMuteParamAndMixerName(mixerName, method, srcType, adjust(srcType, src), dstType,
                                                 adjust(dstType, dst));
                else
                    GetSendLevelParamBaseAndMixerName(mixerName, method, srcType, adjust(srcType, src), dstType,
                                                      adjust(dstType, dst));
                if (mixerName[0]) {
                    add(mixerName, method);
                    found();
                    return;
                }
            }
        }
        notFound();
        return;
    }
    if (keyword == "paging") {
        if (count >= 3) {
            const int input = ToPositiveInt(parts[1]);
            if (isInput(input)) {
                const int row = kSendMuteBase + L(input) * 64;
                for (size_t i = 2; i < count; ++i) {
                    const int zone = ToPositiveInt(parts[i]);
                    if (isZone(zone))
                        add(kMixer, row + Z(zone));
                }
            }
        }
        if (entries.empty())
            notFound();
        else
            found();
        return;
    }
    if (keyword == "channellevel") {
        if (count >= 4) {
            const std::string& what = parts[1];
            const std::string& kind = parts[2];
            const int n = ToPositiveInt(parts[3]);
            eAudioChannelType channelType = AUDIO_CHANNEL_NONE;
            int channel = -1;
            int levelMethod = 0;
            if (kind == "ip" && isInput(n)) {
                channelType = AUDIO_CHANNEL_INPUT;
                channel = L(n);
                add(kInputNames, 4160 + channel);
                levelMethod = kInputGainBase + channel;
            } else if (kind == "zone" && isZone(n)) {
                channelType = AUDIO_CHANNEL_ZONE;
                channel = Z(n);
                add(kZoneNames, 4160 + channel);
                levelMethod = kZoneGainBase + channel;
            } else if (kind == "controlgrp" && isGroup(n)) {
                channel = n;
                add(kGroupNames, 4128 + channel);
                levelMethod = kGroupGainBase + channel;
            }
            if (channel >= 0) {
                found();
                if (what == "mainlevel") {
                    add(kMixer, levelMethod);
                    return;
                }
                if (what == "sendlevel" && count >= 6) {
                    const eAudioChannelType dstType = ToAudioChannelType(parts[4]);
                    const int dst = ToPositiveInt(parts[5]);
                    if (valid(dstType, dst)) {
                        const int d = adjust(dstType, dst);
                        if (dstType == AUDIO_CHANNEL_ZONE && channelType == AUDIO_CHANNEL_ZONE)
                            add(kMixMixer, kSendLevelBase + channel * 64 + d);
                        else if (dstType == AUDIO_CHANNEL_ZONE && channelType == AUDIO_CHANNEL_INPUT)
                            add(kMixer, kSendLevelBase + channel * 64 + d);
                        else
                            add(std::string(), 0); // no such send: an empty pair, still found
                        return;
                    }
                }
            }
        }
        // A name-colour pair already added stays ahead of the not-found entry.
        notFound();
        return;
    }
    if (keyword == "meter") {
        if (count >= 4) {
            const std::string& point = parts[1];
            const std::string& kind = parts[2];
            const int n = ToPositiveInt(parts[3]);
            if (kind == "ip" && isInput(n)) {
                static const std::pair<const char*, int> kInputPoints[] = {
                    {"postpre", 4104}, {"postpeq", 4168}, {"postcomp", 4232}, {"postdelay", 4296}};
                for (const auto& p : kInputPoints)
                    if (point == p.first) {
                        add(kMeteringRepeater, p.second + n);
                        found();
                        return;
                    }
                DEBUG_ERR_TRACE("Invalid Metering Source Point for input channel type %s", point.c_str());
            } else if (kind == "zone" && isZone(n)) {
                static const std::pair<const char*, int> kZonePoints[] = {
                    {"postpre", 4744}, {"postpeq", 4872}, {"postgeq", 4936}, {"postcomp", 5000},
                    {"postfad", 5064}, {"postlim", 5128}, {"postins", 5192}};
                for (const auto& p : kZonePoints)
                    if (point == p.first) {
                        add(kMeteringRepeater, p.second + n);
                        found();
                        return;
                    }
                DEBUG_ERR_TRACE("Invalid Metering Source Point for mix channel type %s", point.c_str());
            }
        }
        notFound();
        return;
    }
    if (keyword == "grmeter") {
        if (count >= 4) {
            const std::string& block = parts[1];
            const std::string& kind = parts[2];
            const int n = ToPositiveInt(parts[3]);
            if (kind == "zone" && isZone(n)) {
                if (block == "comp") {
                    add(kMeteringRepeater, 5320 + Z(n));
                    add(FormatName("Compressor, Zone %02d", Z(n) + 1), 4103);
                } else if (block == "limiter") {
                    add(kMeteringRepeater, 5384 + n);
                    add(FormatName("Limiter, Zone %02d", n + 1), 4099);
                }
            } else if (kind == "ip" && isInput(n)) {
                const int m = L(n);
                if (block == "comp") {
                    add(kMeteringRepeater, 4616 + m);
                    add(FormatName("Compressor Input Channel %02d", m + 1), 4103);
                } else if (block == "gate") {
                    add(kMeteringRepeater, 4552 + m);
                    add(FormatName("Gate Input Channel %02d", m + 1), 4102);
                }
            }
        }
        if (entries.empty())
            notFound();
        else
            found();
        return;
    }
    notFound();
}

// --- Re-resolution ---------------------------------------------------------------------------

void cConfigManagerOrvel::Reresolve(cMixerConfiguration& oldConfiguration, UBYTE oldAMMs,
                                    cMixerConfiguration& newConfiguration, UBYTE newAMMs)
{
    // A snapshot: sending never changes the set, but a copy keeps the walk independent of it.
    const std::vector<sParamChangeInformItem> snapshot(mParamChangeInformList.begin(), mParamChangeInformList.end());
    for (const sParamChangeInformItem& item : snapshot) {
        UWORD oldStatus = 1;
        UWORD newStatus = 1;
        tEntries oldEntries;
        tEntries newEntries;
        GetNetObjectNameAndParameter(item.mPath, oldStatus, oldEntries, *mSceneNames, oldConfiguration, oldAMMs);
        GetNetObjectNameAndParameter(item.mPath, newStatus, newEntries, *mSceneNames, newConfiguration, newAMMs);
        if (oldStatus == newStatus && oldEntries == newEntries)
            continue;
        SendNameParamChangeMessage(item, newStatus, newEntries);
    }
}

void cConfigManagerOrvel::NewInputConfiguration(cMixerConfigurationBase& configuration)
{
    cMixerConfiguration oldConfiguration(mMixerConfiguration);
    mMixerConfiguration = configuration;
    Reresolve(oldConfiguration, mNumberOfAMMs, mMixerConfiguration, mNumberOfAMMs);
}

void cConfigManagerOrvel::NewZoneConfiguration(cMixerConfigurationBase& configuration)
{
    NewInputConfiguration(configuration);
}

void cConfigManagerOrvel::NumberOfAMMsChanged(UBYTE numberOfAMMs)
{
    // The count bounds amminout against the mixer's parameters; anyone may write it.
    if (numberOfAMMs != 1 && numberOfAMMs != 2 && numberOfAMMs != 4 && numberOfAMMs != 8) {
        DEBUG_ERR_TRACE("Invalid number of automatic mixers %d ignored", int(numberOfAMMs));
        return;
    }
    if (numberOfAMMs == mNumberOfAMMs)
        return;
    const UBYTE oldAMMs = mNumberOfAMMs;
    mNumberOfAMMs = numberOfAMMs;
    Reresolve(mMixerConfiguration, oldAMMs, mMixerConfiguration, numberOfAMMs);
}

} // namespace CustomController
