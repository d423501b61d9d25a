/*
 * Mirrors a unit's zone layout and stereo pairs and turns edits into requests to it. Requests go
 * out through the send hub's drivers and leave the stored lists alone; the lists change when the
 * receive hub's drivers signal a new value, after which the slots update them, rebuild the mix
 * tables and call the listener. Mixes are numbered with the zones first, then the crossover ways
 * of zone 0, of zone 1 and so on. Restoring a file takes the request path too, after trimming the
 * layout to this unit, while writing a file uses the stored lists.
 */
#include "SystemManager/Core/MixerConfigurationDiscovery.h"

#include "Common/Qt/DeviceRead.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/HubBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QFile>

#include <algorithm>
#include <string>

namespace {
constexpr UWORD kZoneLayoutMethod = PARAMETER_BASE;
constexpr UWORD kInputPairsMethod = PARAMETER_BASE + 1;
// A "Mixer.cfg" is a few hundred bytes; no more is read of a file claiming to be one.
constexpr qint64 kMaxConfigFileBytes = 4096;

/// Resizes a list to count entries, cutting or filling with fill.
template <typename T>
void Fit(QList<T>& list, int count, T fill)
{
    while (list.size() > count)
        list.removeLast();
    while (list.size() < count)
        list.append(fill);
}

QList<bool> Flags(int count)
{
    QList<bool> flags;
    Fit(flags, count, false);
    return flags;
}

QList<int> Numbers(int count, int value)
{
    QList<int> numbers;
    Fit(numbers, count, value);
    return numbers;
}

int ByteValue(int value)
{
    return std::clamp(value, 0, 255);
}

QByteArray PairLetters(const QList<bool>& pairs)
{
    QByteArray letters;
    for (bool stereo : pairs)
        letters.append(stereo ? 'S' : 'm');
    return letters;
}

/// The letters of one pair line from at, up to the first character that is neither "m" nor "S",
/// which is passed over.
QList<bool> ReadPairLetters(const QByteArray& text, int& at)
{
    QList<bool> pairs;
    while (at < text.size() && (text[at] == 'm' || text[at] == 'S'))
        pairs.append(text[at++] == 'S');
    // At the end of the text this leaves at one beyond the size, which the bounds test of the next
    // reader takes as nothing left.
    ++at;
    return pairs;
}
} // namespace

cSystemManagerMixerConfigurationDiscovery::cSystemManagerMixerConfigurationDiscovery(
    const cConnectedUnit& unit, cMixerConfigurationListener& listener)
    : cQObjectCppOwned(nullptr)
    , mListener(listener)
    , mInputs(std::clamp(unit.unitNumberOfInputs(), 0, 255))
    , mMixes(std::clamp(unit.unitNumberOfMixes(), 0, 255))
{
    const std::string target = unit.ConnectedUnitPath(kUnitObjectName);
    // Held to the end of the constructor, so that the drivers, connections and lists are in place
    // before a poll can reach the hubs. MakeParamHub takes the lock again inside this scope, so
    // one thread must be able to nest it.
    cPollLockGuard lock;
    mReceiveHub = MakeParamHub(kReceiveHubName, target.c_str(), 2, false, false);
    mSendHub = MakeParamHub(kSendHubName, target.c_str(), 2, false, false);

    // One item per pair: with an odd number of inputs the last one belongs to no pair.
    mReceivedInputPairs = mReceiveHub->MultiUBYTEDriverForParam(kInputPairsMethod, mInputs / 2);
    connect(mReceivedInputPairs, &cParamHubMultiValDriver::valueChanged, this,
            &cSystemManagerMixerConfigurationDiscovery::InputStereoPairsChangedSlot);
    mSentInputPairs = mSendHub->MultiUBYTEDriverForParam(kInputPairsMethod, mInputs / 2);

    mXOverWays = Numbers(mMixes, 0);
    mZoneStereoPairs = Flags(mMixes / 2);
    mInputStereoPairs = Flags(mInputs / 2);
    mFirstXOverMix = Numbers(mMixes, 0);
    mZoneOfMix = Numbers(mMixes, -1);
    mWayOfMix = Numbers(mMixes, -1);

    // The zone count, a way count per mix, a flag per pair of mixes and the apply byte: 8 mixes
    // give 8 + 4 + 2 = 14 items.
    const int layoutItems = mMixes + mMixes / 2 + 2;
    mReceivedZoneLayout = mReceiveHub->MultiUBYTEDriverForParam(kZoneLayoutMethod, layoutItems);
    connect(mReceivedZoneLayout, &cParamHubMultiValDriver::valueChanged, this,
            &cSystemManagerMixerConfigurationDiscovery::NumberOfZonesAndZoneStereosAndZoneXOversChangedSlot);
    mSentZoneLayout = mSendHub->MultiUBYTEDriverForParam(kZoneLayoutMethod, layoutItems);
}

