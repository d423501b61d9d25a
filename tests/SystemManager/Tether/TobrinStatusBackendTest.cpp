// The expander status backend against a unit expander status object in this process: records
// reach the mirror over the real links, each change rebuilds the rows on the event loop, and the
// rows carry the page's texts and flags.
#include "SystemManager/Tether/TobrinStatusBackend.h"
#include "SystemManager/Tether/TobrinUtils.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"

#include "tests/Common/Tether/TobrinRecord.h"
#include "tests/SystemManager/Core/FakeUnitObjects.h"
#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace TobrinStatusBackendTest {
namespace {

using B = cTobrinStatusBackend;
using vntest::cExpectErrorTraces;
using vntest::cFakeExpanderStatus;
using vntest::cFrameworkScope;
using vntest::sTobrinRecord;

// Fields not set here keep the record's defaults. The lock defaults to true because an unlocked
// device can turn the overall status bad, so a case has to ask for that.
sTobrinRecord Device(int type, bool locked = true)
{
    sTobrinRecord r;
    r.present = true;
    r.productType = UBYTE(type);
    r.locked = locked;
    return r;
}

/// What a row shows, for comparing whole rows at once.
struct sRow
{
    // Read and Plain fill this struct by position, and six flags of the same type stand side by
    // side, so a changed member order still compiles and mixes up the values.
    QString productType, deviceType;
    QStringList cards;
    QString updateState;
    bool showSync, locked, showPSU, psu1, psu2Present, psu2;
    QString thruMode;
    QStringList additional;

    // Compares all twelve fields. A field added to the struct must be added here too, or rows that
    // differ in it still pass as equal.
    bool operator==(const sRow& o) const
    {
        return productType == o.productType && deviceType == o.deviceType && cards == o.cards &&
               updateState == o.updateState && showSync == o.showSync && locked == o.locked && showPSU == o.showPSU &&
               psu1 == o.psu1 && psu2Present == o.psu2Present && psu2 == o.psu2 && thruMode == o.thruMode &&
               additional == o.additional;
    }
};

// GoogleTest uses this to print rows when a comparison fails. The six flags run together as digits
// in member order, so the KXA row of the table below ends its flag group as 111110: everything set
// except the second supply being good.
std::ostream& operator<<(std::ostream& out, const sRow& r)
{
    return out << r.productType.toStdString() << "|" << r.deviceType.toStdString() << "|"
               << r.cards.join(',').toStdString() << "|" << r.updateState.toStdString() << "|" << r.showSync << r.locked
               << r.showPSU << r.psu1 << r.psu2Present << r.psu2 << "|" << r.thruMode.toStdString() << "|"
               << r.additional.join(',').toStdString();
}

sRow Read(QObject* object)
{
    auto* row = qobject_cast<cTobrinDeviceStatusBackend*>(object);
    EXPECT_NE(row, nullptr);
    // ASSERT_NE cannot be used in a function that returns a value, so the check above only records
    // the failure and this return keeps the null pointer from being read.
    if (!row)
        return {};
    return {
        row->productType(),         row->deviceType(),      row->ioCardDescriptions(), row->updateState(),
        row->showAudioSyncLocked(), row->audioSyncLocked(), row->showPSUStatus(),      row->psu1Good(),
        row->psu2Present(),         row->psu2Good(),        row->thruMode(),           row->additionalStatusStrings()};
}

// The row of a device with no cards, no update text, no power supply flags and no mode line. Cases
// that expect more start from this and change single fields.
sRow Plain(const char* product, const char* device, bool locked = true)
{
    return {product, device, {}, {}, true, locked, false, false, false, false, {}, {}};
}

// Runs the real backend against a fake status object in the same process, with polling and Qt
// events driven by hand through Settle. No event loop runs, so nothing reaches the rows until a
// test settles.
class TobrinStatusBackend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            cPollLockGuard lock;
            mBackend.reset(new B(mUnit, B::TOBRIN_LOCATION_UNIT, B::kUnitName, B::kUnitObject));
        }
        cFrameworkScope::PollAll();
        Settle();
    }
    void TearDown() override
    {
        // The pointer is already empty in the test that releases the backend itself. The release
        // matters because the object is deleted through the event queue, and the unique_ptr would
        // otherwise delete it a second time.
        if (mBackend)
            mBackend.release()->UnregisterAndDeleteLater();
        Settle();
    }
    // One round polls the framework, delivers the queued Qt events and then the deferred deletes.
    // Without a running event loop Qt keeps deferred deletes back until they are requested by
    // type, hence the second call. Several rounds are needed because handling one message can
    // queue the next.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            cFrameworkScope::PollAll();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Settles after each record, so that every record gets its own rebuild. The signal count in
    // ShowThePresentDevices depends on this; a test that wants records to arrive together has to
    // call the fake directly.
    void Publish(std::vector<std::pair<UBYTE, sTobrinRecord>> devices)
    {
        for (const auto& device : devices) {
            mUnit2.Publish(device.first, device.second);
            Settle();
        }
    }
    std::vector<sRow> Rows() const
    {
        std::vector<sRow> rows;
        for (QObject* row : mBackend->deviceBackends())
            rows.push_back(Read(row));
        return rows;
    }

    // Declared first so that it is destroyed last, after the objects that use the framework.
    cFrameworkScope mFramework{true};
    // The sending side: the records published here are what the backend mirrors. The stub below is
    // only the connected unit that the backend's constructor takes.
    cFakeExpanderStatus mUnit2;
    vntest::cStubConnectedUnit mUnit;
    std::unique_ptr<B> mBackend;
};

