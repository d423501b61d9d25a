/*
 * Checks files sent as a row of messages from a sender object to a receiver object, looking at the
 * signals, the message order and the folder the files land in. The sender packs a header with the
 * first bytes, then bodies of up to 40000 bytes, and lets the next message go when the receiver
 * has answered the last. Tests step this by hand: PostTick queues a tick and PollAll delivers it
 * with what follows, or only a given number of deliveries, so a test can stop between a message
 * and its reply. A scripted receiver and hand-made payloads play a partner that refuses, falls
 * silent or sends damage. The final tests run the same objects with the framework's own thread,
 * where waiting replaces stepping.
 */
#include "VNNet/QT/VNNetFileTransfer.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using vntest::cExpectErrorTraces;
using vntest::cFrameworkScope;
using vntest::cRecordingEventLogger;
using vntest::cSendRecorder;
using vntest::sSeenMessage;

constexpr UWORD kMethod = cVNNetFileReceiver::kTransferMethod;

// Repeatable pseudo-random bytes: the same size and seed give the same content, so a test can call
// it again instead of keeping a copy. Because the bytes do not repeat in a short cycle, a lost,
// doubled or swapped block shows in a plain comparison.
QByteArray Pattern(int size, int seed = 7)
{
    QByteArray bytes(size, Qt::Uninitialized);
    unsigned value = unsigned(seed);
    for (int i = 0; i < size; ++i) {
        value = value * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the low bits of this kind of generator repeat after a few
        // steps.
        bytes[i] = char(value >> 16);
    }
    return bytes;
}

