/*
 * Turns the block of one-byte scene flags into network messages and streams and back, and answers
 * whether flags are set or clear. One description of the serial order, built from the Serial
 * templates, is walked by visitors that count, write or read flags, so lengths and both directions
 * follow from the same walk. Resets, comparisons and searches bypass that walk and treat the block
 * as raw bytes, which depends on the layout asserted below. Message functions share a caller-held
 * position that moves on only after a section succeeds. The stream form adds a version, and flags
 * newer than the version read are filled in as set.
 */
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/DeviceRead.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QByteArray>
#include <QtCore/QIODevice>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

// The block is compared, copied and reset as one piece of memory, and its sections sit at fixed
// offsets that other code reads by.
static_assert(sizeof(bool) == 1, "one byte per flag");
// Equal size and flag count prove that a struct has no padding. Without that, memcmp, memchr and
// the byte-wise resets would touch bytes that are not flags. For an input the count is 12 single
// flags plus 3 * 64 crosspoint flags, 204.
static_assert(sizeof(sInputSceneSafeRecallFilter) == sInputSceneSafeRecallFilter::kNumberOfFlags, "");
static_assert(sizeof(sMixSceneSafeRecallFilter) == sMixSceneSafeRecallFilter::kNumberOfFlags, "");
static_assert(sizeof(sGroupSceneSafeRecallFilter) == sGroupSceneSafeRecallFilter::kNumberOfFlags, "");
static_assert(sizeof(sIOSceneSafeRecallFilter) == sIOSceneSafeRecallFilter::kNumberOfFlags, "");
static_assert(sizeof(sIPControllersSceneSafeRecallFilter) == sIPControllersSceneSafeRecallFilter::kNumberOfFlags, "");
static_assert(sizeof(sGPIOControllerSceneSafeRecallFilter) == sGPIOControllerSceneSafeRecallFilter::kNumberOfFlags, "");
static_assert(sizeof(sChannelMapperSceneSafeRecallFilter) == sChannelMapperSceneSafeRecallFilter::kNumberOfFlags, "");
static_assert(sizeof(sOtherSceneSafeRecallFilter) == sOtherSceneSafeRecallFilter::kNumberOfFlags, "");
static_assert(sizeof(sANCSceneSafeRecallFilter) == sANCSceneSafeRecallFilter::kNumberOfFlags, "");
static_assert(sizeof(sExpanderControlSceneSafeRecallFilter) == sExpanderControlSceneSafeRecallFilter::kNumberOfFlags,
              "");
// The sections themselves must join without gaps too, because CountedHas searches across several
// of them in one pass.
static_assert(sizeof(cUnitSceneSafesOrRecallFilter) == cUnitSceneSafesOrRecallFilter::kNumberOfFlags, "");
// Each offset is the sum of the sections before it: 64 inputs of 204 bytes end at 13056, and 64
// mixes of 302 bytes add 19328, which puts the groups at 32384. Resizing or moving a section
// shifts all offsets after it.
static_assert(offsetof(cUnitSceneSafesOrRecallFilter, mMixFilters) == 13056, "");
static_assert(offsetof(cUnitSceneSafesOrRecallFilter, mGroupFilters) == 32384, "");
static_assert(offsetof(cUnitSceneSafesOrRecallFilter, mUnitMicPreFilters) == 32480, "");
static_assert(offsetof(cUnitSceneSafesOrRecallFilter, mTetherIOFilters) == 32492, "");
static_assert(offsetof(cUnitSceneSafesOrRecallFilter, mPortBIOFilters) == 32620, "");
static_assert(offsetof(cUnitSceneSafesOrRecallFilter, mIPControllersFilter) == 32748, "");
static_assert(offsetof(cUnitSceneSafesOrRecallFilter, mGPIOControllerFilters) == 32860, "");
static_assert(offsetof(cUnitSceneSafesOrRecallFilter, mChannelMapperFilter) == 32988, "");
static_assert(offsetof(cUnitSceneSafesOrRecallFilter, mOtherFilter) == 32991, "");
static_assert(offsetof(cUnitSceneSafesOrRecallFilter, mANCFilter) == 33029, "");
static_assert(offsetof(cUnitSceneSafesOrRecallFilter, mExpanderControlFilter) == 33093, "");

