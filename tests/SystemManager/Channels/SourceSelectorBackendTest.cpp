// A zone's source selector against a fake of the unit's source-select controller (a recording
// object with the controller's 86 parameters): what it decodes of the unit's messages, including
// damaged ones, what it sends, and how it adds sources from the pickers.
#include "SystemManager/Channels/SourceSelectorBackend.h"

#include "Common/EventLog/EventLogServer.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/SystemManager/Processing/Dynamics/ZoneTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using vntest::cFrameworkScope;

using vntest::Settle;

class SourceSelector : public ::testing::Test
{
protected:
    SourceSelector()
    {
        cPollLockGuard lock;
        mController = MakeNetObject<vntest::cRecordingNetObject>("Source Select Controller 01", 86);
    }
    ~SourceSelector() override
    {
        mSelector.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cPollLockGuard lock;
        mController.reset();
        mEventLogServer.reset();
    }

    /// A message from the unit, handed to the selector as the Syscall thread would.
    void Receive(UWORD method, const std::vector<UBYTE>& payload)
    {
        {
            cPollLockGuard lock;
            cVNNetMessage message;
            message.SetConnectionId(0);
            message.SetSource(mController->GetHandle());
            message.SetDestination(mSelector->GetHandle());
            message.SetMethod(method);
            if (!payload.empty())
                message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
            mSelector->EntrypointMessage(message);
        }
        QCoreApplication::processEvents();
    }
    /// The selector linked to the fake controller, its first answers settled.
    void Link()
    {
        mSelector->LinkToUnit();
        Settle();
        ASSERT_TRUE(vntest::WaitUntil([&] {
            cPollLockGuard lock;
            return mSelector->HasSubscribers(cSourceSelectorBackend::kCurrentSourceMethod);
        }));
        Settle();
    }
    std::vector<vntest::sSeenMessage> Sent(size_t from) const
    {
        std::vector<vntest::sSeenMessage> all = mController->Received();
        return std::vector<vntest::sSeenMessage>(all.begin() + long(std::min(from, all.size())), all.end());
    }

    vntest::cRecordingEventLogger mLogger;
    cFrameworkScope mFramework{true};
    tNetObjectPtr<cEventLogServer> mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    vntest::cFakeZones mZones;
    vntest::cFakeZoneUnit mUnit{mZones};
    tNetObjectPtr<vntest::cRecordingNetObject> mController;
    std::unique_ptr<cSourceSelectorBackend> mSelector = std::make_unique<cSourceSelectorBackend>(
        nullptr, mUnit, 0, "SM Source Select Ctlr 01", "Source Select Controller 01");
};

// The channel table: entries up to the first one not in use, whole 4-byte entries only.
TEST_F(SourceSelector, TheTableYieldsTheEntriesInUseBeforeTheFirstGap)
{
    struct sCase
    {
        const char* label;
        std::vector<UBYTE> table;
        std::vector<int> types;
        std::vector<int> channels;
    };
    std::vector<UBYTE> gap(80, 0);
    for (int k = 0; k < 6; ++k) {
        gap[size_t(4 * k)] = k == 3 ? 0 : 1;
        gap[size_t(4 * k + 1)] = UBYTE(k % 3);
        gap[size_t(4 * k + 3)] = UBYTE(k + 10);
    }
    const sCase cases[] = {
        {"slot 3 not in use", gap, {0, 1, 2}, {10, 11, 12}},
        // A table cut inside its third entry: two whole entries, nothing read past the payload.
        {"short table", {1, 0, 0, 5, 1, 1, 0, 7, 1, 0}, {0, 1}, {5, 7}},
        {"all off source", {1, 0, 0xFF, 0xFF}, {0}, {0xFFFF}},
        {"empty", {}, {}, {}},
    };
    for (const sCase& c : cases) {
        Receive(cSourceSelectorBackend::kTableMethod, c.table);
        ASSERT_EQ(mSelector->SourceCount(), int(c.types.size())) << c.label;
        for (size_t k = 0; k < c.types.size(); ++k) {
            EXPECT_EQ(mSelector->Source(int(k))->channelType(), c.types[k]) << c.label;
            EXPECT_EQ(mSelector->Source(int(k))->channel(), c.channels[k]) << c.label;
            EXPECT_EQ(mSelector->Source(int(k))->Slot(), int(k)) << c.label;
        }
    }
}