cSystemManagerMixerConfigurationDiscovery::~cSystemManagerMixerConfigurationDiscovery()
{
    // After an explicit call this finds null pointers and empty handles and changes nothing.
    UnregisterAndDeleteLater();
}

// Nulls the driver pointers that the setters and slots test, so later requests and signals return
// early, while the getters go on answering from the last stored lists.
void cSystemManagerMixerConfigurationDiscovery::UnregisterAndDeleteLater()
{
    // The drivers go with their hubs; nothing may reach them through this object afterwards.
    mReceivedInputPairs = mReceivedZoneLayout = mSentInputPairs = mSentZoneLayout = nullptr;
    mReceiveHub.reset();
    mSendHub.reset();
}

// ---------------------------------------------------------------------------------------------
// Readers

int cSystemManagerMixerConfigurationDiscovery::GetZoneXOvers(int zone) const
{
    return zone >= 0 && zone < mXOverWays.size() ? mXOverWays[zone] : 0;
}

bool cSystemManagerMixerConfigurationDiscovery::IsZoneStereoPair(int pair) const
{
    return pair >= 0 && pair < mZoneStereoPairs.size() && mZoneStereoPairs[pair];
}

bool cSystemManagerMixerConfigurationDiscovery::IsInputStereoLeft(int input) const
{
    // Even inputs are the left halves, so input 4 asks pair 2. With 5 inputs there are only pairs
    // 0 and 1, and input 4 reads as mono.
    return input >= 0 && input % 2 == 0 && input / 2 < mInputStereoPairs.size() && mInputStereoPairs[input / 2];
}

bool cSystemManagerMixerConfigurationDiscovery::IsInputStereoRight(int input) const
{
    return input >= 0 && input % 2 == 1 && input / 2 < mInputStereoPairs.size() && mInputStereoPairs[input / 2];
}

bool cSystemManagerMixerConfigurationDiscovery::IsZoneStereoLeft(int zone) const
{
    return zone >= 0 && zone % 2 == 0 && IsZoneStereoPair(zone / 2);
}

bool cSystemManagerMixerConfigurationDiscovery::IsZoneStereoRight(int zone) const
{
    return zone >= 0 && zone % 2 == 1 && IsZoneStereoPair(zone / 2);
}

int cSystemManagerMixerConfigurationDiscovery::NumberOfSpareChannels() const
{
    // Each zone takes a mix for itself besides one for each of its ways: with 8 mixes and two
    // zones of 2 and 1 ways, 5 are used and 3 are spare.
    int used = mNumberOfZones;
    for (int zone = 0; zone < mNumberOfZones && zone < mXOverWays.size(); ++zone)
        used += mXOverWays[zone];
    return mMixes - used;
}

