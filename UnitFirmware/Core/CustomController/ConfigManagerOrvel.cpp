/*
 * Turns slash-separated request paths such as mute/ip/3 into lists of object-name and
 * method-number pairs, and answers user and scene queries from the profile and scene managers. A
 * path is split, its first part selects a resolver from a table, and that resolver checks the
 * remaining parts and appends pairs to the caller's list. The mixer configuration and the
 * automatic-mixer count are passed in as arguments, so one path can be resolved against an old and
 * a new state. When either changes, the new value is stored first, then each remembered path is
 * resolved twice and a message goes out where the results differ. The count arrives through a
 * small net object that calls back into the manager, so the state it touches must be set up before
 * that object is created.
 */
#include "UnitFirmware/Core/CustomController/ConfigManagerOrvel.h"

#include "Common/Metering/MeteringRepeater.h"
#include "Common/Misc/Encryption.h"
#include "Common/Misc/FileLocations.h"
#include "Common/ObjectParameters/NameColourParameters.h"
#include "Common/UserProfile.h"
#include "UnitFirmware/Core/Audio/Metering/UnitMeteringRepeater.h"
#include "UnitFirmware/Core/Audio/Mixer/MixMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/CustomController/SceneNames.h"
#include "UnitFirmware/Core/Features/RoomCombiner.h"
#include "UnitFirmware/Core/Features/SourceSelectorController.h"
#include "UnitFirmware/Core/Scenes/UnitSceneManager.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace CustomController {

namespace {

constexpr const char* kMixer = "Mixer";
constexpr const char* kMixMixer = cMixMixer::kName;
constexpr const char* kRoomDividers = "Room Dividers";
constexpr const char* kPlaybackManager = "Playback Manager";
constexpr const char* kAutomaticMicMixer = "Automatic Mic Mixer";
constexpr const char* kMIDIManager = "MIDI Manager";
constexpr const char* kCustomIPSend = "Custom IP Send";
constexpr const char* kMeteringRepeater = cUnitMeteringRepeater::kName;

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
    // The loop ends when start reaches the end, so "a//b/" gives "a", "" and "b": the empty middle
    // part counts, the trailing slash adds nothing.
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
    // With channels 4 and 5 as a pair, both 4 and 5 give 4, so either side of a pair addresses the
    // same parameter.
    return configuration.IsInputStereoRight(n) ? n - 1 : n;
}

int ZonePairFirst(const cMixerConfigurationBase& configuration, int n)
{
    return configuration.IsZoneStereoRight(n) ? n - 1 : n;
}

// --- Request-path families --------------------------------------------------------------------

/// One path being resolved: its parts, the bounds its numbers are checked against, and the pairs
/// found so far.
struct sPathQuery
{
    // Everything but the counts is held by reference, so a query must not outlive the resolution
    // call whose path parts and entry list it points to.
    const cConfigManagerOrvel& manager;
    const std::vector<std::string>& parts;
    const cMixerConfigurationBase& configuration;
    const cSceneNames& sceneNames;
    int inputs;
    int zones;
    int sourceSelectors;
    int amms;
    cConfigManagerOrvel::tEntries& entries;

    size_t Count() const { return parts.size(); }
    /// The number in part i; -1 when the path is shorter or the part is not a number.
    int Number(size_t i) const { return i < parts.size() ? cConfigManagerOrvel::ToPositiveInt(parts[i]) : -1; }
    // The -1 that Number gives for a missing or malformed part fails the lower bound here, so
    // resolvers need no separate parse check.
    bool IsInput(int n) const { return n >= 0 && n < inputs; }
    bool IsZone(int n) const { return n >= 0 && n < zones; }
    static bool IsGroup(int n) { return n >= 0 && n < cConfigManagerOrvel::kNumberOfControlGroups; }
    static bool IsRoom(int n) { return n >= 0 && n < cConfigManagerOrvel::kNumberOfRooms; }
    // Pair flags are read only for a channel already checked against its count.
    int L(int n) const { return InputPairFirst(configuration, n); }
    int Z(int n) const { return ZonePairFirst(configuration, n); }
    // The input bound comes from the manager, the zone bound from the configuration being resolved
    // against, which may be the old one.
    bool Valid(eAudioChannelType type, int n) const { return manager.IsAudioChannelValid(type, n, configuration); }
    // Any type other than input is treated as a zone, so call this only after Valid has accepted
    // the type and number.
    int Adjust(eAudioChannelType type, int n) const { return type == AUDIO_CHANNEL_INPUT ? L(n) : Z(n); }
    void Add(const std::string& name, int method) { entries.emplace_back(name, UWORD(method)); }
    // Works as a "found" test only because the list is cleared before a resolver runs.
    bool AddedAny() const { return !entries.empty(); }
};