// Names arrive as UTF-8 up to their NUL, or to the payload's end when the NUL is missing; short
// payloads of the other parameters are reported and leave what is kept alone.
TEST_F(SourceSelector, NamesAndDamagedMessages)
{
    Receive(cSourceSelectorBackend::kTableMethod, {1, 0, 0, 1, 1, 0, 0, 2});
    const QByteArray kitchen = QString::fromUtf8("Küche Süd").toUtf8();
    std::vector<UBYTE> named(kitchen.begin(), kitchen.end());
    named.push_back(0);
    named.push_back('x'); // after the NUL: not part of the name
    Receive(cSourceSelectorBackend::kNameMethod, named);
    EXPECT_EQ(mSelector->Source(0)->name(), QString::fromUtf8("Küche Süd"));
    Receive(cSourceSelectorBackend::kNameMethod + 1, {'B', 'a', 'r'});
    EXPECT_EQ(mSelector->Source(1)->name(), QStringLiteral("Bar"));

    Receive(cSourceSelectorBackend::kOnLevelMethod, {0x80, 0x00});
    Receive(cSourceSelectorBackend::kCurrentSourceMethod, {1});
    Receive(cSourceSelectorBackend::kOnLevelMethod, {0x70});
    Receive(cSourceSelectorBackend::kOnFadeMethod, {});
    Receive(cSourceSelectorBackend::kCurrentSourceMethod, {});
    Receive(cSourceSelectorBackend::kColourMethod + 1, {});
    for (const char* report : {"parameter 4097: 1 bytes, 2 expected", "parameter 4157: 0 bytes, 2 expected",
                               "parameter 4160: 0 bytes, 1 expected", "parameter 4138: 0 bytes, 1 expected"})
        EXPECT_TRUE(mLogger.Contains(QString::fromLatin1(report))) << report;
    EXPECT_EQ(mSelector->Source(0)->onLevel(), 0x8000);
    EXPECT_EQ(mSelector->currentSource(), 1);
    EXPECT_EQ(mSelector->onFadeTime(), 0);
}

// The unit keeps 16 bytes of a name: the cut never splits a character.
TEST_F(SourceSelector, NamesAreCutOnACharacterBoundary)
{
    const struct
    {
        const char* name;
        const char* kept;
    } cases[] = {
        {"Lobby", "Lobby"},
        {"abcdefghijklmnop", "abcdefghijklmnop"},
        {"abcdefghijklmnoÄ", "abcdefghijklmno"}, // Ä would end at byte 17
        {"ÄÖÜäöüßÄÖ", "ÄÖÜäöüßÄ"},               // 18 bytes: eight characters kept
        {"€€€€€€", "€€€€€"},                     // three-byte characters: 15 bytes kept
    };
    for (const auto& c : cases) {
        const QByteArray bytes = cSourceSelectorBackend::NameBytes(QString::fromUtf8(c.name));
        EXPECT_EQ(bytes, QByteArray(c.kept)) << c.name;
        EXPECT_LE(bytes.size(), 16);
    }
}

