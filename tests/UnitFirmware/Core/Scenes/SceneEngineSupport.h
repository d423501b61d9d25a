#pragma once
// The scene engine's tests: fake scene members, a client that sends the engine its commands and
// records its answers, and the scenes as the storage keeps them.
#include "Common/Misc/FileLocations.h"
#include "Common/Scenes/Scene.h"
#include "UnitFirmware/Core/Scenes/UnitSceneManager.h"
#include "UnitFirmware/Core/Scenes/UnitSceneStorageManager.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"

#include "tests/Common/Scenes/SceneTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace scenetest {

using tBytes = std::vector<UBYTE>;

inline tBytes Bytes(const std::string& text)
{
    return tBytes(text.begin(), text.end());
}

inline tBytes Word(UWORD value)
{
    return {UBYTE(value >> 8), UBYTE(value)};
}

inline tBytes operator+(tBytes a, const tBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// The text with its NUL.
inline tBytes Text(const std::string& text)
{
    return Bytes(text) + tBytes{0};
}

/// A scene member: answers a store (11) as it is told, and records every status it is given.
class cFakeMember : public cNetObject
{
public:
    enum eMode
    {
        eAnswer,
        eRefuse,
        eSilent
    };

    cFakeMember(const char* name, tBytes status, eMode mode = eAnswer)
        : cNetObject(name, 1, false, false)
        , mStatus(std::move(status))
        , mMode(mode)
    {
    }
    ~cFakeMember() override { Unregister(); }

    void EntrypointMessage(cVNNetMessage& message) override
    {
        mMethods.push_back(message.GetMethod());
        switch (message.GetMethod()) {
        case M_CURRENT_STORE_TRACKING_CHANGES:
            mTracking.push_back(message.GetLength() ? message.GetDataBufferUBYTE(0) : 0xFF);
            return;
        case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE:
        case M_ALL_RELATIVE_UPDATE_CURRENT_STORE: {
            // Takes the update and answers with its status as it is now.
            const UBYTE* data = message.GetDataBuffer();
            mUpdates.push_back({message.GetMethod(), tBytes(data, data + message.GetLength())});
            if (mMode == eSilent)
                return;
            mReplyMessage.SetLength(0);
            AddressReplyTo(message, mMode == eAnswer ? M_REPLY_OK : M_REPLY_FAIL);
            if (mMode == eAnswer && !mStatus.empty())
                mReplyMessage.AppendDataBufferUBYTES(mStatus.data(), UWORD(mStatus.size()));
            SyscallSendMessage(mReplyMessage);
            return;
        }
        case M_ALL_GET_CURRENT_STORE: {
            ++mStoreRequests;
            if (mMode == eSilent)
                return;
            mReplyMessage.SetLength(0);
            AddressReplyTo(message, mMode == eAnswer ? M_REPLY_OK : M_REPLY_FAIL);
            if (mMode == eAnswer && !mStatus.empty())
                mReplyMessage.AppendDataBufferUBYTES(mStatus.data(), UWORD(mStatus.size()));
            SyscallSendMessage(mReplyMessage);
            return;
        }
        case M_ALL_SET_CURRENT_STORE:
        case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: {
            const UBYTE* data = message.GetDataBuffer();
            mSets.push_back({message.GetMethod(), tBytes(data, data + message.GetLength())});
            // A recalled status becomes the member's own, as a real object applies it.
            mStatus = mSets.back().second;
            return;
        }
        default: cNetObject::EntrypointMessage(message); return;
        }
    }

    tBytes mStatus;
    eMode mMode;
    int mStoreRequests = 0;
    std::vector<std::pair<UWORD, tBytes>> mSets;    // method, status
    std::vector<UWORD> mMethods;                    // every message's, in order
    std::vector<UBYTE> mTracking;                   // the tracking starts (1) and stops (0)
    std::vector<std::pair<UWORD, tBytes>> mUpdates; // method, payload
};

/// A client of the engine: sends it messages and records what comes back.
class cSceneClient
{
public:
    explicit cSceneClient(const char* name = "SM Scene Client")
        : mObject(name, 0)
    {
    }

    static UWORD Engine() { return gRegistryRouter->GetHandle(cUnitSceneManager::kName); }

    /// Sends a message to the engine and delivers everything.
    void Send(UWORD method, const tBytes& payload, bool deliver = true)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(Engine());
        message.SetSource(mObject.GetHandle());
        message.SetMethod(method);
        if (!payload.empty())
            message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
        if (deliver)
            vntest::cFrameworkScope::PollAll();
    }

    /// Subscribes to the engine's parameter (received under the same method).
    void Subscribe(cNetObject& engine, UWORD parameter, bool sync = false)
    {
        engine.AddObjectToInformList(0, mObject.GetHandle(), parameter, parameter, 0, sync ? 1 : 0, false);
    }

    std::vector<vntest::sSeenMessage> Received(UWORD method) const
    {
        std::vector<vntest::sSeenMessage> found;
        for (const vntest::sSeenMessage& message : mObject.Received())
            if (message.method == method)
                found.push_back(message);
        return found;
    }
    /// The UWORDs informed under a method, in order.
    std::vector<UWORD> Words(UWORD method) const
    {
        std::vector<UWORD> words;
        for (const vntest::sSeenMessage& message : Received(method))
            if (message.payload.size() >= 2)
                words.push_back(UWORD(message.payload[0] << 8 | message.payload[1]));
        return words;
    }
    /// The methods of the replies (2 and 3), in order.
    std::vector<UWORD> Replies() const
    {
        std::vector<UWORD> replies;
        for (const vntest::sSeenMessage& message : mObject.Received())
            if (message.method == M_REPLY_OK || message.method == M_REPLY_FAIL)
                replies.push_back(message.method);
        return replies;
    }
    size_t Count() const { return mObject.Received().size(); }
    std::vector<vntest::sSeenMessage> Since(size_t first) const
    {
        std::vector<vntest::sSeenMessage> all = mObject.Received();
        return std::vector<vntest::sSeenMessage>(all.begin() + long(std::min(first, all.size())), all.end());
    }
    UWORD Handle() const { return mObject.GetHandle(); }

    vntest::cRecordingNetObject mObject;
};

