// The copy and reset backend against fake unit objects in this process, the queue delivered on
// the test thread: popup numbers and shapes, the messages of a copy and a reset in their order,
// stereo targets, a missing target, a refused store, the GEQ reset by the form a zone runs, and
// the requests it refuses.
#include "SystemManager/Channels/CopyResetBackend.h"

#include "SystemManager/Core/GridSelectionBackend.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QVariant>

#include <gtest/gtest.h>

#include <functional>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace CopyResetBackendTest {
namespace {

using M = cCopyResetBackend;
using L = sCopyResetLocation;
using vntest::cFrameworkScope;

/// What every fake object saw, in one order: "name: method [payload byte 0]".
class cEventLog
{
public:
    // Takes the mutex, as Events and Clear do, so an entry logged on one thread cannot tear a read
    // made on another.
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back(event);
    }
    // Returns a copy taken under the lock. A reference would let the caller read the vector after
    // the lock is gone, while an object may still be adding to it.
    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEvents;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.clear();
    }

private:
    // Mutable because Events is const and still has to lock it.
    mutable std::mutex mMutex;
    std::vector<std::string> mEvents;
};

/// A unit object with a current store of one byte (its tag): it answers a get with its store (or
/// refuses it), takes a set, and logs each.
class cFakeStoreObject : public cNetObject
{
public:
    // The log is kept by reference, so it has to outlive the object. The tag is what a copy
    // carries: a target that logs "set 1" got its store from the object made with tag 1. With
    // refuse set, the object still logs the get but answers with a failure.
    cFakeStoreObject(const std::string& name, UBYTE tag, cEventLog& log, bool refuse = false)
        : cNetObject(name.c_str(), 0, false, false)
        , mName(name)
        , mTag(tag)
        , mLog(log)
        , mRefuse(refuse)
    {
    }
    // Unregisters here, while the members that EntrypointMessage uses still exist. They are
    // destroyed right after this body, before the base destructor runs.
    ~cFakeStoreObject() override { Unregister(); }

    void EntrypointMessage(cVNNetMessage& message) override
    {
        switch (message.GetMethod()) {
        case M_ALL_GET_CURRENT_STORE:
            mLog.Add(mName + ": get");
            AddressReplyTo(message, mRefuse ? M_REPLY_FAIL : M_REPLY_OK);
            // The reply message is a member used again for each get, so what an earlier answer
            // left in it is dropped first. A refusal therefore goes out with no payload at all.
            mReplyMessage.SetLength(0);
            if (!mRefuse) {
                // Two bytes, so that a target's log line can prove both the content and the size
                // of what arrived: tag 1 shows up as "set 1 len 2".
                mReplyMessage.AppendDataBufferUBYTE(mTag);
                mReplyMessage.AppendDataBufferUBYTE(0x5A);
            }
            SyscallSendMessage(mReplyMessage);
            return;
        // Logs the store but does not keep it: mTag stays as constructed, so a later get from this
        // object still answers with its original tag. Expected events of chained copies depend on
        // this.
        case M_ALL_SET_CURRENT_STORE:
            mLog.Add(mName + ": set " + std::to_string(message.GetDataBufferUBYTE(0)) + " len " +
                     std::to_string(message.GetLength()));
            return;
        case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE: mLog.Add(mName + ": default"); return;
        default: cNetObject::EntrypointMessage(message); return;
        }
    }

private:
    std::string mName;
    UBYTE mTag;
    cEventLog& mLog;
    bool mRefuse;
};

/// A channel strip as the backend reads it: its QML properties.
std::unique_ptr<QObject> Channel(const QString& name, bool left = false, bool right = false, int ways = 0)
{
    // A bare QObject is enough, since setProperty adds dynamic properties that are read back by
    // name. A misspelt name would not fail here; a reader would just get an invalid QVariant.
    auto channel = std::make_unique<QObject>();
    channel->setProperty("name", name);
    channel->setProperty("isStereoLHS", left);
    channel->setProperty("isStereoRHS", right);
    channel->setProperty("numberOfXOvers", ways);
    return channel;
}