/// Adds what the path resolves to; true when it is found.
using tPathResolver = bool (*)(sPathQuery&);

/// keyword/kind/n: a channel's gain (or mute) on the mixer, or a room's gain.
bool ResolveFader(sPathQuery& q, bool mute)
{
    // Further parts after the third are ignored.
    if (q.Count() < 3)
        return false;
    const std::string& kind = q.parts[1];
    const int n = q.Number(2);
    // The range check must come before L, which reads a pair flag for n. For example, mute/ip/5
    // with 5 as a right channel gives kInputMute + 4.
    if (kind == "ip" && q.IsInput(n))
        q.Add(kMixer, (mute ? cMixer::kInputMute : cMixer::kInputGain) + q.L(n));
    else if (kind == "controlgrp" && q.IsGroup(n))
        q.Add(kMixer, (mute ? cMixer::kGroupMute : cMixer::kGroupGain) + n);
    else if (kind == "zone" && q.IsZone(n))
        q.Add(kMixer, (mute ? cMixer::kOutputMute : cMixer::kOutputGain) + q.Z(n));
    else if (!mute && kind == "room" && q.IsRoom(n))
        q.Add(cRoomCombinerController::kName, cRoomCombinerController::kRoomGain + n);
    // False for an unknown kind or a number out of range, and also for a room under mute, because
    // rooms have only a gain here.
    return q.AddedAny();
}

bool ResolveLevel(sPathQuery& q)
{
    return ResolveFader(q, false);
}

bool ResolveMute(sPathQuery& q)
{
    return ResolveFader(q, true);
}

/// The balance of a zone of a stereo pair; the kind is in part kindAt, the zone after it.
bool ResolveBalance(sPathQuery& q, size_t kindAt)
{
    // The count is tested first, which makes reading parts[kindAt] and the zone number after it
    // valid.
    if (q.Count() < kindAt + 2 || q.parts[kindAt] != "zone")
        return false;
    const int n = q.Number(kindAt + 1);
    // Pairs are numbered by half the zone number, so zones 6 and 7 both ask about pair 3. A mono
    // zone has no balance and is not found.
    if (!q.IsZone(n) || !q.configuration.IsZoneStereoPair(n / 2))
        return false;
    q.Add(kMixer, cMixer::kOutputBalance + q.Z(n));
    return true;
}

bool ResolveUnitBalance(sPathQuery& q)
{
    return ResolveBalance(q, 1);
}

/// outputBal/any/kind/n: the second part is not examined.
bool ResolveOutputBalance(sPathQuery& q)
{
    return ResolveBalance(q, 2);
}

bool ResolveRoomDivider(sPathQuery& q)
{
    // Reading the numbers ahead of the count check is fine, since a missing part simply yields -1.
    const int a = q.Number(1);
    const int b = q.Number(2);
    if (q.Count() < 3 || !q.IsRoom(a) || !q.IsRoom(b) || a == b)
        return false;
    // Taking the larger and smaller room makes the order irrelevant: rooms 2 and 5 give 4096 + 5 +
    // 32 = 4133 whichever comes first.
    q.Add(kRoomDividers, 4096 + std::max(a, b) + 16 * std::min(a, b));
    return true;
}

bool ResolveRooms(sPathQuery& q)
{
    using cRC = cRoomCombinerController;
    // Nothing after the keyword is read, so the path is always found. The order of the pairs
    // matters, since Reresolve compares lists element by element.
    q.Add(cRC::kName, cRC::kConfiguration);
    q.Add(cRC::kName, cRC::kLowestRooms);
    for (int room = 0; room < cRC::kRooms; ++room)
        q.Add(cRC::kName, cRC::kZoneName + room);
    return true;
}

bool ResolvePlayback(sPathQuery& q)
{
    q.Add(kPlaybackManager, 4102);
    q.Add(kPlaybackManager, 4103);
    q.Add(kPlaybackManager, 4098);
    return true;
}

bool ResolveCustomMIDI(sPathQuery& q)
{
    q.Add(kMIDIManager, 4096);
    return true;
}

bool ResolveCustomIP(sPathQuery& q)
{
    // The framework's set-status method, through which the object takes a custom IP message.
    q.Add(kCustomIPSend, 10);
    return true;
}