namespace {

// ---------------------------------------------------------------------------------------------
// Serial order: every flag of a section in the order of the network form and the stream body,
// each with the first stream version that holds it. One description serves every reader and
// writer; a visitor gets (flag, since version) and works on const flags for the writers.

constexpr int kAllVersions = 1;
// The highest number here matches kStreamVersion. A flag added to the stream needs a new number
// and a raised kStreamVersion; giving it an existing number would change the length expected for
// streams already written with that version.
constexpr int kSinceEchoCancellers = 2; // zone echo-canceller triples, expander-control section
constexpr int kSinceFrontPanel = 3;     // brightness, front-panel button pairs
constexpr int kSinceRoomCombining = 4;  // room combiner settings and dividers
constexpr int kSinceRQBControllers = 5; // the RQB remote controllers

// Serial order differs from memory order here. In memory all 64 levels come first, then all on
// flags, then all mutes; in serial form the three flags of one zone stand together. Zone index 1
// therefore takes serial bytes 15, 16 and 17 of the input, while its mXPtOn flag lies at memory
// offset 77. A plain memcpy of the struct would scramble the crosspoints.
template <typename tFilter, typename tVisit>
void SerialInput(tFilter& f, tVisit& visit)
{
    visit(f.mTrim, kAllVersions);
    visit(f.mStereoImage, kAllVersions);
    visit(f.mGate, kAllVersions);
    visit(f.mPEQ, kAllVersions);
    visit(f.mCompressor, kAllVersions);
    visit(f.mDelay, kAllVersions);
    visit(f.mLevel, kAllVersions);
    visit(f.mMute, kAllVersions);
    visit(f.mNameAndColour, kAllVersions);
    visit(f.mInserts, kAllVersions);
    visit(f.mDirectOutput, kAllVersions);
    visit(f.mGroupAssigns, kAllVersions);
    for (int zone = 0; zone < sInputSceneSafeRecallFilter::kNumberOfZones; ++zone) {
        visit(f.mXPtLevel[zone], kAllVersions);
        visit(f.mXPtOn[zone], kAllVersions);
        visit(f.mXPtMute[zone], kAllVersions);
    }
}

// The crosspoints are interleaved by zone as for inputs, and the echo-canceller flags by
// canceller. The 14 single flags and 64 zone triples fill serial bytes 0 to 205, so canceller
// index k starts at 206 + 3 * k when the version holds these flags.
template <typename tFilter, typename tVisit>
void SerialMix(tFilter& f, tVisit& visit)
{
    visit(f.mPriorityInputs, kAllVersions);
    visit(f.mInserts, kAllVersions);
    visit(f.mPEQ, kAllVersions);
    visit(f.mGEQ, kAllVersions);
    visit(f.mCompressor, kAllVersions);
    visit(f.mDelay, kAllVersions);
    visit(f.mLimiter, kAllVersions);
    visit(f.mLevel, kAllVersions);
    visit(f.mMute, kAllVersions);
    visit(f.mBalance, kAllVersions);
    visit(f.mNameAndColour, kAllVersions);
    visit(f.mSourceSelector, kAllVersions);
    visit(f.mGroupAssigns, kAllVersions);
    visit(f.mSpeakerProcessing, kAllVersions);
    for (int zone = 0; zone < sMixSceneSafeRecallFilter::kNumberOfZones; ++zone) {
        visit(f.mZoneXPtLevel[zone], kAllVersions);
        visit(f.mZoneXPtOn[zone], kAllVersions);
        visit(f.mZoneXPtMute[zone], kAllVersions);
    }
    for (int canceller = 0; canceller < sMixSceneSafeRecallFilter::kNumberOfEchoCancellers; ++canceller) {
        visit(f.mAECSend[canceller], kSinceEchoCancellers);
        visit(f.mAECOn[canceller], kSinceEchoCancellers);
        visit(f.mAECMute[canceller], kSinceEchoCancellers);
    }
}

// For arrays whose serial order is their memory order; one since value applies to the whole array.
template <typename tFlags, typename tVisit>
void SerialFlags(tFlags& flags, int since, tVisit& visit)
{
    for (auto& flag : flags)
        visit(flag, since);
}

// The versions are mixed within this section: flags of version 3 and 4 stand between flags of
// version 1. An older stream simply lacks those bytes, so the later flags move forward in it.
template <typename tFilter, typename tVisit>
void SerialOther(tFilter& f, tVisit& visit)
{
    visit(f.mIOPortSetup, kAllVersions);
    visit(f.mOutputPolarity, kAllVersions);
    visit(f.mAMM, kAllVersions);
    visit(f.mPriorityInputSettings, kAllVersions);
    visit(f.mReserved, kAllVersions);
    visit(f.mFrontPanelBrightness, kSinceFrontPanel);
    visit(f.mRoomCombinerSettings, kSinceRoomCombining);
    visit(f.mRoomCombineDividers, kSinceRoomCombining);
    SerialFlags(f.mUnitGPI, kAllVersions, visit);
    SerialFlags(f.mUnitGPO, kAllVersions, visit);
    SerialFlags(f.mLevelSensingSwitch, kAllVersions, visit);
    // Switch and LED of one button stand next to each other in serial form, although memory keeps
    // two separate arrays of eight.
    for (int button = 0; button < 8; ++button) {
        visit(f.mFrontPanelButtonSwitch[button], kSinceFrontPanel);
        visit(f.mFrontPanelButtonLED[button], kSinceFrontPanel);
    }
}

// The sections of the block, in the order of its serial form.
enum eSection
{
    // Must stay the first section: the whole-block reader handles it separately with the length
    // check for the entire block, then loops from eMixes on.
    eInputs,
    eMixes,
    eGroups,
    eUnitMicPres,
    eTetherIO,
    ePortBIO,
    eIPControllers,
    eGPIOControllers,
    eChannelMapper,
    eOther,
    eANC,
    eExpanderModule,
    kNumberOfSections
};

// tBlock is deduced as const for writers and counters and as non-const for readers, so a single
// walk serves both. The visitor is taken by reference because it carries state, such as the moving
// byte pointer, from flag to flag.
template <typename tBlock, typename tVisit>
void SerialSection(tBlock& b, eSection section, tVisit& visit)
{
    switch (section) {
    case eInputs:
        for (auto& f : b.mInputFilters)
            SerialInput(f, visit);
        break;
    case eMixes:
        for (auto& f : b.mMixFilters)
            SerialMix(f, visit);
        break;
    case eGroups:
        for (auto& f : b.mGroupFilters) {
            visit(f.mLevel, kAllVersions);
            visit(f.mMute, kAllVersions);
            visit(f.mNameAndColour, kAllVersions);
        }
        break;
    case eUnitMicPres:
        for (auto& f : b.mUnitMicPreFilters)
            visit(f.mPreamp, kAllVersions);
        break;
    case eTetherIO:
        for (auto& f : b.mTetherIOFilters)
            visit(f.mPreamp, kAllVersions);
        break;
    case ePortBIO:
        for (auto& f : b.mPortBIOFilters)
            visit(f.mPreamp, kAllVersions);
        break;
    case eIPControllers:
        // The order of these four arrays is part of the network and stream forms. The RQB flags
        // come last and only exist in streams from version 5.
        SerialFlags(b.mIPControllersFilter.mRQC, kAllVersions, visit);
        SerialFlags(b.mIPControllersFilter.mRQD, kAllVersions, visit);
        SerialFlags(b.mIPControllersFilter.mRQA, kAllVersions, visit);
        SerialFlags(b.mIPControllersFilter.mRQB, kSinceRQBControllers, visit);
        break;
    case eGPIOControllers:
        for (auto& f : b.mGPIOControllerFilters) {
            SerialFlags(f.mGPI, kAllVersions, visit);
            SerialFlags(f.mGPO, kAllVersions, visit);
        }
        break;
    case eChannelMapper:
        visit(b.mChannelMapperFilter.mInputPatchbay, kAllVersions);
        visit(b.mChannelMapperFilter.mInsertPatchbay, kAllVersions);
        visit(b.mChannelMapperFilter.mOutputPatchbay, kAllVersions);
        break;
    case eOther: SerialOther(b.mOtherFilter, visit); break;
    case eANC: SerialFlags(b.mANCFilter.mANC, kAllVersions, visit); break;
    case eExpanderModule: SerialFlags(b.mExpanderControlFilter.mFlags, kSinceEchoCancellers, visit); break;
    default: break;
    }
}

// Used for the stream form, where all sections follow one another without lengths or markers
// between them. A reader can only find a section by walking those before it.
template <typename tBlock, typename tVisit>
void SerialAll(tBlock& b, tVisit& visit)
{
    for (int section = 0; section < kNumberOfSections; ++section)
        SerialSection(b, eSection(section), visit);
}

/// Bytes of a section's network form (all its flags).
int SectionLength(eSection section)
{
    // Counted once, on the first call, by running the serial walk over a temporary block, so a
    // length cannot drift from what the readers and writers really visit. The block is on the heap
    // because it takes more than 33,000 bytes.
    static const std::array<int, kNumberOfSections> lengths = [] {
        std::array<int, kNumberOfSections> counted{};
        const auto block = std::make_unique<cUnitSceneSafesOrRecallFilter>();
        for (int section = 0; section < kNumberOfSections; ++section) {
            int count = 0;
            // The since version is ignored: a message carries no version and holds every flag.
            auto visit = [&count](const bool&, int) { ++count; };
            SerialSection(static_cast<const cUnitSceneSafesOrRecallFilter&>(*block), eSection(section), visit);
            counted[size_t(section)] = count;
        }
        return counted;
    }();
    return lengths[size_t(section)];
}

// ---------------------------------------------------------------------------------------------

bool WriteSection(const cUnitSceneSafesOrRecallFilter& block, eSection section, cVNNetMessage& message, int& position)
{
    const int length = SectionLength(section);
    // The length is subtracted from the message size rather than added to position, so a huge
    // position cannot overflow the sum. With 100 bytes and a section of 3, position 97 fits
    // exactly and 98 is refused; a section longer than the message gives a negative limit and is
    // refused at any position.
    if (position < 0 || position > message.GetLength() - length) {
        DEBUG_ERR_TRACE("SceneSafesOrRecallFilter of %d bytes does not fit a message of %d bytes at %d", length,
                        message.GetLength(), position);
        return false;
    }
    UBYTE* out = message.GetDataBuffer() + position;
    // The pointer is captured by reference so that it advances across the whole walk. Each flag is
    // written as exactly 0 or 1, the two values a reader accepts without counting damage.
    auto visit = [&out](const bool& flag, int) { *out++ = flag ? 1 : 0; };
    SerialSection(block, section, visit);
    position += length;
    return true;
}

/// A flag's byte: 0 and 1 as they are, any other byte true and counted, so that a damaged block
/// is reported once rather than once per byte.
bool TakeFlag(UBYTE byte, int& badBytes)
{
    // Turning each byte into a real bool also keeps the block searchable: HasByte looks for the
    // exact bytes 0 and 1 and would miss a stored 7.
    if (byte > 1)
        ++badBytes;
    return byte != 0;
}

// Does nothing for a count of zero, so callers may call it after each read, including a refused
// one that took no bytes.
void ReportBadFlagBytes(int badBytes, int length)
{
    if (badBytes > 0)
        DEBUG_ERR_TRACE("Damaged SceneSafesOrRecallFilter: %d of %d bytes neither 0 nor 1, taken as set", badBytes,
                        length);
}

/// Reads one section, counting the bytes that are neither 0 nor 1 into badBytes (not reported).
bool ReadSection(cUnitSceneSafesOrRecallFilter& block, eSection section, const cVNNetMessage& message, int& position,
                 int wholeLength, int& badBytes)
{
    // The whole is checked first when the whole block is read, so that a short message changes
    // no section at all.
    if (position < 0 || position > message.GetLength() - wholeLength) {
        // The reported remainder is clamped to stay sensible for a position outside the message:
        // 100 bytes read at position 120 report 0, not -20.
        DEBUG_ERR_TRACE("Truncated SceneSafesOrRecallFilter (Expected %d, got %d)", wholeLength,
                        std::max(0, message.GetLength() - std::max(0, position)));
        return false;
    }
    const UBYTE* in = message.GetDataBuffer() + position;
    auto visit = [&in, &badBytes](bool& flag, int) { flag = TakeFlag(*in++, badBytes); };
    SerialSection(block, section, visit);
    // Advances by the section's own length, not by wholeLength, so that the next section starts
    // where this one ended.
    position += SectionLength(section);
    return true;
}

/// One section on its own, its bad bytes reported once.
bool ReadSection(cUnitSceneSafesOrRecallFilter& block, eSection section, const cVNNetMessage& message, int& position)
{
    int badBytes = 0;
    // Passing the section's own length as the whole length limits the check to this section; bytes
    // missing after it do not matter.
    const bool read = ReadSection(block, section, message, position, SectionLength(section), badBytes);
    ReportBadFlagBytes(badBytes, SectionLength(section));
    return read;
}

// An empty range has neither value. The search relies on a bool being one byte that holds 0 or 1.
bool HasByte(const void* bytes, size_t length, bool value)
{
    return length > 0 && std::memchr(bytes, value ? 1 : 0, length) != nullptr;
}

/// Whether any flag of the object is set (value true) or clear (value false).
template <typename tSection>
bool SectionHas(const tSection& section, bool value)
{
    return HasByte(&section, sizeof section, value);
}

// Skips mStereoImage for a mono input by testing mTrim alone and then searching from mGate, the
// third byte, to the end. This depends on those three fields staying first and in this order.
bool InputHas(const sInputSceneSafeRecallFilter& f, bool stereo, bool value)
{
    if (HasByte(&f.mTrim, 1, value) || (stereo && HasByte(&f.mStereoImage, 1, value)))
        return true;
    const size_t rest = offsetof(sInputSceneSafeRecallFilter, mGate);
    return HasByte(reinterpret_cast<const UBYTE*>(&f) + rest, sizeof f - rest, value);
}

/// Whether any flag that counts for the configuration has this value.
bool CountedHas(const cUnitSceneSafesOrRecallFilter& block, const cMixerConfigurationBase& configuration, bool value)
{
    // The configuration's pair tables end at its own channel counts: pairs beyond them are mono.
    for (int input = 0; input < cUnitSceneSafesOrRecallFilter::kNumberOfInputs;) {
        // Only an even input can begin a pair. If pair 0 is stereo, input 0 is tested with its
        // stereo image and input 1 is skipped; if pair 1 is mono, inputs 2 and 3 are both tested,
        // each without the stereo image.
        const bool stereo = input % 2 == 0 && configuration.IsInputStereoPair(input / 2);
        if (InputHas(block.mInputFilters[input], stereo, value))
            return true;
        input += stereo ? 2 : 1;
    }
    // The configured zone count is capped at the 64 mix filters the block holds, so a larger
    // configuration cannot index past the array. Inputs have no such limit: all 64 count, whatever
    // the configuration.
    const int zones = std::min<int>(configuration.GetNumberOfZones(), cUnitSceneSafesOrRecallFilter::kNumberOfMixes);
    for (int zone = 0; zone < zones;) {
        const bool stereo = zone % 2 == 0 && configuration.IsZoneStereoPair(zone / 2);
        if (SectionHas(block.mMixFilters[zone], value))
            return true;
        // The second zone of a stereo pair is skipped entirely, so its flags may differ from the
        // first zone's without affecting the answer.
        zone += stereo ? 2 : 1;
    }
    // The groups and everything behind them are contiguous, so one search covers the last 773
    // bytes (33157 - 32384). That includes flags such as mReserved and the expander flags beyond
    // the echo-canceller channels.
    const size_t rest = offsetof(cUnitSceneSafesOrRecallFilter, mGroupFilters);
    return HasByte(reinterpret_cast<const UBYTE*>(&block) + rest, sizeof block - rest, value);
}

} // namespace