/// A unit of 8 inputs and 4 mixes, all zones in use; inputs 3/4 (2, 3) and zones 3/4 (2, 3) are
/// stereo pairs, zone 2 (1) has three crossover ways.
class cUnit : public vntest::cStubConnectedUnit
{
public:
    cUnit()
    {
        // Indexes count from 0 while names count from 1, so index 2 is "In3", the left half of the
        // pair, and index 3 is "In4", the right half.
        for (int i = 0; i < 8; ++i)
            mInputs.push_back(Channel(QStringLiteral("In%1").arg(i + 1), i == 2, i == 3));
        // Zone index 1, named "Z2", is the one zone with ways. The tests use zone index 0 where
        // they need a zone without any.
        for (int z = 0; z < 4; ++z)
            mZones.push_back(Channel(QStringLiteral("Z%1").arg(z + 1), z == 2, z == 3, z == 1 ? 3 : 0));
    }
    int unitNumberOfInputs() const override { return 8; }
    int unitNumberOfMixes() const override { return mMixes; }
    int numberOfZones() const override { return 4; }
    QObject* inputChannelBackend(int i) const override
    {
        // Answers null outside the range, negative indexes included. The sign is checked before
        // the cast to size_t, which would turn -1 into a huge index.
        return i >= 0 && i < int(mInputs.size()) ? mInputs[size_t(i)].get() : nullptr;
    }
    QObject* zoneChannelBackend(int z) const override
    {
        return z >= 0 && z < int(mZones.size()) ? mZones[size_t(z)].get() : nullptr;
    }
    std::vector<std::unique_ptr<QObject>> mInputs;
    std::vector<std::unique_ptr<QObject>> mZones;
    // Part of every popup number: an input's number is scaled by the mix count, so the tests pass
    // 4 to GridType to match this value. Changing one without the other makes the numbers decode
    // to other locations.
    int mMixes = 4;
};

// Fixture that runs one backend against cUnit and whichever fake objects a test creates. A test
// first creates its objects, then makes requests, then calls Deliver and compares the log. An
// object that is not created stands for one the unit lacks, which is how the missing source and
// target cases are made.
class CopyResetBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cPollLockGuard lock;
        mBackend.reset(new cCopyResetBackend("SM Copy Reset", mUnit));
    }
    void TearDown() override
    {
        {
            // The fake objects go first and under the poll lock, as they were created. The inner
            // block ends the lock before the backend is destroyed.
            cPollLockGuard lock;
            mObjects.clear();
        }
        mBackend.reset();
    }
    /// A fake unit object of that name.
    void Object(const std::string& name, UBYTE tag, bool refuse = false)
    {
        // Construction is done under the poll lock, like that of the backend in SetUp. The name
        // must match the one the backend looks up character for character, as in "Gate Input
        // Channel 01" against "Delay, Input Channel 02", where only the second has a comma.
        cPollLockGuard lock;
        mObjects.push_back(std::make_unique<cFakeStoreObject>(name, tag, mLog, refuse));
    }
    // Requests only queue work, so the log has to be read after this call, not straight after the
    // request.
    void Deliver() { cFrameworkScope::PollAll(); }
    bool Idle()
    {
        cPollLockGuard lock;
        // Both halves matter: a backend still waiting for an answer fails the first, and one that
        // stopped with actions left over fails the second.
        return mBackend->State() == M::STATE_IDLE && mBackend->QueuedActions() == 0;
    }

    // Declared first, so it is built before and destroyed after everything below it. In the same
    // way mUnit outlives the backend that was given it, and mLog outlives the objects that refer
    // to it.
    cFrameworkScope mScope{false};
    cUnit mUnit;
    cEventLog mLog;
    std::unique_ptr<cCopyResetBackend> mBackend;
    std::vector<std::unique_ptr<cFakeStoreObject>> mObjects;
};

using tEvents = std::vector<std::string>;

// ---- Popup numbers ----