bool ResolveSourceSelector(sPathQuery& q)
{
    using cSSC = cSourceSelectorController;
    const int n = q.Number(1);
    if (n < 0 || n >= q.sourceSelectors)
        return false;
    // Path numbers start at 0 but object names at 1, so sourcesel/0 names selector 1.
    const std::string name = FormatName(cSSC::kNameFormat, n + 1);
    for (const int method : {cSSC::kNumberOfSources, cSSC::kCurrentSource, cSSC::kName, cSSC::kColour})
        q.Add(name, method);
    return true;
}

bool ResolveRoomSourceSelector(sPathQuery& q)
{
    using cRC = cRoomCombinerController;
    const int n = q.Number(1);
    if (n < 0 || n >= q.sourceSelectors)
        return false;
    q.Add(cRC::kName, cRC::kSourceCount + n);
    q.Add(cRC::kName, cRC::kRoomSource + n);
    // Names and colours lie in blocks of kSources per selector, and the pair gives the start of
    // the block: selector 2 starts at kSourceName + 2 * kSources.
    q.Add(cRC::kName, cRC::kSourceName + cRC::kSources * n);
    q.Add(cRC::kName, cRC::kSourceColour + cRC::kSources * n);
    return true;
}

bool ResolveSceneRecall(sPathQuery& q)
{
    const int n = q.Number(1);
    if (n < 0 || n >= cConfigManagerOrvel::kNumberOfScenes)
        return false;
    // The scene number is only range-checked and does not reach the result: scenerecall/7 and
    // scenerecall/8 resolve to the same pair.
    q.Add(cUnitSceneManager::kName, 4096);
    return true;
}

bool ResolveSceneName(sPathQuery& q)
{
    const int n = q.Number(1);
    if (n < 0 || n >= cConfigManagerOrvel::kNumberOfScenes)
        return false;
    // The object's own name is preferred, with the class constant as the fallback when GetName
    // gives null. Here, unlike for a recall, each scene has its own method.
    q.Add(q.sceneNames.GetName() ? q.sceneNames.GetName() : cSceneNames::kName, cSceneNames::M_FIRST_NAME + n);
    return true;
}

bool ResolveAMMChannelActive(sPathQuery& q)
{
    const int n = q.Number(1);
    if (!q.IsInput(n))
        return false;
    // No pair adjustment, so the two sides of a stereo pair keep separate methods: ammchactive/5
    // gives 4102 either way.
    q.Add(kAutomaticMicMixer, 4097 + n);
    return true;
}

bool ResolveAMMInOut(sPathQuery& q)
{
    const int n = q.Number(1);
    // The bound is the automatic-mixer count handed in, so amminout/3 is not found with a count of
    // 2 but gives 4438 with a count of 4. This is the family that a change of count affects.
    if (n < 0 || n >= q.amms)
        return false;
    q.Add(kAutomaticMicMixer, 4435 + n);
    return true;
}

bool ResolveChannelName(sPathQuery& q)
{
    namespace names = nNameColourParameters;
    if (q.Count() < 3)
        return false;
    const std::string& kind = q.parts[1];
    const int n = q.Number(2);
    if (kind == "ip" && q.IsInput(n)) {
        // Colour first, then name, both for the pair's first channel, so the two sides of a stereo
        // pair share them.
        q.Add(names::kInputObject, names::InputColour(q.L(n)));
        q.Add(names::kInputObject, names::Name(q.L(n)));
    } else if (kind == "zone" && q.IsZone(n)) {
        q.Add(names::kZoneObject, names::ZoneColour(q.Z(n)));
        q.Add(names::kZoneObject, names::Name(q.Z(n)));
    } else if (kind == "controlgrp" && q.IsGroup(n)) {
        q.Add(names::kGroupObject, names::GroupColour(n));
        q.Add(names::kGroupObject, names::Name(n));
    }
    return q.AddedAny();
}

/// keyword/srcKind/src/dstKind/dst: one send's level (or mute).
bool ResolveSend(sPathQuery& q, bool mute)
{
    if (q.Count() < 5)
        return false;
    const eAudioChannelType srcType = cConfigManagerOrvel::ToAudioChannelType(q.parts[1]);
    const eAudioChannelType dstType = cConfigManagerOrvel::ToAudioChannelType(q.parts[3]);
    const int src = q.Number(2);
    const int dst = q.Number(4);
    // Only "ip" and "zone" map to a type that Valid accepts, so a control group as source or
    // destination stops here, before Adjust could take it for a zone.
    if (!q.Valid(srcType, src) || !q.Valid(dstType, dst))
        return false;
    char mixerName[cConfigManagerOrvel::kMixerNameLength];
    UWORD method = 0;
    // Both ends are moved to their pair's first channel. With input 3 a right channel and zone 5
    // mono, sendlevel/ip/3/zone/5 gives kMatrixGain + 2 * 64 + 5.
    if (mute)
        cConfigManagerOrvel::GetSendMuteParamAndMixerName(mixerName, method, srcType, q.Adjust(srcType, src), dstType,
                                                          q.Adjust(dstType, dst));
    else
        cConfigManagerOrvel::GetSendLevelParamBaseAndMixerName(mixerName, method, srcType, q.Adjust(srcType, src),
                                                               dstType, q.Adjust(dstType, dst));
    // An empty name is how the helpers report that no such send exists, for instance a level from
    // a zone to an input.
    if (!mixerName[0])
        return false;
    q.Add(mixerName, method);
    return true;
}