// Against the fake controller: a new source sends the whole selector (table, 20 names, 20
// colours, 20 on levels); choosing the current source sends that alone.
TEST_F(SourceSelector, WhatReachesTheController)
{
    Link();
    const size_t before = mController->Received().size();
    mSelector->addSource(eSourceSelectorPreset, 7, QString::fromUtf8("Nachtmodus Terrasse"), 3);
    Settle();
    std::vector<vntest::sSeenMessage> sent = Sent(before);
    ASSERT_EQ(sent.size(), 61u);
    EXPECT_EQ(sent[0].method, cSourceSelectorBackend::kTableMethod);
    ASSERT_EQ(sent[0].payload.size(), 80u);
    EXPECT_EQ(sent[0].payload[0], 1);
    EXPECT_EQ(sent[0].payload[1], eSourceSelectorPreset);
    EXPECT_EQ(sent[0].payload[3], 7);
    EXPECT_EQ(sent[0].payload[4], 0);
    EXPECT_EQ(sent[1].method, cSourceSelectorBackend::kNameMethod);
    // Cut to 16 characters by the selector, then to 16 bytes with its NUL.
    EXPECT_EQ(std::string(sent[1].payload.begin(), sent[1].payload.end()), std::string("Nachtmodus Terra") + '\0');
    EXPECT_EQ(sent[21].method, cSourceSelectorBackend::kColourMethod);
    EXPECT_EQ(sent[21].payload, std::vector<UBYTE>{3});
    EXPECT_EQ(sent[41].method, cSourceSelectorBackend::kOnLevelMethod);
    EXPECT_EQ(sent[41].payload, (std::vector<UBYTE>{0x80, 0x00}));

    const size_t added = mController->Received().size();
    mSelector->setCurrentSource(0);
    mSelector->setCurrentSource(4); // beyond the sources: nothing
    Settle();
    sent = Sent(added);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, cSourceSelectorBackend::kCurrentSourceMethod);
    EXPECT_EQ(sent[0].payload, std::vector<UBYTE>{0});
}

// The pickers' answers: an odd list drops its last half pair; an input or a control group
// without a backend is refused and reported, never read; "All off" adds "Off"; presets beyond
// the 20th are dropped after the warning.
TEST_F(SourceSelector, PickerAnswers)
{
    mSelector->gridItemsChosen(0, {0, 3, 1, 2, 5, 0, 0});
    EXPECT_TRUE(mLogger.Contains(QStringLiteral("Source Input Channel invalid (3)")));
    EXPECT_TRUE(mLogger.Contains(QStringLiteral("Source Control Group Channel invalid (2)")));
    ASSERT_EQ(mSelector->SourceCount(), 1);
    EXPECT_EQ(mSelector->Source(0)->name(), QStringLiteral("Off"));
    EXPECT_TRUE(mSelector->Source(0)->channelOff());
    EXPECT_EQ(mSelector->Source(0)->channelName(), QStringLiteral("All Off"));

    for (int k = 0; k < 17; ++k)
        mSelector->addSource(eSourceSelectorPreset, UWORD(k), QStringLiteral("P%1").arg(k), 0);
    ASSERT_EQ(mSelector->SourceCount(), 18);
    EXPECT_EQ(mSelector->shouldConfirmGridItemsChosen(1, {1, 2, 3, 4, 5}),
              QStringLiteral("\nUnable to add all selected presets, some presets will not be added\n\n"
                             "(Available source slots: 2)\n\nAdd anyway?"));
    EXPECT_EQ(mSelector->shouldConfirmGridItemsChosen(0, {0, 1, 0, 2}), QString());
    mSelector->gridItemsChosen(1, {30, 31, 32, 33, 34});
    ASSERT_EQ(mSelector->SourceCount(), 20);
    EXPECT_EQ(mSelector->Source(19)->channel(), 31);
    EXPECT_EQ(mSelector->fullSourcesNames().at(19), QStringLiteral("20: "));

    // Editing keeps slots and tables in step.
    mSelector->moveSourceDown(0);
    EXPECT_EQ(mSelector->Source(1)->name(), QStringLiteral("Off"));
    EXPECT_EQ(mSelector->Source(1)->Slot(), 1);
    mSelector->removeSource(0);
    EXPECT_EQ(mSelector->SourceCount(), 19);
    EXPECT_EQ(mSelector->SlotName(0), QStringLiteral("Off"));
    EXPECT_EQ(mSelector->Source(0)->Slot(), 0);
}

/// The items of a popup's page.
QList<cGridSelectionBackendItem*> Items(const cGridSelectionTabsBackend& tabs, int page)
{
    QList<cGridSelectionBackendItem*> items;
    const auto* grid = qobject_cast<const cGridSelectionBackend*>(tabs.grids()->get(page));
    for (int k = 0; grid && k < grid->items()->count(); ++k)
        items.append(qobject_cast<cGridSelectionBackendItem*>(grid->items()->get(k)));
    return items;
}