TEST(CopyResetGridType, RoundTripsEveryKindOfPopup)
{
    struct sCase
    {
        int mode, input, zone, way, mixes, expected;
    };
    // The expected values spell out the number's layout. The mode sits in the low five bits, way +
    // 1 counts in steps of 32, zone + 1 in steps of 256, and input + 1 in steps of 2 x mixes x
    // 256. For GEQ on zone 31, way 3 that is 32 x 256 + 4 x 32 + 4 = 8324.
    const sCase cases[] = {
        // "Copy from" of input 3 on a unit of 16 mixes: (3 + 1) x 2 x 16 x 256 + mode.
        {M::CHANNEL_COPY_PEQ, 3, -1, -1, 16, 32768},
        {M::CHANNEL_COPY_GATE, 3, -1, -1, 16, 32768 + 7},
        {M::CHANNEL_COPY_PEQ, 0, -1, -1, 64, 2 * 64 * 256},
        {M::CHANNEL_COPY_LIMITER, -1, 0, -1, 32, 256 + 3},
        {M::CHANNEL_COPY_GEQ, -1, 31, 3, 32, 32 * 256 + 4 * 32 + 4},
        {M::CHANNEL_COPY_ANC, -1, 63, -1, 64, 64 * 256 + 8},
        {M::CHANNEL_COPY_DELAY, 63, -1, -1, 64, 64 * 2 * 64 * 256 + 2},
    };
    for (const sCase& c : cases) {
        const int gridType = M::GridType(c.mode, c.input, c.zone, c.way, c.mixes);
        EXPECT_EQ(gridType, c.expected) << c.mode << " " << c.input << " " << c.zone;
        // The start values differ from every expected result. -1 is a real answer for input, zone
        // and way, meaning "none", so these start at -2 and an output left unwritten would show.
        int mode = -1, input = -2, zone = -2, way = -2;
        ASSERT_TRUE(M::DecodeGridType(gridType, c.mixes, mode, input, zone, way));
        EXPECT_EQ(std::vector<int>({mode, input, zone, way}), std::vector<int>({c.mode, c.input, c.zone, c.way}));
    }
    // 256 + 9 decodes as zone 0 with mode 9, so the mode alone is at fault. In the second call the
    // number itself is valid, but with 0 mixes the step between inputs would be 0.
    int mode = 0, input = 0, zone = 0, way = 0;
    EXPECT_FALSE(M::DecodeGridType(256 + 9, 16, mode, input, zone, way)) << "no mode 9";
    EXPECT_FALSE(M::DecodeGridType(256, 0, mode, input, zone, way)) << "a unit without mixes";
}

TEST_F(CopyResetBackendTest, PopupsHaveTheirTabsTitlesAndItems)
{
    struct sCase
    {
        int mode;
        bool from;
        int input, zone, way;
        QStringList pages;
        int initialTab;
        QString title;
    };
    // The initial tab is the page holding the popup's own location, counted among the pages that
    // this mode has. A way is therefore tab 2 for the delay, which has an inputs page, but tab 1
    // for the GEQ, which starts at the zones.
    const sCase cases[] = {
        {M::CHANNEL_COPY_PEQ, true, 2, -1, -1, {"Inputs", "Zones"}, 0, "PEQ Settings: Select location to copy from"},
        {M::CHANNEL_COPY_GATE, false, 2, -1, -1, {"Inputs"}, 0, "Gate Settings: Select locations to copy to"},
        {M::CHANNEL_COPY_COMP,
         true,
         -1,
         1,
         -1,
         {"Inputs", "Zones"},
         1,
         "Compressor Settings: Select location to copy from"},
        {M::CHANNEL_COPY_DELAY,
         true,
         -1,
         1,
         0,
         {"Inputs", "Zones", "XOver Ways"},
         2,
         "Delay Settings: Select location to copy from"},
        {M::CHANNEL_COPY_LIMITER,
         false,
         -1,
         0,
         -1,
         {"Zones", "XOver Ways"},
         0,
         "Limiter Settings: Select locations to copy to"},
        {M::CHANNEL_COPY_GEQ, false, -1, 1, 2, {"Zones", "XOver Ways"}, 1, "GEQ Settings: Select locations to copy to"},
        {M::CHANNEL_COPY_PEQ2, true, -1, 0, -1, {"Zones"}, 0, "Select location to copy from"},
        {M::CHANNEL_COPY_ANC, true, -1, 0, -1, {"Zones"}, 0, "ANC Settings: Select location to copy from"},
        {M::CHANNEL_COPY_SELECTOR, false, -1, 0, -1, {"Zones"}, 0, "Selector Settings: Select locations to copy to"},
    };
    for (const sCase& c : cases) {
        // The caller owns the returned popup, so each one is held by a unique_ptr and freed before
        // the next case.
        std::unique_ptr<cGridSelectionTabsBackend> tabs(
            mBackend->createCopyGridSelection(c.mode, c.from, c.input, c.zone, c.way));
        ASSERT_NE(tabs, nullptr) << c.mode;
        QStringList pages;
        for (const cGridSelectionBackend* page : tabs->Grids()) {
            pages.append(page->title());
            EXPECT_EQ(page->columns(), 8);
            EXPECT_EQ(page->itemHeight(), 30);
            EXPECT_EQ(page->itemWidth(), page->title() == "XOver Ways" ? 110 : 100);
            EXPECT_TRUE(page->elideLabels());
        }
        EXPECT_EQ(pages, c.pages) << c.title.toStdString();
        EXPECT_EQ(tabs->initialTab(), c.initialTab) << c.title.toStdString();
        EXPECT_EQ(tabs->title(), c.title);
        EXPECT_EQ(tabs->isSingleSelectionMode(), c.from);
        EXPECT_EQ(tabs->Mode(), c.from ? nGridSelectionMode::eSingleSelection : nGridSelectionMode::eMultipleSelection);
        // The popup carries its own location as one number, and the same number comes back in
        // gridItemChosen or gridItemsChosen. The first case, PEQ on input index 2 with 4 mixes,
        // gives 3 x 2 x 4 x 256 = 6144.
        EXPECT_EQ(tabs->gridType(), M::GridType(c.mode, c.input, c.zone, c.way, 4));
        EXPECT_EQ(tabs->resultObject(), mBackend.get());
        EXPECT_FALSE(tabs->hasTopLevelChoice());
    }
}