bool ResolveSendLevel(sPathQuery& q)
{
    return ResolveSend(q, false);
}

bool ResolveSendMute(sPathQuery& q)
{
    return ResolveSend(q, true);
}

/// paging/input/zone/zone/...: the input's send mutes to every listed zone; other parts skipped.
bool ResolvePaging(sPathQuery& q)
{
    const int input = q.Number(1);
    if (q.Count() < 3 || !q.IsInput(input))
        return false;
    // The mute matrix has 64 methods per input, so the input fixes the row and each listed zone
    // adds its column.
    const int row = cMixer::kMatrixMute + q.L(input) * 64;
    // Duplicates are not merged: listing both zones of a stereo pair adds the same method twice.
    for (size_t i = 2; i < q.Count(); ++i) {
        const int zone = q.Number(i);
        if (q.IsZone(zone))
            q.Add(kMixer, row + q.Z(zone));
    }
    // One usable zone is enough for the path to be found; with none it is not.
    return q.AddedAny();
}

/// channellevel/what/kind/n[/dstKind/dst]: the channel's colour, then its level or one send.
bool ResolveChannelLevel(sPathQuery& q)
{
    namespace names = nNameColourParameters;
    if (q.Count() < 4)
        return false;
    const std::string& what = q.parts[1];
    const std::string& kind = q.parts[2];
    const int n = q.Number(3);
    // The type stays NONE for a control group, which matters in the send branch below, while
    // channel stays -1 until some kind matches.
    eAudioChannelType channelType = AUDIO_CHANNEL_NONE;
    int channel = -1;
    int levelMethod = 0;
    if (kind == "ip" && q.IsInput(n)) {
        channelType = AUDIO_CHANNEL_INPUT;
        channel = q.L(n);
        // The colour is added before the second part is examined, so it remains in the list even
        // if the path later turns out not to resolve.
        q.Add(names::kInputObject, names::InputColour(channel));
        levelMethod = cMixer::kInputGain + channel;
    } else if (kind == "zone" && q.IsZone(n)) {
        channelType = AUDIO_CHANNEL_ZONE;
        channel = q.Z(n);
        q.Add(names::kZoneObject, names::ZoneColour(channel));
        levelMethod = cMixer::kOutputGain + channel;
    } else if (kind == "controlgrp" && q.IsGroup(n)) {
        channel = n;
        q.Add(names::kGroupObject, names::GroupColour(channel));
        levelMethod = cMixer::kGroupGain + channel;
    }
    if (channel < 0)
        return false;
    if (what == "mainlevel") {
        q.Add(kMixer, levelMethod);
        return true;
    }
    // A send needs the two extra parts for its destination; any other word in the second part is
    // not found.
    if (what != "sendlevel" || q.Count() < 6)
        return false;
    const eAudioChannelType dstType = cConfigManagerOrvel::ToAudioChannelType(q.parts[4]);
    const int dst = q.Number(5);
    // An input can pass this check as a destination, but neither send branch below takes one.
    if (!q.Valid(dstType, dst))
        return false;
    const int d = q.Adjust(dstType, dst);
    // Zone to zone goes to the mix mixer, input to zone to the main one. Source 3 and destination
    // 5, both mono, give an offset of 3 * 64 + 5 = 197. A control group as source falls through to
    // the empty pair.
    if (dstType == AUDIO_CHANNEL_ZONE && channelType == AUDIO_CHANNEL_ZONE)
        q.Add(kMixMixer, cMixMixer::kSendGain + channel * 64 + d);
    else if (dstType == AUDIO_CHANNEL_ZONE && channelType == AUDIO_CHANNEL_INPUT)
        q.Add(kMixer, cMixer::kMatrixGain + channel * 64 + d);
    else
        q.Add(std::string(), 0); // no such send: an empty pair, still found
    return true;
}

