/*
 * Drives a cTobrinStatusManager with device records and checks what it stores, whom it notifies
 * and how it answers port queries. Most tests push a record through cLoggingMirror::Receive, which
 * builds the message and hands it to the entry point directly; the notifications collect in mLog,
 * which is cleared before the step of interest. The link test instead lets cFakeUnitStatus answer
 * sync-ups and publish changes, and those messages arrive only when the framework is polled. A
 * framework scope has to exist before a mirror is built.
 */
#include "Common/Tether/TobrinStatusManager.h"

#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/Common/Tether/TobrinRecord.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace TobrinStatusMirrorTest {
namespace {

using M = cTobrinStatusManager;
using vntest::cExpectErrorTraces;
using vntest::cFrameworkScope;
using vntest::sTobrinRecord;
using sRecord = sTobrinRecord;

/// A mirror that writes every notification, and its parent's, into one log.
class cLoggingMirror : public M, public cTobrinStatusManagerParent
{
public:
    // The base M is built before the parent base and mLog, so the pointer passed here refers to an
    // object not yet ready for callbacks. Passing null gives a mirror without a parent.
    explicit cLoggingMirror(bool withParent)
        : M(withParent ? this : nullptr, TOBRIN_LOCATION_UNIT, "Test Tobrin Mirror", 10)
    {
    }

    // Logs Present as it stands at the moment of the call. A device that appears gives 0 here and
    // 1 in DeviceStatusChanged, which proves that the stored status is updated between the two.
    void DeviceStatusAboutToChange(eTobrinLocation, const sTobrinDeviceStatus* status) override
    {
        mLog.push_back(std::string("parent:about:") + (status->Present ? "1" : "0"));
    }
    void DeviceStatusChanged(eTobrinLocation, const sTobrinDeviceStatus* status) override
    {
        mLog.push_back(std::string("parent:changed:") + (status->Present ? "1" : "0"));
    }
    // These overrides log the field and the slot, as in "Present:3", in the same log as the
    // parent's calls, so one comparison checks the order across both receivers.
    void InformPresentChanged(UBYTE d) override { Log("Present", d); }
    void InformBoardIdChanged(UBYTE d) override { Log("BoardId", d); }
    void InformUpdateStateChanged(UBYTE d) override { Log("UpdateState", d); }
    void InformLockedChanged(UBYTE d) override { Log("Locked", d); }
    void InformPSU1GoodChanged(UBYTE d) override { Log("PSU1Good", d); }
    void InformPSU2GoodChanged(UBYTE d) override { Log("PSU2Good", d); }
    void InformLinkAChanged(UBYTE d) override { Log("LinkA", d); }
    void InformLinkBChanged(UBYTE d) override { Log("LinkB", d); }
    void InformIOCardsChanged(UBYTE d) override { Log("IOCards", d); }
    void InformThruModeChanged(UBYTE d) override { Log("ThruMode", d); }
    void InformMeActiveChanged(UBYTE d) override { Log("MeActive", d); }
    void InformAdditionalStatusChanged(UBYTE d) override { Log("AdditionalStatus", d); }
    void InformStatusAboutToChange(UBYTE d) override { Log("StatusAboutToChange", d); }
    void InformStatusChanged(UBYTE d) override { Log("StatusChanged", d); }

    /// Delivers the record through the object's entry point, as a linked parameter arrives.
    void Receive(UBYTE slot, const sRecord& record)
    {
        cVNNetMessage message;
        record.Write(slot, message);
        // The slot travels twice, as the first byte of the record and as the offset of the method
        // number, and the two agree here.
        message.SetMethod(UWORD(kFirstStatusMethod + slot));
        EntrypointMessage(message);
    }

