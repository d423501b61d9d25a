// A zone's source selector against a fake of the unit's source-select controller (a recording
// object with the controller's 86 parameters): what it decodes of the unit's messages, including
// damaged ones, what it sends, and how it adds sources from the pickers.
#include "SystemManager/SourceSelectorBackend.h"

#include "Common/EventLog/EventLogServer.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/SystemManager/Dynamics/ZoneTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using vntest::cFrameworkScope;

void Settle()
{
    for (int i = 0; i < 8; ++i) {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
        QCoreApplication::processEvents();
    }
}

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
        {"€€€€€€", "€€€€€"},                      // three-byte characters: 15 bytes kept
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

} // namespace