/// One record as the storage keeps it.
struct sRecord
{
    std::string name;
    tBytes status;
    bool operator==(const sRecord& other) const { return name == other.name && status == other.status; }
};

inline void PrintTo(const sRecord& record, std::ostream* os)
{
    *os << record.name << " (" << record.status.size() << " bytes)";
}

inline std::vector<sRecord> RecordsOf(const cSceneData& data)
{
    std::vector<sRecord> records;
    data.WalkRecords([&](const sSceneRecord& record) {
        records.push_back({record.name, tBytes(record.status, record.status + record.statusLength)});
        return true;
    });
    return records;
}

inline std::vector<std::string> NamesOf(const std::vector<sRecord>& records)
{
    std::vector<std::string> names;
    for (const sRecord& record : records)
        names.push_back(record.name);
    return names;
}

/// Scene n as stored (empty when missing).
inline cUnitScene StoredScene(UWORD sceneNumber)
{
    cUnitScene scene;
    cUnitSceneStorageManager().LoadScene(sceneNumber, scene);
    return scene;
}

inline std::vector<sRecord> StoredRecords(UWORD sceneNumber)
{
    return RecordsOf(StoredScene(sceneNumber).mData);
}

/// Empties the scenes folder.
inline void CleanScenes()
{
    QDir(cFileLocations::ScenesDirectory()).removeRecursively();
}

/// A recall-filter block with every flag clear: the scene recalls everything.
inline tBytes ClearFilterBlock()
{
    return tBytes(cUnitSceneSafesOrRecallFilter::kNumberOfFlags, 0);
}

/// The objects a full store visits, as the engine lists them (names only).
inline std::vector<std::string> MemberNames(const cUnitSceneManager& engine, UWORD sceneNumber, bool all)
{
    std::vector<std::string> names;
    engine.ForEachSceneMember(sceneNumber, all, [&](const char* name, bool, bool) { names.push_back(name); });
    return names;
}

/// The engine of a 16-input unit without input channels or analogue inputs over an empty scenes
/// folder and a fresh battery-backed store, with no root: a full store visits the nine built
/// rows of the system table, which the tests make as fake members when they need them.
class cSceneEngineTest : public ::testing::Test
{
protected:
    static constexpr const char* kSystemMembers[] = {"Channel Mapper",
                                                     "Output Socket Polarity",
                                                     "Mixer",
                                                     "Mix Mixer",
                                                     "Expander Return Mixer",
                                                     "Input Channel Name Colour Manager",
                                                     "Zone Channel Name Colour Manager",
                                                     "Group Channel Name Colour Manager",
                                                     "Multi Priority Ducker"};

    void SetUp() override
    {
        CleanScenes();
        mNonVolatile = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 4096, false, true);
        mStorage = std::make_unique<cUnitSceneStorageManager>();
        mEngine = MakeEngine();
    }
    void TearDown() override
    {
        mMembers.clear();
        mEngine.reset();
        CleanScenes();
    }

    virtual std::unique_ptr<cUnitSceneManager> MakeEngine()
    {
        return std::make_unique<cUnitSceneManager>(cUnitSceneManager::kName, nullptr, mStorage.get(), *mNonVolatile,
                                                   mConfiguration, 0, 16, nVDXUnitType::VDX_T_TAVISH, 0, false);
    }

    cFakeMember& Member(const char* name, const tBytes& status, cFakeMember::eMode mode = cFakeMember::eAnswer)
    {
        mMembers.push_back(std::make_unique<cFakeMember>(name, status, mode));
        return *mMembers.back();
    }
    /// Every row of the system table that is built, answering its own name as its status.
    void SystemMembers()
    {
        for (const char* name : kSystemMembers)
            Member(name, Bytes(name));
    }
    static void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            vntest::cFrameworkScope::PostTick();
            vntest::cFrameworkScope::PollAll();
        }
    }
    /// Stores one object into a scene (256); the reply's method (0 for none).
    UWORD Store(UWORD scene, const char* name)
    {
        const size_t before = mClient.Count();
        mClient.Send(cSceneManager::CMD_ADD_OBJECT_TO_SCENE, Word(scene) + Text(name));
        for (const vntest::sSeenMessage& message : mClient.Since(before))
            if (message.method == M_REPLY_OK || message.method == M_REPLY_FAIL)
                return message.method;
        return 0;
    }

    vntest::cRecordingEventLogger mLog;
    vntest::cFrameworkScope mFramework;
    QTemporaryDir mDir;
    cMixerConfiguration mConfiguration{16, 16};
    std::unique_ptr<cNonVolatileStorageManager> mNonVolatile;
    std::unique_ptr<cUnitSceneStorageManager> mStorage;
    std::unique_ptr<cUnitSceneManager> mEngine;
    cSceneClient mClient;
    std::vector<std::unique_ptr<cFakeMember>> mMembers;
};

} // namespace scenetest