int cSystemManagerMixerConfigurationDiscovery::GetMixNumberForXOver(int zone, int way) const
{
    // A zone beyond those in use has no mixes of its own, whatever ways it still holds.
    if (zone < 0 || zone >= mNumberOfZones || zone >= mFirstXOverMix.size() || way < 0)
        return mMixes;
    const int ways = GetZoneXOvers(zone);
    if (ways < 1 || way >= ways)
        return mMixes;
    // With two zones of 2 ways each, zone 0 starts at mix 2 and zone 1 at mix 4, so way 1 of zone
    // 1 is mix 5. A result of mMixes is one past the last mix, so callers can test for less than
    // mMixes.
    const int mix = mFirstXOverMix[zone] + way;
    return mix >= mMixes ? mMixes : mix;
}

bool cSystemManagerMixerConfigurationDiscovery::isZoneXOverWay(int mix, int* zone, int* way) const
{
    // On false the caller's zone and way are left as they were.
    if (mix < 0 || mix >= mZoneOfMix.size() || mZoneOfMix[mix] < 0)
        return false;
    if (zone)
        *zone = mZoneOfMix[mix];
    if (way)
        *way = mWayOfMix[mix];
    return true;
}

int cSystemManagerMixerConfigurationDiscovery::MixChannelsUsed(int zones, const QList<int>& ways)
{
    int used = zones;
    for (int zone = 0; zone < zones && zone < ways.size(); ++zone)
        used += ways[zone];
    return used;
}

// ---------------------------------------------------------------------------------------------
// Writers

void cSystemManagerMixerConfigurationDiscovery::SetInputsStereoConfig(const QList<bool>& pairs)
{
    if (!mSentInputPairs)
        return;
    QList<int> items;
    // Sent without comparing with the stored pairs, unlike the zone layout. The list has one item
    // per pair of this unit, so surplus entries are dropped.
    for (int pair = 0; pair < mInputs / 2; ++pair)
        items.append(pair < pairs.size() && pairs[pair] ? 1 : 0);
    mSentInputPairs->setValue(items);
}

bool cSystemManagerMixerConfigurationDiscovery::SetZonesConfig(int zones, QList<bool> stereo, QList<int> ways,
                                                               bool applyDirectly)
{
    if (!mSentZoneLayout)
        return false;
    // Every item travels as one byte: values that would wrap are held at the ends of the range.
    if (stereo.size() != mMixes / 2 || ways.size() != mMixes)
        DEBUG_ERR_TRACE("Zone layout of %d stereo flags and %d ways for %d mixes: fitted", stereo.size(), ways.size(),
                        mMixes);
    Fit(stereo, mMixes / 2, false);
    Fit(ways, mMixes, 0);
    zones = ByteValue(zones);
    for (int& way : ways)
        way = ByteValue(way);

    // Done before the comparison, so that both sides of a stereo pair are compared and sent with
    // the left zone's count: ways 2, 1 become 2, 2.
    for (int pair = 0; pair < mMixes / 2; ++pair)
        if (stereo[pair])
            ways[2 * pair + 1] = ways[2 * pair];

    const bool layoutChanged = zones != mNumberOfZones || ways != mXOverWays;
    if (!layoutChanged && stereo == mZoneStereoPairs)
        return false;
    // Called before the value goes out, so that the busy state is in place when the report comes.
    // A change of stereo flags alone is sent without it.
    if (layoutChanged && !applyDirectly)
        mListener.SetZoneMixConfigChangedBusy();

    // The receiving slot reads the same offsets, so both must change together. For 4 mixes, two
    // zones paired in stereo with 1 way each and applied directly give 2, 1, 1, 0, 0, 1, 0, 1.
    QList<int> value;
    value.append(zones);
    value.append(ways);
    for (bool pairStereo : stereo)
        value.append(pairStereo ? 1 : 0);
    value.append(applyDirectly ? 1 : 0);
    mSentZoneLayout->setValue(value);
    return true;
}