// The add-sources popup: every unit input (a pair's right half an invisible placeholder that
// keeps the positions), an input already a source not offered again, "All off" on top; what it
// returns adds the sources with the inputs' names.
TEST_F(SourceSelector, TheAddSourcesPopupOffersTheInputsNotInUse)
{
    mSelector->addSource(eSourceSelectorInput, 4, QStringLiteral("Five"), 2);
    std::unique_ptr<cGridSelectionTabsBackend> tabs(mSelector->createAddSourcesGridSelection());
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->title(),
              QStringLiteral("Select Inputs/Control Groups to add as sources (copies current names/colours)"));
    EXPECT_EQ(tabs->Mode(), nGridSelectionMode::eMultipleSelection);
    EXPECT_EQ(tabs->topLevelChoice(), QStringLiteral("All off"));
    EXPECT_EQ(tabs->topLevelChoiceParam1(), cSourceSelectorBackend::kNoChannel);
    EXPECT_FALSE(tabs->mayNeedConfirm());
    ASSERT_EQ(tabs->grids()->count(), 2);

    const QList<cGridSelectionBackendItem*> inputs = Items(*tabs, 0);
    ASSERT_EQ(inputs.size(), mZones.NumberOfInputs());
    struct sCase
    {
        int mInput;
        bool mVisible;
        bool mSelectable;
    };
    const sCase cases[] = {{0, true, true}, {1, false, false}, {2, true, true}, {4, true, false}, {7, true, true}};
    for (const sCase& c : cases) {
        const cGridSelectionBackendItem& item = *inputs[c.mInput];
        EXPECT_EQ(item.visible(), c.mVisible) << c.mInput;
        EXPECT_EQ(item.selectable(), c.mSelectable) << c.mInput;
        if (c.mVisible) {
            EXPECT_EQ(item.text(), mZones.InputAt(c.mInput).numberedName()) << c.mInput;
            EXPECT_EQ(item.param1(), int(eSourceSelectorInput));
            EXPECT_EQ(item.param2(), c.mInput);
            EXPECT_EQ(item.borderColour(), mZones.InputAt(c.mInput).colour());
        }
    }
    const QList<cGridSelectionBackendItem*> groups = Items(*tabs, 1);
    ASSERT_EQ(groups.size(), cSourceSelectorBackend::kControlGroups);
    EXPECT_EQ(groups[31]->text(), QStringLiteral("32: "));
    EXPECT_FALSE(groups[0]->selectable()) << "no control group has a backend to name it yet";

    // The popup's answers reach gridItemsChosen as (type, input) pairs: inputs 3 and 8 (these
    // stand-ins are no input strips, so each is refused by number), then "All off" alone.
    inputs[2]->setSelected(true);
    inputs[7]->setSelected(true);
    ASSERT_TRUE(tabs->applySelection(false));
    EXPECT_TRUE(mLogger.Contains(QStringLiteral("Source Input Channel invalid (2)")));
    EXPECT_TRUE(mLogger.Contains(QStringLiteral("Source Input Channel invalid (7)")));
    ASSERT_EQ(mSelector->SourceCount(), 1);
    ASSERT_TRUE(tabs->applySelection(true));
    ASSERT_EQ(mSelector->SourceCount(), 2);
    EXPECT_TRUE(mSelector->Source(1)->channelOff());
    EXPECT_EQ(mSelector->Source(1)->name(), QStringLiteral("Off"));
}