struct sCase
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::vector<std::pair<UBYTE, sTobrinRecord>> devices;
    bool hasConnections;
    bool good;
    std::vector<sRow> rows;
};

std::vector<sCase> Cases()
{
    std::vector<sCase> cases;
    // With no device there is no connection, yet the status counts as good: good means that
    // nothing is wrong, not that something is connected.
    cases.push_back({"NonePresent", {}, false, true, {}});
    // Types 10 to 12 count as a connection but get no row, and their missing lock does not spoil
    // the status.
    for (int type : {10, 11, 12})
        cases.push_back({type == 10   ? "VKDualMasterOnly"
                         : type == 11 ? "KXDualMasterOnly"
                                      : "WirepathDualMasterOnly",
                         {{0, Device(type, false)}},
                         true,
                         true,
                         {}});
    {
        // Slot 2 gives the name KX 2 Primary, and the card codes 1, 3, 0, 4 become the four card
        // texts in the same order. Only psu1 is set, so the row expects the second supply present
        // but not good.
        sTobrinRecord kxa = Device(0);
        const UBYTE cards[4] = {1, 3, 0, 4};
        std::copy(cards, cards + 4, kxa.cards);
        kxa.psu1 = true;
        cases.push_back({"KXAInSlot2",
                         {{2, kxa}},
                         true,
                         true,
                         {{"KXA",
                           "KX 2 Primary",
                           {"Z-AIN", "Z-DIN", "Not Fitted", "Z-DOUT"},
                           {},
                           true,
                           true,
                           true,
                           true,
                           true,
                           false,
                           {},
                           {}}}});
    }
    {
        // A VKQ in slot 8 moves slots 4 to 7 down by four, so the KXB in slot 5 is named as slot
        // 1, KX 1 Secondary. The VKQ's row comes first although its slot is higher and its record
        // arrives later.
        sTobrinRecord kxf = Device(1);
        kxf.thru = true;
        sRow kxfRow = Plain("KXB", "KX 1 Secondary");
        kxfRow.thruMode = "Mode: Cascade";
        cases.push_back(
            {"VKQHubRenamesLaterSlots", {{5, kxf}, {8, Device(7)}}, true, true, {Plain("VKQ", ""), kxfRow}});
        // The same record without a VKQ: slot 5 keeps its own name.
        kxfRow.deviceType = "KX 3 Secondary";
        cases.push_back({"WithoutVKQTheSlotKeepsItsName", {{5, kxf}}, true, true, {kxfRow}});
    }
    {
        // The low four bits of 0x06 and 0x09 are complements, so between the two cases both switch
        // texts swap and the sample rate changes as well.
        sTobrinRecord kxp = Device(8);
        kxp.additional = 0x06;
        sRow row = Plain("KXP", "KX 1 Primary");
        row.thruMode = "Mode: Redundant";
        row.additional = QStringList{"Switch 1 Status: AES Out", "Switch 2 Status: Line Out", "Sample Rate: 48k"};
        cases.push_back({"KXPAdditionalStatus", {{0, kxp}}, true, true, {row}});
        kxp.additional = 0x09;
        row.additional = QStringList{"Switch 1 Status: Line Out", "Switch 2 Status: AES Out", "Sample Rate: 88.2k"};
        cases.push_back({"KXPOtherSwitchesAndRate", {{0, kxp}}, true, true, {row}});
    }
    // The lambda is called on the spot, to adjust the mode line of a plain row inside the
    // initialiser.
    cases.push_back({"UnlockedDeviceIsNotGood", {{1, Device(1, false)}}, true, false, {[] {
                         sRow r = Plain("KXB", "KX 1 Secondary", false);
                         r.thruMode = "Mode: Redundant";
                         return r;
                     }()}});
    {
        // Unlike the KXB above, an unlocked VKA leaves the status good. Its row hides the sync
        // display but still carries the lock flag as false.
        sRow vka = Plain("VKA", "", false);
        vka.showSync = false;
        cases.push_back({"UnlockedWirepathDoesNotCount", {{3, Device(4, false)}}, true, true, {vka}});
    }
    // States 1 and 4 share one text, and state 5 shows none.
    for (int state : {1, 2, 3, 4, 5}) {
        sTobrinRecord hub = Device(3);
        hub.updateState = UBYTE(state);
        sRow row = Plain("KX Hub", "Primary Hub");
        row.updateState = state == 1 || state == 4 ? "Update Waiting to Start"
                          : state == 2             ? "Update Started"
                          : state == 3             ? "Update Complete"
                                                   : "";
        // Indexed by state; the empty first entry only fills index 0, which the loop does not use.
        static const char* const kNames[] = {
            "", "UpdateState1", "UpdateState2", "UpdateState3", "UpdateState4", "UpdateState5"};
        cases.push_back({kNames[state], {{8, hub}}, true, true, {row}});
    }
    {
        // The mode text here is a single line break, not an empty string, so the comparison tells
        // the two apart.
        sTobrinRecord kxk = Device(9);
        sRow row = Plain("KXE", "KX 4 Secondary");
        row.thruMode = "\n";
        cases.push_back({"KXEHasAnEmptyLine", {{7, kxk}}, true, true, {row}});
    }
    return cases;
}