// ---------------------------------------------------------------------------------------------

void sInputSceneSafeRecallFilter::Reset()
{
    // Writes the byte 1, which is true, into every flag. The cast to void pointer tells the
    // compiler that overwriting an object with a constructor is intended.
    std::memset(static_cast<void*>(this), 1, sizeof *this);
}
bool sInputSceneSafeRecallFilter::AreAnyFiltersSet(bool stereo) const
{
    return InputHas(*this, stereo, true);
}
// All are set exactly when no counted flag is clear. For a mono input a clear stereo image
// therefore does not make this false.
bool sInputSceneSafeRecallFilter::AreAllFiltersSet(bool stereo) const
{
    return !InputHas(*this, stereo, false);
}

void sMixSceneSafeRecallFilter::Reset()
{
    std::memset(static_cast<void*>(this), 1, sizeof *this);
}
bool sMixSceneSafeRecallFilter::AreAnyFiltersSet() const
{
    return SectionHas(*this, true);
}
bool sMixSceneSafeRecallFilter::AreAllFiltersSet() const
{
    // Searching for a clear flag can stop at the first one found, so no separate pass over the
    // named fields is needed. The other sections use the same test.
    return !SectionHas(*this, false);
}

void sGroupSceneSafeRecallFilter::Reset()
{
    std::memset(static_cast<void*>(this), 1, sizeof *this);
}
bool sGroupSceneSafeRecallFilter::AreAnyFiltersSet() const
{
    return SectionHas(*this, true);
}
bool sGroupSceneSafeRecallFilter::AreAllFiltersSet() const
{
    return !SectionHas(*this, false);
}