void cSystemManagerMixerConfigurationDiscovery::SanitizeZonesConfig(int& zones, QList<bool>& stereo,
                                                                    QList<int>& ways) const
{
    for (int pair = 0; pair < stereo.size(); ++pair)
        if (stereo[pair] && 2 * pair + 1 < ways.size())
            ways[2 * pair + 1] = ways[2 * pair];
    for (int& way : ways)
        way = std::max(way, 0);
    if (zones < 0)
        zones = 0;

    // More zones than mixes leave no room for ways, so all of them go. Below that limit the zones
    // alone fit, so the loop ends with a layout that fits, at the latest when the list is empty.
    if (zones > mMixes) {
        zones = mMixes;
        ways.clear();
    } else {
        while (MixChannelsUsed(zones, ways) > mMixes && !ways.isEmpty()) {
            // Ways go from the end, entries of unused zones first. With 6 mixes and two zones of 3
            // ways, 8 are needed: as mono zones they keep 3 and 0, as a stereo pair both drop to
            // 0.
            ways.removeLast();
            // A stereo pair loses both its zones' ways together.
            const int count = ways.size();
            if (count % 2 == 1 && (count - 1) / 2 < stereo.size() && stereo[(count - 1) / 2])
                ways.removeLast();
        }
    }
    Fit(stereo, mMixes / 2, false);
    // Ways cut above come back as 0, since the list needs one entry per mix.
    Fit(ways, mMixes, 0);
}

bool cSystemManagerMixerConfigurationDiscovery::WriteConfig(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        DEBUG_ERR_TRACE("Unable to open path for config write %s", path.toUtf8().constData());
        return false;
    }
    // RestoreConfig finds the lines by position, so their order is fixed: header, input pairs,
    // zone pairs, zone count, ways.
    QByteArray text = QByteArray(kFileHeader) + '\n';
    text += PairLetters(mInputStereoPairs) + '\n';
    text += PairLetters(mZoneStereoPairs) + '\n';
    text += QByteArray::number(mNumberOfZones) + '\n';
    // One digit a zone: a count the file cannot hold would shift every later zone.
    for (int way : mXOverWays)
        text += char('0' + std::clamp(way, 0, 9));
    text += '\n';
    // Flushed here: the write only fills the buffer, and a full disk shows at its flush.
    return file.write(text) == text.size() && file.flush();
}

bool cSystemManagerMixerConfigurationDiscovery::RestoreConfig(const QString& path, bool& sent)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        DEBUG_ERR_TRACE("Unable to open path for config restore %s", path.toUtf8().constData());
        return false;
    }
    const QByteArray text = ReadAtMost(file, kMaxConfigFileBytes);
    file.close();

    // A file with no line feed leaves nothing to read, so mono pairs and zero zones are requested.
    int at = text.indexOf('\n');
    at = at < 0 ? text.size() : at + 1; // the header line is not checked
    const QList<bool> inputPairs = ReadPairLetters(text, at);
    QList<bool> zonePairs = ReadPairLetters(text, at);

    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    int zones = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Held below any count a unit can have, so that a long run of digits cannot overflow.
        zones = std::min(zones * 10 + (text[at] - '0'), 100000);
        ++at;
    }
    if (negative)
        zones = -zones;

    ++at; // the line feed after the zone count
    // The first character outside the accepted digits ends the list: "2071" yields 2 and 0, and
    // the fit below gives the remaining zones 0 ways.
    QList<int> ways;
    while (at < text.size() && text[at] >= '0' && text[at] <= '0' + kMaxXOverWays)
        ways.append(text[at++] - '0');

    SetInputsStereoConfig(inputPairs);
    // Must come before the send: SetZonesConfig fits list lengths and byte ranges but does not
    // check that zones and ways together fit the mixes.
    SanitizeZonesConfig(zones, zonePairs, ways);
    sent = SetZonesConfig(zones, zonePairs, ways, true);
    return true;
}

// ---------------------------------------------------------------------------------------------
// What the unit reports

