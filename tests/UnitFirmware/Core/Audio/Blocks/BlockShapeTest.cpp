/*
 * Checks two rules on real audio blocks and their drivers. The first suite sends a payload too
 * short for its method and expects a trace line, no message to subscribers and an unchanged
 * status. The second builds a driver twice under one name and expects the registry to know its
 * block exactly as long as the driver exists. Both suites take factories that build on the bench's
 * store and return an sMadeBlock, so a test body handles blocks and drivers of different types
 * alike.
 */
#include "UnitFirmware/Core/Audio/Blocks/Delay.h"
#include "UnitFirmware/Core/Audio/Blocks/DelaySettings.h"
#include "UnitFirmware/Core/Audio/Blocks/DirectOutput.h"
#include "UnitFirmware/Core/Audio/Blocks/Limiter.h"
#include "UnitFirmware/Core/Audio/Blocks/ZerodBInput.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"

#include <functional>
#include <type_traits>

// Rules every block shares, checked on each block kind.

namespace {

using vntest::cBlockTestBench;
using vntest::cTraceCapture;
using vntest::tBytes;

/// A block and whatever owns it (its driver, for blocks that have one).
struct sMadeBlock
{
    // The void pointer keeps the deleter of the concrete type, so clearing it still destroys the
    // real object. mBlock and mDriver point into that object and are valid only while mOwner is
    // held.
    std::shared_ptr<void> mOwner;
    cNetObject* mBlock = nullptr;
    const cAudioDriver* mDriver = nullptr; // the owner, when it is the block's driver
};
using tMakeBlock = std::function<sMadeBlock(cNonVolatileStorageManager&)>;

// Builds a tObject, moves it into shared ownership and fills in whichever raw pointers its base
// classes allow. An object that is a block itself comes back complete. A factory for a driver must
// set mBlock afterwards from the driver's getter.
template <typename tObject, typename... tArgs>
sMadeBlock Own(tArgs&&... args)
{
    std::shared_ptr<tObject> object(MakeNetObject<tObject>(std::forward<tArgs>(args)...).release());
    sMadeBlock made;
    made.mOwner = object;
    if constexpr (std::is_base_of<cNetObject, tObject>::value)
        made.mBlock = object.get();
    if constexpr (std::is_base_of<cAudioDriver, tObject>::value)
        made.mDriver = object.get();
    return made;
}

struct sShortCase
{
    const char* name;
    tMakeBlock make;
    UWORD method;
    tBytes payload;
};

// GoogleTest finds this through the namespace of its argument, so it has to stay beside
// sShortCase; failures then show the case's name.
void PrintTo(const sShortCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShortMessage : public cBlockTestBench, public ::testing::WithParamInterface<sShortCase>
{
protected:
    // Destroys the block while the bench's store and framework still exist.
    void TearDown() override { mMade = {}; }
    sMadeBlock mMade;
};

TEST_P(ShortMessage, IsReportedAndChangesNothing)
{
    const sShortCase& c = GetParam();
    mMade = c.make(*mStore);
    ASSERT_TRUE(mMade.mBlock);
    cNetObject& block = *mMade.mBlock;
    // Subscribing without sync leaves mOther's record empty at the start, so whatever it holds
    // after the short message was caused by that message.
    for (UWORD index = 0; index < block.GetNumberOfParameters(); ++index)
        Subscribe(block, mOther, UWORD(PARAMETER_BASE + index));
    Send(block, M_ALL_GET_CURRENT_STORE, {}, mEditor);
    const std::vector<tBytes> before = Values(mEditor, M_REPLY_OK);

    cTraceCapture trace;
    Send(block, c.method, c.payload, mEditor);
    EXPECT_TRUE(trace.Stop().contains("Short message rejected"));
    EXPECT_TRUE(mOther.Received().empty());

    Send(block, M_ALL_GET_CURRENT_STORE, {}, mEditor);
    std::vector<tBytes> after = Values(mEditor, M_REPLY_OK);
    // mEditor keeps the replies from both queries, so the ones already counted in before are
    // dropped: with one reply per query, after holds two and keeps the second.
    after.erase(after.begin(), after.begin() + long(before.size()));
    EXPECT_EQ(after, before);
}

sMadeBlock MakeDelay(cNonVolatileStorageManager& store)
{
    sMadeBlock made = Own<cInputDelayDriver>("Delay, Input Channel 01", nullptr, UBYTE(0), store);
    // The cast back from void must name the very type given to Own, because the stored address is
    // that of this type and not of one of its bases.
    made.mBlock = static_cast<cInputDelayDriver*>(made.mOwner.get())->GetDelay();
    return made;
}
sMadeBlock MakeLimiter(cNonVolatileStorageManager& store)
{
    sMadeBlock made =
        Own<cLimiterDriver>("Limiter, Zone 01", store, nullptr, UWORD(0), UWORD(1), UWORD(2), UWORD(3), false);
    made.mBlock = static_cast<cLimiterDriver*>(made.mOwner.get())->GetLimiter();
    return made;
}
sMadeBlock MakeLimiterIntermediate(cNonVolatileStorageManager&)
{
    return Own<cLimiterIntermediate>("Limiter, ZoneChannel 01 - Intermediate", "Nowhere", nullptr);
}
sMadeBlock MakeSettings(cNonVolatileStorageManager& store)
{
    return Own<cDelaySettings>(store);
}
sMadeBlock MakeZerodB(cNonVolatileStorageManager&)
{
    return Own<cZerodBInput>();
}
sMadeBlock MakeDelayIntermediate(cNonVolatileStorageManager&)
{
    return Own<cDelayIntermediate>("Delay, Input Channel 01 - Intermediate", "Nowhere", nullptr);
}

// The payloads are either empty or end partway, for single parameters as well as for the whole
// status under method 10. A handler that stored the leading fields before noticing that the rest
// is absent would be caught by the status comparison whenever those fields differ from the block's
// own.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ShortMessage,
    ::testing::Values(sShortCase{"delay amount of one byte", MakeDelay, 0x1000, {0x01}},
                      sShortCase{"delay mute on change without payload", MakeDelay, 0x1002, {}},
                      sShortCase{"delay status of three bytes", MakeDelay, 10, {1, 0x01, 0xE0}},
                      sShortCase{"delay empty status", MakeDelay, 10, {}},
                      sShortCase{"delay settings temperature of one byte", MakeSettings, 0x1003, {0x90}},
                      sShortCase{"delay settings units without payload", MakeSettings, 0x1000, {}},
                      sShortCase{"delay settings status of five bytes", MakeSettings, 10, {1, 1, 1, 1, 0x90}},
                      sShortCase{"delay settings empty status", MakeSettings, 10, {}},
                      sShortCase{"zero dB gain of one byte", MakeZerodB, 0x1000, {0x80}},
                      sShortCase{"zero dB pad without payload", MakeZerodB, 0x1002, {}},
                      sShortCase{"delay intermediate amount of one byte", MakeDelayIntermediate, 0x1000, {0x01}},
                      sShortCase{"delay intermediate bypass without payload", MakeDelayIntermediate, 0x1001, {}},
                      sShortCase{"limiter threshold of one byte", MakeLimiter, 0x1000, {0x80}},
                      sShortCase{"limiter bypass without payload", MakeLimiter, 0x1003, {}},
                      sShortCase{"limiter status of seven bytes", MakeLimiter, 10, {1, 0, 0, 0x23, 0x28, 0x75, 0x30}},
                      sShortCase{"limiter intermediate release of one byte", MakeLimiterIntermediate, 0x1002, {0x75}}));

// A driver makes its block under the block's name and takes it out of the registry when it goes,
// so that a channel rebuilt over the same names (a mixer-configuration change) finds them free.
struct sDriverCase
{
    // Serves as the registry key as well as the label, so it must match the name inside the
    // factory letter for letter.
    const char* name;
    tMakeBlock make;
};

void PrintTo(const sDriverCase& c, std::ostream* os)
{
    *os << c.name;
}

class DriverOwnership : public cBlockTestBench, public ::testing::WithParamInterface<sDriverCase>
{
};

TEST_P(DriverOwnership, TheBlockLivesAsLongAsItsDriver)
{
    const sDriverCase& c = GetParam();
    // The second round repeats the first over the same name, which works only if the first driver
    // left the name free.
    for (int build = 0; build < 2; ++build) {
        sMadeBlock made = c.make(*mStore);
        ASSERT_TRUE(made.mBlock && made.mDriver);
        EXPECT_EQ(made.mDriver->GetAudioObject(), made.mBlock);
        EXPECT_EQ(gRegistryRouter->GetHandle(c.name), made.mBlock->GetHandle()) << "build " << build;
        // Drops the last reference, which destroys the driver at this point; the lookup that
        // follows must then find no handle.
        made = {};
        EXPECT_EQ(gRegistryRouter->GetHandle(c.name), cVNNetMessage::kNoHandle) << "build " << build;
    }
}

sMadeBlock MakeMixDelay(cNonVolatileStorageManager& store)
{
    sMadeBlock made = Own<cMixDelayDriver>("Mix Delay, Zone 01", nullptr, UBYTE(0), store, true);
    made.mBlock = static_cast<cMixDelayDriver*>(made.mOwner.get())->GetDelay();
    return made;
}
sMadeBlock MakeDirectOutput(cNonVolatileStorageManager& store)
{
    sMadeBlock made =
        Own<cDirectOutputDriver>("Direct Output, Input Channel 01", UBYTE(0), false, store, nullptr, UWORD(96));
    made.mBlock = static_cast<cDirectOutputDriver*>(made.mOwner.get())->GetDirectOutput();
    return made;
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverOwnership,
                         ::testing::Values(sDriverCase{"Delay, Input Channel 01", MakeDelay},
                                           sDriverCase{"Mix Delay, Zone 01", MakeMixDelay},
                                           sDriverCase{"Limiter, Zone 01", MakeLimiter},
                                           sDriverCase{"Direct Output, Input Channel 01", MakeDirectOutput}));

} // namespace