void sIOSceneSafeRecallFilter::Reset()
{
    // The struct is a single flag, so a plain assignment does what the byte fill does elsewhere.
    mPreamp = true;
}

void sIPControllersSceneSafeRecallFilter::Reset()
{
    // Covers the four controller arrays together, 16 + 16 + 64 + 16 flags.
    std::memset(static_cast<void*>(this), 1, sizeof *this);
}
bool sIPControllersSceneSafeRecallFilter::AreAnyFiltersSet() const
{
    return SectionHas(*this, true);
}
bool sIPControllersSceneSafeRecallFilter::AreAllFiltersSet() const
{
    return !SectionHas(*this, false);
}

void sGPIOControllerSceneSafeRecallFilter::Reset()
{
    std::memset(static_cast<void*>(this), 1, sizeof *this);
}
bool sGPIOControllerSceneSafeRecallFilter::AreAnyFiltersSet() const
{
    return SectionHas(*this, true);
}
bool sGPIOControllerSceneSafeRecallFilter::AreAllFiltersSet() const
{
    return !SectionHas(*this, false);
}

void sChannelMapperSceneSafeRecallFilter::Reset()
{
    std::memset(static_cast<void*>(this), 1, sizeof *this);
}
bool sChannelMapperSceneSafeRecallFilter::AreAnyFiltersSet() const
{
    return SectionHas(*this, true);
}
bool sChannelMapperSceneSafeRecallFilter::AreAllFiltersSet() const
{
    return !SectionHas(*this, false);
}

