// A runner-like client against the offline unit of each size over real TCP (out over one loopback
// connection and back in over the other): it logs in as the fresh unit's administrator with the
// blank password, resolves request paths (one of every keyword), and hears of a path that
// resolves differently after the editor paired two inputs.
#include "CustomController/Global/ConfigManager.h"
#include "CustomController/Global/CustomControllerProtocol.h"
#include "UnitFirmware/Core/CustomController/ConfigManagerOrvel.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"

#include "Common/Misc/FileLocations.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ConfigManagerOrvelTcpTest {
namespace {

using namespace CustomController;
using vntest::cLoopbackStack;
using vntest::sSeenMessage;

// Upper bound in milliseconds for each wait on the network or the builder. A wait returns as soon
// as its condition holds, so a long bound costs time only when something has failed.
constexpr int kWaitMs = 60000;

struct sSize
{
    nVDXUnitType::eVDXUnitType type;
    const char* label;
};

// The label ends up in the test's name through the generator at the bottom, so it has to be unique
// here and made of letters, digits or underscores, as GoogleTest demands.
const sSize kSizes[] = {
    {nVDXUnitType::VDX_L_ORVEL, "L"}, {nVDXUnitType::VDX_M_PEMBLE, "M"}, {nVDXUnitType::VDX_T_TAVISH, "T"}};

// Hashes the text, hashes that again with the salt the service sent, and writes the result as
// base64 text with a closing NUL. The NUL lets two such fields be joined in one payload and still
// be told apart.
QByteArray Hashed(const std::string& text, const QByteArray& salt)
{
    return cConfigManager::SaltHash(cConfigManager::Hash(QByteArray::fromStdString(text)), salt).toBase64() + '\0';
}

// Plays the remote client with a single recording net object: what the service sends lands in its
// list, and the methods here search that list. FindService has to succeed before Send, Request or
// LogInAsAdmin is used, because it fills in the address they send to.
class cRunner
{
public:
    cRunner()
        : mObject(MakeNetObject<vntest::cRecordingNetObject>("Runner", 3))
    {
    }

    // Returns copies of the messages of one method in the order they came, leaving out those with
    // connection id 0. Callers rely on that order: a message keeps its position in the result
    // while later ones are added behind it.
    std::vector<sSeenMessage> With(UWORD method) const
    {
        std::vector<sSeenMessage> seen;
        for (const sSeenMessage& message : mObject->Received())
            if (message.method == method && message.connectionId != 0)
                seen.push_back(message);
        return seen;
    }

    // Addresses the message with the connection and handle FindService stored, and gives this
    // object's handle as the source so that the answer comes back here. The payload's length is
    // narrowed to UWORD, so larger data has to be cut up first.
    void Send(UWORD method, const QByteArray& payload)
    {
        cPollLockGuard lock;
        cVNNetMessage message;
        message.SetConnectionId(mServiceConnection);
        message.SetDestination(mServiceHandle);
        message.SetSource(mObject->GetHandle());
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
        SyscallSendMessage(message);
    }

    /// Sends and waits for the next message of replyMethod.
    bool Request(UWORD method, const QByteArray& payload, UWORD replyMethod, sSeenMessage& reply)
    {
        // Counted before sending, because the reply may already be there when Send returns. A
        // count taken afterwards could include it, and the wait would then run out.
        const size_t before = With(replyMethod).size();
        Send(method, payload);
        if (!vntest::WaitUntil([&] { return With(replyMethod).size() > before; }, kWaitMs))
            return false;
        // Takes the first new message, not the last: with two replies of this method already
        // recorded, the new one is at index 2. Replies are matched by method alone, so only one
        // request per reply method may be open at a time.
        reply = With(replyMethod)[before];
        return true;
    }