TEST_F(CopyResetBackendTest, PopupItemsNameTheChannelsAndTheirWays)
{
    std::unique_ptr<cGridSelectionTabsBackend> tabs(
        mBackend->createCopyGridSelection(M::CHANNEL_COPY_DELAY, false, -1, 1, 1));
    ASSERT_NE(tabs, nullptr);
    const QList<cGridSelectionBackend*> pages = tabs->Grids();
    ASSERT_EQ(pages.size(), 3);
    struct sItem
    {
        QString text;
        int param1, param2;
        bool selectable, visible;
    };
    // Flattens a page into plain values, so that the checks below can index items by position.
    const auto items = [](const cGridSelectionBackend* page) {
        std::vector<sItem> seen;
        for (const cGridSelectionBackendItem* item : page->Items())
            seen.push_back({item->text(), item->param1(), item->param2(), item->selectable(), item->visible()});
        return seen;
    };
    const std::vector<sItem> inputs = items(pages[0]);
    ASSERT_EQ(inputs.size(), 8u);
    EXPECT_EQ(inputs[0].text, "1: In1");
    EXPECT_EQ(inputs[2].text, "3/4: In3");
    EXPECT_TRUE(inputs[2].selectable);
    EXPECT_EQ(inputs[3].text, "") << "the right half is hidden";
    EXPECT_FALSE(inputs[3].visible);
    EXPECT_FALSE(inputs[3].selectable);
    // An item is identified by two numbers: param1 is the input or zone index, and param2 is the
    // kind, 0 for an input, 1 for a zone, and 2 + way for a crossover way.
    EXPECT_EQ(inputs[5].param1, 5);
    EXPECT_EQ(inputs[5].param2, 0);
    const std::vector<sItem> zones = items(pages[1]);
    ASSERT_EQ(zones.size(), 4u);
    EXPECT_EQ(zones[1].text, "2: Z2");
    EXPECT_TRUE(zones[1].selectable) << "the popup belongs to a way of zone 2, not the whole zone";
    EXPECT_EQ(zones[1].param2, 1);
    const std::vector<sItem> ways = items(pages[2]);
    // Three items in all, because only zone 2 has ways. They are listed by way and not by zone, so
    // the position on this page is not a zone index.
    ASSERT_EQ(ways.size(), 3u);
    EXPECT_EQ(ways[0].text, "2: Z2 X1");
    EXPECT_EQ(ways[2].text, "2: Z2 X3");
    EXPECT_EQ(ways[1].param1, 1);
    // Way index 1 gives 2 + 1 = 3, while param1 above stays the zone index 1.
    EXPECT_EQ(ways[1].param2, 3);
    EXPECT_FALSE(ways[1].selectable) << "the popup's own way";
    EXPECT_TRUE(ways[0].selectable);

    // The own input of an input popup, and the own zone of a zone popup, are not selectable.
    std::unique_ptr<cGridSelectionTabsBackend> input(
        mBackend->createCopyGridSelection(M::CHANNEL_COPY_PEQ, true, 3 - 1, -1, -1));
    EXPECT_FALSE(items(input->Grids()[0])[2].selectable);
    std::unique_ptr<cGridSelectionTabsBackend> zone(
        mBackend->createCopyGridSelection(M::CHANNEL_COPY_PEQ, true, -1, 0, -1));
    EXPECT_FALSE(items(zone->Grids()[1])[0].selectable);
}

