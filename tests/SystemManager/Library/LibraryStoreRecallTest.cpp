// Store and recall of preset library entries against the offline unit of each size, with the
// Syscall thread running and the GUI thread (the test) calling the manager as QML does; crossover
// ways and failing objects through recording fakes where the offline unit has no such objects.
#include "SystemManager/Library/LibraryManager.h"

#include "Common/Misc/FileLocations.h"
#include "SystemManager/Library/LibraryEntryType.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace librarystorerecalltest {

using namespace nLibraryEntryType;
using vntest::WaitUntil;
using tBytes = std::vector<UBYTE>;

/// The offline unit's counts, with channel backends that say only what the library asks:
/// stereo left halves and crossover ways.
class cLibraryUnit : public vntest::cStubConnectedUnit
{
public:
    QObject* inputChannelBackend(int input) const override { return Backend(mInputs, input); }
    QObject* zoneChannelBackend(int zone) const override { return Backend(mZones, zone); }
    void SetInput(int input, bool stereoLHS) { Make(mInputs, input)->setProperty("isStereoLHS", stereoLHS); }
    void SetZone(int zone, bool stereoLHS, int ways)
    {
        Make(mZones, zone)->setProperty("isStereoLHS", stereoLHS);
        Make(mZones, zone)->setProperty("numberOfXOvers", ways);
    }

private:
    using tBackends = std::map<int, std::unique_ptr<QObject>>;
    static QObject* Backend(const tBackends& backends, int i)
    {
        const auto it = backends.find(i);
        return it == backends.end() ? nullptr : it->second.get();
    }
    static QObject* Make(tBackends& backends, int i)
    {
        std::unique_ptr<QObject>& backend = backends[i];
        if (!backend)
            backend = std::make_unique<QObject>();
        return backend.get();
    }
    tBackends mInputs;
    tBackends mZones;
};

/// A unit object with a current store of its own: answers gets with its block, or with a
/// failure, and records the blocks it is given. Syscall thread; read under the poll lock.
class cStoreFake : public cNetObject
{
public:
    cStoreFake(const char* name, tBytes block, bool fails)
        : cNetObject(name, 0, false, false)
        , mBlock(std::move(block))
        , mFails(fails)
    {
    }
    ~cStoreFake() override { Unregister(); }
    void EntrypointMessage(cVNNetMessage& message) override
    {
        if (message.GetMethod() == M_ALL_GET_CURRENT_STORE) {
            mReplyMessage.SetLength(0);
            if (!mFails && !mBlock.empty())
                mReplyMessage.AppendDataBufferUBYTES(mBlock.data(), UWORD(mBlock.size()));
            AddressReplyTo(message, mFails ? M_REPLY_FAIL : M_REPLY_OK);
            SyscallSendMessage(mReplyMessage);
        } else if (message.GetMethod() == M_ALL_SET_CURRENT_STORE) {
            std::lock_guard<std::mutex> lock(mMutex);
            mSets.emplace_back(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
        }
    }
    std::vector<tBytes> Sets() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSets;
    }

private:
    tBytes mBlock;
    bool mFails;
    mutable std::mutex mMutex;
    std::vector<tBytes> mSets;
};

/// Every current-store block sent, in order, with its destination.
class cSetRecorder : public cSyscallSendMessageCallback
{
public:
    struct sSet
    {
        UWORD destination;
        tBytes block;
    };
    bool SyscallSendMessageCallback(cVNNetMessage& message) override
    {
        if (message.GetMethod() == M_ALL_SET_CURRENT_STORE) {
            std::lock_guard<std::mutex> lock(mMutex);
            mSets.push_back({message.GetDestination(),
                             tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength())});
        }
        return false;
    }
    std::vector<sSet> Sets() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSets;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mSets.clear();
    }

private:
    mutable std::mutex mMutex;
    std::vector<sSet> mSets;
};