    /// Finds the service over the connection: its parameter 4098 brings its connection and handle.
    bool FindService()
    {
        {
            // Links the service's parameter to 4098 of this object. Sync asks for the present
            // value at once, so a message arrives even if the parameter never changes, and that
            // first message is what the wait below needs.
            sParameterLinkingCommand link;
            link.SetSourcePath(cLoopbackStack::PathOf(cConfigManager::kName).c_str());
            link.SourceParam = P_CONFIG_FILE_PRESENT;
            link.SetDestinationPath(mObject->GetName());
            link.DestParam = 4098;
            link.Sync = 1;
            // The lock covers only the queueing of the command and ends with this block, so it is
            // not held during the wait that follows.
            cPollLockGuard lock;
            gSystemBuilder->AddLinkCommandToList(link, false);
        }
        if (!vntest::WaitUntil([&] { return !With(4098).empty(); }, kWaitMs))
            return false;
        // Connection and source are taken from the same message, so they belong together. Send
        // uses the pair as its destination.
        mServiceConnection = With(4098)[0].connectionId;
        mServiceHandle = With(4098)[0].source;
        return true;
    }

    /// Logs in as the fresh unit's administrator with the blank password: the password the
    /// service compares is the profile's hash as decimal text. True when the service accepts.
    bool LogInAsAdmin(cZRBox& root)
    {
        // The login takes two steps. An empty M_AUTHENTICATE is answered with the salt as base64
        // text, and the second message returns name and password hashed with that salt. Both
        // answers are M_REPLY_OK, so a login leaves exactly two of them in the record.
        sSeenMessage reply;
        if (!Request(M_AUTHENTICATE, QByteArray(), M_REPLY_OK, reply))
            return false;
        const QByteArray saltText(reinterpret_cast<const char*>(reply.payload.data()), int(reply.payload.size()));
        // Only the text before the NUL is base64. A salt of 64 bytes comes as 88 characters and
        // the NUL.
        const QByteArray salt = QByteArray::fromBase64(saltText.left(saltText.indexOf('\0')));
        if (salt.size() != 64)
            return false;
        const std::string blank = root.CustomControllerConfigManager()->UserPassword(0);
        // The name comes first, then the password, both under the same salt. An empty payload
        // marks the acceptance; the first M_REPLY_OK carried the salt instead.
        return Request(M_AUTHENTICATE_PART2, Hashed("Admin", salt) + Hashed(blank, salt), M_REPLY_OK, reply) &&
               reply.payload.empty();
    }