TEST_F(CopyResetBackendTest, WithoutWaysALimiterPopupShowsOnlyZones)
{
    // Takes the ways from the one zone that had them, so the unit has none left and the ways page
    // has nothing to show. The property is changed before the popup is created, since its pages
    // are built from the state at that moment.
    mUnit.mZones[1]->setProperty("numberOfXOvers", 0);
    std::unique_ptr<cGridSelectionTabsBackend> tabs(
        mBackend->createZoneCopyFromGridSelection(0, M::CHANNEL_COPY_LIMITER));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->Grids().size(), 1);
    EXPECT_EQ(tabs->Grids()[0]->title(), "Zones");
    EXPECT_EQ(tabs->initialTab(), 0);
}

// ---- Copies and resets against the unit's objects ----

TEST_F(CopyResetBackendTest, AGateCopyTakesTheGateThenItsSideChainFilter)
{
    Object("Gate Input Channel 01", 1);
    Object("Gate Input Channel 06", 6);
    // The side chain filters have tags of their own, so the log would show a gate store sent to a
    // filter or the reverse.
    Object("SCF Gate, Input Channel 01", 101);
    Object("SCF Gate, Input Channel 06", 106);
    // The "copy to" popup of input 1: input 6 chosen.
    mBackend->gridItemsChosen(M::GridType(M::CHANNEL_COPY_GATE, 0, -1, -1, 4), {5, 0});
    Deliver();
    EXPECT_EQ(mLog.Events(), (tEvents{"Gate Input Channel 01: get", "Gate Input Channel 06: set 1 len 2",
                                      "SCF Gate, Input Channel 01: get", "SCF Gate, Input Channel 06: set 101 len 2"}));
    EXPECT_TRUE(Idle());
}

TEST_F(CopyResetBackendTest, ACopyToAStereoPairReachesBothHalvesFromOneSource)
{
    // All three objects have different tags, so "set 1" at both halves proves that each got the
    // store of input 1 and that the left half's store was not passed on to the right. One get
    // serves both sets.
    Object("Parametric EQ, Input Channel 01", 1);
    Object("Parametric EQ, Input Channel 03", 3);
    Object("Parametric EQ, Input Channel 04", 4);
    // The "copy from" popup of input 3 (the left of 3/4): input 1 chosen as the source.
    mBackend->gridItemChosen(M::GridType(M::CHANNEL_COPY_PEQ, 2, -1, -1, 4), 0, 0);
    Deliver();
    EXPECT_EQ(mLog.Events(),
              (tEvents{"Parametric EQ, Input Channel 01: get", "Parametric EQ, Input Channel 03: set 1 len 2",
                       "Parametric EQ, Input Channel 04: set 1 len 2"}));
}

TEST_F(CopyResetBackendTest, AMissingTargetIsSkippedAndTheQueueGoesOn)
{
    Object("Mix Delay, Zone 01", 1);
    Object("Mix Delay, Zone 03", 3); // zone 3's partner, zone 4, has no object
    Object("Limiter, Zone 01", 11);
    // Zone 1's delay to zone 3 (a stereo left: zone 4 too), then a reset of zone 1's limiter.
    mBackend->gridItemsChosen(M::GridType(M::CHANNEL_COPY_DELAY, -1, 0, -1, 4), {2, 1});
    // Queued behind the copy on purpose: its "default" can only appear if the copy came to an end
    // despite the target that cannot be found.
    mBackend->resetZoneElement(0, M::CHANNEL_COPY_LIMITER);
    Deliver();
    EXPECT_EQ(mLog.Events(),
              (tEvents{"Mix Delay, Zone 01: get", "Mix Delay, Zone 03: set 1 len 2", "Limiter, Zone 01: default"}));
    EXPECT_TRUE(Idle());
}

TEST_F(CopyResetBackendTest, ASourceThatRefusesItsStoreEndsTheCopyUntouched)
{
    // The true makes this source answer its get with a failure. Input 2 exists and could be set,
    // so its absence from the log shows that no set is sent without a store.
    Object("Compressor Input Channel 01", 1, true);
    Object("Compressor Input Channel 02", 2);
    Object("Compressor Input Channel 05", 5);
    mBackend->gridItemsChosen(M::GridType(M::CHANNEL_COPY_COMP, 0, -1, -1, 4), {1, 0});
    // Uses input 5, which has no part in the copy, to show that the failed copy does not block the
    // next action.
    mBackend->resetInputElement(4, M::CHANNEL_COPY_COMP);
    Deliver();
    EXPECT_EQ(mLog.Events(), (tEvents{"Compressor Input Channel 01: get", "Compressor Input Channel 05: default"}));
    EXPECT_TRUE(Idle());
}