// A source's own popup picks its channel by its kind; the answer becomes the source's channel
// and reaches the controller's table.
TEST_F(SourceSelector, ASourcesPopupPicksItsChannel)
{
    Link();
    mSelector->addSource(eSourceSelectorInput, 2, QStringLiteral("Stage"), 1);
    mSelector->addSource(eSourceSelectorGroup, 5, QStringLiteral("Group"), 1);
    mSelector->addSource(eSourceSelectorPreset, 7, QStringLiteral("Evening"), 1);
    Settle();
    struct sCase
    {
        int mSlot;
        const char* mTitle;
        int mGridType;
        int mPick;
    };
    const sCase cases[] = {
        {0, "Select Channel for Source Stage", 0, 6},
        {1, "Select Control Group for Source Group", 1, 9},
    };
    for (const sCase& c : cases) {
        std::unique_ptr<cGridSelectionTabsBackend> tabs(mSelector->Source(c.mSlot)->createSourceSelectGrid());
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->title(), QLatin1String(c.mTitle));
        EXPECT_EQ(tabs->gridType(), c.mGridType);
        EXPECT_TRUE(tabs->isSingleSelectionMode());
        const QList<cGridSelectionBackendItem*> items = Items(*tabs, 0);
        const int current = mSelector->Source(c.mSlot)->channel();
        ASSERT_GT(items.size(), current);
        EXPECT_TRUE(items[current]->highlighted()) << c.mTitle;
        EXPECT_EQ(items[c.mPick]->param1(), c.mPick);
        const size_t before = mController->Received().size();
        ASSERT_TRUE(tabs->chooseItem(items[c.mPick]->param1(), items[c.mPick]->param2()));
        EXPECT_EQ(mSelector->Source(c.mSlot)->channel(), c.mPick);
        EXPECT_EQ(mSelector->SlotChannel(c.mSlot), c.mPick);
        Settle();
        bool tableSent = false;
        for (const vntest::sSeenMessage& seen : Sent(before))
            tableSent = tableSent || seen.method == cSourceSelectorBackend::kTableMethod;
        EXPECT_TRUE(tableSent) << c.mTitle;
    }
    // A preset source picks among the scenes (through the system manager's scene popup).
    mSelector->Source(2)->gridItemChosen(2, 11, 0);
    EXPECT_EQ(mSelector->Source(2)->channelType(), int(eSourceSelectorPreset));
    EXPECT_EQ(mSelector->Source(2)->channel(), 11);
}

// Another zone's selector copied: fade times, every source, and all of it sent to the unit.
TEST_F(SourceSelector, SetFromOtherCopiesTheOtherSelector)
{
    cSourceSelectorBackend other(nullptr, mUnit, 1, "SM Source Select Ctlr 02", "Source Select Controller 02");
    other.setOnFadeTime(25);
    other.setOffFadeTime(40);
    other.addSource(eSourceSelectorInput, 3, QString::fromUtf8("Bühne"), 4);
    other.addSource(eSourceSelectorPreset, 9, QStringLiteral("Night"), 2);
    other.setSourceOnLevel(1, 0x7000);
    mSelector->addSource(eSourceSelectorInput, 0, QStringLiteral("Old"), 0);
    mSelector->addSource(eSourceSelectorInput, 1, QStringLiteral("Older"), 0);
    mSelector->addSource(eSourceSelectorInput, 2, QStringLiteral("Oldest"), 0);
    Link();
    const size_t before = mController->Received().size();

    mSelector->SetFromOther(&other);
    EXPECT_EQ(mSelector->onFadeTime(), 25);
    EXPECT_EQ(mSelector->offFadeTime(), 40);
    ASSERT_EQ(mSelector->SourceCount(), 2);
    EXPECT_EQ(mSelector->Source(0)->name(), QString::fromUtf8("Bühne"));
    EXPECT_EQ(mSelector->Source(0)->channel(), 3);
    EXPECT_EQ(mSelector->Source(1)->channelType(), int(eSourceSelectorPreset));
    EXPECT_EQ(mSelector->Source(1)->onLevel(), 0x7000);
    EXPECT_EQ(mSelector->Source(1)->colourIndex(), 2);
    Settle();
    int names = 0;
    bool fades = false;
    for (const vntest::sSeenMessage& seen : Sent(before)) {
        names += seen.method >= cSourceSelectorBackend::kNameMethod &&
                 seen.method < cSourceSelectorBackend::kNameMethod + cSourceSelectorBackend::kMaxSources;
        fades = fades || seen.method == cSourceSelectorBackend::kOnFadeMethod;
    }
    EXPECT_EQ(names, cSourceSelectorBackend::kMaxSources) << "the whole selector is sent";
    EXPECT_TRUE(fades);

    // Copying itself changes nothing and sends nothing.
    const size_t after = mController->Received().size();
    mSelector->SetFromOther(mSelector.get());
    Settle();
    EXPECT_EQ(mController->Received().size(), after);
    EXPECT_EQ(mSelector->SourceCount(), 2);
}