/// meter/point/kind/n: one meter point of a channel (not pair-adjusted).
bool ResolveMeter(sPathQuery& q)
{
    using cMR = cMeteringRepeaterBase;
    if (q.Count() < 4)
        return false;
    const std::string& point = q.parts[1];
    const std::string& kind = q.parts[2];
    const int n = q.Number(3);
    if (kind == "ip" && q.IsInput(n)) {
        // Each point names the first method of a block with one method per channel. The accepted
        // words differ by kind: postdelay exists only for inputs.
        static const std::pair<const char*, int> kInputPoints[] = {{"postpre", cMR::M_INPUT_POST_DIG_ATT},
                                                                   {"postpeq", cMR::M_INPUT_POST_PEQ},
                                                                   {"postcomp", cMR::M_INPUT_POST_COMP},
                                                                   {"postdelay", cMR::M_INPUT_POST_DELAY}};
        for (const auto& p : kInputPoints)
            if (point == p.first) {
                q.Add(kMeteringRepeater, p.second + n);
                return true;
            }
        // Reached only when the channel is valid but the point is unknown; the path then counts as
        // not found. A bad channel number or kind is left unreported.
        DEBUG_ERR_TRACE("Invalid Metering Source Point for input channel type %s", point.c_str());
    } else if (kind == "zone" && q.IsZone(n)) {
        // The zone points have their own table, with postgeq, postfad, postlim and postins having
        // no input counterpart.
        static const std::pair<const char*, int> kZonePoints[] = {
            {"postpre", cMR::M_MIX_POST_EXT_IN}, {"postpeq", cMR::M_MIX_POST_PEQ},
            {"postgeq", cMR::M_MIX_POST_GEQ},    {"postcomp", cMR::M_MIX_POST_COMP},
            {"postfad", cMR::M_MIX_POST_FADER},  {"postlim", cMR::M_MIX_POST_LIMITER},
            {"postins", cMR::M_MIX_UNFED}};
        for (const auto& p : kZonePoints)
            if (point == p.first) {
                q.Add(kMeteringRepeater, p.second + n);
                return true;
            }
        DEBUG_ERR_TRACE("Invalid Metering Source Point for mix channel type %s", point.c_str());
    }
    return false;
}

/// grmeter/block/kind/n: a dynamics block's gain-reduction meter, then the block's own parameter.
bool ResolveGainReductionMeter(sPathQuery& q)
{
    using cMR = cMeteringRepeaterBase;
    if (q.Count() < 4)
        return false;
    const std::string& block = q.parts[1];
    const std::string& kind = q.parts[2];
    const int n = q.Number(3);
    if (kind == "zone" && q.IsZone(n)) {
        if (block == "comp") {
            // The compressor is addressed by the pair's first zone. Names count from 1 with two
            // digits, so a mono zone 4 gives "Compressor, Zone 05".
            q.Add(kMeteringRepeater, cMR::M_MIX_COMP_GR + q.Z(n));
            q.Add(FormatName("Compressor, Zone %02d", q.Z(n) + 1), 4103);
        } else if (block == "limiter") {
            // The limiter uses the zone number as given, so the right zone of a pair has its own
            // meter and its own object, unlike the compressor.
            q.Add(kMeteringRepeater, cMR::M_MIX_LIMITER_GR + n);
            q.Add(FormatName("Limiter, Zone %02d", n + 1), 4099);
        }
    } else if (kind == "ip" && q.IsInput(n)) {
        // Both input blocks, compressor and gate, use the pair's first channel.
        const int m = q.L(n);
        if (block == "comp") {
            q.Add(kMeteringRepeater, cMR::M_INPUT_COMP_GR + m);
            q.Add(FormatName("Compressor Input Channel %02d", m + 1), 4103);
        } else if (block == "gate") {
            q.Add(kMeteringRepeater, cMR::M_INPUT_GATE_GR + m);
            q.Add(FormatName("Gate Input Channel %02d", m + 1), 4102);
        }
    }
    // A block that the kind does not have, such as a gate on a zone, adds nothing and is not
    // found.
    return q.AddedAny();
}

/// The request-path families by their first part; a keyword not here is not found.
struct sPathFamily
{
    const char* keyword;
    tPathResolver resolve;
};