void sOtherSceneSafeRecallFilter::Reset()
{
    // Sets mReserved as well, so a clear mReserved in received data is enough to make
    // AreAllFiltersSet() false until the next reset.
    std::memset(static_cast<void*>(this), 1, sizeof *this);
}
bool sOtherSceneSafeRecallFilter::AreAnyFiltersSet() const
{
    return SectionHas(*this, true);
}
bool sOtherSceneSafeRecallFilter::AreAllFiltersSet() const
{
    return !SectionHas(*this, false);
}

void sANCSceneSafeRecallFilter::Reset()
{
    std::memset(static_cast<void*>(this), 1, sizeof *this);
}
bool sANCSceneSafeRecallFilter::AreAnyFiltersSet() const
{
    return SectionHas(*this, true);
}
bool sANCSceneSafeRecallFilter::AreAllFiltersSet() const
{
    return !SectionHas(*this, false);
}

void sExpanderControlSceneSafeRecallFilter::Reset()
{
    // All 64 flags are set, not just the 12 of the echo-canceller channels.
    std::memset(static_cast<void*>(this), 1, sizeof *this);
}
bool sExpanderControlSceneSafeRecallFilter::AreAnyFiltersSet() const
{
    return SectionHas(*this, true);
}
bool sExpanderControlSceneSafeRecallFilter::AreAllFiltersSet() const
{
    return !SectionHas(*this, false);
}