TEST_F(CopyResetBackendTest, AMissingSourceOrResetObjectEndsOnlyItsAction)
{
    // The one object is the target of the copy and also the object of the last reset. A single
    // "default" in the log therefore shows that the copy sent it nothing and that the queue got
    // past two failed lookups.
    Object("Delay, Input Channel 02", 2);
    mBackend->gridItemsChosen(M::GridType(M::CHANNEL_COPY_DELAY, 0, -1, -1, 4), {1, 0}); // no input 1 delay
    mBackend->resetInputElement(6, M::CHANNEL_COPY_DELAY);                               // no input 7 delay
    mBackend->resetInputElement(1, M::CHANNEL_COPY_DELAY);
    Deliver();
    EXPECT_EQ(mLog.Events(), (tEvents{"Delay, Input Channel 02: default"}));
    EXPECT_TRUE(Idle());
}

TEST_F(CopyResetBackendTest, AGEQResetTakesOnlyTheFormTheZoneRuns)
{
    // Both forms exist for both locations, so choosing the wrong one would succeed and show in the
    // log instead of ending as a missing object.
    Object("GEQ, Zone 01", 1);
    Object("GEQ-PEQ, Zone 01", 2);
    Object("GEQ, XOver Zone 02 Way 02 - 03", 3);
    Object("GEQ-PEQ, XOver Zone 02 Way 02 - 03", 4);
    QObject zoneForm;
    QObject wayForm;
    mUnit.mZones[0]->setProperty("geqFormBackend", QVariant::fromValue<QObject*>(&zoneForm));
    // The property name counts ways from 0 and the object name from 1: "xover1" here belongs to
    // "Way 02 - 03", the second of three ways.
    mUnit.mZones[1]->setProperty("xover1GEQFormBackend", QVariant::fromValue<QObject*>(&wayForm));
    struct sCase
    {
        bool zoneRunsGEQ, wayRunsGEQ;
        tEvents expected;
    };
    const sCase cases[] = {
        {true, true, {"GEQ, Zone 01: default", "GEQ, XOver Zone 02 Way 02 - 03: default"}},
        {false, true, {"GEQ-PEQ, Zone 01: default", "GEQ, XOver Zone 02 Way 02 - 03: default"}},
        {true, false, {"GEQ, Zone 01: default", "GEQ-PEQ, XOver Zone 02 Way 02 - 03: default"}},
    };
    for (const sCase& c : cases) {
        mLog.Clear();
        // Set before the requests of each round, and the round is delivered before the next one
        // changes them, so no reset sees the values of another round.
        zoneForm.setProperty("unitTypeIsGEQ", c.zoneRunsGEQ);
        wayForm.setProperty("unitTypeIsGEQ", c.wayRunsGEQ);
        mBackend->resetZoneElement(0, M::CHANNEL_COPY_GEQ);
        mBackend->resetWayElement(1, 1, M::CHANNEL_COPY_GEQ);
        Deliver();
        EXPECT_EQ(mLog.Events(), c.expected) << c.zoneRunsGEQ << c.wayRunsGEQ;
    }
    // A GEQ copy takes both forms of the location.
    mLog.Clear();
    // The popup belongs to zone 2, way 2 and the chosen item 0, 1 is zone 1 as the source. The two
    // forms have tags 1 and 2, so the log shows each form going to its own counterpart, one after
    // the other.
    mBackend->gridItemChosen(M::GridType(M::CHANNEL_COPY_GEQ, -1, 1, 1, 4), 0, 1);
    Deliver();
    EXPECT_EQ(mLog.Events(), (tEvents{"GEQ, Zone 01: get", "GEQ, XOver Zone 02 Way 02 - 03: set 1 len 2",
                                      "GEQ-PEQ, Zone 01: get", "GEQ-PEQ, XOver Zone 02 Way 02 - 03: set 2 len 2"}));
}

