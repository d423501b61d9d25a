/*
 * Drives a list box driver and a string driver through their setters and through links to a
 * stand-alone unit parameter object, checking what they store, announce and send. The list box
 * cases come from two tables: one for single writes, one for runs of encoder steps, and each case
 * gets a list of its own. The linked tests queue commands with the system builder and settle
 * before they look at what the unit received. After that a list value goes out on a tick, while a
 * text needs no tick, just a poll of the framework. Trace captures confirm that rejected texts and
 * requests are reported.
 */
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotListBoxDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotStringDriver.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/QtGUIComponents/VNNetDrivers/DriverTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QVariant>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using vntest::cDriverFixture;
using vntest::cFrameworkScope;
using vntest::cSignalLog;
using vntest::cTraceCapture;
using vntest::cUnitParameterObject;
using vntest::tBytes;
using vntest::Word;

using tListBox = cQtSignalSlotListBoxDriver;

// ---------------------------------------------------------------------------------------------
// List box: writes

struct sListWriteCase
{
    // Also becomes the test's name in googletest, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* what;
    // Returns void, so an ASSERT inside a case's lambda leaves just the lambda; the checks that
    // follow the write still run.
    std::function<void(tListBox&)> write;
    // The signals in the order they are emitted; an empty list means the write must be silent.
    QStringList emitted;
    int value;
    // -1 when the kept value has no entry, or when the list has been cleared.
    int index;
    // In 1/256 of an index, so index 2 is 512. A value without an entry gives kNotInList, but
    // clearing the list leaves the position at the 0 it had.
    int position;
};

class ListBoxWrites : public ::testing::TestWithParam<sListWriteCase>
{
};

// Every case starts from the entry 10 at index 0. A refused write therefore shows as 10, 0, 0 with
// no signal, which is the same result as writing the value already selected.
TEST_P(ListBoxWrites, StoreAndEmitAsTheTableSays)
{
    const sListWriteCase& c = GetParam();
    tListBox list(nullptr, nullptr, {10, 20, 30, 44}, 50);
    ASSERT_EQ(list.GetValueByte(), 10) << "made with index 0 selected";
    // Attached after construction, so the selection of index 0 in the constructor is not part of
    // the log.
    cSignalLog log(&list);
    c.write(list);
    EXPECT_EQ(log.Take(), c.emitted);
    EXPECT_EQ(list.GetValueByte(), c.value);
    EXPECT_EQ(list.GetCurrentIndex(), c.index);
    EXPECT_EQ(list.GetPosition(), c.position);
}

// Which signal comes depends on the way in, not on what changed: selecting index 2 also changes
// the value to 30 but emits only the index signal, and setting the value 20 moves the index to 1
// but emits only the value signal. A network write emits both, even for the value 10 that is
// already there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListBoxWrites,
    ::testing::Values(
        sListWriteCase{"IndexAnnouncesOnlyTheIndex",
                       [](tListBox& l) { l.SetCurrentIndex(2); },
                       {"CurrentIndexChanged()"},
                       30,
                       2,
                       512},
        sListWriteCase{"IndexEqual", [](tListBox& l) { l.SetCurrentIndex(0); }, {}, 10, 0, 0},
        sListWriteCase{"MissingIndexSelectsZero",
                       [](tListBox& l) { l.SetCurrentIndex(7); },
                       {"CurrentIndexChanged()"},
                       0,
                       -1,
                       tListBox::kNotInList},
        sListWriteCase{
            "ValueAnnouncesOnlyTheValue", [](tListBox& l) { l.SetValue(20); }, {"ValueChanged(20)"}, 20, 1, 256},
        sListWriteCase{"ValueByProperty",
                       [](tListBox& l) { ASSERT_TRUE(l.setProperty("Value", 30)); },
                       {"ValueChanged(30)"},
                       30,
                       2,
                       512},
        sListWriteCase{"IndexByProperty",
                       [](tListBox& l) { ASSERT_TRUE(l.setProperty("currentIndex", 1)); },
                       {"CurrentIndexChanged()"},
                       20,
                       1,
                       256},
        sListWriteCase{"ValueNotInTheList", [](tListBox& l) { l.SetValue(25); }, {}, 10, 0, 0},
        sListWriteCase{"ValueEqual", [](tListBox& l) { l.SetValue(10); }, {}, 10, 0, 0},
        // 300 is no byte: it must not select 44, its low byte.
        sListWriteCase{"ValueBeyondAByte", [](tListBox& l) { l.SetValue(300); }, {}, 10, 0, 0},
        // The first value from the network also announces that the unit has answered.
        sListWriteCase{"NetworkAlwaysAnnouncesBoth",
                       [](tListBox& l) { l.WriteSwitch(10); },
                       {"answeredChanged()", "ValueChanged(10)", "CurrentIndexChanged()"},
                       10,
                       0,
                       0},
        sListWriteCase{"NetworkValueNotInTheListIsKept",
                       [](tListBox& l) { l.WriteSwitch(99); },
                       {"answeredChanged()", "ValueChanged(99)", "CurrentIndexChanged()"},
                       99,
                       -1,
                       tListBox::kNotInList},
        sListWriteCase{"ClearedListKeepsTheValue", [](tListBox& l) { l.ClearValues(); }, {}, 10, -1, 0},
        sListWriteCase{"AddedValueIsSelectable",
                       [](tListBox& l) {
                           // Appended as the fifth entry, hence index 4 and position 4 * 256 =
                           // 1024. Adding emits nothing; the one expected signal belongs to
                           // SetValue.
                           l.AddValue(55);
                           l.SetValue(55);
                       },
                       {"ValueChanged(55)"},
                       55,
                       4,
                       1024}),
    [](const ::testing::TestParamInfo<sListWriteCase>& info) { return std::string(info.param.what); });

