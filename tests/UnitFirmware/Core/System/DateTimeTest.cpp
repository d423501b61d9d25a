// The unit's date and time: "Date Time Manager" messages against an injected host clock (the
// machine's own clock is never read for the answers checked here, and never set), refused dates,
// the sync from a real-time clock that supplies nothing, and the 64-channel real-time-clock
// frames against a scripted USB device.
#include "UnitFirmware/Core/System/DateTimeManager.h"
#include "UnitFirmware/Core/Hardware/Orvel/DateTimeUSBDriver.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/UnitFirmware/Core/Hardware/BoardTestSupport.h"

#include <QtCore/QDateTime>

#include <array>

namespace DateTimeTest {
namespace {

using namespace vntest;
using tFrame = cScriptedUSBDevice::tFrame;

/// A real-time clock that notes what it is set to and supplies a given time (or nothing).
class cNotingDateTimeDriver : public cDateTimeDriver
{
public:
    using tValues = std::array<int, 6>;
    void GetDateTime(UWORD& year, UBYTE& month, UBYTE& day, UBYTE& hour, UBYTE& minute, UBYTE& second) override
    {
        if (!mSupplies)
            return;
        year = UWORD(mSupplied[0]);
        month = UBYTE(mSupplied[1]);
        day = UBYTE(mSupplied[2]);
        hour = UBYTE(mSupplied[3]);
        minute = UBYTE(mSupplied[4]);
        second = UBYTE(mSupplied[5]);
    }
    void SetDateTime(UWORD year, UBYTE month, UBYTE day, UBYTE hour, UBYTE minute, UBYTE second) override
    {
        mSet.push_back({year, month, day, hour, minute, second});
    }
    bool mSupplies = false;
    tValues mSupplied{};
    std::vector<tValues> mSet;
};

std::vector<UBYTE> Payload(int year, int month, int day, int hour, int minute, int second)
{
    return {UBYTE(year >> 8), UBYTE(year), UBYTE(month), UBYTE(day), UBYTE(hour), UBYTE(minute), UBYTE(second)};
}

qint64 LocalMs(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::LocalTime).toMSecsSinceEpoch();
}

class DateTimeTest : public BoardTest
{
protected:
    DateTimeTest()
    {
        mDriver.Clock().SetHostClock([this] { return mHostMs; });
    }

    std::vector<std::vector<UBYTE>> Answers() { return Received(M_REPLY_OK); }

    qint64 mHostMs = LocalMs(2026, 3, 14, 9, 26, 53, 500);
    cNotingDateTimeDriver mDriver;
    cDateTimeManager& mManager = *mDriver.GetManager();
};

TEST_F(DateTimeTest, AGetIsAnsweredFromTheUnitsClockToTheRequester)
{
    Send(mManager, cDateTimeManager::CMD_GET_DATE_TIME, {});
    const std::vector<sSeenMessage> seen = mEditor.Received();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, M_REPLY_OK);
    EXPECT_EQ(seen[0].source, mManager.GetHandle());
    EXPECT_EQ(seen[0].payload, Payload(2026, 3, 14, 9, 26, 53));
}

// The set moves the unit's clock, which then runs on with the host's; the host's clock is not
// touched (the unit keeps an offset), and the real-time clock gets the values.
TEST_F(DateTimeTest, ASetMovesTheUnitsClockAndNotTheHosts)
{
    Send(mManager, cDateTimeManager::CMD_SET_DATE_TIME, Payload(2026, 12, 31, 23, 30, 0));
    EXPECT_EQ(mDriver.mSet, (std::vector<cNotingDateTimeDriver::tValues>{{2026, 12, 31, 23, 30, 0}}));
    EXPECT_TRUE(mLog.Contains("Set new system time: 31/12/2026 23:30:00 "));
    EXPECT_EQ(mDriver.Clock().OffsetMs(), LocalMs(2026, 12, 31, 23, 30, 0) - mHostMs);
    Send(mManager, cDateTimeManager::CMD_GET_DATE_TIME, {});
    mHostMs += 65 * 1000;
    Send(mManager, cDateTimeManager::CMD_GET_DATE_TIME, {});
    EXPECT_EQ(Answers(),
              (std::vector<std::vector<UBYTE>>{Payload(2026, 12, 31, 23, 30, 0), Payload(2026, 12, 31, 23, 31, 5)}));
}

struct sRefusedCase
{
    const char* label;
    std::vector<UBYTE> payload;
};

void PrintTo(const sRefusedCase& c, std::ostream* os)
{
    *os << c.label;
}

class RefusedDateTimes : public DateTimeTest, public ::testing::WithParamInterface<sRefusedCase>
{
};