class LibraryStoreRecall : public ::testing::TestWithParam<nVDXUnitType::eVDXUnitType>
{
protected:
    void SetUp() override
    {
        QDir(cFileLocations::UserLibraryPath()).removeRecursively();
        mRoot = vntest::BuildOfflineUnit(GetParam(), true);
        mClient = MakeNetObject<vntest::cRecordingNetObject>("SM Library Test Client", 0);
        SetSyscallSendMessageCallback(&mRecorder);
        cPollLockGuard lock;
        mManager.reset(new cLibraryManager(mUnit));
    }
    void TearDown() override
    {
        EXPECT_TRUE(WaitUntil([&] { return !mManager->busy(); }));
        mManager.release()->UnregisterAndDeleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetSyscallSendMessageCallback(nullptr);
        mFakes.clear();
        mFramework.Stop();
        {
            cPollLockGuard lock;
            mRoot.reset();
        }
        mClient.reset();
        QDir(cFileLocations::UserLibraryPath()).removeRecursively();
    }

    void Send(const char* object, UWORD method, const tBytes& payload)
    {
        cPollLockGuard lock;
        vntest::QueueFrom(*mClient, object, method, payload);
    }
    /// The object's current store, as it answers a get.
    tBytes Store(const QString& object)
    {
        const int answered = mClient->CountReceived(M_REPLY_OK);
        Send(object.toUtf8().constData(), M_ALL_GET_CURRENT_STORE, {});
        if (!WaitUntil([&] { return mClient->CountReceived(M_REPLY_OK) > answered; }, 10000))
            return {};
        tBytes store;
        for (const vntest::sSeenMessage& seen : mClient->Received())
            if (seen.method == M_REPLY_OK)
                store = seen.payload;
        return store;
    }
    UWORD Handle(const QString& name)
    {
        std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
        return gRegistryRouter->GetHandle(name.toUtf8().constData());
    }
    /// The names the recorded blocks went to, in order (only among names).
    QStringList SetNames(const QStringList& names)
    {
        std::map<UWORD, QString> byHandle;
        for (const QString& name : names)
            byHandle[Handle(name)] = name;
        QStringList sent;
        for (const cSetRecorder::sSet& set : mRecorder.Sets())
            sent << (byHandle.count(set.destination) ? byHandle[set.destination] : QStringLiteral("?"));
        return sent;
    }
    cStoreFake& Fake(const QString& name, tBytes block, bool fails = false)
    {
        mFakes.push_back(MakeNetObject<cStoreFake>(name.toUtf8().constData(), std::move(block), fails));
        return *mFakes.back();
    }
    QByteArray File(int type, const QString& name)
    {
        QFile file(cLibraryManager::UserFolder(type) + "/" + name + ".lbf");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    /// Stores and waits for the file and the manager to rest.
    void StoreAndWait(int input, int zone, int way, bool primary, int type, const QString& name)
    {
        // Emitted on the Syscall thread: counted there, read here.
        std::atomic<int> complete{0};
        const QMetaObject::Connection counting =
            QObject::connect(mManager.get(), &cLibraryManager::StoreCompleteSignal, [&](int) { ++complete; });
        mManager->storeLibraryEntry(input, zone, way, primary, type, name);
        EXPECT_TRUE(WaitUntil([&] { return complete.load() == 1 && !mManager->busy(); }, 20000)) << name.toStdString();
        QObject::disconnect(counting);
        // The queued completion lists the entry on this thread.
        EXPECT_TRUE(WaitUntil([&] { return Listed(type, name); })) << name.toStdString();
    }
    bool Listed(int type, const QString& name)
    {
        mManager->setSelectedType(type);
        for (QObject* entry : mManager->userLibraryEntries())
            if (entry->property("name").toString() == name && entry->property("libraryTypeInt").toInt() == type)
                return true;
        return false;
    }
    QString RecallAndWait(int input, int zone, int way, bool primary, int type, const QString& name)
    {
        const QString result = mManager->recallLibraryEntry(input, zone, way, primary, type, name, true);
        EXPECT_TRUE(WaitUntil([&] { return !mManager->busy(); }, 20000));
        // The lookups of the unit's own objects come back through the queue: one more pass of
        // the Syscall thread after idle has nothing left to send.
        return result;
    }

    vntest::cRunningFramework mFramework{true};
    std::unique_ptr<cZRBox> mRoot;
    tNetObjectPtr<vntest::cRecordingNetObject> mClient;
    std::vector<tNetObjectPtr<cStoreFake>> mFakes;
    cSetRecorder mRecorder;
    cLibraryUnit mUnit;
    std::unique_ptr<cLibraryManager> mManager;
};

TEST_P(LibraryStoreRecall, AZoneEntryStoresEightObjectsInOrderAndRecallsOntoAnotherZone)
{
    // Zone 1's EQ bypassed, so that its store differs from zone 2's.
    const tBytes defaults = Store("Parametric EQ, Zone 02");
    ASSERT_FALSE(defaults.empty());
    Send("Parametric EQ, Zone 01", PARAMETER_BASE + 2, {1});
    ASSERT_TRUE(WaitUntil([&] { return Store("Parametric EQ, Zone 01") != defaults; }));

    std::atomic<int> busyChanges{0};
    const QMetaObject::Connection counting =
        QObject::connect(mManager.get(), &cLibraryManager::busyChanged, [&] { ++busyChanges; });
    StoreAndWait(-1, 0, -1, true, LIBRARY_ENTRY_ZONE, "Zone One");
    // The Syscall thread emits the change to idle after the state is idle and the completion is
    // out, both of which the wait above sees: it may still be on its way.
    EXPECT_TRUE(WaitUntil([&] { return busyChanges.load() >= 2; }));
    QObject::disconnect(counting);
    EXPECT_EQ(busyChanges.load(), 2) << "busy, then idle";
    const QByteArray file = File(LIBRARY_ENTRY_ZONE, "Zone One");
    ASSERT_GE(file.size(), 3);
    EXPECT_EQ(file.left(3).toHex(), "010108");
    // Each object as the unit sent it, in the order of the zone's list.
    const QStringList names = {
        "Mix Delay, Zone 01", "Compressor, Zone 01", "Parametric EQ, Zone 01",      "GEQ, Zone 01",
        "GEQ-PEQ, Zone 01",   "Limiter, Zone 01",    "Source Select Controller 01", "Ambient Noise Compensator 01"};
    const UBYTE types[] = {0, 3, 6, 5, 7, 8, 9, 10};
    QByteArray expected = QByteArray::fromHex("010108");
    for (int i = 0; i < names.size(); ++i) {
        const tBytes block = Store(names[i]);
        expected.append(char(types[i])).append(char(block.size() >> 8)).append(char(block.size()));
        expected.append(reinterpret_cast<const char*>(block.data()), int(block.size()));
    }
    EXPECT_EQ(file.toHex(), expected.toHex());
    ASSERT_EQ(mManager->userLibraryEntries().size(), 1) << "listed through the queued completion";

    EXPECT_EQ(RecallAndWait(-1, 1, -1, true, LIBRARY_ENTRY_ZONE, "Zone One"), "");
    EXPECT_TRUE(WaitUntil([&] { return Store("Parametric EQ, Zone 02") == Store("Parametric EQ, Zone 01"); }));
    QStringList zone2 = names;
    zone2.replaceInStrings("Zone 01", "Zone 02").replaceInStrings(" 01", " 02");
    EXPECT_EQ(SetNames(zone2), zone2);
}

TEST_P(LibraryStoreRecall, AStereoLeftInputTakesItsPartnerAndAMonoInputOnlyItself)
{
    const tBytes defaults = Store("Parametric EQ, Input Channel 01");
    Send("Parametric EQ, Input Channel 03", PARAMETER_BASE + 2, {1});
    ASSERT_TRUE(WaitUntil([&] { return Store("Parametric EQ, Input Channel 03") != defaults; }));
    const tBytes changed = Store("Parametric EQ, Input Channel 03");
    StoreAndWait(2, -1, -1, true, LIBRARY_ENTRY_INPUT, "Three");

    mUnit.SetInput(0, true);
    mUnit.SetInput(1, false);
    EXPECT_EQ(RecallAndWait(0, -1, -1, true, LIBRARY_ENTRY_INPUT, "Three"), "");
    EXPECT_TRUE(WaitUntil([&] { return Store("Parametric EQ, Input Channel 02") == changed; }));
    EXPECT_EQ(Store("Parametric EQ, Input Channel 01"), changed);
    EXPECT_EQ(SetNames({"Delay, Input Channel 01", "Delay, Input Channel 02"}).mid(0, 2),
              QStringList({"Delay, Input Channel 01", "Delay, Input Channel 02"}))
        << "each block to the channel, then its partner";
    EXPECT_EQ(mRecorder.Sets().size(), 10u);

    mRecorder.Clear();
    EXPECT_EQ(RecallAndWait(3, -1, -1, true, LIBRARY_ENTRY_INPUT, "Three"), "");
    EXPECT_TRUE(WaitUntil([&] { return Store("Parametric EQ, Input Channel 04") == changed; }));
    EXPECT_EQ(Store("Parametric EQ, Input Channel 05"), defaults);
    EXPECT_EQ(mRecorder.Sets().size(), 5u);

    // The right half of the pair: only itself, never the input after it.
    mRecorder.Clear();
    EXPECT_EQ(RecallAndWait(1, -1, -1, true, LIBRARY_ENTRY_INPUT, "Three"), "");
    EXPECT_EQ(SetNames({"Delay, Input Channel 02", "Delay, Input Channel 03"}).mid(0, 1),
              QStringList({"Delay, Input Channel 02"}));
    EXPECT_EQ(mRecorder.Sets().size(), 5u);
}

TEST_P(LibraryStoreRecall, TargetsFollowTheEntryTypeAndPlace)
{
    StoreAndWait(0, -1, -1, true, LIBRARY_ENTRY_COMP, "Input Comp");
    StoreAndWait(-1, 0, -1, true, LIBRARY_ENTRY_PEQ, "Zone EQ");
    const QStringList names = {"Compressor, Zone 02", "GEQ-PEQ, Zone 01", "Parametric EQ, Zone 01"};

    EXPECT_EQ(RecallAndWait(-1, 1, -1, true, LIBRARY_ENTRY_COMP, "Input Comp"), "");
    EXPECT_EQ(RecallAndWait(-1, 0, -1, false, LIBRARY_ENTRY_PEQ, "Zone EQ"), "");
    EXPECT_EQ(RecallAndWait(-1, 0, -1, true, LIBRARY_ENTRY_PEQ, "Zone EQ"), "");
    EXPECT_EQ(SetNames(names), names);
    EXPECT_EQ(mRecorder.Sets()[0].block, Store("Compressor Input Channel 01"));
}

TEST_P(LibraryStoreRecall, ACrossoverEntryGoesToItsWaysInOrder)
{
    // Zone 99 stands on fakes: no offline unit has it. Its three ways, each object a block of its own.
    mUnit.SetZone(98, false, 3);
    QStringList names = {"XOver Levels 99"};
    std::vector<sLibraryEntryObject> objects(1);
    objects[0].mType = LIBRARY_ENTRY_OBJECT_XOVER_LEVELS;
    objects[0].mBlock = {0x11};
    const std::pair<int, const char*> kinds[] = {{LIBRARY_ENTRY_OBJECT_PEQ, "Parametric EQ"},
                                                 {LIBRARY_ENTRY_OBJECT_DELAY, "Mix Delay"},
                                                 {LIBRARY_ENTRY_OBJECT_GEQ, "GEQ"},
                                                 {LIBRARY_ENTRY_OBJECT_GEQ_PEQ, "GEQ-PEQ"},
                                                 {LIBRARY_ENTRY_OBJECT_LIMITER, "Limiter"}};
    for (int way = 0; way < 3; ++way)
        for (int k = 0; k < 5; ++k) {
            names << QString::asprintf("%s, XOver Zone 99 Way %02d - 03", kinds[k].second, way + 1);
            sLibraryEntryObject object;
            object.mType = UBYTE(kinds[k].first);
            object.mBlock = {UBYTE(way), UBYTE(k)};
            objects.push_back(object);
        }
    for (const QString& name : names)
        Fake(name, {});
    QDir().mkpath(cLibraryManager::UserFolder(LIBRARY_ENTRY_XOVER_3WAY));
    ASSERT_TRUE(cLibraryManager::WriteLibraryFile(cLibraryManager::UserFolder(LIBRARY_ENTRY_XOVER_3WAY) + "/Three.lbf",
                                                  LIBRARY_ENTRY_XOVER_3WAY, objects));

    EXPECT_EQ(RecallAndWait(-1, 98, -1, true, LIBRARY_ENTRY_XOVER_3WAY, "Three"), "");
    EXPECT_EQ(SetNames(names), names);
    const std::vector<cSetRecorder::sSet> sets = mRecorder.Sets();
    ASSERT_EQ(sets.size(), objects.size());
    for (size_t i = 0; i < sets.size(); ++i)
        EXPECT_EQ(sets[i].block, objects[i].mBlock) << names[int(i)].toStdString();
}

TEST_P(LibraryStoreRecall, FailedAndUnfoundStoreObjectsAreStoredEmpty)
{
    // Input 99 stands on fakes whose side-chain filter fails its get.
    Fake("Delay, Input Channel 99", {1});
    Fake("Gate Input Channel 99", {2, 2});
    Fake("SCF Gate, Input Channel 99", {3}, true);
    Fake("Compressor Input Channel 99", {4});
    Fake("Parametric EQ, Input Channel 99", {5, 5, 5});
    StoreAndWait(98, -1, -1, true, LIBRARY_ENTRY_INPUT, "Failing");
    EXPECT_EQ(File(LIBRARY_ENTRY_INPUT, "Failing").toHex(), "000105"
                                                            "00000101"
                                                            "0100020202"
                                                            "020000"
                                                            "03000104"
                                                            "060003050505");
    EXPECT_EQ(RecallAndWait(98, -1, -1, true, LIBRARY_ENTRY_INPUT, "Failing"), "");
    EXPECT_EQ(mRecorder.Sets().size(), 4u) << "the empty block is not sent";

    // No object of input 97 exists: the store still ends, idle, every block empty.
    StoreAndWait(96, -1, -1, true, LIBRARY_ENTRY_INPUT, "Nothing");
    EXPECT_EQ(File(LIBRARY_ENTRY_INPUT, "Nothing").toHex(), "000105"
                                                            "000000"
                                                            "010000"
                                                            "020000"
                                                            "030000"
                                                            "060000");
}

TEST_P(LibraryStoreRecall, ASecondActionWhileOneRunsIsRefused)
{
    StoreAndWait(-1, 0, -1, true, LIBRARY_ENTRY_ZONE, "Zone");
    mRecorder.Clear();
    // Held lookups keep the first recall running until the test lets it go.
    cPollLockGuard hold;
    EXPECT_EQ(mManager->recallLibraryEntry(-1, 1, -1, true, LIBRARY_ENTRY_ZONE, "Zone", true), "");
    EXPECT_TRUE(mManager->busy());
    EXPECT_EQ(mManager->recallLibraryEntry(-1, 2, -1, true, LIBRARY_ENTRY_ZONE, "Zone", true),
              "Library action request while one is still ongoing - ignored");
    mManager->storeLibraryEntry(-1, 2, -1, true, LIBRARY_ENTRY_ZONE, "Other");
    EXPECT_EQ(mManager->ActionState(), cLibraryManager::LIBRARY_ACTION_RECALL) << "the store did not replace it";
}

TEST_P(LibraryStoreRecall, RecallReportsAndNoTargetsEndAtOnce)
{
    EXPECT_EQ(mManager->recallLibraryEntry(-1, 0, -1, true, LIBRARY_ENTRY_ZONE, "Missing", true),
              "Unable to locate file");
    QDir().mkpath(cLibraryManager::UserFolder(LIBRARY_ENTRY_GATE));
    QFile bad(cLibraryManager::UserFolder(LIBRARY_ENTRY_GATE) + "/Bad.lbf");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray::fromHex("07010201000501"));
    bad.close();
    EXPECT_EQ(mManager->recallLibraryEntry(0, -1, -1, true, LIBRARY_ENTRY_GATE, "Bad", true),
              "Error while reading library file");
    EXPECT_FALSE(mManager->busy());