// The value alone can't tell an empty list from one whose selected entry is 0, since both give 0.
// The index and the position can: -1 and kNotInList against 0 and 0.
TEST(ListBoxDriver, AnEmptyListStartsAtZeroAndAFirstEntryIsSelected)
{
    tListBox empty(nullptr, nullptr, {}, 50);
    EXPECT_EQ(empty.GetValueByte(), 0);
    EXPECT_EQ(empty.GetCurrentIndex(), -1);
    EXPECT_EQ(empty.GetPosition(), tListBox::kNotInList);
    tListBox zeroFirst(nullptr, nullptr, {0, 5}, 50);
    EXPECT_EQ(zeroFirst.GetCurrentIndex(), 0);
    EXPECT_EQ(zeroFirst.GetPosition(), 0);
}

// ---------------------------------------------------------------------------------------------
// List box: encoder steps

struct sListDeltaCase
{
    const char* what;
    int entries; // values 0, 1, 2 ...
    int startIndex;
    // Signed detents, each written in a call of its own, so a fraction left by one call counts in
    // the next.
    std::vector<SWORD> deltas;
    std::vector<int> indexes; // selected after each delta
    int position;             // at the end
};

class ListBoxDeltas : public ::testing::TestWithParam<sListDeltaCase>
{
};

// Records the index after each delta, so that a wrong step in the middle of a run shows even when
// the end is right.
TEST_P(ListBoxDeltas, StepThroughTheListAndStayInsideIt)
{
    const sListDeltaCase& c = GetParam();
    QList<UBYTE> values;
    // The entry at index i holds i + 1: the largest list ends at 200, which still fits a UBYTE,
    // and no entry holds the 0 that a missing index leaves as the value.
    for (int i = 0; i < c.entries; ++i)
        values << UBYTE(i + 1);
    tListBox list(nullptr, nullptr, values, 50);
    // For the case without entries, index 0 is missing too, so that list starts at -1.
    list.SetCurrentIndex(c.startIndex);
    std::vector<int> indexes;
    for (SWORD delta : c.deltas) {
        // In the first case 1 detent gives 6/256 and leaves index 0. The next 21 give 126/256,
        // which alone would round down to 0; index 1 is reached only because the earlier 6 was
        // kept, making 132.
        list.WriteSwitchDelta(delta);
        indexes.push_back(list.GetCurrentIndex());
    }
    EXPECT_EQ(indexes, c.indexes);
    // A whole index at the end: the first case expects 256 after moving to index 1, not the 132
    // that its detents add up to.
    EXPECT_EQ(list.GetPosition(), c.position);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListBoxDeltas,
                         ::testing::Values(
                             // Three entries: 6/256 of an index per detent; 22 detents make 132/256, which rounds up.
                             sListDeltaCase{"ThreeEntries", 3, 0, {1, 21}, {0, 1}, 256},
                             sListDeltaCase{"ThreeEntriesHeldAtTheEnds", 3, 1, {1000, -1000, -1}, {2, 0, 0}, 0},
                             sListDeltaCase{"ThreeEntriesBackFromTheFraction", 3, 0, {10, -11}, {0, 0}, 0},
                             sListDeltaCase{"OneEntry", 1, 0, {1, 300, -7}, {0, 0, 0}, 0},
                             // An empty list has nowhere to go.
                             sListDeltaCase{"NoEntries", 0, 0, {1, -5, 32767}, {-1, -1, -1}, tListBox::kNotInList},
                             sListDeltaCase{"ManyEntriesOnePerDetent", 100, 50, {1, 1, -3}, {51, 52, 49}, 49 * 256},
                             // Detents times the step exceed 16 bits; the turn still goes the way it was turned.
                             sListDeltaCase{"FullScaleTurn", 200, 100, {32767, -32768}, {199, 0}, 0}),
                         [](const ::testing::TestParamInfo<sListDeltaCase>& info) {
                             return std::string(info.param.what);
                         });