// With the program's threads running: the controller's messages are decoded on the Syscall
// thread while the GUI (test) thread edits and sends; the tables reach the GUI thread whole.
TEST(SourceSelectorRunning, TheUnitsMessagesAreDecodedOnTheSyscallThread)
{
    vntest::cRunningFramework framework(true);
    auto logServer = MakeNetObject<cEventLogServer>("Event Log Server");
    tNetObjectPtr<vntest::cRecordingNetObject> controller;
    {
        cPollLockGuard lock;
        controller = MakeNetObject<vntest::cRecordingNetObject>("Source Select Controller 01", 86);
    }
    vntest::cFakeZones zones;
    auto unit = std::make_unique<vntest::cFakeZoneUnit>(zones);
    std::unique_ptr<cSourceSelectorBackend> selector;
    {
        cPollLockGuard lock;
        selector = std::make_unique<cSourceSelectorBackend>(nullptr, *unit, 0, "SM Source Select Ctlr 01",
                                                            "Source Select Controller 01");
    }
    // The stand-in answers each link's first read with an empty value, which the selector
    // reports and ignores.
    vntest::cRecordingEventLogger log;
    selector->LinkToUnit();
    ASSERT_TRUE(vntest::WaitUntil([&] {
        cPollLockGuard lock;
        return selector->HasSubscribers(cSourceSelectorBackend::kCurrentSourceMethod);
    }));
    // Every link made, its first answer is queued before anything posted from here on: the
    // unit's later messages come after it, as on a unit.
    ASSERT_TRUE(vntest::WaitUntil([] { return !gSystemBuilder->IsBusy(); }));
    // The unit's messages, posted as the controller sends them: the Syscall thread delivers them.
    const auto fromUnit = [&](UWORD method, const QByteArray& payload) {
        cPollLockGuard lock;
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetSource(controller->GetHandle());
        message.SetDestination(selector->GetHandle());
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
        gRegistryRouter->PostLocalMessage(message);
    };
    QByteArray table(80, '\0');
    for (int k = 0; k < 3; ++k) {
        table[4 * k] = 1;
        table[4 * k + 3] = char(k + 3);
    }
    fromUnit(cSourceSelectorBackend::kTableMethod, table);
    for (int round = 0; round < 20; ++round) {
        for (int k = 0; k < 3; ++k)
            fromUnit(UWORD(cSourceSelectorBackend::kNameMethod + k),
                     QString::fromUtf8("Bühne %1.%2").arg(k).arg(round).toUtf8() + '\0');
        fromUnit(cSourceSelectorBackend::kOnFadeMethod, QByteArray::fromRawData("\0\x0A", 2));
        // Meanwhile the GUI thread edits and sends.
        if (selector->SourceCount() > 1)
            selector->setCurrentSource(round % 2);
        QCoreApplication::processEvents();
    }
    fromUnit(cSourceSelectorBackend::kCurrentSourceMethod, QByteArray(1, char(2)));
    ASSERT_TRUE(vntest::WaitUntil([&] {
        return selector->SourceCount() == 3 && selector->Source(2)->name() == QString::fromUtf8("Bühne 2.19") &&
               selector->currentSource() == 2;
    }));
    EXPECT_EQ(selector->Source(1)->channel(), 4);
    EXPECT_EQ(selector->onFadeTime(), 10);
    // The GUI thread's choice (a source the loop above never chose) reaches the controller alone.
    const int tablesBefore = controller->CountReceived(cSourceSelectorBackend::kTableMethod);
    selector->setCurrentSource(0);
    selector->setCurrentSource(2);
    const auto lastChoice = [&] {
        std::vector<UBYTE> last;
        for (const vntest::sSeenMessage& seen : controller->Received())
            if (seen.method == cSourceSelectorBackend::kCurrentSourceMethod)
                last = seen.payload;
        return last;
    };
    EXPECT_TRUE(vntest::WaitUntil([&] { return lastChoice() == std::vector<UBYTE>{2}; }));
    EXPECT_EQ(selector->currentSource(), 2);
    EXPECT_EQ(controller->CountReceived(cSourceSelectorBackend::kTableMethod), tablesBefore);

    selector.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    {
        cPollLockGuard lock;
        controller.reset();
    }
    unit.reset();
    framework.Stop();
    logServer.reset();
}

} // namespace