    StoreAndWait(0, -1, -1, true, LIBRARY_ENTRY_GATE, "Gate");
    // A gate has no object on a zone: nothing to send, idle at once.
    EXPECT_EQ(mManager->recallLibraryEntry(-1, 0, -1, true, LIBRARY_ENTRY_GATE, "Gate", true), "");
    EXPECT_FALSE(mManager->busy());
    // A store with no object at its place ends at once too.
    mManager->storeLibraryEntry(-1, -1, -1, true, LIBRARY_ENTRY_GATE, "Nowhere");
    EXPECT_FALSE(mManager->busy());
    // A name that would leave the folder is refused.
    mManager->storeLibraryEntry(0, -1, -1, true, LIBRARY_ENTRY_GATE, "../Escape");
    EXPECT_FALSE(mManager->busy());
    EXPECT_FALSE(QFile::exists(cFileLocations::UserLibraryPath() + "Escape.lbf"));
}

// What a user does: an input's compressor stored as "Vocal", the library exported to an archive,
// the entry deleted and imported again from the archive, and recalled onto another input.
TEST_P(LibraryStoreRecall, AStoredEntryComesBackFromItsArchiveAndRecallsOntoAnotherInput)
{
    const tBytes defaults = Store("Compressor Input Channel 03");
    ASSERT_FALSE(defaults.empty());
    // Its threshold (a UWORD gain code) moved.
    Send("Compressor Input Channel 01", PARAMETER_BASE + 0, {0x70, 0x00});
    ASSERT_TRUE(WaitUntil([&] { return Store("Compressor Input Channel 01") != defaults; }));
    const tBytes changed = Store("Compressor Input Channel 01");
    StoreAndWait(0, -1, -1, true, LIBRARY_ENTRY_COMP, "Vocal");
    const QByteArray stored = File(LIBRARY_ENTRY_COMP, "Vocal");

    QTemporaryDir folder;
    mManager->selectAllUserLibraries();
    mManager->exportUserLibraries(QUrl::fromLocalFile(folder.filePath("mine")));
    mManager->deleteLibraryEntry(LIBRARY_ENTRY_COMP, "Vocal");
    ASSERT_FALSE(Listed(LIBRARY_ENTRY_COMP, "Vocal"));
    ASSERT_TRUE(mManager->setImportArchive(QUrl::fromLocalFile(folder.filePath("mine.lba"))));
    mManager->selectAllArchiveLibraries();
    EXPECT_FALSE(mManager->importArchiveLibrariesCollide());
    mManager->importArchiveLibraries();
    ASSERT_TRUE(Listed(LIBRARY_ENTRY_COMP, "Vocal"));
    EXPECT_EQ(File(LIBRARY_ENTRY_COMP, "Vocal"), stored);

    EXPECT_EQ(RecallAndWait(2, -1, -1, true, LIBRARY_ENTRY_COMP, "Vocal"), "");
    EXPECT_TRUE(WaitUntil([&] { return Store("Compressor Input Channel 03") == changed; }));
}

INSTANTIATE_TEST_SUITE_P(EachSize, LibraryStoreRecall,
                         ::testing::Values(nVDXUnitType::VDX_L_ORVEL, nVDXUnitType::VDX_M_PEMBLE,
                                           nVDXUnitType::VDX_T_TAVISH));

} // namespace librarystorerecalltest