// Two links work together here: one carries the list's value to the unit's first parameter, the
// other brings the unit's second parameter in as encoder detents.
TEST_F(cDriverFixture, ListBoxDeltaFromTheNetworkIsSentAsTheNewValueOnTheTick)
{
    cUnitParameterObject unit("Unit Selector", 2);
    tListBox list(nullptr, "SM Source Selector", {3, 5, 7}, 50);
    list.ReverseLink("Unit Selector", PARAMETER_BASE, 0, 1, false);
    sParameterLinkingCommand encoder;
    encoder.SetSourcePath("Unit Selector");
    encoder.SourceParam = PARAMETER_BASE + 1;
    encoder.SetDestinationPath("SM Source Selector");
    encoder.DestParam = M_SWITCH_DELTA;
    gSystemBuilder->AddLinkCommandToList(encoder, false);
    Settle();
    // The link's sync-up has already sent the entry selected at the start, before any tick.
    EXPECT_EQ(unit.Received(PARAMETER_BASE), std::vector<tBytes>{{3}});
    Tick();
    // 100 detents of 6/256 make 600, past the last index at 512, so the selection is held at index
    // 2.
    unit.Change(PARAMETER_BASE + 1, Word(100));
    Tick();
    EXPECT_EQ(list.GetCurrentIndex(), 2);
    // The unit gets the entry's value 7, not the delta. The list also shows that the tick before
    // the turn did not send 3 again.
    EXPECT_EQ(unit.Received(PARAMETER_BASE), (std::vector<tBytes>{{3}, {7}}));
}

// ---------------------------------------------------------------------------------------------
// String driver and its object

class StringNetwork : public cDriverFixture
{
protected:
    void SetUp() override
    {
        // Must come before Link, whose command finds the driver's object by this name.
        mDriver.setNetObjectName("SM Unit Name");
        Link(PARAMETER_BASE, 1);
    }
    /// The unit's parameter subscribes to the driver's text, and the driver's to the unit's.
    void Link(UWORD unitParameter, UBYTE sync)
    {
        // One command serves both directions: the tests see the driver's texts at the unit and the
        // unit's changes at the driver without adding another link.
        sParameterLinkingCommand command;
        command.SetSourcePath("SM Unit Name");
        command.SourceParam = PARAMETER_BASE;
        command.SetDestinationPath("Unit Identity");
        command.DestParam = unitParameter;
        command.Sync = sync;
        gSystemBuilder->AddLinkCommandToList(command, true);
        // Lets the link and its sync-up finish, so the counts of received texts in the tests start
        // from a known state.
        Settle();
    }
    static tBytes Text(const char* latin1)
    {
        // strlen stops at the first zero, so bytes with a zero inside, or without one at the end,
        // have to be written out as a list instead.
        tBytes bytes(latin1, latin1 + std::strlen(latin1));
        bytes.push_back(0);
        return bytes;
    }

    // Declared before the driver, so the driver is destroyed first, while the unit still exists.
    cUnitParameterObject mUnit{"Unit Identity", 2};
    cQtSignalSlotStringDriver mDriver;
};

TEST_F(StringNetwork, TextsGoAtOnceInLatin1AndAreNeverSentBack)
{
    // The sync-up of the link sent the object's empty text.
    EXPECT_EQ(mUnit.Received(PARAMETER_BASE), std::vector<tBytes>{Text("")});
    QStringList announced;
    // Reads the text back inside the signal, which shows that the new text is already stored when
    // it is announced.
    QObject::connect(&mDriver, &cQtSignalSlotStringDriver::ValueChanged, [&] { announced << mDriver.GetValue(); });

    // The two UTF-8 bytes C3 A9 are one character, which goes out as the single Latin-1 byte E9.
    mDriver.SetValue(QString::fromUtf8("Caf\xC3\xA9"));
    mDriver.SetValue(QString::fromUtf8("Caf\xC3\xA9"));
    cFrameworkScope::PollAll();
    EXPECT_EQ(mUnit.Received(PARAMETER_BASE).back(), Text("Caf\xE9")) << "Latin-1, sent without a tick";
    EXPECT_EQ(mUnit.Received(PARAMETER_BASE).size(), 2u) << "the same text twice is sent once";

    mUnit.Change(PARAMETER_BASE, Text("Cr\xE8me"));
    cFrameworkScope::PollAll();
    EXPECT_EQ(mDriver.GetValue(), QString::fromUtf8("Cr\xC3\xA8me"));
    EXPECT_EQ(mDriver.property("value").toString(), QString::fromUtf8("Cr\xC3\xA8me"));
    EXPECT_EQ(mUnit.Received(PARAMETER_BASE).size(), 2u) << "a received text is not sent back";
    // Three changes were made but two are announced: setting the same text again is silent, and a
    // text from the network is announced like a local one.
    EXPECT_EQ(announced, (QStringList{QString::fromUtf8("Caf\xC3\xA9"), QString::fromUtf8("Cr\xC3\xA8me")}));

    // Outside Latin-1 goes as the conversion makes it.
    mDriver.SetValue(QString::fromUtf8("5 \xE2\x82\xAC"));
    cFrameworkScope::PollAll();
    // The euro sign has no Latin-1 code, so its three UTF-8 bytes, one character, arrive as a
    // single question mark.
    EXPECT_EQ(mUnit.Received(PARAMETER_BASE).back(), Text("5 ?"));
}