// A date or time that does not exist, or a message cut short, is reported and changes nothing:
// neither the real-time clock nor the unit's clock.
TEST_P(RefusedDateTimes, NothingIsSetAndItIsReported)
{
    Send(mManager, cDateTimeManager::CMD_SET_DATE_TIME, GetParam().payload);
    EXPECT_TRUE(mDriver.mSet.empty());
    EXPECT_EQ(mDriver.Clock().OffsetMs(), 0);
    EXPECT_TRUE(mLog.Contains("ignored"));
    EXPECT_FALSE(mLog.Contains("Set new system time"));
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedDateTimes,
                         ::testing::Values(sRefusedCase{"February30", Payload(2023, 2, 30, 10, 0, 0)},
                                           sRefusedCase{"Month13", Payload(2024, 13, 1, 0, 0, 0)},
                                           sRefusedCase{"Day0", Payload(2024, 1, 0, 0, 0, 0)},
                                           sRefusedCase{"Hour24", Payload(2024, 1, 1, 24, 0, 0)},
                                           sRefusedCase{"Minute60", Payload(2024, 1, 1, 12, 60, 0)},
                                           sRefusedCase{"ShortMessage", {0x07, 0xEA, 1, 1, 0, 0}}),
                         [](const ::testing::TestParamInfo<sRefusedCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(DateTimeTest, ASyncTakesTheRealTimeClocksTimeOrLeavesTheClockAlone)
{
    mDriver.SyncDateTime();
    EXPECT_EQ(mDriver.Clock().OffsetMs(), 0) << "a clock that supplies nothing sets nothing";
    EXPECT_FALSE(mLog.Contains("RTC system time is"));

    mDriver.mSupplies = true;
    mDriver.mSupplied = {2027, 1, 2, 3, 4, 5};
    mDriver.SyncDateTime();
    EXPECT_TRUE(mLog.Contains("RTC system time is 02/01/2027 03:04:05 "));
    EXPECT_EQ(mDriver.Clock().Now(), QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5), Qt::LocalTime));
}

TEST_F(BoardTest, TheSmallerUnitsClockSuppliesNothingAndKeepsTheTime)
{
    cZynqDateTimeDriver driver;
    const qint64 host = LocalMs(2026, 6, 1, 2, 0, 0);
    driver.Clock().SetHostClock([host] { return host; });
    driver.SyncDateTime(); // as the scheduled events do at 02:00
    EXPECT_EQ(driver.Clock().Now().toMSecsSinceEpoch(), host);
    EXPECT_FALSE(mLog.Contains("RTC system time is"));
}

// ---- The 64-channel real-time clock ----

TEST_F(BoardTest, TheUSBClockIsWrittenAndReadOnTheNextTick)
{
    sUSBBench usb(RespondingWith([](const tFrame& frame) {
        return frame.size() == 12 && frame[3] == 1 ? tFrame{0x05, 0x04, 0x03, 0x00, 0x02, 0x01, 0xEB, 0x07} : tFrame{};
    }));
    ASSERT_NE(usb.File(), nullptr);
    cDateTimeUSBDriver driver(usb.File(), nullptr);
    driver.Clock().SetHostClock([] { return LocalMs(2026, 3, 14, 9, 26, 53); });
    cDateTimeManager& manager = *driver.GetManager();

    Send(manager, cDateTimeManager::CMD_SET_DATE_TIME, Payload(2026, 12, 31, 23, 30, 15));
    EXPECT_EQ(driver.Pending(), cDateTimeUSBDriver::PENDING_WRITE);
    EXPECT_TRUE(usb.mDevice.Frames().empty()) << "the clock is written only at the next tick";
    driver.TickEvent();
    EXPECT_EQ(usb.Frames(1), (std::vector<tFrame>{{0x00, 0x0C, 0x12, 0x00, 15, 30, 23, 0, 31, 12, 0xEA, 0x07}}));
    EXPECT_EQ(driver.Pending(), cDateTimeUSBDriver::PENDING_NONE);

    // A sync asks for a read and answers from the unit's clock; the tick reads 8 bytes back.
    driver.SyncDateTime();
    EXPECT_EQ(driver.Pending(), cDateTimeUSBDriver::PENDING_READ);
    driver.TickEvent();
    EXPECT_EQ(usb.Frames(2).back(), (tFrame{0x00, 0x0C, 0x12, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(driver.TimeWord(), 0x00030405u);
    EXPECT_EQ(driver.DateWord(), 0x07EB0102u);
    driver.TickEvent();
    EXPECT_EQ(usb.mDevice.Frames().size(), 2u);
}

// The 64-channel root's first sync sets the unit's clock from the clock itself, in whole seconds;
// without a device nothing is sent and the request is dropped at the tick.
TEST_F(BoardTest, WithoutADeviceTheFirstSyncOnlyTruncatesToWholeSeconds)
{
    cDateTimeUSBDriver driver(nullptr, nullptr);
    const qint64 host = LocalMs(2026, 3, 14, 9, 26, 53, 750);
    driver.Clock().SetHostClock([host] { return host; });
    driver.SyncDateTime();
    EXPECT_EQ(driver.Clock().OffsetMs(), -750);
    EXPECT_EQ(driver.Pending(), cDateTimeUSBDriver::PENDING_READ);
    driver.TickEvent();
    EXPECT_EQ(driver.Pending(), cDateTimeUSBDriver::PENDING_NONE);
    EXPECT_FALSE(mLog.Contains("Error Tx File"));
}

} // namespace

} // namespace DateTimeTest