// ---------------------------------------------------------------------------------------------

void cUnitSceneSafesOrRecallFilter::Reset()
{
    // During construction the members have already reset themselves; this fill is what restores
    // the state when Reset() is called later.
    std::memset(static_cast<void*>(this), 1, sizeof *this);
}

bool cUnitSceneSafesOrRecallFilter::AreAnyFiltersSet(const cMixerConfigurationBase& configuration) const
{
    return CountedHas(*this, configuration, true);
}

// Not the opposite of AreAnyFiltersSet: with some counted flags set and others clear, that one is
// true and this one false.
bool cUnitSceneSafesOrRecallFilter::AreAllFiltersSet(const cMixerConfigurationBase& configuration) const
{
    return !CountedHas(*this, configuration, false);
}

// Compares all flags, including those CountedHas leaves out. Two blocks can therefore give the
// same answers for a configuration and still be unequal, for instance when only the stereo image
// of a mono input differs.
bool cUnitSceneSafesOrRecallFilter::operator==(const cUnitSceneSafesOrRecallFilter& other) const
{
    return std::memcmp(this, &other, sizeof *this) == 0;
}

bool cUnitSceneSafesOrRecallFilter::AddSceneSafesOrRecallFilterToVNNetMessage(cVNNetMessage& message,
                                                                              int& position) const
{
    // The whole first: a message too short for it gets none of it.
    if (position < 0 || position > message.GetLength() - kNumberOfFlags) {
        DEBUG_ERR_TRACE("SceneSafesOrRecallFilter of %d bytes does not fit a message of %d bytes at %d", kNumberOfFlags,
                        message.GetLength(), position);
        return false;
    }
    // The check above covers the sum of the section lengths, so the individual writes cannot run
    // out of room and their results need no test. Each one moves position on to the start of the
    // next section.
    for (int section = 0; section < kNumberOfSections; ++section)
        WriteSection(*this, eSection(section), message, position);
    return true;
}