    tNetObjectPtr<vntest::cRecordingNetObject> mObject;
    // Both stay 0 until FindService has seen the first message of the service.
    UWORD mServiceConnection = 0;
    UWORD mServiceHandle = 0;
};

class OfflineUnitOverTcp : public ::testing::TestWithParam<sSize>
{
};

TEST_P(OfflineUnitOverTcp, AdminLogsInResolvesAndHearsOfAChangedConfiguration)
{
    // Declared before the unit, so it is listening when the unit is built and is destroyed after
    // it.
    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    std::unique_ptr<cZRBox> root = vntest::BuildOfflineUnit(GetParam().type, true);
    tNetObjectPtr<vntest::cRecordingNetObject> editor = MakeNetObject<vntest::cRecordingNetObject>("Editor", 1);
    {
        // The runner lives in an inner block, so its net object is gone before the editor and the
        // unit are taken down at the end of the test.
        cRunner runner;
        ASSERT_TRUE(runner.FindService());

        // A path asked before the login resolves to nothing.
        const QByteArray id("\x00\x00\x00\x01", 4);
        sSeenMessage reply;
        ASSERT_TRUE(runner.Request(M_REQUEST_NAME_PARAM, id + "mute/zone/7" + '\0', M_NAME_PARAM_REPLY, reply));
        {
            // The recorder keeps plain bytes while the protocol's readers work on a message, so
            // the payload is wrapped in one again.
            cVNNetMessage message;
            message.SetMethod(reply.method);
            message.AppendDataBufferUBYTES(reply.payload.data(), UWORD(reply.payload.size()));
            QByteArray requestId;
            UWORD status = 0;
            tNameParamEntries entries;
            ASSERT_TRUE(ReadNameParamReply(message, requestId, status, entries));
            EXPECT_EQ(entries, (tNameParamEntries{{"", 0}}));
        }

        ASSERT_TRUE(runner.LogInAsAdmin(*root));

        // Resolved now, remembered for later changes.
        const auto resolve = [&](const char* path, UWORD& status, tNameParamEntries& entries) {
            sSeenMessage answer;
            if (!runner.Request(M_REQUEST_NAME_PARAM, id + path + '\0', M_NAME_PARAM_REPLY, answer))
                return false;
            cVNNetMessage message;
            message.AppendDataBufferUBYTES(answer.payload.data(), UWORD(answer.payload.size()));
            QByteArray requestId;
            return ReadNameParamReply(message, requestId, status, entries);
        };
        // Starts as 1, the status of a path not found, so the check for 0 below proves that the
        // reply has set it.
        UWORD status = 1;
        tNameParamEntries entries;
        ASSERT_TRUE(resolve("mute/zone/7", status, entries));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(entries, (tNameParamEntries{{"Mixer", UWORD(29120 + 7)}}));
        // Input levels count up from 28672, so input 3 is 28675 and input 2 is 28674. Once the two
        // form a pair, both paths give 28674, which is why only the path of input 3 changes.
        ASSERT_TRUE(resolve("mainlevel/ip/3", status, entries));
        EXPECT_EQ(entries, (tNameParamEntries{{"Mixer", UWORD(28675)}}));
        ASSERT_TRUE(resolve("mainlevel/ip/2", status, entries));
        EXPECT_EQ(entries, (tNameParamEntries{{"Mixer", UWORD(28674)}}));

        // The editor makes input pair 1 stereo: one update, for input 3 (now the pair's first),
        // none for input 2 or the zone.
        ASSERT_TRUE(vntest::WaitUntil(
            [] {
                // Queue and busy state are read under one lock, so they describe the same moment.
                cPollLockGuard lock;
                return cSystemBuilderTestPeer(*gSystemBuilder).Queue().empty() && !gSystemBuilder->IsBusy();
            },
            kWaitMs));
        // One byte per input pair, 0 for mono. Pair n holds the inputs 2n and 2n + 1 counted from
        // 0, so pair 1 is 2 and 3 in a path and 03 and 04 in the objects' names.
        std::vector<UBYTE> pairs(root->MixerConfiguration()->GetInputPairsLength(), 0);
        pairs[1] = 1;
        // The pairing takes inputs 3 and 4's mono objects away while the unit's builder still has
        // their link commands queued (a removal, or a link withdrawn behind it). Reaching one, the
        // builder reports it once ("Can't find" and the command's two lines) and drops it; on a
        // loaded machine it reaches some before their objects went, so the reports come or not.
        const vntest::cExpectErrorTraces missingPairObject(R"(.*Can't find = "[^"]*Input Channel 0[34]\b.*)", 0);
        const vntest::cExpectErrorTraces missingPairLink(
            R"(.*mSourcePath = "[^"]*", mDestinationPath = "[^"]*Input Channel 0[34]\b.*)", 0);
        const vntest::cExpectErrorTraces missingPairLinkFlags(R"(.*SourceParam: \d+,  DestParam: \d+,  Remove: .*)", 0);
        {
            cPollLockGuard lock;
            vntest::QueueFrom(*editor, "Mixer Configuration", 4097, pairs);
        }
        ASSERT_TRUE(vntest::WaitUntil([&] { return !runner.With(M_NAME_PARAM_UPDATE).empty(); }, kWaitMs));
        // A marker request after it: its reply proves no second update was on its way before it.
        ASSERT_TRUE(resolve("custip", status, entries));
        // Read again after the marker, since the wait above ended with the first update and a
        // second one could have followed it. The marker also overwrote status and entries, which
        // are now filled from the update.
        const std::vector<sSeenMessage> updates = runner.With(M_NAME_PARAM_UPDATE);
        ASSERT_EQ(updates.size(), 1u);
        cVNNetMessage message;
        message.AppendDataBufferUBYTES(updates[0].payload.data(), UWORD(updates[0].payload.size()));
        std::string path;
        ASSERT_TRUE(ReadNameParamUpdate(message, path, status, entries));
        // An update carries the path in place of a request id, so a client finds out from the path
        // which of its answers has become stale.
        EXPECT_EQ(path, "mainlevel/ip/3");
        EXPECT_EQ(status, 0);
        EXPECT_EQ(entries, (tNameParamEntries{{"Mixer", UWORD(28674)}}));
        // Those reports come while the builder still holds the commands: waited out while they
        // are expected.
        ASSERT_TRUE(vntest::WaitUntil(
            [] {
                cPollLockGuard lock;
                return cSystemBuilderTestPeer(*gSystemBuilder).Queue().empty() && !gSystemBuilder->IsBusy();
            },
            kWaitMs));
    }
    cPollLockGuard lock;
    editor.reset();
    root.reset();
}

TEST_P(OfflineUnitOverTcp, ARunnerStoresAConfigurationAndFetchesItBack)
{
    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    std::unique_ptr<cZRBox> root = vntest::BuildOfflineUnit(GetParam().type, true);
    {
        cRunner runner;
        ASSERT_TRUE(runner.FindService());
        ASSERT_TRUE(runner.LogInAsAdmin(*root));
        sSeenMessage reply;

        // About 100 KB: four chunks, the last one short.
        QByteArray document = "<Config allowUserList=\"true\">\r\n";
        for (int i = 0; document.size() < 100000; ++i)
            document += "  <!-- line " + QByteArray::number(i) + " \xc3\xa9 -->\r\n";
        document += "</Config>\n";
        UWORD last = 0;
        // Gives the index of the last chunk, not the number of chunks: four chunks give 3. The
        // loop below therefore runs up to and including it.
        ASSERT_TRUE(LastChunkIndex(document.size(), last));
        ASSERT_EQ(last, 3);
        for (UWORD i = 0; i <= last; ++i) {
            cVNNetMessage chunk;
            // For the last index, mid returns just the bytes that are left, so the short chunk
            // needs no case of its own.
            ASSERT_TRUE(WriteUploadChunk(chunk, i, last, document.mid(i * kChunkDataSize, kChunkDataSize)));
            const QByteArray payload(reinterpret_cast<const char*>(chunk.GetDataBuffer()), int(chunk.GetLength()));
            // Waits for the progress of each chunk before the next one goes out. The progress
            // holds index and last index as two words, high byte first: chunk 2 of this document
            // gives 0, 2, 0, 3.
            ASSERT_TRUE(runner.Request(M_STORE_CONFIG, payload, M_UPLOAD_PROGRESS, reply));
            EXPECT_EQ(reply.payload, (std::vector<UBYTE>{0, UBYTE(i), 0, UBYTE(last)}));
        }
        ASSERT_TRUE(vntest::WaitUntil([&] { return !runner.With(M_MANAGER_STATUS).empty(); }, kWaitMs));
        EXPECT_EQ(runner.With(M_MANAGER_STATUS)[0].payload, (std::vector<UBYTE>{0, 0}));
        // 4098 follows the commit: 1, after the sync-up's value.
        ASSERT_TRUE(vntest::WaitUntil([&] { return runner.With(4098).size() >= 2; }, kWaitMs));
        EXPECT_EQ(runner.With(4098).back().payload, std::vector<UBYTE>{1});
        QFile stored(cFileLocations::CustomControllerConfigPath());
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(stored.readAll(), document) << "byte for byte";
        // After the commit only the final file may remain, with no temporary one beside it.
        EXPECT_FALSE(QFile::exists(cFileLocations::CustomControllerConfigPath() + "_tmp"));

        // The whole file back in chunks.
        runner.Send(M_GET_FULL_CONFIG, QByteArray());
        QByteArray fetched;
        ASSERT_TRUE(vntest::WaitUntil(
            [&] {
                const std::vector<sSeenMessage> chunks = runner.With(M_REPLY_OK);
                // Two M_REPLY_OK are left from the login, the salt and the acceptance, and four
                // chunks follow, so the wait is for six. The upload adds none, as its chunks are
                // answered with M_UPLOAD_PROGRESS. The loop below skips the same two.
                return chunks.size() >= 2 + size_t(last) + 1;
            },
            kWaitMs));
        const std::vector<sSeenMessage> chunks = runner.With(M_REPLY_OK);
        for (size_t i = 2; i < chunks.size(); ++i) {
            cVNNetMessage chunk;
            chunk.AppendDataBufferUBYTES(chunks[i].payload.data(), UWORD(chunks[i].payload.size()));
            UWORD index = 0, lastIndex = 0;
            QByteArray data;
            ASSERT_TRUE(ReadDataChunk(chunk, index, lastIndex, data));
            EXPECT_EQ(index, UWORD(i - 2));
            EXPECT_EQ(lastIndex, last);
            fetched += data;
        }
        EXPECT_EQ(fetched, document);
    }
    // The unit is reset by hand under the lock. Left to the end of the scope, it would be
    // destroyed after the lock, since locals go in reverse order of declaration.
    cPollLockGuard lock;
    root.reset();
}

/// One request path as a runner sends it, and what the service answers.
struct sPathCase
{
    const char* path;
    // 0 for a path that was found, 1 for one that was not.
    UWORD status;
    tNameParamEntries entries;
};

// One path per keyword (and the unknown one), on the fresh 16-input unit: every input and zone
// pair mono, at least two zones.
TEST(OfflineUnitOverTcpPaths, EveryKeywordResolvesThroughTheServiceRequest)
{
    // A path not found is answered with one entry of empty name and parameter 0, not with an empty
    // list.
    const tNameParamEntries notFound{{"", 0}};
    const std::string rc = "Room Combiner";
    const std::string ss = "Source Select Controller 02";
    // Numbers in a path count from 0, while object names count from 1: input 3 is Gate Input
    // Channel 04. A crosspoint is a base plus 64 times the source plus the zone:
    // vdxxplevel/ip/2/zone/1 is 8192 + 128 + 1 = 8321. A source that is a zone uses Mix Mixer
    // instead of Mixer. The order of the entries counts, because the lists are compared whole.
    const std::vector<sPathCase> cases = {
        {"vdxlevel/ip/3", 0, {{"Mixer", 28675}}},
        {"levelup/zone/1", 0, {{"Mixer", 28929}}},
        {"leveldown/controlgrp/5", 0, {{"Mixer", 29317}}},
        {"mainlevel/room/2", 0, {{rc, 4115}}},
        {"faderonoff/ip/0", 0, {{"Mixer", 28672}}},
        {"faderstart/zone/0", 0, {{"Mixer", 28928}}},
        {"mute/controlgrp/31", 0, {{"Mixer", 29407}}},
        // A balance needs a stereo zone pair.
        {"vdxoutputBal/zone/1", 1, notFound},
        {"outputBal/x/zone/1", 1, notFound},
        {"roomdivider/15/0", 0, {{"Room Dividers", 4111}}},
        {"rooms",
         0,
         {{rc, 4096},
          {rc, 4913},
          {rc, 4161},
          {rc, 4162},
          {rc, 4163},
          {rc, 4164},
          {rc, 4165},
          {rc, 4166},
          {rc, 4167},
          {rc, 4168},
          {rc, 4169},
          {rc, 4170},
          {rc, 4171},
          {rc, 4172},
          {rc, 4173},
          {rc, 4174},
          {rc, 4175},
          {rc, 4176}}},
        {"playback", 0, {{"Playback Manager", 4102}, {"Playback Manager", 4103}, {"Playback Manager", 4098}}},
        {"custmidi", 0, {{"MIDI Manager", 4096}}},
        {"custip", 0, {{"Custom IP Send", 10}}},
        {"sourcesel/1", 0, {{ss, 4159}, {ss, 4160}, {ss, 4117}, {ss, 4137}}},
        {"sourceselroom/1", 0, {{rc, 4194}, {rc, 4866}, {rc, 4245}, {rc, 4565}}},
        {"scenerecall/7", 0, {{"Unit Scene Manager", 4096}}},
        {"scenename/7", 0, {{"Custom Controller Scene Names", 4104}}},
        {"ammchactive/15", 0, {{"Automatic Mic Mixer", 4112}}},
        {"ammchactive/16", 1, notFound},
        {"amminout/0", 0, {{"Automatic Mic Mixer", 4435}}},
        {"channelname/ip/3",
         0,
         {{"Input Channel Name Colour Manager", 4163}, {"Input Channel Name Colour Manager", 4099}}},
        {"channelname/zone/1",
         0,
         {{"Zone Channel Name Colour Manager", 4161}, {"Zone Channel Name Colour Manager", 4097}}},
        {"channelname/controlgrp/2",
         0,
         {{"Group Channel Name Colour Manager", 4130}, {"Group Channel Name Colour Manager", 4098}}},
        {"vdxxplevel/ip/2/zone/1", 0, {{"Mixer", 8321}}},
        {"sendlevelup/zone/0/zone/1", 0, {{"Mix Mixer", 8193}}},
        {"sendleveldown/ip/0/zone/0", 0, {{"Mixer", 8192}}},
        {"sendlevel/ip/15/zone/1", 0, {{"Mixer", 9153}}},
        {"xpmute/ip/1/zone/1", 0, {{"Mixer", 16449}}},
        {"xpmute/zone/1/zone/0", 0, {{"Mix Mixer", 16448}}},
        {"paging/2/0/x/1", 0, {{"Mixer", 16512}, {"Mixer", 16513}}},
        {"channellevel/mainlevel/controlgrp/4", 0, {{"Group Channel Name Colour Manager", 4132}, {"Mixer", 29316}}},
        {"channellevel/sendlevel/zone/0/zone/1", 0, {{"Zone Channel Name Colour Manager", 4160}, {"Mix Mixer", 8193}}},
        {"meter/postcomp/zone/1", 0, {{"Metering Repeater", 5001}}},
        {"meter/postdelay/ip/2", 0, {{"Metering Repeater", 4298}}},
        {"grmeter/gate/ip/3", 0, {{"Metering Repeater", 4555}, {"Gate Input Channel 04", 4102}}},
        {"grmeter/comp/zone/1", 0, {{"Metering Repeater", 5321}, {"Compressor, Zone 02", 4103}}},
        {"Mute/ip/3", 1, notFound},
        {"unknown", 1, notFound},
    };

    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    std::unique_ptr<cZRBox> root = vntest::BuildOfflineUnit(nVDXUnitType::VDX_T_TAVISH, true);
    // The table names zone 1, which would not be found on a unit with a single zone.
    ASSERT_GE(root->MixerConfiguration()->GetNumberOfZones(), 2);
    {
        cRunner runner;
        ASSERT_TRUE(runner.FindService());
        ASSERT_TRUE(runner.LogInAsAdmin(*root));
        const QByteArray id("\x00\x00\x00\x07", 4);
        for (const sPathCase& c : cases) {
            SCOPED_TRACE(c.path);
            sSeenMessage answer;
            ASSERT_TRUE(runner.Request(M_REQUEST_NAME_PARAM, id + c.path + '\0', M_NAME_PARAM_REPLY, answer));
            cVNNetMessage message;
            message.AppendDataBufferUBYTES(answer.payload.data(), UWORD(answer.payload.size()));
            QByteArray requestId;
            // Starts with a value that no case expects, so a status left unset fails the
            // comparison.
            UWORD status = 2;
            tNameParamEntries entries;
            ASSERT_TRUE(ReadNameParamReply(message, requestId, status, entries));
            // The service hands the request's four bytes back unchanged, which is how a client
            // pairs an answer with its question.
            EXPECT_EQ(requestId, id);
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(entries, c.entries);
        }
    }
    cPollLockGuard lock;
    root.reset();
}

INSTANTIATE_TEST_SUITE_P(Sizes, OfflineUnitOverTcp, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace ConfigManagerOrvelTcpTest