TEST_F(CopyResetBackendTest, AStereoResetQueuesLeftThenRightPerObject)
{
    for (int n : {3, 4}) {
        Object("Gate Input Channel 0" + std::to_string(n), UBYTE(n));
        Object("SCF Gate, Input Channel 0" + std::to_string(n), UBYTE(n));
    }
    mBackend->resetInputElement(2, M::CHANNEL_COPY_GATE);
    {
        cPollLockGuard lock;
        // Two objects (gate and side chain filter) times two halves makes 4. The count is taken
        // before Deliver, so it includes the action that is already waiting for its first answer.
        EXPECT_EQ(mBackend->QueuedActions(), 4u);
    }
    Deliver();
    EXPECT_EQ(mLog.Events(), (tEvents{"Gate Input Channel 03: default", "Gate Input Channel 04: default",
                                      "SCF Gate, Input Channel 03: default", "SCF Gate, Input Channel 04: default"}));
}

TEST_F(CopyResetBackendTest, RequestsInQuickSuccessionRunStrictlyInOrder)
{
    for (int n = 1; n <= 4; ++n)
        Object("Parametric EQ, Input Channel 0" + std::to_string(n), UBYTE(n));
    Object("Parametric EQ, Zone 01", 9);
    mBackend->resetInputElement(1, M::CHANNEL_COPY_PEQ);
    // The list is read in pairs: 1, 0 is input 2; 2, 0 is input 3, which brings its right half,
    // input 4; and 0, 1 is zone 1. One get thus feeds four sets, in the order of the list.
    mBackend->gridItemsChosen(M::GridType(M::CHANNEL_COPY_PEQ, 0, -1, -1, 4), {1, 0, 4 - 1 - 1, 0, 0, 1});
    mBackend->resetZoneElement(0, M::CHANNEL_COPY_PEQ);
    // A copy from input 4 to zone 1. Zone 1 ends with "set 4" although input 4 was sent tag 1 just
    // before, because a fake object keeps answering with the tag it was made with.
    mBackend->gridItemChosen(M::GridType(M::CHANNEL_COPY_PEQ, -1, 0, -1, 4), 3, 0);
    Deliver();
    EXPECT_EQ(mLog.Events(),
              (tEvents{"Parametric EQ, Input Channel 02: default", "Parametric EQ, Input Channel 01: get",
                       "Parametric EQ, Input Channel 02: set 1 len 2", "Parametric EQ, Input Channel 03: set 1 len 2",
                       "Parametric EQ, Input Channel 04: set 1 len 2", "Parametric EQ, Zone 01: set 1 len 2",
                       "Parametric EQ, Zone 01: default", "Parametric EQ, Input Channel 04: get",
                       "Parametric EQ, Zone 01: set 4 len 2"}));
    EXPECT_TRUE(Idle());
}

// ---- Requests refused ----