bool cUnitSceneSafesOrRecallFilter::GetSceneSafesOrRecallFilterFromVNNetMessage(const cVNNetMessage& message,
                                                                                int& position)
{
    int badBytes = 0;
    // The first section is read with the length of the entire block, so a short message is refused
    // before any flag or position changes. After that the remaining reads are known to fit, and
    // their results are not tested.
    if (!ReadSection(*this, eInputs, message, position, kNumberOfFlags, badBytes))
        return false;
    for (int section = eMixes; section < kNumberOfSections; ++section)
        ReadSection(*this, eSection(section), message, position, SectionLength(eSection(section)), badBytes);
    // One report for the whole block, since badBytes was summed over all sections.
    ReportBadFlagBytes(badBytes, kNumberOfFlags);
    return true;
}

// Defines the writer and reader of one section. Calling all twelve writers in section order yields
// the same bytes as the whole-block writer. Calling the twelve readers is not equivalent on short
// data: each checks only its own length, so sections read before the shortage stay changed.
#define SECTION_FORMS(name, section)                                                                                   \
    bool cUnitSceneSafesOrRecallFilter::Add##name##SceneSafesOrRecallFilterToVNNetMessage(cVNNetMessage& message,      \
                                                                                          int& position) const         \
    {                                                                                                                  \
        return WriteSection(*this, section, message, position);                                                        \
    }                                                                                                                  \
    bool cUnitSceneSafesOrRecallFilter::Get##name##SceneSafesOrRecallFilterFromVNNetMessage(                           \
        const cVNNetMessage& message, int& position)                                                                   \
    {                                                                                                                  \
        return ReadSection(*this, section, message, position);                                                         \
    }

// The first argument becomes part of the method names declared in the header, the second selects
// the section; a mismatch between them would compile and silently use the wrong flags.
SECTION_FORMS(Input, eInputs)
SECTION_FORMS(Mix, eMixes)
SECTION_FORMS(Group, eGroups)
SECTION_FORMS(UnitMicPre, eUnitMicPres)
SECTION_FORMS(TetherIO, eTetherIO)
SECTION_FORMS(PortBIO, ePortBIO)
SECTION_FORMS(IPController, eIPControllers)
SECTION_FORMS(GPIOController, eGPIOControllers)
SECTION_FORMS(ChannelMapper, eChannelMapper)
SECTION_FORMS(Other, eOther)
SECTION_FORMS(ANC, eANC)
SECTION_FORMS(ExpanderModule, eExpanderModule)

#undef SECTION_FORMS