// A subscriber that links later with sync gets the current text without a new SetValue; a request
// for a parameter that the text object does not serve is reported and sends nothing.
TEST_F(StringNetwork, ASynchronisingSubscriberGetsTheKeptText)
{
    mDriver.SetValue(QString::fromUtf8("S\xC3\xA4le"));
    cFrameworkScope::PollAll();
    Link(PARAMETER_BASE + 1, 1);
    EXPECT_EQ(mUnit.Received(PARAMETER_BASE + 1), std::vector<tBytes>{Text("S\xE4le")});

    cTraceCapture capture;
    {
        // Held only for the direct call into the object; the block releases it before PollAll
        // runs.
        cPollLockGuard lock;
        mDriver.GetNetObject()->UpdateNewObject(0, mUnit.GetHandle(), PARAMETER_BASE, PARAMETER_BASE + 1);
    }
    EXPECT_TRUE(capture.Stop().contains("Method undefined at this level"));
    cFrameworkScope::PollAll();
    EXPECT_EQ(mUnit.Received(PARAMETER_BASE).size(), 2u) << "the first sync-up and the text, nothing more";
}

// A text from the network whose zero is missing is cut short or damaged: taking it as empty would
// overwrite what the page shows.
TEST_F(StringNetwork, ADamagedTextIsReportedAndTheKeptOneStays)
{
    mUnit.Change(PARAMETER_BASE, Text("Lobby"));
    cFrameworkScope::PollAll();
    ASSERT_EQ(mDriver.GetValue(), QStringLiteral("Lobby"));
    // Two ways to lack the zero: no bytes at all, and letters that simply stop.
    for (const tBytes& damaged : {tBytes{}, tBytes{'H', 'a', 'l', 'l'}}) {
        // A new capture for each pass, so the second text must cause a report of its own.
        cTraceCapture capture;
        mUnit.Change(PARAMETER_BASE, damaged);
        cFrameworkScope::PollAll();
        EXPECT_TRUE(capture.Stop().contains("Text without its terminating zero rejected"));
        EXPECT_EQ(mDriver.GetValue(), QStringLiteral("Lobby"));
        // The driver and its network object each hold the text, so both are checked for the old
        // one.
        EXPECT_EQ(mDriver.GetNetObject()->GetText(), QStringLiteral("Lobby"));
    }
    // Bytes after the zero are not part of the text.
    mUnit.Change(PARAMETER_BASE, {'H', 'a', 'l', 'l', 0, 'x'});
    cFrameworkScope::PollAll();
    // The same four letters that were rejected above are accepted once a zero follows them, and
    // the x after it is dropped.
    EXPECT_EQ(mDriver.GetValue(), QStringLiteral("Hall"));
}

// Without a name there is no network object: the text is still stored and read back, and the two
// name getters differ, one giving an empty string and the other a null pointer.
TEST_F(cDriverFixture, StringDriverWithoutAnObjectOnlyKeepsItsText)
{
    cQtSignalSlotStringDriver driver;
    driver.SetValue(QStringLiteral("Local"));
    EXPECT_EQ(driver.GetValue(), QStringLiteral("Local"));
    EXPECT_EQ(driver.netObjectName(), QString());
    EXPECT_EQ(driver.GetObjectName(), nullptr);
    // A text too long for any message is reported and neither kept by the object nor sent.
    driver.setNetObjectName("SM Long Text");
    cTraceCapture capture;
    driver.SetValue(QString(70000, QLatin1Char('a')));
    EXPECT_TRUE(capture.Stop().contains("too long to send"));
    // Empty shows two things: the long text was refused, and the text set before the driver had a
    // name did not pass into the object made later.
    EXPECT_EQ(driver.GetNetObject()->GetText(), QString());
}

} // namespace