TEST_F(CopyResetBackendTest, RequestsNamingNoObjectOrLocationQueueNothing)
{
    // Inputs 1 and 2 have objects, so a wrongly accepted copy between them would reach a real
    // target and be logged.
    Object("Parametric EQ, Input Channel 01", 1);
    Object("Parametric EQ, Input Channel 02", 2);
    vntest::cSendRecorder sent;
    // The popup of input 1: 1 x 2 x 4 x 256 + 0 = 2048. The mode bits are all zero, which lets a
    // case below replace the mode with a plain OR.
    const int inputPEQ = M::GridType(M::CHANNEL_COPY_PEQ, 0, -1, -1, 4);
    struct sCase
    {
        const char* what;
        std::function<void()> request;
    };
    // The range cases use the first value past the end: input 8 of 0 to 7, zone 4 of 0 to 3, way 3
    // of 0 to 2.
    const sCase cases[] = {
        // The delivery of a copy without targets would wait for ever and hold every later one.
        {"a copy-from popup naming neither input nor zone",
         [&] { mBackend->gridItemChosen(M::GridType(M::CHANNEL_COPY_PEQ, -1, -1, -1, 4), 0, 0); }},
        {"a limiter on an input", [&] { mBackend->resetInputElement(0, M::CHANNEL_COPY_LIMITER); }},
        {"a gate on a zone", [&] { mBackend->resetZoneElement(0, M::CHANNEL_COPY_GATE); }},
        {"a limiter copy from an input",
         [&] { mBackend->gridItemChosen(M::GridType(M::CHANNEL_COPY_LIMITER, -1, 0, -1, 4), 0, 0); }},
        {"mode 9", [&] { mBackend->resetInputElement(0, 9); }},
        {"mode -1", [&] { mBackend->resetInputElement(0, -1); }},
        {"an input beyond the unit's", [&] { mBackend->resetInputElement(8, M::CHANNEL_COPY_PEQ); }},
        {"a zone beyond the unit's", [&] { mBackend->resetZoneElement(4, M::CHANNEL_COPY_PEQ); }},
        {"a way beyond the zone's", [&] { mBackend->resetWayElement(1, 3, M::CHANNEL_COPY_PEQ); }},
        {"a way of a zone without ways", [&] { mBackend->resetWayElement(0, 0, M::CHANNEL_COPY_PEQ); }},
        {"an odd item list",
         [&] {
             // The first pair is valid and the last number has no partner. The whole list is
             // refused, so the valid target gets nothing either.
             mBackend->gridItemsChosen(inputPEQ, {1, 0, 2});
         }},
        {"an item naming no location",
         [&] {
             mBackend->gridItemsChosen(inputPEQ, {1, -3});
         }},
        {"an item beyond the inputs",
         [&] {
             // Input 2 comes first and is valid, input index 9 is not. Targets are checked as a
             // whole before anything is queued, so there is no partial copy.
             mBackend->gridItemsChosen(inputPEQ, {1, 0, 9, 0});
         }},
        {"an item naming a way the zone lacks", [&] { mBackend->gridItemChosen(inputPEQ, 0, 2); }},
        {"a popup number of no mode",
         [&] {
             // Sets all five mode bits, giving mode 31 while the location part still names input
             // 1.
             mBackend->gridItemsChosen(inputPEQ | 31, {1, 0});
         }},
    };
    for (const sCase& c : cases) {
        // Created anew for each case, so an error trace from one request cannot count for the
        // next.
        vntest::cExpectErrorTraces refused(".*(refused|Refused).*");
        c.request();
        // Without it, work queued by mistake could go unnoticed, since its effects would come only
        // with delivery.
        Deliver();
        EXPECT_TRUE(Idle()) << c.what;
        EXPECT_EQ(sent.Messages().size(), 0u) << c.what;
        EXPECT_GE(refused.Seen(), 1) << c.what;
    }
    EXPECT_TRUE(mLog.Events().empty());
    // Popups of locations the unit lacks are refused too.
    vntest::cExpectErrorTraces refused(".*Copy popup refused.*", 3);
    // Each call breaks a single rule: here the mode, with a valid input; next the input, one past
    // the last; then the way, one past the three of zone 2.
    EXPECT_EQ(mBackend->createCopyGridSelection(9, true, 0, -1, -1), nullptr);
    EXPECT_EQ(mBackend->createCopyGridSelection(M::CHANNEL_COPY_PEQ, true, 8, -1, -1), nullptr);
    EXPECT_EQ(mBackend->createCopyGridSelection(M::CHANNEL_COPY_DELAY, true, -1, 1, 3), nullptr);
}

TEST_F(CopyResetBackendTest, AFindAnswerWithoutItsHandleFindsNothing)
{
    vntest::cSendRecorder sent(true);
    mBackend->resetInputElement(0, M::CHANNEL_COPY_PEQ);
    // Shows that the backend is waiting for a lookup. The answer made by hand below means
    // something only in that state.
    ASSERT_EQ(sent.FindRequestsFor("Parametric EQ, Input Channel 01"), 1);
    sent.Clear();
    cVNNetMessage reply;
    reply.SetConnectionId(0);
    reply.SetDestination(mBackend->GetHandle());
    reply.SetSource(cRegistryRouter::kRouterHandle);
    reply.SetMethod(M_REPLY_OK);
    // The reply reports success but carries a single byte, too short for a handle. It has to count
    // as "not found"; reading a handle from it would address the reset to a meaningless
    // destination.
    reply.AppendDataBufferUBYTE(7);
    gRegistryRouter->PostLocalMessage(reply);
    Deliver();
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(sent.WithMethod(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE).empty());
}

TEST_F(CopyResetBackendTest, ReleasedItDropsItsQueue)
{
    vntest::cSendRecorder sent(true);
    mBackend->resetInputElement(0, M::CHANNEL_COPY_PEQ);
    mBackend->resetInputElement(1, M::CHANNEL_COPY_PEQ);
    // Ownership passes from the unique_ptr to the deferred deletion, so the reset in TearDown
    // finds null and does not delete it a second time.
    mBackend.release()->UnregisterAndDeleteLater();
    // No event loop runs in the test, so the deferred deletion is carried out by hand here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The one lookup is that of the first reset, sent at the request itself. The second reset was
    // still waiting behind it and is dropped without sending anything.
    EXPECT_EQ(sent.WithMethod(M_REG_FIND_OBJECT).size(), 1u);
}

} // namespace

} // namespace CopyResetBackendTest