    std::vector<std::string> mLog;

private:
    void Log(const char* what, UBYTE d) { mLog.push_back(std::string(what) + ":" + std::to_string(d)); }
};

class TobrinStatusMirror : public ::testing::Test
{
protected:
    // Declared before the mirror so that it is built first and destroyed last; the mirror lives
    // wholly inside the framework's lifetime.
    cFrameworkScope mFramework{true};
    cLoggingMirror mMirror{true};
};

TEST_F(TobrinStatusMirror, FreshMirrorHasNothing)
{
    EXPECT_FALSE(mMirror.GetIsVKPresent());
    EXPECT_FALSE(mMirror.AreAnyWirepathDevicesPresent());
    EXPECT_FALSE(mMirror.AreAnyTobrinDevicesPresent());
    EXPECT_FALSE(mMirror.IsDualMasterDevicePresent());
    // Covers the whole byte range: the ten empty slots must not claim a port, not even port 0,
    // although their start values may be 0.
    for (int port = 0; port < 256; ++port) {
        EXPECT_EQ(mMirror.GetDeviceStatusForInputPortNumber(UBYTE(port)), nullptr);
        EXPECT_EQ(mMirror.GetDeviceStatusForOutputPortNumber(UBYTE(port)), nullptr);
        EXPECT_FALSE(mMirror.IsInputConnected(UBYTE(port)));
        EXPECT_FALSE(mMirror.IsOutputConnected(UBYTE(port)));
    }
    for (UBYTE slot = 0; slot < 10; ++slot) {
        EXPECT_EQ(mMirror.GetFloorboxProductType(slot), FLOORBOX_NONE);
        EXPECT_EQ(mMirror.GetDeviceStatus(slot).BoardId, 255);
        EXPECT_EQ(mMirror.GetFloorboxProductType(M::eTobrinDevice(slot)), FLOORBOX_NONE);
    }
}

// The order of notifications is what the editor's backends and the parent rely on.
struct sOrderCase
{
    // Becomes the test's name in the suite, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    sRecord before;
    sRecord after;
    // Only what the second record causes; the notifications from the first are dropped.
    std::vector<std::string> log;
};

// A device of type 0 with the other fields at their defaults. Its board id stays 255, the same as
// in a fresh mirror, so receiving it causes no BoardId notification.
sRecord Present()
{
    sRecord r;
    r.present = true;
    r.productType = 0;
    return r;
}

// Slot 3 is used throughout. The cases split the fields in three: those that inform only
// themselves, those that are also framed by the about-to-change and changed calls, and those that
// are stored without a notification.
std::vector<sOrderCase> OrderCases()
{
    std::vector<sOrderCase> cases;
    {
        sRecord locked;
        locked.locked = true;
        cases.push_back({"LockedAloneInformsOnlyItself", sRecord{}, locked, {"Locked:3"}});
    }
    {
        sRecord next = Present();
        next.boardId = 1;
        next.locked = true;
        next.cards[2] = 4;
        next.meActive = true;
        // The frame opens before the first field and closes after the last, with the parent called
        // ahead of the mirror's own method both times. Locked informs alone in the case above but
        // sits inside the frame here. The type also goes from 13 to 0, without an entry of its
        // own.
        cases.push_back({"PresentFromFalseToTrue",
                         sRecord{},
                         next,
                         {"parent:about:0", "StatusAboutToChange:3", "Present:3", "BoardId:3", "Locked:3", "IOCards:3",
                          "MeActive:3", "parent:changed:1", "StatusChanged:3"}});
    }
    {
        sRecord before = Present();
        sRecord after = before;
        after.cards[0] = 1;
        after.cards[3] = 4;
        // The four card bytes count as one field: changing cards 0 and 3 gives a single IOCards,
        // and a card change alone is enough to open the frame.
        cases.push_back(
            {"TwoCardBytesOneInform",
             before,
             after,
             {"parent:about:1", "StatusAboutToChange:3", "IOCards:3", "parent:changed:1", "StatusChanged:3"}});
    }
    {
        sRecord before = Present();
        sRecord after = before;
        after.productType = 1;
        after.inputStart = 16;
        after.outputStart = 8;
        // Silent does not mean ignored: the test body checks that the new type and input start
        // were stored. Code that depends on them gets no call when only they change.
        cases.push_back({"ProductTypeAndStartsAloneAreSilent", before, after, {}});
    }
    {
        sRecord after;
        after.boardId = 4;
        after.updateState = 2;
        after.psu1 = after.psu2 = after.linkA = after.linkB = after.thru = true;
        // Seven fields change and each informs once, in a fixed order, but none of them opens the
        // frame. The board id counts as changed because it goes from 255 to 4.
        cases.push_back(
            {"EveryQuietFieldInOrder",
             sRecord{},
             after,
             {"BoardId:3", "UpdateState:3", "PSU1Good:3", "PSU2Good:3", "LinkA:3", "LinkB:3", "ThruMode:3"}});
    }
    {
        sRecord after;
        after.additional = 6;
        // The slot stays absent, so the parent logs 0 both times: the frame follows from the
        // changed field, not from the device being present.
        cases.push_back(
            {"AdditionalStatusIsSignificant",
             sRecord{},
             after,
             {"parent:about:0", "StatusAboutToChange:3", "AdditionalStatus:3", "parent:changed:0", "StatusChanged:3"}});
    }
    return cases;
}

class NotificationOrder : public ::testing::TestWithParam<sOrderCase>
{
protected:
    cFrameworkScope mFramework{true};
};

TEST_P(NotificationOrder, FollowsTheRecord)
{
    const sOrderCase& c = GetParam();
    cLoggingMirror mirror(true);
    // Sets the baseline that the second record is compared with; its own notifications are cleared
    // away.
    mirror.Receive(3, c.before);
    mirror.mLog.clear();
    mirror.Receive(3, c.after);
    EXPECT_EQ(mirror.mLog, c.log);
    EXPECT_EQ(mirror.GetDeviceStatus(3).ProductType, eFloorboxProductType(c.after.productType));
    EXPECT_EQ(mirror.GetDeviceStatus(3).InputStart, c.after.inputStart);
    // The same record again changes nothing.
    mirror.mLog.clear();
    mirror.Receive(3, c.after);
    EXPECT_TRUE(mirror.mLog.empty());
}

// The lambda names each instance after its case, so a failure shows the case instead of an index.
INSTANTIATE_TEST_SUITE_P(Cases, NotificationOrder, ::testing::ValuesIn(OrderCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TobrinStatusMirrorParent, WithoutParentNoStatusNotifications)
{
    cFrameworkScope framework(true);
    cLoggingMirror mirror(false);
    mirror.Receive(0, Present());
    // The mirror's own StatusAboutToChange and StatusChanged are missing as well, not just the
    // parent's calls; field notifications still come.
    EXPECT_EQ(mirror.mLog, (std::vector<std::string>{"Present:0"}));
}

TEST_F(TobrinStatusMirror, ShortRecordIsRejectedAndKeepsTheSlot)
{
    mMirror.Receive(2, Present());
    cVNNetMessage message;
    Present().Write(2, message);
    message.SetLength(31);
    message.SetMethod(M::kFirstStatusMethod + 2);
    mMirror.mLog.clear();
    {
        cExpectErrorTraces expected(".*Short device status for slot 2: 31 bytes.*");
        // An absent device, so that wrongly accepting the cut record would show as a log entry and
        // a cleared Present.
        sRecord gone;
        gone.Write(2, message);
        // Write fills 32 bytes, so this cuts off the last one, the product type. Write resets only
        // the length and contents, and the method set earlier still addresses slot 2.
        message.SetLength(31);
        mMirror.EntrypointMessage(message);
    }
    EXPECT_TRUE(mMirror.mLog.empty());
    EXPECT_TRUE(mMirror.GetDeviceStatus(2).Present);
}

// A KX-F has 16 inputs and 8 outputs, so starts of 16 and 8 give inputs 16 to 31 and outputs 8 to
// 15. The ports just outside are checked too. The card bytes are all 0, yet the inputs count as
// connected: for this type they do not matter.
TEST_F(TobrinStatusMirror, KXFAt16ServesInputs16To31WhateverItsCards)
{
    sRecord r;
    r.present = true;
    r.productType = FLOORBOX_KX_F;
    r.inputStart = 16;
    r.outputStart = 8;
    mMirror.Receive(1, r);
    EXPECT_EQ(mMirror.GetDeviceStatusForInputPortNumber(31), &mMirror.GetDeviceStatus(1));
    EXPECT_EQ(mMirror.GetDeviceStatusForInputPortNumber(15), nullptr);
    EXPECT_EQ(mMirror.GetDeviceStatusForInputPortNumber(32), nullptr);
    EXPECT_EQ(mMirror.GetDeviceStatusForOutputPortNumber(15), &mMirror.GetDeviceStatus(1));
    EXPECT_EQ(mMirror.GetDeviceStatusForOutputPortNumber(16), nullptr);
    for (int port = 16; port < 32; ++port)
        EXPECT_TRUE(mMirror.IsInputConnected(UBYTE(port))) << port;
    EXPECT_FALSE(mMirror.IsInputConnected(32));
    EXPECT_TRUE(mMirror.IsDeviceConnected(sAudioSource{AUDIO_SOURCE_TETHER_INPUT, 0x0110})); // low byte 16
    EXPECT_TRUE(mMirror.AreAnyTobrinDevicesPresent());
    EXPECT_FALSE(mMirror.AreAnyWirepathDevicesPresent());
}

// Two KX-A devices, each with 8 ports per card, where the card byte decides. Slot 0 is tested for
// inputs and slot 2 for outputs; the direction not under test is moved to 200 to 231, clear of the
// tested ports.
TEST_F(TobrinStatusMirror, KXAInputsAndOutputsFollowTheirCards)
{
    sRecord in;
    in.present = true;
    in.productType = FLOORBOX_KX_A;
    in.inputStart = 0;
    in.outputStart = 200; // outputs elsewhere
    // Ports 0 to 7 have an analogue input card and 8 to 15 a digital one. Ports 16 to 23 have no
    // card, and 24 to 31 hold a digital output card, so neither group is connected as inputs.
    const UBYTE inCards[4] = {1, 3, 0, 4};
    std::copy(inCards, inCards + 4, in.cards);
    mMirror.Receive(0, in);

    sRecord out = in;
    out.inputStart = 200;
    out.outputStart = 40;
    // Counting from 40: 40 to 47 have no card, 48 to 55 an output card, 56 to 63 a digital output
    // card, and 64 to 71 an analogue input card. Only the middle two groups are connected outputs.
    const UBYTE outCards[4] = {0, 2, 4, 1};
    std::copy(outCards, outCards + 4, out.cards);
    mMirror.Receive(2, out);

    for (int port = 0; port < 32; ++port) {
        EXPECT_EQ(mMirror.IsInputConnected(UBYTE(port)), port < 16) << port;
        EXPECT_EQ(mMirror.IsAnalogueInputCardForChannel(UBYTE(port)), port < 8) << port;
        EXPECT_EQ(mMirror.IsDigitalInputCardForChannel(UBYTE(port)), port >= 8 && port < 16) << port;
    }
    const sAudioSource analogue{AUDIO_SOURCE_TETHER_INPUT, 3};
    const sAudioSource digital{AUDIO_SOURCE_TETHER_INPUT, 9};
    EXPECT_TRUE(mMirror.IsAnalogueInputCard(analogue));
    EXPECT_FALSE(mMirror.IsDigitalInputCard(analogue));
    EXPECT_TRUE(mMirror.IsDigitalInputCard(digital));
    for (int port = 40; port < 72; ++port) {
        EXPECT_EQ(mMirror.IsOutputConnected(UBYTE(port)), port >= 48 && port < 64) << port;
        EXPECT_EQ(mMirror.IsDigitalOutput(port), port >= 56 && port < 64) << port;
    }
    EXPECT_FALSE(mMirror.IsOutputConnected(72));
    // The parameter is not limited to a byte here, and numbers outside 0 to 255 answer false.
    EXPECT_FALSE(mMirror.IsDigitalOutput(-1));
    EXPECT_FALSE(mMirror.IsDigitalOutput(300));
}

// Both starts are 0, so port 0 and port 8 fall on the same two cards in either direction, and each
// card serves just one: 19 only outputs, 18 only inputs.
TEST_F(TobrinStatusMirror, KXKOutputsNeedItsOutputCards)
{
    sRecord r;
    r.present = true;
    r.productType = FLOORBOX_KX_K;
    r.outputStart = 0;
    r.cards[0] = 19;
    r.cards[1] = 18;
    mMirror.Receive(4, r);
    EXPECT_TRUE(mMirror.IsOutputConnected(0));
    EXPECT_FALSE(mMirror.IsOutputConnected(8));
    // Inputs by card class: card 0 (19) is an output card, card 1 (18) an analogue input.
    EXPECT_FALSE(mMirror.IsInputConnected(0));
    EXPECT_TRUE(mMirror.IsInputConnected(8));
}

// Both devices start at input 0. The lookup meets the unknown type in slot 0, reports it and goes
// on to slot 1 instead of giving up.
TEST_F(TobrinStatusMirror, TypeAbove13IsSkippedWithAReport)
{
    sRecord bad;
    bad.present = true;
    bad.productType = 14;
    mMirror.Receive(0, bad);
    sRecord good = Present();
    good.productType = FLOORBOX_KX_F;
    mMirror.Receive(1, good);
    // Created after both Receive calls, so it covers the lookup alone: storing type 14 is not what
    // gets reported.
    cExpectErrorTraces expected(".*Unhandled eFloorboxProductType 14.*", 1);
    EXPECT_EQ(mMirror.GetDeviceStatusForInputPortNumber(0), &mMirror.GetDeviceStatus(1));
}

TEST_F(TobrinStatusMirror, PresenceQueries)
{
    sRecord vkq = Present();
    vkq.productType = FLOORBOX_VKQ;
    mMirror.Receive(9, vkq);
    EXPECT_TRUE(mMirror.GetIsVKPresent());
    EXPECT_TRUE(mMirror.AreAnyTobrinDevicesPresent());
    sRecord vka = Present();
    vka.productType = FLOORBOX_SORVANE_VKA;
    mMirror.Receive(3, vka);
    EXPECT_TRUE(mMirror.AreAnyWirepathDevicesPresent());
    EXPECT_FALSE(mMirror.IsDualMasterDevicePresent());
    // Each type replaces the one before in slot 0, so every dual master is tested on its own.
    for (UBYTE type : {10, 11, 12}) {
        sRecord master = Present();
        master.productType = type;
        mMirror.Receive(0, master);
        EXPECT_TRUE(mMirror.IsDualMasterDevicePresent()) << int(type);
    }
    // A slot no longer present answers 13 whatever its stored type.
    sRecord gone;
    gone.productType = FLOORBOX_VKQ;
    mMirror.Receive(9, gone);
    // The Sorvane-VKA in slot 3 and the type 12 device in slot 0 are still present, so neither of
    // them counts as a VK; only the VKQ did.
    EXPECT_FALSE(mMirror.GetIsVKPresent());
    EXPECT_EQ(mMirror.GetFloorboxProductType(UBYTE(9)), FLOORBOX_NONE);
}

// Ids 0 to 9 and the device values are the same numbers. Outside that range both conversions
// report an error and return a fallback, and TOBRIN_NO_DEVICE has the value 10.
TEST(TobrinStatusMirrorStatics, DevicesAndLocations)
{
    for (UBYTE id = 0; id < 10; ++id) {
        EXPECT_EQ(M::GetTobrinDeviceFromDeviceID(id), M::eTobrinDevice(id));
        EXPECT_EQ(M::GetTobrinDeviceIDFromDevice(M::eTobrinDevice(id)), id);
    }
    {
        cExpectErrorTraces expected(".*Unknown Device ID 12.*");
        EXPECT_EQ(M::GetTobrinDeviceFromDeviceID(12), M::TOBRIN_NO_DEVICE);
    }
    {
        cExpectErrorTraces expected(".*Unknown Device 10.*");
        // The fallback 0 is also a valid device id, so only the trace tells the two apart.
        EXPECT_EQ(M::GetTobrinDeviceIDFromDevice(M::TOBRIN_NO_DEVICE), 0);
    }
    // The source type has to fit the location: tether inputs belong to the unit, and IO port input
    // 1 belongs to port 1 but not to port 2. Type 0 does not belong to the unit.
    const sAudioSource tether{AUDIO_SOURCE_TETHER_INPUT, 1};
    const sAudioSource ioPort{AUDIO_SOURCE_IO_PORT_INPUT, 1};
    const sAudioSource local{eAudioSourceType(0), 1};
    EXPECT_TRUE(M::IsAudioSourcedFromTobrinLocation(M::TOBRIN_LOCATION_UNIT, tether));
    EXPECT_FALSE(M::IsAudioSourcedFromTobrinLocation(M::TOBRIN_LOCATION_IO_PORT_1, tether));
    EXPECT_TRUE(M::IsAudioSourcedFromTobrinLocation(M::TOBRIN_LOCATION_IO_PORT_1, ioPort));
    EXPECT_FALSE(M::IsAudioSourcedFromTobrinLocation(M::TOBRIN_LOCATION_UNIT, ioPort));
    EXPECT_FALSE(M::IsAudioSourcedFromTobrinLocation(M::TOBRIN_LOCATION_IO_PORT_2, ioPort));
    EXPECT_FALSE(M::IsAudioSourcedFromTobrinLocation(M::TOBRIN_LOCATION_UNIT, local));
}

/// The unit's expander status object: answers each sync-up with its record of that slot and
/// sends later changes to its subscribers.
class cFakeUnitStatus : public cNetObject
{
public:
    cFakeUnitStatus()
        : cNetObject("VK Net Object", 31, false, false)
    {
    }
    ~cFakeUnitStatus() override { Unregister(); }

    // Called when a link asks for its first value. The slot is the distance of sourceMethod from
    // kFirstSourceParameter and indexes mRecords unchecked, so it has to be 0 to 9. The reply goes
    // straight to the asking object, under the method it named.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        cVNNetMessage reply;
        mRecords[sourceMethod - M::kFirstSourceParameter].Write(UBYTE(sourceMethod - M::kFirstSourceParameter), reply);
        reply.SetConnectionId(connectionId);
        reply.SetDestination(handle);
        reply.SetSource(GetHandle());
        reply.SetMethod(destinationMethod);
        SyscallSendMessage(reply);
    }
    void Publish(UBYTE slot)
    {
        cVNNetMessage change;
        mRecords[slot].Write(slot, change);
        // Uses the source parameter's number and sets no destination, because InformOtherObjects
        // finds the receivers in the inform list of that method. The subscriber gets it under its
        // own number, so 4126 here arrives as 4105.
        change.SetMethod(UWORD(M::kFirstSourceParameter + slot));
        InformOtherObjects(change);
    }

    sRecord mRecords[10];
};

TEST(TobrinStatusMirrorLinks, TenOneWaySyncLinksFillTheMirrorAtOnce)
{
    cFrameworkScope framework(true);
    cFakeUnitStatus unit;
    // The records are filled in before the links are made, because the sync-up sends whatever they
    // hold at that time.
    unit.mRecords[0] = Present();
    unit.mRecords[0].productType = FLOORBOX_KX_A;
    unit.mRecords[9] = Present();
    unit.mRecords[9].productType = FLOORBOX_VKQ;
    cLoggingMirror mirror(true);
    mirror.CreateAssignments("VK Net Object");
    // Read before polling, while the ten commands are still queued; polling empties the queue.
    const sParameterLinkingCommand head = gSystemBuilder->GetHead();
    EXPECT_STREQ(head.mSourcePath, "VK Net Object");
    EXPECT_STREQ(head.mDestinationPath, "Test Tobrin Mirror");
    EXPECT_EQ(head.SourceParam, 4117);
    EXPECT_EQ(head.DestParam, 4096);
    EXPECT_EQ(head.Sync, 1);
    EXPECT_EQ(head.Bidirect, 0);
    EXPECT_EQ(gSystemBuilder->GetQueued(), 10);
    // Makes the links and also delivers the sync-up replies, so the mirror is filled when this
    // returns.
    cFrameworkScope::PollAll();
    EXPECT_EQ(gSystemBuilder->GetQueued(), 0);
    EXPECT_EQ(gSystemBuilder->GetMade(), 10u);
    // Each link pairs numbers at the same offset: slot 0 goes from 4117 to 4096, slot 9 from 4126
    // to 4105. The unit lists the mirror once per slot.
    for (int n = 0; n < 10; ++n) {
        const std::vector<sInformListEntry> list = unit.GetInformList(UWORD(4117 + n));
        ASSERT_EQ(list.size(), 1u) << n;
        EXPECT_EQ(list[0].mHandle, mirror.GetHandle());
        EXPECT_EQ(list[0].mDestinationMethod, 4096 + n);
        EXPECT_TRUE(mirror.GetInformList(UWORD(4096 + n)).empty()) << "one way only";
    }
    EXPECT_EQ(mirror.GetFloorboxProductType(UBYTE(0)), FLOORBOX_KX_A);
    EXPECT_TRUE(mirror.GetIsVKPresent());

    // A later change arrives over the link, for its own slot.
    unit.mRecords[9].present = false;
    // Drops the entries from the first fill, so the log below holds just the published change.
    mirror.mLog.clear();
    unit.Publish(9);
    cFrameworkScope::PollAll();
    EXPECT_FALSE(mirror.GetIsVKPresent());
    // Only Present differs from the record sent at sync-up, so it is the single field entry,
    // framed by the parent's and the mirror's calls. The other slots stay silent.
    EXPECT_EQ(mirror.mLog, (std::vector<std::string>{"parent:about:1", "StatusAboutToChange:9", "Present:9",
                                                     "parent:changed:0", "StatusChanged:9"}));
}

} // namespace
} // namespace TobrinStatusMirrorTest