void cSystemManagerMixerConfigurationDiscovery::InputStereoPairsChangedSlot()
{
    if (!mReceivedInputPairs)
        return;
    const QList<int> items = mReceivedInputPairs->value();
    if (items.size() < mInputStereoPairs.size())
        DEBUG_ERR_TRACE("Input stereo pairs: %d reported, %d expected; the rest read as mono", items.size(),
                        mInputStereoPairs.size());
    QList<int> changed;
    for (int pair = 0; pair < mInputStereoPairs.size(); ++pair) {
        const bool stereo = pair < items.size() && items[pair] != 0;
        if (stereo != mInputStereoPairs[pair]) {
            mInputStereoPairs[pair] = stereo;
            changed.append(pair);
        }
    }
    // Runs after all flags are stored, so a listener that reads the pairs during its first call
    // sees the whole new set.
    for (int pair : changed)
        InputStereoPairChangedSlot(pair);
}

void cSystemManagerMixerConfigurationDiscovery::InputStereoPairChangedSlot(int pair)
{
    // Input 2 * pair is the left half of the pair, so the listener gets the stored flag, or false
    // for a pair out of range.
    mListener.InputStereoChanged(pair, IsInputStereoLeft(2 * pair));
}

void cSystemManagerMixerConfigurationDiscovery::NumberOfZonesAndZoneStereosAndZoneXOversChangedSlot()
{
    if (!mReceivedZoneLayout)
        return;
    const QList<int> items = mReceivedZoneLayout->value();
    const int expected = mMixes + mMixes / 2 + 2;
    // What the unit sends is not trusted to fit the lists: missing items read as 0, and no more
    // zones than mixes.
    if (items.size() < expected || items.value(0) > mMixes)
        DEBUG_ERR_TRACE("Zone layout of %d items (%d zones) for %d mixes: fitted", items.size(), items.value(0),
                        mMixes);
    // GetMixNumberForXOver and the spare count work from this number, so it is held within the
    // mixes before it is stored.
    const int zones = std::clamp(items.value(0), 0, mMixes);
    QList<int> ways;
    for (int zone = 0; zone < mMixes; ++zone)
        ways.append(items.value(1 + zone));
    QList<bool> stereo;
    for (int pair = 0; pair < mMixes / 2; ++pair)
        stereo.append(items.value(1 + mMixes + pair) != 0);

    // Compared before the stored values are overwritten. A change of stereo flags alone leaves
    // this false, yet the listener is still called.
    const bool changed = zones != mNumberOfZones || ways != mXOverWays;
    const int previousZones = mNumberOfZones;
    mNumberOfZones = zones;
    mXOverWays = ways;

    // Zones fill the first mixes and ways follow. With two mono zones of 2 and 1 ways, zone 0
    // starts at mix 2 and zone 1 at mix 4, so mixes 2 and 3 map to zone 0 and mix 4 to zone 1.
    int nextMix = zones;
    for (int zone = 0; zone < mMixes; ++zone) {
        mFirstXOverMix[zone] = nextMix;
        // A right zone reserves as many mixes as its left zone, even if the unit reported another
        // count for it.
        const bool rightOfPair = zone % 2 == 1 && stereo[zone / 2];
        nextMix += rightOfPair ? ways[zone - 1] : ways[zone];
        mZoneOfMix[zone] = -1;
        mWayOfMix[zone] = -1;
    }
    // A separate pass, because the one above clears the entries as it goes and would wipe mixes
    // already assigned. GetMixNumberForXOver also needs the new zone count, ways and first mixes
    // stored by now.
    for (int zone = 0; zone < zones; ++zone) {
        for (int way = 0; way < ways[zone]; ++way) {
            const int mix = GetMixNumberForXOver(zone, way);
            if (mix < mMixes) {
                mZoneOfMix[mix] = zone;
                mWayOfMix[mix] = way;
            }
        }
    }
    mZoneStereoPairs = stereo;

    // Called once all lists and tables are updated, so the listener can query the new layout; the
    // old zone count survives only in this argument.
    mListener.ZonesMixConfigChanged(previousZones, changed);
    // The mixes may now carry other signals than the one being listened to.
    mListener.ClearMonitoringPoint();
}