// Keywords are compared whole, so sourcesel does not catch sourceselroom and the order of rows has
// no effect while keywords stay unique. Several keywords may share a resolver, which is not told
// which one was used.
const sPathFamily kPathFamilies[] = {
    {"vdxlevel", ResolveLevel},
    {"levelup", ResolveLevel},
    {"leveldown", ResolveLevel},
    {"mainlevel", ResolveLevel},
    {"faderonoff", ResolveLevel},
    {"faderstart", ResolveLevel},
    {"mute", ResolveMute},
    {"vdxoutputBal", ResolveUnitBalance},
    {"outputBal", ResolveOutputBalance},
    {"roomdivider", ResolveRoomDivider},
    {"rooms", ResolveRooms},
    {"playback", ResolvePlayback},
    {"custmidi", ResolveCustomMIDI},
    {"custip", ResolveCustomIP},
    {"sourcesel", ResolveSourceSelector},
    {"sourceselroom", ResolveRoomSourceSelector},
    {"scenerecall", ResolveSceneRecall},
    {"scenename", ResolveSceneName},
    {"ammchactive", ResolveAMMChannelActive},
    {"amminout", ResolveAMMInOut},
    {"channelname", ResolveChannelName},
    {"vdxxplevel", ResolveSendLevel},
    {"sendlevelup", ResolveSendLevel},
    {"sendleveldown", ResolveSendLevel},
    {"sendlevel", ResolveSendLevel},
    {"xpmute", ResolveSendMute},
    {"paging", ResolvePaging},
    {"channellevel", ResolveChannelLevel},
    {"meter", ResolveMeter},
    {"grmeter", ResolveGainReductionMeter},
};

} // namespace

// ---------------------------------------------------------------------------------------------

cConfigManagerParamInterface::cConfigManagerParamInterface(const char* name, cConfigManagerOrvel* owner)
    : cNetObject(name, 0, false, false)
    , mOwner(owner)
{
    // Without a system builder the object still works, but no link is requested and the owner
    // keeps its default count unless a message arrives some other way.
    if (!gSystemBuilder)
        return;
    sParameterLinkingCommand command;
    command.SourceParam = 4161;
    command.DestParam = M_NUMBER_OF_AMMS;
    command.Sync = 1;
    command.SetSourcePath(kAutomaticMicMixer);
    // The destination is the name given to the constructor, so the link follows the object even if
    // it is created under a name other than kName.
    command.SetDestinationPath(name);
    gSystemBuilder->AddLinkCommandToList(command, false);
}

cConfigManagerParamInterface::~cConfigManagerParamInterface()
{
    // Done in this destructor's body because once it ends the object is no longer of this class
    // and its EntrypointMessage override no longer applies.
    Unregister();
}

void cConfigManagerParamInterface::EntrypointMessage(cVNNetMessage& message)
{
    // Only the count is handled here and is not passed on to the base; every other method goes
    // there unchanged.
    if (message.GetMethod() != M_NUMBER_OF_AMMS) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // Byte 0 is read below, so an empty message has to stop here.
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
    // The member was only sized in the initialiser list; this assignment brings in the actual
    // settings.
    mMixerConfiguration = mixerConfiguration;
    mNumberOfAMMs = kDefaultNumberOfAMMs;
    // Must exist before any path is resolved, since the three-argument resolution dereferences it
    // without a check.
    mSceneNames = std::make_unique<cSceneNames>(sceneManager);
    mSceneNames->ConnectToSceneManager();
    // Created after the configuration, count and scene names, because a count message through it
    // leads straight to Reresolve, which uses all three.
    mParamInterface = std::make_unique<cConfigManagerParamInterface>(cConfigManagerParamInterface::kName, this);
    if (!gSystemBuilder)
        return;
    // All links run from the scene manager to this object; only the parameter numbers and the sync
    // flag vary.
    const auto link = [](UWORD source, UWORD destination, bool sync) {
        sParameterLinkingCommand command;
        command.SourceParam = source;
        command.DestParam = destination;
        command.Sync = sync ? 1 : 0;
        command.SetSourcePath(cUnitSceneManager::kName);
        command.SetDestinationPath(kName);
        gSystemBuilder->AddLinkCommandToList(command, false);
    };
    // Two scene-manager parameters, 4101 and 4102, feed the same destination 4096, and only the
    // first link asks for sync.
    link(4101, 4096, true);
    link(4102, 4096, false);
    link(4100, 4097, false);
}

cConfigManagerOrvel::~cConfigManagerOrvel()
{
    // Both are released while this object is still whole; the parameter interface holds a plain
    // pointer back to it.
    mSceneNames.reset();
    mParamInterface.reset();
}