int cUnitSceneSafesOrRecallFilter::GetStreamReadLength(UBYTE version)
{
    // Keeps the index below inside the table; 0 doubles as the answer for an unknown version,
    // since every known version has at least its sentinel byte.
    if (version == 0 || version > kStreamVersion)
        return 0;
    static const std::array<int, kStreamVersion + 1> lengths = [] {
        std::array<int, kStreamVersion + 1> counted{};
        const auto block = std::make_unique<cUnitSceneSafesOrRecallFilter>();
        auto visit = [&counted](const bool&, int since) {
            // A flag counts for its first version and all later ones: one introduced in version 3
            // adds to the lengths of versions 3, 4 and 5.
            for (int held = since; held <= kStreamVersion; ++held)
                ++counted[size_t(held)];
        };
        SerialAll(static_cast<const cUnitSceneSafesOrRecallFilter&>(*block), visit);
        // The resulting lengths for versions 1 to 5 are 26915, 33123, 33140, 33142 and 33158.
        // Version 2 grows most, by 64 * 96 echo-canceller flags and 64 expander flags.
        for (int& length : counted)
            ++length; // the sentinel
        return counted;
    }();
    return lengths[version];
}

bool cUnitSceneSafesOrRecallFilter::WriteStream(QIODevice& device) const
{
    // The two extra bytes are the version and the sentinel, 33159 in total. The buffer can start
    // uninitialized because the version, the walk and the sentinel together fill every byte.
    QByteArray bytes(kNumberOfFlags + 2, Qt::Uninitialized);
    char* out = bytes.data();
    *out++ = char(kStreamVersion);
    auto visit = [&out](const bool& flag, int) { *out++ = char(flag ? 1 : 0); };
    SerialAll(*this, visit);
    *out = char(kStreamSentinel);
    // A failed write returns -1 and a partial one a smaller count; both give false. Bytes the
    // device already accepted are not taken back.
    return device.write(bytes) == bytes.size();
}

bool cUnitSceneSafesOrRecallFilter::ReadStream(QIODevice& device)
{
    char versionByte = 0;
    // This byte is consumed from the device even when the version then turns out to be unknown.
    if (device.read(&versionByte, 1) != 1) {
        DEBUG_ERR_TRACE("Truncated SceneSafesOrRecallFilter (Expected %d, got %d)", 1, 0);
        return false;
    }
    const UBYTE version = UBYTE(versionByte);
    const int length = GetStreamReadLength(version);
    // Without a known length the end of the body cannot be found, so nothing after the version
    // byte is read.
    if (length == 0) {
        DEBUG_ERR_TRACE("Unknown scene safes version: %d", version);
        return false;
    }
    // All of it before any flag changes: a short stream leaves the block as it was.
    const QByteArray body = ReadAtMost(device, length);
    if (body.size() < length) {
        DEBUG_ERR_TRACE("Truncated SceneSafesOrRecallFilter (Expected %d, got %d)", length, int(body.size()));
        return false;
    }
    const UBYTE* in = reinterpret_cast<const UBYTE*>(body.constData());
    int badBytes = 0;
    auto visit = [&in, &badBytes, version](bool& flag, int since) {
        // A flag the version lacks is set without consuming a byte, which keeps the pointer
        // aligned with the flags that are present. Reading version 4, for example, sets the 16 RQB
        // flags and takes all others from the stream.
        if (since > version) {
            flag = true;
            return;
        }
        flag = TakeFlag(*in++, badBytes);
    };
    SerialAll(*this, visit);
    ReportBadFlagBytes(badBytes, length - 1); // the flags, without the sentinel
    // The walk consumed exactly length - 1 bytes, so the pointer now stands on the last byte of
    // the body. By this point the flags have been replaced; a caller that must keep the old block
    // on this failure has to read into a copy.
    if (*in != kStreamSentinel) {
        DEBUG_ERR_TRACE("Unexpected safes sentinel = %d", *in);
        return false;
    }
    return true;
}

// The operators return the device for chaining and pass on no result. Code that has to know
// whether the block was written or read completely should call WriteStream or ReadStream directly.
QIODevice& operator<<(QIODevice& device, const cUnitSceneSafesOrRecallFilter& filter)
{
    filter.WriteStream(device);
    return device;
}

QIODevice& operator>>(QIODevice& device, cUnitSceneSafesOrRecallFilter& filter)
{
    filter.ReadStream(device);
    return device;
}