// False when the file cannot be opened or is written only in part. An existing file is replaced,
// and the QFile closes on return, so the content can be read straight away.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so a test that cares whether the file exists also
// asks Entries; the transfer of a zero-byte file depends on that.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Entries(const QString& folder)
{
    // Hidden and system entries are listed too, so a leftover under an unusual name or a dangling
    // link is noticed. Sorting by name lets callers compare against a fixed list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

/// Counts a sender's signals; safe when they come from the Syscall thread.
struct sSignalCounts
{
    std::atomic<int> progress{0};
    std::atomic<int> remaining{0};
    std::atomic<int> error{0};
    std::atomic<int> finished{0};

    void Connect(cVNNetFileSenderBase* sender)
    {
        // These connections name no context object, so each lambda runs directly in the thread
        // that emits, which is why the counters are atomic.
        QObject::connect(sender, &cVNNetFileSenderBase::fileProgressChanged, [this] { ++progress; });
        QObject::connect(sender, &cVNNetFileSenderBase::filesRemainingChanged, [this] { ++remaining; });
        QObject::connect(sender, &cVNNetFileSenderBase::errorEncountered, [this] { ++error; });
        QObject::connect(sender, &cVNNetFileSenderBase::Finished, [this] { ++finished; });
    }
};

/// Ticks, delivering everything after each, until done() holds or limit ticks pass.
template <typename tDone>
int TickUntil(tDone done, int limit)
{
    // What is already queued is delivered first, so a condition that needs no tick returns 0.
    cFrameworkScope::PollAll();
    int ticks = 0;
    while (!done() && ticks < limit) {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
        ++ticks;
    }
    // Equals limit when done() held only on the last tick or not at all, so callers check their
    // counters and not just this number.
    return ticks;
}

/// Folders for one test: files to send in "send", the receiver's folder "parent/in".
struct sFolders
{
    QTemporaryDir root;
    QString send;
    // Holds nothing but "in", so a received name that climbs out of the folder shows up as a
    // second entry.
    QString parent;
    QString in;

    sFolders()
    {
        send = root.path() + "/send";
        parent = root.path() + "/parent";
        in = parent + "/in";
        QDir().mkpath(send);
        // Makes the missing "parent" level on the way.
        QDir().mkpath(in);
    }
};

/// A sender given its receiver's handle, the receiver, and what went between them. Made inside a
/// cFrameworkScope, with one file "a" of content waiting to be sent.
struct sDirectTransfer
{
    // The order of these members is needed: the receiver takes its folder from folders, and the
    // sender takes the receiver's handle. Destruction runs the other way, so the sender goes
    // before the receiver and the folders go last.
    sFolders folders;
    cVNNetFileReceiver receiver{"File Receiver", folders.in};
    cVNNetFileSenderWithoutSeek sender{"File Sender", 0, receiver.GetHandle(), kMethod};
    sSignalCounts counts;
    cSendRecorder recorder;

    explicit sDirectTransfer(const QByteArray& content)
    {
        // Not an ASSERT, because gtest's fatal assertions cannot be used in a constructor.
        EXPECT_TRUE(WriteFile(folders.send + "/a", content));
        counts.Connect(&sender);
    }

    /// Every sender message is answered by the receiver before the next goes: messages of them.
    void ExpectOneMessageInFlight(int messages) const
    {
        std::vector<UWORD> order; // the sender's messages and the receiver's replies, as they went
        for (const sSeenMessage& m : recorder.Messages()) {
            // Ticks and messages from other objects, such as a stray reply, are left out, so the
            // order shows just these two partners.
            if (m.source == sender.GetHandle() || m.source == receiver.GetHandle())
                order.push_back(m.method);
        }
        // Three messages must give six entries: message, OK, message, OK, message, OK. Even places
        // hold the sender's method and odd places the reply.
        ASSERT_EQ(int(order.size()), 2 * messages);
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(order[i], i % 2 == 0 ? kMethod : UWORD(M_REPLY_OK)) << "one message in flight, at " << i;
    }
};

// ---------------------------------------------------------------------------------------------
// Message layout

struct sPackCase
{
    int size;
    const char* name; // UTF-8
    // Eight bytes of fixed fields, the name in UTF-8 and its closing zero: 10 for "a", 29 for a
    // name of 20 bytes.
    UWORD headerLength;
    int messages;
    // Payload length of the final message; it includes the header when that is the only message.
    int lastLength;
};

class PackTest : public ::testing::TestWithParam<sPackCase>
{
};

TEST_P(PackTest, HeaderThenBodiesOfAtMostFortyThousandBytes)
{
    const sPackCase& c = GetParam();
    sFolders folders;
    const QString path = folders.send + "/" + QString::fromUtf8(c.name);
    const QByteArray content = Pattern(c.size);
    ASSERT_TRUE(WriteFile(path, content));

    std::unique_ptr<cVNNetFileTransfer> transfer = cVNNetFileTransfer::Construct(path);
    ASSERT_TRUE(transfer);
    std::vector<cVNNetMessage> messages;
    cVNNetMessage message;
    while (transfer->PackMessage(message)) {
        messages.push_back(message);
        // Ends the test if PackMessage keeps returning true; the largest case needs 26 messages.
        ASSERT_LE(messages.size(), 100u);
    }
    ASSERT_EQ(int(messages.size()), c.messages);
    EXPECT_TRUE(transfer->IsDone());
    EXPECT_FLOAT_EQ(transfer->Progress(), 1.0f);

    // The first payload holds the header length at 0, the message count at 2, the file size at 4
    // and the name from 8, closed by a zero that is the header's last byte. File content follows
    // directly.
    const cVNNetMessage& first = messages.front();
    EXPECT_EQ(first.GetDataBufferUWORD(0), c.headerLength);
    EXPECT_EQ(first.GetDataBufferUWORD(2), c.messages);
    EXPECT_EQ(first.GetDataBufferULONG(4), ULONG(c.size));
    EXPECT_STREQ(reinterpret_cast<const char*>(first.GetDataBuffer() + 8), c.name);
    EXPECT_EQ(first.GetDataBufferUBYTE(c.headerLength - 1), 0);
    // The first message carries file bytes behind its header. They are collected here and the
    // bodies appended below, which rebuilds the whole file for the final comparison.
    QByteArray carried(reinterpret_cast<const char*>(first.GetDataBuffer()) + c.headerLength,
                       first.GetLength() - c.headerLength);
    for (size_t i = 0; i < messages.size(); ++i) {
        // Only the last message may be short; the ones before it must be filled to 40000.
        const int expected = i + 1 == messages.size() ? c.lastLength : 40000;
        EXPECT_EQ(messages[i].GetLength(), expected) << "message " << i;
        if (i > 0)
            carried.append(reinterpret_cast<const char*>(messages[i].GetDataBuffer()), messages[i].GetLength());
    }
    EXPECT_TRUE(carried == content);
}

// File size plus header is cut into pieces of 40000. With a 10-byte header, 39990 bytes fill one
// message exactly, 39991 push a single byte into a second, and 1000000 make 25 full messages and a
// last one of 10. An empty file still sends its header.
const sPackCase kPackCases[] = {
    {0, "a", 10, 1, 10},
    {1, "a", 10, 1, 11},
    {39990, "a", 10, 1, 40000},
    {39991, "a", 10, 2, 1},
    {1000000, "f", 10, 26, 10},
    {5, "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9.wav", 29, 1, 34}, // 20 bytes of name
};

INSTANTIATE_TEST_SUITE_P(Sizes, PackTest, ::testing::ValuesIn(kPackCases));

TEST(PackTest, FileTooLargeForTheMessageCountIsRefused)
{
    sFolders folders;
    const QString path = folders.send + "/huge.bin";
    QFile huge(path);
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The message count is a two-byte field, so at most 65535 messages of 40000 bytes can be
    // announced, 2621400000 bytes in all. This file with its header would need 67501. Resizing
    // gives the file its length without writing that much content.
    if (!huge.resize(qint64(2700000000LL)))
        GTEST_SKIP() << "no sparse file of 2.7 GB here";
    huge.close();
    cRecordingEventLogger log;
    EXPECT_FALSE(cVNNetFileTransfer::Construct(path));
    EXPECT_TRUE(log.Contains("too large to send"));
    EXPECT_FALSE(cVNNetFileTransfer::Construct(folders.send + "/missing.bin"));
    EXPECT_TRUE(log.Contains("Could not open file"));
}

// ---------------------------------------------------------------------------------------------
// Whole transfers over the local router

class RoundTripTest : public ::testing::TestWithParam<int>
{
};

TEST_P(RoundTripTest, ArrivesByteIdenticalPacedByReplies)
{
    const int size = GetParam();
    cFrameworkScope framework(false);
    const QByteArray content = Pattern(size, size);
    sDirectTransfer transfer(content);
    cVNNetFileSenderWithoutSeek& sender = transfer.sender;

    sender.SendFiles({transfer.folders.send + "/a"});
    EXPECT_TRUE(sender.uploadingFiles());
    EXPECT_EQ(sender.filesRemaining(), 1);
    cFrameworkScope::PollAll();
    EXPECT_TRUE(transfer.recorder.WithMethod(kMethod).empty()) << "nothing is sent before the next tick";

    // One tick starts it; every later message follows the reply to the one before.
    cFrameworkScope::PostTick();
    // Without a number PollAll goes on until nothing is queued, so all 26 messages of the largest
    // size and their replies pass in this one call.
    cFrameworkScope::PollAll();

    EXPECT_EQ(transfer.counts.finished.load(), 1);
    EXPECT_EQ(transfer.counts.error.load(), 0);
    EXPECT_EQ(Entries(transfer.folders.in), QStringList{"a"});
    EXPECT_TRUE(ReadFile(transfer.folders.in + "/a") == content);
    EXPECT_FALSE(sender.uploadingFiles());
    EXPECT_EQ(sender.filesRemaining(), 0);
    // Progress does not stay at 1 after the last file; it falls back to 0 once the sender is idle.
    EXPECT_FLOAT_EQ(sender.fileProgress(), 0.0f);
    // Size plus the 10-byte header, rounded up to whole messages: 39990 gives 79999 / 40000 = 1,
    // and 39991 gives 80000 / 40000 = 2.
    transfer.ExpectOneMessageInFlight(int((qint64(size) + 10 + 39999) / 40000));
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoundTripTest, ::testing::Values(0, 1, 39990, 39991, 1000000));

// Replies are outside input: one that does not come from the receiver (another object here, a
// peer on another connection in the field) neither ends the transfer nor lets a message go
// before the receiver has answered the last; it is reported and ignored.
TEST(FileSenderTest, RepliesFromAnyoneButTheReceiverAreIgnored)
{
    for (const UWORD method : {UWORD(M_REPLY_FAIL), UWORD(M_REPLY_OK)}) {
        SCOPED_TRACE(method);
        cFrameworkScope framework(false);
        const QByteArray content = Pattern(100000, 3); // three messages
        sDirectTransfer transfer(content);
        cExpectErrorTraces report(".*File transfer reply from connection 0, handle \\d+ ignored: not the receiver.*");

        transfer.sender.SendFiles({transfer.folders.send + "/a"});
        cFrameworkScope::PostTick();
        // Queued before the sender's first message, so it arrives while that one awaits its reply.
        cVNNetMessage stray;
        stray.SetConnectionId(0);
        stray.SetDestination(transfer.sender.GetHandle());
        // One above the larger of the two handles, so it can be neither the receiver's nor the
        // sender's own.
        stray.SetSource(UWORD(std::max(transfer.receiver.GetHandle(), transfer.sender.GetHandle()) + 1));
        stray.SetMethod(method);
        stray.SetLength(0);
        {
            // The test sends from outside any delivery and holds the poll lock while it does. The
            // inner scope releases it before PollAll starts delivering.
            cPollLockGuard lock;
            SyscallSendMessage(stray);
        }
        cFrameworkScope::PollAll();

        EXPECT_EQ(transfer.counts.finished.load(), 1);
        EXPECT_EQ(transfer.counts.error.load(), 0);
        EXPECT_TRUE(ReadFile(transfer.folders.in + "/a") == content);
        // Had the stray OK been accepted, two of the sender's messages would stand side by side in
        // this order.
        transfer.ExpectOneMessageInFlight(3);
    }
}

TEST(FileSenderTest, FindsItsReceiverByNameAndSendsQueuedFilesInOrder)
{
    cFrameworkScope framework(false);
    sFolders folders;
    const QByteArray one = Pattern(50000, 1);
    const QByteArray two = Pattern(3, 2);
    ASSERT_TRUE(WriteFile(folders.send + "/one.bin", one));
    ASSERT_TRUE(WriteFile(folders.send + "/two.bin", two));

    cVNNetFileReceiver receiver("Audio Receiver", folders.in);
    // Created with new and owned by nobody, because the test ends by letting it delete itself; the
    // QPointer turns null when that has happened.
    auto* sender = new cVNNetFileSender("Audio Sender", "Audio Receiver", kMethod);
    QPointer<cVNNetFileSender> watch(sender);
    sSignalCounts counts;
    counts.Connect(sender);
    std::vector<int> finishedAfterFiles; // files present in the folder at each Finished
    // The folder is counted inside the slot, at the moment of each Finished. The result {1, 2}
    // shows that the second file had not been started when the first was reported.
    QObject::connect(sender, &cVNNetFileSenderBase::Finished,
                     [&] { finishedAfterFiles.push_back(Entries(folders.in).size()); });

    // The sender ticks only when asked: the search's answer is no reason.
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
    EXPECT_FALSE(sender->TakeTickDue()) << "nothing queued: at rest";
    sender->SendFiles({folders.send + "/one.bin", folders.send + "/two.bin"});
    EXPECT_EQ(sender->FilePathsRemaining().size(), 2);
    TickUntil([&] { return counts.finished.load() == 2 || counts.error.load() > 0; }, 10);

    EXPECT_EQ(counts.error.load(), 0);
    EXPECT_EQ(finishedAfterFiles, (std::vector<int>{1, 2}));
    EXPECT_TRUE(ReadFile(folders.in + "/one.bin") == one);
    EXPECT_TRUE(ReadFile(folders.in + "/two.bin") == two);
    EXPECT_TRUE(sender->FilePathsRemaining().isEmpty());
    EXPECT_GE(counts.remaining.load(), 3); // queued, then each file taken
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
    EXPECT_FALSE(sender->TakeTickDue()) << "all sent and answered: at rest again";

    sender->UnregisterAndDeleteLater();
    // Unregistering takes effect at once, while the object itself lives on until its deferred
    // delete is handled.
    EXPECT_FALSE(sender->IsRegistered());
    // The test runs outside an event loop, where deferred deletes are not carried out on their
    // own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

// ---------------------------------------------------------------------------------------------
// A receiver that answers as scripted, to see how the sender takes failures and silence.

class cScriptedReceiver : public cNetObject
{
public:
    enum eReply
    {
        eOk,
        eFail,
        // Takes the message and sends nothing back, so the sender is left waiting.
        eSilent
    };

    // The replies are used from the front, one for each transfer message.
    explicit cScriptedReceiver(std::vector<eReply> script)
        : cNetObject("Scripted Receiver", 0, false, false)
        , mScript(script.begin(), script.end())
    {
    }
    // Unregisters in this class's own destructor, while its members and its EntrypointMessage
    // still exist, and not later in the base class.
    ~cScriptedReceiver() override { Unregister(); }

    void EntrypointMessage(cVNNetMessage& message) override
    {
        // Only transfer messages use up the script; anything else is left to the base class.
        if (message.GetMethod() != kMethod) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        // Noted before the reply is chosen, so refused and unanswered messages count as well.
        mLengths.push_back(message.GetLength());
        // Once the script is used up the answer is OK, which lets a test send a further file
        // without scripting it.
        eReply reply = eOk;
        if (!mScript.empty()) {
            reply = mScript.front();
            mScript.pop_front();
        }
        if (reply == eSilent)
            return;
        mOutgoingMessage.SetLength(0);
        mOutgoingMessage.SetConnectionId(message.GetConnectionId());
        mOutgoingMessage.SetDestination(message.GetSource());
        // The sender ignores replies that do not come from its receiver, so the source has to be
        // this object's handle.
        mOutgoingMessage.SetSource(mHandle);
        mOutgoingMessage.SetMethod(reply == eOk ? M_REPLY_OK : M_REPLY_FAIL);
        SyscallSendMessage(mOutgoingMessage);
    }

    std::vector<UWORD> mLengths;

private:
    std::deque<eReply> mScript;
};

struct sReplyCase
{
    const char* label;
    std::vector<cScriptedReceiver::eReply> script;
    // Equals the length of the script, since the failure is its last entry and the sender must
    // send nothing of that file after it.
    int messagesSeen;
};

class SenderReplyTest : public ::testing::TestWithParam<sReplyCase>
{
};

// Finished means the receiver acknowledged everything; any failure, also on the last message,
// is an error and never a Finished. A refused file ends that file only: a file queued later is
// sent, while the sender keeps saying that it failed.
TEST_P(SenderReplyTest, FailureOnAnyMessageIsReportedNeverFinishedAndEndsThatFileOnly)
{
    const sReplyCase& c = GetParam();
    cFrameworkScope framework(false);
    sFolders folders;
    // With the 14-byte header of "f.bin" this makes three messages of 40000, 40000 and 10014
    // bytes, so the scripts can fail on the first, the middle and the last.
    ASSERT_TRUE(WriteFile(folders.send + "/f.bin", Pattern(90000)));
    cScriptedReceiver receiver(c.script);
    cVNNetFileSenderWithoutSeek sender("File Sender", 0, receiver.GetHandle(), kMethod);
    sSignalCounts counts;
    counts.Connect(&sender);
    cRecordingEventLogger log;

    sender.SendFiles({folders.send + "/f.bin"});
    TickUntil([&] { return counts.error.load() > 0; }, 3);

    EXPECT_EQ(counts.error.load(), 1);
    EXPECT_EQ(counts.finished.load(), 0);
    EXPECT_TRUE(log.Contains("Failure during file transfer"));
    EXPECT_TRUE(sender.IsFailed());
    EXPECT_FALSE(sender.uploadingFiles());
    EXPECT_EQ(int(receiver.mLengths.size()), c.messagesSeen);

    // The next file goes (the receiver now answers OK), whole; the failure stays on record.
    ASSERT_TRUE(WriteFile(folders.send + "/g.bin", Pattern(10)));
    sender.SendFiles({folders.send + "/g.bin"});
    TickUntil([&] { return counts.finished.load() > 0; }, 5);
    ASSERT_EQ(int(receiver.mLengths.size()), c.messagesSeen + 1);
    // Ten bytes of content, five of name and nine for the fixed fields and closing zero: 24 bytes
    // in a single message.
    EXPECT_EQ(receiver.mLengths.back(), 10 + 5 + 9) << "the header message of g.bin";
    EXPECT_EQ(counts.finished.load(), 1);
    // Still 1: the earlier failure is remembered by IsFailed but not signalled again for the new
    // file.
    EXPECT_EQ(counts.error.load(), 1);
    EXPECT_TRUE(sender.IsFailed());
    EXPECT_FALSE(sender.uploadingFiles());
}

const sReplyCase kReplyCases[] = {
    {"first", {cScriptedReceiver::eFail}, 1},
    {"middle", {cScriptedReceiver::eOk, cScriptedReceiver::eFail}, 2},
    {"last", {cScriptedReceiver::eOk, cScriptedReceiver::eOk, cScriptedReceiver::eFail}, 3},
};

INSTANTIATE_TEST_SUITE_P(Messages, SenderReplyTest, ::testing::ValuesIn(kReplyCases),
                         [](const ::testing::TestParamInfo<sReplyCase>& info) {
                             return std::string(info.param.label);
                         });

// A refused file stops the sender and the file behind it waits; the next SendFiles sends both.
// The sender reads as uploading exactly while files go, although the failure stays on record (it
// read false then, so a disconnection would not ask first).
TEST(FileSenderTest, FilesSentAfterARefusedOneReadAsUploading)
{
    cFrameworkScope framework(false);
    sFolders folders;
    ASSERT_TRUE(WriteFile(folders.send + "/f.bin", Pattern(10)));
    ASSERT_TRUE(WriteFile(folders.send + "/g.bin", Pattern(39991)));
    ASSERT_TRUE(WriteFile(folders.send + "/h.bin", Pattern(10)));
    // One reply per message in order: f.bin is refused, the first message of g.bin is accepted and
    // its second goes unanswered. The 39991 bytes of g.bin and a 14-byte header make those two
    // messages, 40000 and 5 bytes long.
    cScriptedReceiver receiver({cScriptedReceiver::eFail, cScriptedReceiver::eOk, cScriptedReceiver::eSilent});
    cVNNetFileSenderWithoutSeek sender("File Sender", 0, receiver.GetHandle(), kMethod);
    sSignalCounts counts;
    counts.Connect(&sender);
    cRecordingEventLogger log;

    sender.SendFiles({folders.send + "/f.bin", folders.send + "/g.bin"});
    TickUntil([&] { return counts.error.load() > 0; }, 5);
    EXPECT_EQ(receiver.mLengths, (std::vector<UWORD>{10 + 5 + 9})) << "f refused; g waits";
    EXPECT_FALSE(sender.uploadingFiles()) << "nothing goes";

    sender.SendFiles({folders.send + "/h.bin"});
    // True as soon as the files are queued, before any tick has sent something.
    EXPECT_TRUE(sender.uploadingFiles());
    TickUntil([&] { return receiver.mLengths.size() >= 3; }, 5);
    EXPECT_EQ(receiver.mLengths, (std::vector<UWORD>{10 + 5 + 9, 40000, 5})) << "then g";
    EXPECT_TRUE(sender.IsFailed());
    EXPECT_TRUE(sender.uploadingFiles()) << "g's last message awaits its reply, h waits behind it";
}

TEST(FileSenderTest, UnansweredLastMessageTimesOutAfterItsReplyLimit)
{
    cFrameworkScope framework(false);
    sFolders folders;
    // Two messages, 40000 and 5 bytes, so the scripted silence falls on the last one, when all the
    // data has gone out but the file is not yet acknowledged.
    ASSERT_TRUE(WriteFile(folders.send + "/f.bin", Pattern(39991)));
    cScriptedReceiver receiver({cScriptedReceiver::eOk, cScriptedReceiver::eSilent});
    cVNNetFileSenderWithoutSeek sender("File Sender", 0, receiver.GetHandle(), kMethod);
    sSignalCounts counts;
    counts.Connect(&sender);

    sender.SendFiles({folders.send + "/f.bin"});
    cFrameworkScope::PostTick(); // sends the first message; the second follows its reply
    cFrameworkScope::PollAll();
    ASSERT_EQ(receiver.mLengths, (std::vector<UWORD>{40000, 5}));
    EXPECT_TRUE(sender.uploadingFiles());

    // Runs one tick fewer than the limit: a limit of 3 would give two ticks here. The single
    // PostTick after the checks is then the one that reaches it, which pins the time-out to an
    // exact tick.
    for (ULONG i = 0; i + 1 < cVNNetFileSenderBase::kReplyTimeoutTicks; ++i) {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
    }
    EXPECT_EQ(counts.error.load(), 0);
    EXPECT_EQ(counts.finished.load(), 0) << "the last message has no reply yet";
    cRecordingEventLogger log; // the time-out is reported
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
    EXPECT_EQ(counts.error.load(), 1);
    EXPECT_EQ(counts.finished.load(), 0);
    EXPECT_TRUE(sender.IsFailed());
    EXPECT_TRUE(log.Contains("No reply during file transfer"));
    EXPECT_FALSE(sender.TakeTickDue()) << "the time-out ran on ticks it asked for; now none is due";

    // A late reply changes nothing.
    cVNNetMessage late;
    late.SetConnectionId(0);
    late.SetDestination(sender.GetHandle());
    // Carries the real receiver's handle, so the reply is not turned away as a stranger's; it must
    // be ignored because the transfer has already ended.
    late.SetSource(receiver.GetHandle());
    late.SetMethod(M_REPLY_OK);
    gRegistryRouter->PostLocalMessage(late);
    cFrameworkScope::PollAll();
    EXPECT_EQ(counts.finished.load(), 0);
    EXPECT_EQ(counts.error.load(), 1);

    // A receiver that stopped answering is given up for good, unlike a refused file.
    sender.SendFiles({folders.send + "/f.bin"});
    // The condition never holds, so exactly three ticks pass. The receiver's message count staying
    // at 2 shows that nothing was sent in them.
    TickUntil([] { return false; }, 3);
    EXPECT_EQ(receiver.mLengths.size(), 2u);
    EXPECT_EQ(counts.error.load(), 1);
}

// ---------------------------------------------------------------------------------------------
// Cancel and read errors: the receiver keeps nothing partial.

struct sCancelCase
{
    const char* label;
    int deliveriesBeforeCancel; // -1: cancel before the first tick
    bool secondFileQueued;      // a path still waits behind the file being sent
};

class CancelTest : public ::testing::TestWithParam<sCancelCase>
{
};

TEST_P(CancelTest, ReceiverDropsThePartialFileAndTheSenderReports)
{
    const sCancelCase& c = GetParam();
    cFrameworkScope framework(false);
    sFolders folders;
    ASSERT_TRUE(WriteFile(folders.send + "/long.wav", Pattern(1000000)));
    ASSERT_TRUE(WriteFile(folders.send + "/next.wav", Pattern(10)));
    cVNNetFileReceiver receiver("File Receiver", folders.in);
    auto sender = std::make_unique<cVNNetFileSender>("File Sender", "File Receiver", kMethod);
    sSignalCounts counts;
    counts.Connect(sender.get());
    cFrameworkScope::PollAll(); // the receiver is found

    QStringList paths{folders.send + "/long.wav"};
    if (c.secondFileQueued)
        paths << folders.send + "/next.wav";
    sender->SendFiles(paths);
    if (c.deliveriesBeforeCancel >= 0) {
        cFrameworkScope::PostTick();
        // Stopping after a fixed number of deliveries leaves the rest queued, so the cancel meets
        // the transfer at a known point.
        cFrameworkScope::PollAll(1 + c.deliveriesBeforeCancel); // the tick, then messages and replies
        // The receiver creates the file when the header arrives, so there is a partial file for
        // the cancel to remove.
        EXPECT_EQ(Entries(folders.in), QStringList{"long.wav"});
        EXPECT_GT(sender->fileProgress(), 0.0f);
    }
    // Queueing and starting the file have raised this signal already, so the cancel's own signal
    // is counted from here.
    const int remainingBefore = counts.remaining.load();
    cRecordingEventLogger log; // the cancelled file is reported as failed
    sender->CancelSend();
    EXPECT_TRUE(sender->IsCancelled());
    EXPECT_FALSE(sender->uploadingFiles());
    EXPECT_TRUE(sender->FilePathsRemaining().isEmpty());
    EXPECT_EQ(counts.remaining.load(), remainingBefore + 1);
    EXPECT_FLOAT_EQ(sender->fileProgress(), 0.0f);
    // The checks above hold as soon as CancelSend returns; the error signal and the removal of the
    // partial file may need further deliveries.
    TickUntil([&] { return counts.error.load() > 0; }, 5);

    EXPECT_EQ(counts.error.load(), 1);
    EXPECT_EQ(counts.finished.load(), 0);
    EXPECT_TRUE(Entries(folders.in).isEmpty());
    // The receiver treats the cancelled file as failed too, even where no header had reached it.
    EXPECT_FALSE(receiver.LastResult());
    EXPECT_TRUE(log.Contains("Failure during file transfer"));

    // A second cancel has nothing to do.
    sender->CancelSend();
    cFrameworkScope::PollAll();
    EXPECT_EQ(counts.error.load(), 1);

    // The cancel ended that file only: a file queued later arrives whole.
    sender->SendFiles({folders.send + "/next.wav"});
    // Queueing new files clears the cancelled state, while the failure on record is kept, as the
    // last check shows.
    EXPECT_FALSE(sender->IsCancelled());
    TickUntil([&] { return counts.finished.load() > 0; }, 5);
    EXPECT_EQ(counts.finished.load(), 1);
    EXPECT_EQ(Entries(folders.in), QStringList{"next.wav"});
    EXPECT_EQ(ReadFile(folders.in + "/next.wav"), Pattern(10));
    EXPECT_EQ(counts.error.load(), 1);
    EXPECT_TRUE(sender->IsFailed()) << "the cancel's failure stays on record";
}

// Files queued while the cancel's reply is still on its way go once it has come.
TEST(FileSenderTest, FilesQueuedBeforeTheCancelsReplyStillGo)
{
    cFrameworkScope framework(false);
    sFolders folders;
    ASSERT_TRUE(WriteFile(folders.send + "/long.wav", Pattern(100000)));
    ASSERT_TRUE(WriteFile(folders.send + "/next.wav", Pattern(10)));
    cVNNetFileReceiver receiver("File Receiver", folders.in);
    auto sender = std::make_unique<cVNNetFileSender>("File Sender", "File Receiver", kMethod);
    sSignalCounts counts;
    counts.Connect(sender.get());
    cFrameworkScope::PollAll();

    sender->SendFiles({folders.send + "/long.wav"});
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll(2); // the tick and the header; its reply waits
    cRecordingEventLogger log;   // the cancelled file is reported as failed
    sender->CancelSend();
    // Nothing is delivered between these two calls, so the cancel cannot have been answered when
    // the new file is queued. The sender must keep that file through the end of the cancelled one.
    sender->SendFiles({folders.send + "/next.wav"});
    TickUntil([&] { return counts.finished.load() > 0; }, 10);
    EXPECT_EQ(counts.finished.load(), 1);
    EXPECT_EQ(counts.error.load(), 1);
    // The cancelled file left nothing behind, and the queued one arrived although it was added
    // during the cancel.
    EXPECT_EQ(Entries(folders.in), QStringList{"next.wav"});
    EXPECT_TRUE(log.Contains("Failure during file transfer"));
}

// After the tick, deliveries alternate between message and reply. Two of them end with the
// header's reply. Seven end with the fourth message, whose reply is still queued: 160000 of the
// 1000017 bytes that "long.wav" and its 17-byte header take up.
const sCancelCase kCancelCases[] = {
    {"before the header", -1, true},
    {"after the header", 2, true},
    {"in the body", 7, true},
    // With nothing queued the owner is still told that the queue was cleared.
    {"in the body of the only file", 7, false},
};

INSTANTIATE_TEST_SUITE_P(Points, CancelTest, ::testing::ValuesIn(kCancelCases),
                         [](const ::testing::TestParamInfo<sCancelCase>& info) {
                             // Spaces become underscores because gtest allows only letters, digits
                             // and underscores in the name of a parameterized case.
                             std::string name = info.param.label;
                             for (char& ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name;
                         });

// Cancelled while the reply to a file's last message is on its way: that file has arrived whole,
// so its reply still reports it finished; only the queued file is dropped.
TEST(FileSenderTest, CancelAwaitingTheLastReplyStillFinishesTheDeliveredFile)
{
    cFrameworkScope framework(false);
    sFolders folders;
    // Small enough to travel in the header message, so the first message is also the last.
    const QByteArray whole = Pattern(100);
    ASSERT_TRUE(WriteFile(folders.send + "/short.wav", whole));
    ASSERT_TRUE(WriteFile(folders.send + "/next.wav", Pattern(10)));
    cVNNetFileReceiver receiver("File Receiver", folders.in);
    auto sender = std::make_unique<cVNNetFileSender>("File Sender", "File Receiver", kMethod);
    sSignalCounts counts;
    counts.Connect(sender.get());
    cFrameworkScope::PollAll(); // the receiver is found

    sender->SendFiles({folders.send + "/short.wav", folders.send + "/next.wav"});
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll(2); // the tick, then the file's only message; its reply waits
    // The file is already in the folder, yet Finished waits for the receiver's reply; the cancel
    // is made in that gap.
    ASSERT_EQ(Entries(folders.in), QStringList{"short.wav"});
    EXPECT_EQ(counts.finished.load(), 0);

    cRecordingEventLogger log; // the dropped queue is reported as a failure
    sender->CancelSend();
    EXPECT_TRUE(sender->FilePathsRemaining().isEmpty());
    TickUntil([&] { return counts.error.load() > 0; }, 5);

    // Both signals come: Finished for the delivered file, and an error for the one dropped from
    // the queue.
    EXPECT_EQ(counts.finished.load(), 1);
    EXPECT_EQ(counts.error.load(), 1);
    EXPECT_EQ(Entries(folders.in), QStringList{"short.wav"});
    EXPECT_EQ(ReadFile(folders.in + "/short.wav"), whole);
    EXPECT_TRUE(log.Contains("Failure during file transfer"));
}

TEST(FileSenderTest, ReadErrorAbortsInsteadOfSendingStaleBytes)
{
    cFrameworkScope framework(false);
    sFolders folders;
    const QString path = folders.send + "/shrinking.bin";
    ASSERT_TRUE(WriteFile(path, Pattern(1000000)));
    cVNNetFileReceiver receiver("File Receiver", folders.in);
    cVNNetFileSenderWithoutSeek sender("File Sender", 0, receiver.GetHandle(), kMethod);
    sSignalCounts counts;
    counts.Connect(&sender);
    cSendRecorder recorder;
    cRecordingEventLogger log;

    sender.SendFiles({path});
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll(2); // the tick sends the header; the receiver writes it
    ASSERT_EQ(Entries(folders.in), QStringList{"shrinking.bin"});
    // The first message carried 39978 bytes of the file beside its 22-byte header. Cut to 50000,
    // the file has 10022 bytes left where the next body needs 40000.
    ASSERT_TRUE(QFile::resize(path, 50000)); // the next body can only be read in part
    cFrameworkScope::PollAll();

    EXPECT_EQ(counts.error.load(), 1);
    EXPECT_EQ(counts.finished.load(), 0);
    EXPECT_TRUE(log.Contains("File read failed while packing message"));
    std::vector<UWORD> sentLengths;
    for (const sSeenMessage& m : recorder.Messages())
        if (m.source == sender.GetHandle())
            sentLengths.push_back(UWORD(m.payload.size()));
    // An empty payload is how a sender tells the receiver to give up a file. No body may come
    // between, since it would carry bytes that were not read from the file.
    EXPECT_EQ(sentLengths, (std::vector<UWORD>{40000, 0})) << "the header, then the cancel";
    EXPECT_TRUE(Entries(folders.in).isEmpty());

    ASSERT_TRUE(WriteFile(folders.send + "/later.bin", Pattern(20)));
    sender.SendFiles({folders.send + "/later.bin"});
    TickUntil([&] { return counts.finished.load() > 0; }, 5);
    // The failed read ended one file only; a file queued afterwards still goes through.
    EXPECT_EQ(counts.finished.load(), 1);
    EXPECT_EQ(counts.error.load(), 1) << "the cancel's own reply adds no second error";
    EXPECT_EQ(Entries(folders.in), QStringList{"later.bin"});
}

TEST(FileSenderTest, FilesThatCannotBeOpenedOrReceivedAreReported)
{
    cFrameworkScope framework(false);
    sFolders folders;
    ASSERT_TRUE(WriteFile(folders.send + "/ok.bin", Pattern(10)));
    cRecordingEventLogger log;

    // The sending side cannot open the file: the queue stops at it and the owner is told.
    {
        // Each part has its own block, so these objects are gone before the next part creates a
        // receiver of the same name.
        cVNNetFileReceiver receiver("File Receiver", folders.in);
        cVNNetFileSenderWithoutSeek sender("File Sender", 0, receiver.GetHandle(), kMethod);
        sSignalCounts counts;
        counts.Connect(&sender);
        sender.SendFiles({folders.send + "/missing.bin", folders.send + "/ok.bin"});
        TickUntil([&] { return counts.error.load() > 0; }, 3);
        EXPECT_EQ(counts.error.load(), 1);
        // The file that cannot be opened stays at the front and holds back the one behind it, so
        // the owner can see where the queue stopped.
        EXPECT_EQ(sender.FilePathsRemaining(), (QStringList{folders.send + "/missing.bin", folders.send + "/ok.bin"}));
        EXPECT_TRUE(log.Contains("Could not open file"));
        EXPECT_TRUE(Entries(folders.in).isEmpty());
    }
    // The receiving side cannot create it.
    {
        // The folder does not exist and the receiver does not make it, so creating the file fails
        // there. The receiver reports that and refuses, and the sender then reports the failed
        // transfer.
        cVNNetFileReceiver receiver("File Receiver", folders.root.path() + "/no/such/folder");
        cVNNetFileSenderWithoutSeek sender("File Sender", 0, receiver.GetHandle(), kMethod);
        sSignalCounts counts;
        counts.Connect(&sender);
        sender.SendFiles({folders.send + "/ok.bin"});
        TickUntil([&] { return counts.error.load() > 0; }, 3);
        EXPECT_EQ(counts.error.load(), 1);
        EXPECT_TRUE(log.Contains("Could not open file " + folders.root.path() + "/no/such/folder/ok.bin"));
        EXPECT_TRUE(log.Contains("Failure during file transfer"));
    }
    // No receiver of that name.
    {
        // The search by name finds nobody, so the queued file can never be sent; the sender has to
        // report this and not wait for ever.
        auto sender = std::make_unique<cVNNetFileSender>("File Sender", "Nobody", kMethod);
        sSignalCounts counts;
        counts.Connect(sender.get());
        sender->SendFiles({folders.send + "/ok.bin"});
        TickUntil([&] { return counts.error.load() > 0; }, 3);
        EXPECT_EQ(counts.error.load(), 1);
        EXPECT_TRUE(log.Contains("File receiver Nobody not found"));
    }
}

// ---------------------------------------------------------------------------------------------
// Received names and damaged messages

/// A header message for name carrying content whole, as a sender makes it (count and size may
/// be overridden to make it lie).
std::vector<UBYTE> Header(const QByteArray& name, const QByteArray& content, int count = -1, long size = -1)
{
    // Eight bytes of fixed fields, the name and its closing zero: 14 for "f.bin".
    const UWORD headerLength = UWORD(name.size() + 9);
    // Filled with zeros, so the name's terminator is already in place when the name is copied in.
    std::vector<UBYTE> bytes(headerLength, 0);
    bytes[0] = UBYTE(headerLength >> 8);
    bytes[1] = UBYTE(headerLength);
    // By default the count is the true one, rounded up: 3 bytes of content and a 14-byte header
    // give 40016 / 40000 = 1.
    const UWORD messages = count >= 0 ? UWORD(count) : UWORD((content.size() + headerLength + 39999) / 40000);
    bytes[2] = UBYTE(messages >> 8);
    bytes[3] = UBYTE(messages);
    const ULONG fileSize = size >= 0 ? ULONG(size) : ULONG(content.size());
    // The size is written with its most significant byte first, like the two-byte fields above.
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = UBYTE(fileSize >> (24 - 8 * i));
    std::memcpy(bytes.data() + 8, name.constData(), size_t(name.size()));
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

/// Sends each payload to the receiver as a transfer message and returns its replies.
std::vector<UWORD> Deliver(cVNNetFileReceiver& receiver, const std::vector<std::vector<UBYTE>>& payloads)
{
    // Replies go to the message's source, so this recording object collects the receiver's
    // answers.
    vntest::cRecordingNetObject peer("Hostile Sender", 0);
    for (const std::vector<UBYTE>& payload : payloads) {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(receiver.GetHandle());
        message.SetSource(peer.GetHandle());
        message.SetMethod(kMethod);
        // An empty payload is left as a message without data, which the receiver reads as a
        // cancel.
        if (!payload.empty())
            message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        gRegistryRouter->PostLocalMessage(message);
        // Each message is delivered and answered before the next is posted, as a real sender would
        // do.
        cFrameworkScope::PollAll();
    }
    std::vector<UWORD> replies;
    for (const sSeenMessage& m : peer.Received())
        replies.push_back(m.method);
    return replies;
}

struct sNameCase
{
    const char* sentName;
    const char* storedAs; // null: refused
};

TEST(FileReceiverTest, SentNamesNeverLeaveTheFolder)
{
    // The part after the last slash or backslash is the name the file is stored under, so
    // "sub/../../escape3.wav" becomes "escape3.wav". If that part is empty, "." or "..", the file
    // is refused.
    const sNameCase cases[] = {
        {"plain.wav", "plain.wav"},
        {"../escape.wav", "escape.wav"},
        {"../../../escape2.wav", "escape2.wav"},
        {"sub/../../escape3.wav", "escape3.wav"},
        {"..\\..\\escape4.wav", "escape4.wav"},
        {"@ROOT@/absolute.wav", "absolute.wav"},
        {"..", nullptr},
        {".", nullptr},
        {"", nullptr},
        {"folder/", nullptr},
        {"folder/..", nullptr},
    };
    for (const sNameCase& c : cases) {
        cFrameworkScope framework(false);
        sFolders folders;
        cRecordingEventLogger log;
        cVNNetFileReceiver receiver("File Receiver", folders.in);
        // The temporary folder is known only at run time, so the marker is replaced here. The
        // resulting absolute path points into the test's own root, where a file written to it
        // would be noticed.
        const QByteArray name = QByteArray(c.sentName).replace("@ROOT@", folders.root.path().toUtf8());

        const std::vector<UWORD> replies = Deliver(receiver, {Header(name, "abc")});

        ASSERT_EQ(replies.size(), 1u) << c.sentName;
        EXPECT_EQ(replies[0], c.storedAs ? M_REPLY_OK : M_REPLY_FAIL) << c.sentName;
        if (c.storedAs) {
            EXPECT_EQ(Entries(folders.in), QStringList{c.storedAs}) << c.sentName;
            EXPECT_EQ(ReadFile(folders.in + "/" + c.storedAs), QByteArray("abc"));
        } else {
            EXPECT_TRUE(Entries(folders.in).isEmpty()) << c.sentName;
            EXPECT_TRUE(log.Contains("Refused received file name")) << c.sentName;
        }
        // A file that climbed one level would appear beside "in", and one that climbed two levels
        // beside "parent" and "send".
        EXPECT_EQ(Entries(folders.parent), QStringList{"in"}) << c.sentName;
        EXPECT_EQ(Entries(folders.root.path()), (QStringList{"parent", "send"})) << c.sentName;
    }
}

TEST(FileReceiverTest, LinkInTheFolderIsReplacedNotFollowed)
{
    cFrameworkScope framework(false);
    sFolders folders;
    const QString outside = folders.root.path() + "/outside.txt";
    ASSERT_TRUE(WriteFile(outside, "keep"));
    ASSERT_TRUE(QFile::link(outside, folders.in + "/link.txt"));
    cVNNetFileReceiver receiver("File Receiver", folders.in);

    // Opening the link for writing would put "new" into the file outside the folder. The link
    // itself has to give way to an ordinary file, and the outside file must keep its content.
    EXPECT_EQ(Deliver(receiver, {Header("link.txt", "new")}), std::vector<UWORD>{M_REPLY_OK});
    EXPECT_EQ(ReadFile(outside), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(folders.in + "/link.txt").isSymLink());
    EXPECT_EQ(ReadFile(folders.in + "/link.txt"), QByteArray("new"));
}

struct sDamagedCase
{
    const char* label;
    std::vector<std::vector<UBYTE>> payloads;
    // One reply for each payload, in the same order.
    std::vector<UWORD> replies;
    const char* content; // of "f.bin" at the end; null: no file
    const char* report;  // the refusal's error report (pattern); null: none
};

TEST(FileReceiverTest, DamagedMessagesAreRefusedAndLeaveNothingBehind)
{
    const std::vector<UBYTE> good = Header("f.bin", "abc");
    std::vector<UBYTE> noTerminator = good;
    // Index 13 holds the zero that closes the name, the last of the 14 header bytes.
    noTerminator[8 + 5] = 'x';
    std::vector<UBYTE> longHeader = good;
    // Changes the low byte of the header length, which now claims 200 bytes in a message of 17.
    longHeader[1] = 200;
    std::vector<UBYTE> shortHeader = good;
    // A length of 5 does not even cover the eight bytes of fixed fields.
    shortHeader[1] = 5;
    // The size field decides what is kept. Three bytes against a claimed 10 end 7 short and the
    // file is removed; six bytes against a size of 3 are stored as "abc". In "body completes" the
    // header brings "ab", and three of the four body bytes fill up the size of 5 to "abcde".
    const sDamagedCase cases[] = {
        {"whole", {good}, {M_REPLY_OK}, "abc", nullptr},
        {"one byte", {{1}}, {M_REPLY_FAIL}, nullptr, "Short file header, 1 bytes"},
        {"fixed part only",
         {std::vector<UBYTE>(good.begin(), good.begin() + 8)},
         {M_REPLY_FAIL},
         nullptr,
         "Short file header, 8 bytes"},
        {"name not terminated",
         {noTerminator},
         {M_REPLY_FAIL},
         nullptr,
         "Bad file header: header length 14, 1 messages, payload 17 bytes"},
        {"header longer than message",
         {longHeader},
         {M_REPLY_FAIL},
         nullptr,
         "Bad file header: header length 200, 1 messages"},
        {"header length below minimum",
         {shortHeader},
         {M_REPLY_FAIL},
         nullptr,
         "Bad file header: header length 5, 1 messages"},
        {"no messages",
         {Header("f.bin", "abc", 0)},
         {M_REPLY_FAIL},
         nullptr,
         "Bad file header: header length 14, 0 messages"},
        {"fewer bytes than the size says",
         {Header("f.bin", "abc", 1, 10)},
         {M_REPLY_FAIL},
         nullptr,
         "File .*/f\\.bin ended 7 bytes short"},
        {"more bytes than the size says", {Header("f.bin", "abcdef", 1, 3)}, {M_REPLY_OK}, "abc", nullptr},
        // The sender's cancel is no fault of the receiver's: refused without a report.
        {"cancel after the header", {Header("f.bin", "abc", 2, 10), {}}, {M_REPLY_OK, M_REPLY_FAIL}, nullptr, nullptr},
        {"cancel alone", {{}}, {M_REPLY_FAIL}, nullptr, nullptr},
        {"body completes",
         {Header("f.bin", "ab", 2, 5), {'c', 'd', 'e', 'f'}},
         {M_REPLY_OK, M_REPLY_OK},
         "abcde",
         nullptr},
        {"next file after a refusal", {{1}, good}, {M_REPLY_FAIL, M_REPLY_OK}, "abc", "Short file header, 1 bytes"},
    };
    for (const sDamagedCase& c : cases) {
        // Every case gets a new framework, folder and receiver, so no state is carried from one to
        // the next. Recovery after a refusal is covered by the last row, which sends both messages
        // to one receiver.
        cFrameworkScope framework(false);
        sFolders folders;
        cVNNetFileReceiver receiver("File Receiver", folders.in);
        // Each refusal of a damaged message is reported.
        std::unique_ptr<cExpectErrorTraces> refusal;
        if (c.report)
            refusal = std::make_unique<cExpectErrorTraces>(c.report);
        EXPECT_EQ(Deliver(receiver, c.payloads), c.replies) << c.label;
        if (refusal) {
            // Exactly one report for a case, even when it sends more than one message.
            EXPECT_EQ(refusal->Seen(), 1) << c.label;
        }
        refusal.reset();
        if (c.content) {
            EXPECT_EQ(Entries(folders.in), QStringList{"f.bin"}) << c.label;
            EXPECT_EQ(ReadFile(folders.in + "/f.bin"), QByteArray(c.content)) << c.label;
        } else {
            EXPECT_TRUE(Entries(folders.in).isEmpty()) << c.label;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// With the Syscall thread and the tick driver running (ThreadSanitizer pass)

TEST(FileTransferThreadTest, FilesQueuedFromAnotherThreadArrive)
{
    vntest::cRunningFramework framework;
    sFolders folders;
    const QByteArray one = Pattern(1000000, 3);
    const QByteArray two = Pattern(39991, 4);
    ASSERT_TRUE(WriteFile(folders.send + "/one.bin", one));
    ASSERT_TRUE(WriteFile(folders.send + "/two.bin", two));
    auto receiver = MakeNetObject<cVNNetFileReceiver>("File Receiver", folders.in);
    UWORD receiverHandle = 0;
    {
        // The framework's thread is already running, so the handle is read under the poll lock.
        cPollLockGuard lock;
        receiverHandle = receiver->GetHandle();
    }
    auto sender = MakeNetObject<cVNNetFileSenderWithoutSeek>("File Sender", UWORD(0), receiverHandle, kMethod);
    sSignalCounts counts;
    counts.Connect(sender.get());

    sender->SendFiles({folders.send + "/one.bin"});
    // Queued while the first file may already be on its way; the second call must add to the queue
    // and leave the running transfer alone.
    sender->SendFiles({folders.send + "/two.bin"});
    // An error ends the wait as well, so a failed transfer shows at once and does not use up the
    // whole time limit.
    ASSERT_TRUE(vntest::WaitUntil([&] { return counts.finished.load() == 2 || counts.error.load() > 0; }, 20000));
    EXPECT_EQ(counts.error.load(), 0);
    EXPECT_FALSE(sender->uploadingFiles());
    EXPECT_TRUE(ReadFile(folders.in + "/one.bin") == one);
    EXPECT_TRUE(ReadFile(folders.in + "/two.bin") == two);

    // Reset by hand because counts was declared after the sender and would otherwise be destroyed
    // before it, while the running thread could still raise a signal that counts it.
    sender.reset();
    receiver.reset();
}

TEST(FileTransferThreadTest, CancelFromAnotherThreadLeavesNoPartialFile)
{
    vntest::cRunningFramework framework;
    sFolders folders;
    // With its 16-byte header this takes 201 messages, which gives the cancel room to arrive in
    // the middle. The test still accepts either outcome, since the two threads are not in step.
    const QByteArray content = Pattern(8000000, 5);
    ASSERT_TRUE(WriteFile(folders.send + "/big.bin", content));
    auto receiver = MakeNetObject<cVNNetFileReceiver>("File Receiver", folders.in);
    auto sender = MakeNetObject<cVNNetFileSender>("File Sender", "File Receiver", kMethod);
    sSignalCounts counts;
    counts.Connect(sender.get());

    sender->SendFiles({folders.send + "/big.bin"});
    // Progress shows that the transfer is under way, so the cancel does not simply empty a queue
    // that was never started.
    ASSERT_TRUE(vntest::WaitUntil([&] { return counts.progress.load() > 0; }, 20000));
    cRecordingEventLogger log; // a cancel that wins is reported as a failure
    sender->CancelSend();
    ASSERT_TRUE(vntest::WaitUntil([&] { return counts.finished.load() + counts.error.load() > 0; }, 20000));

    if (counts.error.load() == 1) {
        // The folder is polled, because the test thread may see the error signal before it sees
        // the file gone.
        EXPECT_TRUE(vntest::WaitUntil([&] { return Entries(folders.in).isEmpty(); }));
        EXPECT_EQ(counts.finished.load(), 0);
        EXPECT_TRUE(log.Contains("Failure during file transfer"));
    } else {
        // The cancel came after the last acknowledgement: the whole file is there.
        EXPECT_TRUE(ReadFile(folders.in + "/big.bin") == content);
    }
    EXPECT_FALSE(sender->uploadingFiles());
    // The sender goes first, while counts and the receiver it sends to still exist.
    sender.reset();
    receiver.reset();
}

} // namespace