void cConfigManagerOrvel::EntrypointMessage(cVNNetMessage& message)
{
    // Only a two-byte payload is inspected; a message of any other length goes to the base as it
    // is.
    if (message.GetMethod() == P_LAST_SCENE_RECALLED && message.GetLength() == 2) {
        const UWORD scene = message.GetDataBufferUWORD(0);
        // Scene 499 is the last real one. From 500 upwards a number is dropped, except kNoScene,
        // which the base must still receive.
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
    // With no profile manager the blank hash is reported, which agrees with UserHasPassword
    // answering false in that case.
    const ULONG hash =
        mUserProfileManager ? mUserProfileManager->GetUserProfile(user).GetPasswordHash() : kBlankPasswordHash;
    // The caller gets the hash as decimal text, not the password. The cast selects one to_string
    // overload whatever integer type ULONG is.
    return std::to_string(static_cast<unsigned long>(hash));
}

bool cConfigManagerOrvel::UserHasPassword(UWORD user)
{
    // "Has a password" means that the stored hash differs from that of the blank one.
    return mUserProfileManager && mUserProfileManager->GetUserProfile(user).GetPasswordHash() != kBlankPasswordHash;
}

bool cConfigManagerOrvel::UserIsActive(UWORD user)
{
    return mUserProfileManager && mUserProfileManager->GetUserProfile(user).IsActive();
}

UWORD cConfigManagerOrvel::NumberOfUserProfiles() const
{
    // A fixed count, returned even when there is no profile manager.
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
    // Five digits cap the value at 99999, so the arithmetic here and the offsets added later
    // cannot overflow an int. The limit is on length: "00007" gives 7, "000007" gives -1.
    if (part.empty() || part.size() > 5)
        return -1;
    int value = 0;
    for (const char c : part) {
        // Signs and spaces are refused too, so -1 always means "not a number".
        if (c < '0' || c > '9')
            return -1;
        // "42" goes 0 * 10 + 4 = 4, then 4 * 10 + 2 = 42.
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
    // Other kinds, such as "controlgrp" or "room", end here and are then rejected by
    // IsAudioChannelValid.
    return AUDIO_CHANNEL_NONE;
}

bool cConfigManagerOrvel::IsAudioChannelValid(eAudioChannelType type, int index,
                                              const cMixerConfigurationBase& configuration) const
{
    // The number of inputs is fixed at construction, while the zone count follows the
    // configuration passed in, so the same zone can be valid in the old one and not in the new.
    if (type == AUDIO_CHANNEL_INPUT)
        return index >= 0 && index < mNumberOfInputs;
    if (type == AUDIO_CHANNEL_ZONE)
        return index >= 0 && index < configuration.GetNumberOfZones();
    return false;
}

void cConfigManagerOrvel::GetSendLevelParamBaseAndMixerName(char* mixerName, UWORD& method, eAudioChannelType srcType,
                                                            int src, eAudioChannelType dstType, int dst)
{
    // Cleared first, so every combination without a level leaves an empty name, which callers test
    // for.
    mixerName[0] = '\0';
    method = 0;
    if (dstType != AUDIO_CHANNEL_ZONE)
        return;
    if (srcType == AUDIO_CHANNEL_ZONE) {
        std::snprintf(mixerName, kMixerNameLength, "%s", kMixMixer);
        // Each source has 64 consecutive methods: source 2 to destination 5 gives an offset of 2 *
        // 64 + 5 = 133.
        method = UWORD(cMixMixer::kSendGain + src * 64 + dst);
    } else if (srcType == AUDIO_CHANNEL_INPUT) {
        std::snprintf(mixerName, kMixerNameLength, "%s", kMixer);
        method = UWORD(cMixer::kMatrixGain + src * 64 + dst);
    }
}

void cConfigManagerOrvel::GetSendMuteParamAndMixerName(char* mixerName, UWORD& method, eAudioChannelType srcType,
                                                       int src, eAudioChannelType dstType, int dst)
{
    mixerName[0] = '\0';
    method = 0;
    // Input to input passes this test but matches no branch below, so it also ends with the empty
    // name.
    if (srcType == AUDIO_CHANNEL_NONE || dstType == AUDIO_CHANNEL_NONE)
        return;
    if (srcType == AUDIO_CHANNEL_ZONE && dstType == AUDIO_CHANNEL_ZONE) {
        std::snprintf(mixerName, kMixerNameLength, "%s", kMixMixer);
        method = UWORD(cMixMixer::kMute + src * 64 + dst);
    } else if (srcType == AUDIO_CHANNEL_INPUT && dstType == AUDIO_CHANNEL_ZONE) {
        std::snprintf(mixerName, kMixerNameLength, "%s", kMixer);
        method = UWORD(cMixer::kMatrixMute + src * 64 + dst);
    } else if (srcType == AUDIO_CHANNEL_ZONE && dstType == AUDIO_CHANNEL_INPUT) {
        // The input is always the row.
        std::snprintf(mixerName, kMixerNameLength, "%s", kMixer);
        // Source and destination swap places in the sum: zone 5 to input 2 gives 2 * 64 + 5, the
        // same method as input 2 to zone 5. Mutes accept this direction, levels do not.
        method = UWORD(cMixer::kMatrixMute + dst * 64 + src);
    }
}

void cConfigManagerOrvel::GetNetObjectNameAndParameter(const std::string& path, UWORD& status, tEntries& entries)
{
    // The ordinary entry point resolves against the current state; Reresolve calls the longer
    // overload with states of its choosing.
    GetNetObjectNameAndParameter(path, status, entries, *mSceneNames, mMixerConfiguration, mNumberOfAMMs);
}

void cConfigManagerOrvel::GetNetObjectNameAndParameter(const std::string& path, UWORD& status, tEntries& entries,
                                                       const cSceneNames& sceneNames,
                                                       cMixerConfiguration& configuration, UBYTE numberOfAMMs)
{
    // Whatever the caller had in the list is discarded, which AddedAny relies on.
    entries.clear();
    const std::vector<std::string> parts = SplitPath(path);
    bool found = false;
    if (!parts.empty()) {
        // Initialised by position, so the values must stay in the order of the struct's fields.
        // The zone count is read from the configuration argument, not from the member.
        sPathQuery query{*this,
                         parts,
                         configuration,
                         sceneNames,
                         mNumberOfInputs,
                         configuration.GetNumberOfZones(),
                         mNumberOfSourceSelectors,
                         numberOfAMMs,
                         entries};
        for (const sPathFamily& family : kPathFamilies)
            if (parts[0] == family.keyword) {
                found = family.resolve(query);
                break;
            }
    }
    if (found) {
        // Status 0 means found and 1 not found.
        status = 0;
        return;
    }
    // Pairs a family added before it gave up stay ahead of the not-found entry.
    status = 1;
    // A not-found result therefore always ends with an empty name and method 0, and its list is
    // not empty.
    entries.emplace_back(std::string(), UWORD(0));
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
        // Both passes use the same scene-names object, so only a difference in configuration or
        // count can make the results differ.
        GetNetObjectNameAndParameter(item.mPath, oldStatus, oldEntries, *mSceneNames, oldConfiguration, oldAMMs);
        GetNetObjectNameAndParameter(item.mPath, newStatus, newEntries, *mSceneNames, newConfiguration, newAMMs);
        // If zone 3 becomes the right side of a pair, mainlevel/zone/3 moves from kOutputGain + 3
        // to kOutputGain + 2 and is sent, while a path for zone 0 compares equal and is skipped.
        if (oldStatus == newStatus && oldEntries == newEntries)
            continue;
        // Only the new result is sent, including when it is "not found".
        SendNameParamChangeMessage(item, newStatus, newEntries);
    }
}

void cConfigManagerOrvel::NewInputConfiguration(cMixerConfigurationBase& configuration)
{
    // The copy has to be taken before the assignment below overwrites the only record of the old
    // configuration.
    cMixerConfiguration oldConfiguration(mMixerConfiguration);
    mMixerConfiguration = configuration;
    // The count is the same on both sides, so only configuration differences are reported.
    Reresolve(oldConfiguration, mNumberOfAMMs, mMixerConfiguration, mNumberOfAMMs);
}

void cConfigManagerOrvel::NewZoneConfiguration(cMixerConfigurationBase& configuration)
{
    // The argument is a whole configuration, inputs and zones together, so both notifications need
    // the same work.
    NewInputConfiguration(configuration);
}

void cConfigManagerOrvel::NumberOfAMMsChanged(UBYTE numberOfAMMs)
{
    // The count bounds amminout against the mixer's parameters; anyone may write it.
    if (numberOfAMMs != 1 && numberOfAMMs != 2 && numberOfAMMs != 4 && numberOfAMMs != 8) {
        DEBUG_ERR_TRACE("Invalid number of automatic mixers %d ignored", int(numberOfAMMs));
        return;
    }
    // A repeated count changes no result, so the walk over the remembered paths is skipped.
    if (numberOfAMMs == mNumberOfAMMs)
        return;
    const UBYTE oldAMMs = mNumberOfAMMs;
    mNumberOfAMMs = numberOfAMMs;
    // The configuration is the same on both sides. Going from 8 to 2, amminout/5 changes from
    // method 4440 to not found, and its client is told.
    Reresolve(mMixerConfiguration, oldAMMs, mMixerConfiguration, numberOfAMMs);
}

} // namespace CustomController