class Rebuilds : public TobrinStatusBackend, public ::testing::WithParamInterface<sCase>
{
};

TEST_P(Rebuilds, ShowThePresentDevices)
{
    const sCase& c = GetParam();
    // Created after SetUp has linked and settled, so signals from linking are not counted.
    QSignalSpy changed(mBackend.get(), &B::statusChanged);
    Publish(c.devices);
    EXPECT_EQ(mBackend->hasConnections(), c.hasConnections);
    EXPECT_EQ(mBackend->connectionsStatusGood(), c.good);
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(changed.count(), c.devices.empty() ? 0 : int(c.devices.size()))
        << "one rebuild per record, however many of its fields changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, Rebuilds, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TobrinStatusBackend, RecordsArrivingTogetherRebuildOnce)
{
    QSignalSpy changed(mBackend.get(), &B::statusChanged);
    // No settling between the three calls, so all three records are waiting when the rebuild runs,
    // and that one rebuild must show all three devices.
    mUnit2.Publish(0, Device(0));
    mUnit2.Publish(1, Device(1));
    mUnit2.Publish(8, Device(3));
    Settle();
    EXPECT_EQ(changed.count(), 1) << "the Syscall thread asks once until the rebuild runs";
    EXPECT_EQ(mBackend->deviceBackends().size(), 3);
}

TEST_F(TobrinStatusBackend, RowsAreReplacedWholesaleAndALostDeviceEmptiesTheList)
{
    Publish({{0, Device(0)}, {1, Device(1)}});
    ASSERT_EQ(mBackend->deviceBackends().size(), 2);
    // A QPointer turns null when its object is destroyed, which shows that the old row was really
    // deleted and not just dropped from the list.
    QPointer<QObject> first = mBackend->deviceBackends().at(0);
    // The same device with its lock flag off, which is what turns the status bad.
    sTobrinRecord locked = Device(0, false);
    Publish({{0, locked}});
    EXPECT_TRUE(first.isNull()) << "the old rows go with the rebuild";
    EXPECT_FALSE(mBackend->connectionsStatusGood());
    // A default record stands for an empty slot. Once both slots are empty, the status is good
    // again, as in the NonePresent case.
    Publish({{0, sTobrinRecord{}}, {1, sTobrinRecord{}}});
    EXPECT_TRUE(mBackend->deviceBackends().isEmpty());
    EXPECT_FALSE(mBackend->hasConnections());
    EXPECT_TRUE(mBackend->connectionsStatusGood());
}

TEST_F(TobrinStatusBackend, PortQueriesAnswerFromTheMirror)
{
    sTobrinRecord kxa = Device(0);
    // The expected answers fit eight ports per card, counted from the start number. Inputs 0 to 7
    // are the Z-AIN and 8 to 15 the Z-DIN; 16 falls on an output card. With outputs starting at
    // 32, the Z-AOUT begins at 32 + 2 * 8 = 48 and the Z-DOUT at 32 + 3 * 8 = 56, while 32 itself
    // falls on an input card.
    const UBYTE cards[4] = {1, 3, 2, 4};
    std::copy(cards, cards + 4, kxa.cards);
    kxa.outputStart = 32;
    Publish({{0, kxa}});
    EXPECT_TRUE(mBackend->inputConnected(0));
    EXPECT_TRUE(mBackend->inputConnected(15));
    EXPECT_FALSE(mBackend->inputConnected(16));
    EXPECT_FALSE(mBackend->outputConnected(32));
    EXPECT_TRUE(mBackend->outputConnected(48));
    EXPECT_TRUE(mBackend->isDigitalOutput(56));
    EXPECT_FALSE(mBackend->isDigitalOutput(48));
    // Index 3 lies on the analogue input card and gives 2, index 9 on the digital one and gives 1.
    // Index 17 falls on an output card and gives 0, the same answer as for no device.
    EXPECT_EQ(mBackend->audioSourceInputType({AUDIO_SOURCE_TETHER_INPUT, 3}), 2);
    EXPECT_EQ(mBackend->audioSourceInputType({AUDIO_SOURCE_TETHER_INPUT, 9}), 1);
    EXPECT_EQ(mBackend->audioSourceInputType({AUDIO_SOURCE_TETHER_INPUT, 17}), 0);
    EXPECT_EQ(mBackend->audioSourceInputType({AUDIO_SOURCE_TETHER_INPUT, 40}), 0) << "no device";
}

TEST_F(TobrinStatusBackend, UnregisterAndDeleteLaterTakesTheRowsAndFreesTheName)
{
    Publish({{0, Device(0)}, {2, Device(1)}});
    QList<QPointer<QObject>> rows;
    for (QObject* row : mBackend->deviceBackends())
        rows.append(row);
    QPointer<QObject> backend = mBackend.get();
    mBackend.release()->UnregisterAndDeleteLater();
    {
        cPollLockGuard lock;
        // Checked before Settle: the name must be free as soon as the call returns, although the
        // object itself lives on until its deferred delete is delivered.
        EXPECT_EQ(gRegistryRouter->GetHandle(B::kUnitName), cRegistryRouter::kInvalidHandle) << "unregistered at once";
    }
    Settle();
    EXPECT_TRUE(backend.isNull());
    for (const QPointer<QObject>& row : rows)
        EXPECT_TRUE(row.isNull());
}

TEST(TobrinUtils, Texts)
{
    using M = cTobrinStatusManager;
    // Indexed by the product type's value. Types above 10 have no text of their own, although the
    // backend still counts 11 and 12 as connections.
    const char* const types[] = {
        "KXA",     "KXB",     "KXC",     "KX Hub", "VKA", "VKB", "VKC", "VKQ", "KXP", "KXE", "Tether Dual Master",
        "Unknown", "Unknown", "Unknown", "Unknown"};
    for (int type = 0; type < 15; ++type)
        EXPECT_EQ(TobrinUtils::GetKXUnitTypeString(eFloorboxProductType(type)), QString(types[type])) << type;
    const char* const devices[] = {"KX 1 Primary", "KX 1 Secondary", "KX 2 Primary", "KX 2 Secondary",
                                   "KX 3 Primary", "KX 3 Secondary", "KX 4 Primary", "KX 4 Secondary",
                                   "Primary Hub",  "Secondary Hub"};
    for (int device = 0; device < 10; ++device)
        EXPECT_EQ(TobrinUtils::GetTobrinDeviceString(M::eTobrinDevice(device)), QString(devices[device]));
    {
        // Kept in its own braces so that the error trace is expected from this one call and not
        // from the rest of the test.
        cExpectErrorTraces expected(".*Invalid Tobrin Port.*");
        EXPECT_EQ(TobrinUtils::GetTobrinDeviceString(M::TOBRIN_NO_DEVICE), QStringLiteral("Unknown"));
    }
    // Includes codes next to the known ones, such as 5, 8, 14, 21, 253 and 255. Some texts belong
    // to two codes, for example 9 and 13 for KXB IO, so a text cannot be turned back into its
    // code.
    const std::pair<int, const char*> cards[] = {{0, "Not Fitted"},
                                                 {1, "Z-AIN"},
                                                 {2, "Z-AOUT"},
                                                 {3, "Z-DIN"},
                                                 {4, "Z-DOUT"},
                                                 {5, "Card not recognised"},
                                                 {6, "Velmora Line Out"},
                                                 {7, "Velmora Mic Pre"},
                                                 {8, "Card not recognised"},
                                                 {9, "KXB IO"},
                                                 {10, "KXC IO"},
                                                 {11, "VKQ IO"},
                                                 {12, "KXP Out"},
                                                 {13, "KXB IO"},
                                                 {14, "Card not recognised"},
                                                 {15, "KXP Out"},
                                                 {16, "VKQ IO"},
                                                 {17, "KXC IO"},
                                                 {18, "KXE Input"},
                                                 {19, "KXE Output"},
                                                 {20, "KXE Input + Output"},
                                                 {21, "Card not recognised"},
                                                 {253, "Card not recognised"},
                                                 {254, "Wirepath IO"},
                                                 {255, "Card not recognised"}};
    for (const auto& card : cards)
        EXPECT_EQ(TobrinUtils::GetTobrinCardDescription(UBYTE(card.first)), QString(card.second)) << card.first;
    EXPECT_EQ(TobrinUtils::GetTobrinLocationString(M::TOBRIN_LOCATION_UNIT), QStringLiteral("Tether Port"));
    EXPECT_EQ(TobrinUtils::GetTobrinLocationString(M::TOBRIN_LOCATION_IO_PORT_1), QStringLiteral("I/O Port 1"));
    EXPECT_EQ(TobrinUtils::GetTobrinLocationString(M::TOBRIN_LOCATION_IO_PORT_2), QStringLiteral("I/O Port 2"));
    EXPECT_EQ(TobrinUtils::GetTobrinPortDescription(M::TOBRIN_LOCATION_IO_PORT_1, M::TOBRIN_KX2_SECONDARY),
              QStringLiteral("I/O Port 1 KX 2 Secondary"));
    // The numbers count from zero while the texts count from one: I/O Port 1 gives 0.
    EXPECT_EQ(TobrinUtils::GetIOPortNumberForTobrinLocation(M::TOBRIN_LOCATION_IO_PORT_1), 0);
    EXPECT_EQ(TobrinUtils::GetIOPortNumberForTobrinLocation(M::TOBRIN_LOCATION_IO_PORT_2), 1);
    {
        cExpectErrorTraces expected(".*Invalid Tobrin Location.*");
        EXPECT_EQ(TobrinUtils::GetTobrinLocationString(M::eTobrinLocation(3)), QStringLiteral("Unknown"));
    }
    {
        cExpectErrorTraces expected(".*KX Port is not on an I/O Port.*");
        // The fallback is 0, which is also the valid answer for I/O Port 1; only the trace tells
        // them apart.
        EXPECT_EQ(TobrinUtils::GetIOPortNumberForTobrinLocation(M::TOBRIN_LOCATION_UNIT), 0);
    }
    // Slots 4 to 7 map to 0 to 3, for example 6 (KX 4 Primary) to 2 (KX 2 Primary). Slots 0 to 3
    // and the two hub slots 8 and 9 stay as they are.
    for (int slot = 0; slot < 10; ++slot)
        EXPECT_EQ(B::TweakDeviceForVKQ(M::eTobrinDevice(slot)),
                  M::eTobrinDevice(slot >= 4 && slot <= 7 ? slot - 4 : slot));
}

} // namespace
} // namespace TobrinStatusBackendTest
