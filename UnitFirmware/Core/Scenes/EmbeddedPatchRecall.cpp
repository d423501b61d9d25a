/*
 * Starts scene recalls on this or another unit, each run by its own worker in a limited set of
 * slots. SetStatus checks an incoming recall, classifies its address, picks a slot and creates the
 * worker; ActionTick later deletes workers that are done. A dotted address without an existing
 * connection also gets a reachability test, whose result is shared with the worker. Tests are
 * queued per address and a limited number run at once. Ticks come on demand, so they are requested
 * again for as long as workers or tests remain. The stored settings are separate: only SetSettings
 * changes them and GetStatus reports them.
 */
#include "UnitFirmware/Core/Scenes/EmbeddedPatchRecall.h"

#include "UnitFirmware/Core/System/ZRIdentification.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/DottedIPv4Address.h"
#include "VNNet/Core/StringCopy.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"
#include "VNNet/QT/MultiUnitFinder.h"
#include "VNNet/QT/NetworkConnection.h"

#include <QtNetwork/QHostAddress>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

/// The length of the NUL-terminated text of at most size - 1 characters at data (length bytes
/// long), or -1 when no NUL comes within size bytes or within the data.
int BoundedTextLength(const UBYTE* data, int length, int size)
{
    // The smaller bound keeps the scan inside both the received data and the destination. With
    // size 4, "abc" plus its NUL gives 3, while "abcd" gives -1 because the NUL would be the fifth
    // byte. A length of zero also gives -1.
    const int window = std::min(length, size);
    for (int i = 0; i < window; ++i)
        if (data[i] == 0)
            return i;
    return -1;
}

} // namespace

cEmbeddedPatchRecall::cEmbeddedPatchRecall(cZRIdentification& identification)
    : cNetObject(kName, 0, true, false)
    , mIdentification(identification)
{
    SetTicksOnDemand();
}

cEmbeddedPatchRecall::~cEmbeddedPatchRecall()
{
    Unregister();
    mWorkers.clear();
    // A test still knocking is ended here, its thread waited for.
    mAddressTests.clear();
}

void cEmbeddedPatchRecall::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_SET_SETTINGS: SetSettings(message); return;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); return;
    case M_ALL_SET_CURRENT_STORE:
    // No recall filter of its own: a recall that is not safed is any recall.
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message); return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

void cEmbeddedPatchRecall::SetSettings(const cVNNetMessage& message)
{
    const int length = message.GetLength();
    if (length < kMinSettingsLength) {
        DEBUG_ERR_TRACE("%s: settings of %d bytes refused, at least %d expected", kName, length,
                        int(kMinSettingsLength));
        return;
    }
    // The layout is scene at 0, delay at 2 and address from 4. Everything is checked before the
    // first member is written, so refused settings leave the old ones whole.
    const int addressLength = BoundedTextLength(message.GetDataBuffer() + 4, length - 4, kAddressSize);
    if (addressLength < 0) {
        DEBUG_ERR_TRACE("%s: settings refused, the address is longer than %d characters or unterminated", kName,
                        kAddressSize - 1);
        return;
    }
    mRecallScene = message.GetDataBufferUWORD(0);
    mRecallDelay = message.GetDataBufferUWORD(2);
    // The length found is at most kAddressSize - 1, so the extra byte for the NUL still fits.
    std::memcpy(mRecallAddress, message.GetDataBuffer() + 4, size_t(addressLength) + 1);
}

void cEmbeddedPatchRecall::GetStatus(const cVNNetMessage& request)
{
    cVNNetMessage& reply = mReplyMessage;
    AddressReplyTo(request, M_REPLY_OK);
    // The reply object is a reused member, so its length is cleared before appending. The fields
    // land at 0 (version), 1 (scene), 3 (delay) and 5 (address), which is where SetStatus reads
    // them.
    reply.SetLength(0);
    reply.AppendDataBufferUBYTE(kStatusVersion);
    reply.AppendDataBufferUWORD(mRecallScene);
    reply.AppendDataBufferUWORD(mRecallDelay);
    reply.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(mRecallAddress),
                                 UWORD(std::strlen(mRecallAddress) + 1));
    SyscallSendMessage(reply);
}

void cEmbeddedPatchRecall::SetStatus(const cVNNetMessage& message)
{
    const int length = message.GetLength();
    // An empty message has no byte 0 to read; -1 stands for it and fails the version check below.
    const int version = length > 0 ? message.GetDataBufferUBYTE(0) : -1;
    if (version != kStatusVersion) {
        DEBUG_ERR_TRACE("Mismatched version numbers: %d", version);
        return;
    }
    if (length < kMinStatusLength) {
        DEBUG_ERR_TRACE("%s: a recall of %d bytes refused, at least %d expected", kName, length, int(kMinStatusLength));
        return;
    }
    const int addressLength = BoundedTextLength(message.GetDataBuffer() + 5, length - 5, kAddressSize);
    if (addressLength < 0) {
        DEBUG_ERR_TRACE("%s: a recall refused, its address is longer than %d characters or unterminated", kName,
                        kAddressSize - 1);
        return;
    }
    // The recall runs from these locals and leaves the stored settings untouched.
    const UWORD scene = message.GetDataBufferUWORD(1);
    const UWORD delay = message.GetDataBufferUWORD(3);
    char address[kAddressSize];
    std::memcpy(address, message.GetDataBuffer() + 5, size_t(addressLength) + 1);

    // A recall addressed to this unit by its own name is dropped without a trace; a local recall
    // has to use kLocalUnit instead.
    if (std::strcmp(address, mIdentification.GetUnitName()) == 0)
        return;
    bool needsTest = false;
    const eBoxType type = GetBoxTypeFromAddress(address, &needsTest);
    if (type == UNKNOWN_BOX)
        return;
    // The slot is settled before AddressTest is called, so a refused recall leaves no test queued
    // behind it.
    const int slot = FreeSlot();
    if (slot < 0) {
        DEBUG_ERR_TRACE("%s: a recall of scene %d on \"%s\" refused, %d recalls are under way already", kName,
                        int(scene), address, kMaxWorkers);
        return;
    }
    char name[64];
    std::snprintf(name, sizeof name, kWorkerNameFormat, slot + 1);
    const char* target = type == LOCAL_BOX ? "" : address;
    auto worker = std::make_unique<cEmbeddedPatchRecallWorker>(name, target, type, scene, delay,
                                                               needsTest ? AddressTest(address) : nullptr);
    // FreeSlot returns the current size to mean "append"; a smaller number is an emptied slot
    // inside the vector.
    if (slot == int(mWorkers.size()))
        mWorkers.push_back(std::move(worker));
    else
        mWorkers[size_t(slot)] = std::move(worker);
    RequestTick();
}

int cEmbeddedPatchRecall::FreeSlot() const
{
    // Gaps are not filled while the vector can still grow: with slots 0 and 2 busy and 1 empty,
    // the answer is 3 if the limit allows. Gaps are searched only once the vector has reached
    // kMaxWorkers.
    if (int(mWorkers.size()) < kMaxWorkers)
        return int(mWorkers.size());
    for (size_t slot = 0; slot < mWorkers.size(); ++slot)
        if (!mWorkers[slot])
            return int(slot);
    return -1;
}

eBoxType cEmbeddedPatchRecall::GetBoxTypeFromAddress(const char* address, bool* needsTest) const
{
    if (needsTest)
        *needsTest = false;
    // A dotted address is accepted without being known to the unit finder, so it is the one kind
    // that may need a test, and only when no connection to it exists. Names must match a found
    // unit exactly, along with its find string; without a finder they are unknown.
    if (IsStringADottedIPAddress(address)) {
        if (!DoesNetworkConnectionExist(address) && needsTest)
            *needsTest = true;
        return IP_ADDRESS_BOX;
    }
    if (std::strcmp(address, kLocalUnit) == 0)
        return LOCAL_BOX;
    if (gMultiUnitFinder) {
        const QString name = QString::fromLatin1(address);
        for (const sUnit& unit : gMultiUnitFinder->GetFoundUnits())
            if (unit.mName == name && unit.mFindString == QLatin1String(kUnitFindString))
                return FOUND_BOX;
    }
    return UNKNOWN_BOX;
}

bool cEmbeddedPatchRecall::IsStringADottedIPAddress(const char* address)
{
    // The null check must come first, since strlen cannot take null. Requiring exactly three dots
    // turns away shortened forms such as "10.1" before Qt parses them.
    if (!address || std::count(address, address + std::strlen(address), '.') != 3)
        return false;
    // Qt takes octal and hexadecimal parts too; the connection reads the address as the plain
    // decimal one, so both must take it for the test to knock where the recall goes.
    QHostAddress host;
    return host.setAddress(QString::fromLatin1(address)) && host.protocol() == QAbstractSocket::IPv4Protocol &&
           nAddressCheck::IsDottedIPv4Address(address);
}

std::shared_ptr<const sEmbeddedRecallAddressTest> cEmbeddedPatchRecall::AddressTest(const char* address)
{
    // Recalls to an address already queued or under test share that test's result instead of
    // starting another.
    for (const sAddressTest& test : mAddressTests)
        if (test.mAddress == address)
            return test.mResult;
    mAddressTests.push_back(sAddressTest{address, std::make_shared<sEmbeddedRecallAddressTest>(), nullptr});
    // The shared pointer is copied before RunAddressTests, which may erase entries and so
    // invalidate a reference into the list.
    std::shared_ptr<const sEmbeddedRecallAddressTest> result = mAddressTests.back().mResult;
    RunAddressTests();
    return result;
}

void cEmbeddedPatchRecall::RunAddressTests()
{
    for (auto test = mAddressTests.begin(); test != mAddressTests.end();) {
        // A test not yet started has no object and is treated as running, so this pass leaves it
        // in the queue.
        const cTestDottedIPAddress::eState state =
            test->mTest ? test->mTest->GetState() : cTestDottedIPAddress::eRunning;
        if (state == cTestDottedIPAddress::eRunning) {
            ++test;
            continue;
        }
        // The result is written before the entry is erased; workers keep it alive through their
        // own shared pointer. Every final state other than connected counts as unreached.
        test->mResult->mResult = state == cTestDottedIPAddress::eConnected ? sEmbeddedRecallAddressTest::eReached
                                                                           : sEmbeddedRecallAddressTest::eUnreached;
        test = mAddressTests.erase(test);
    }
    // Counting after the finished tests are gone lets waiting ones take their places in this same
    // call, in queue order.
    int running = RunningAddressTests();
    for (sAddressTest& test : mAddressTests) {
        if (running >= kMaxRunningAddressTests)
            break;
        if (test.mTest)
            continue;
        test.mTest = std::make_unique<cTestDottedIPAddress>(nullptr, test.mAddress, mTestSettings);
        test.mTest->Start();
        ++running;
    }
}

void cEmbeddedPatchRecall::ActionTick()
{
    RunAddressTests();
    bool deleted = false;
    for (std::unique_ptr<cEmbeddedPatchRecallWorker>& worker : mWorkers) {
        if (worker && worker->IsDone()) {
            worker.reset();
            deleted = true;
        }
    }
    // Only empty slots at the end are removed, so a remaining worker keeps its index, which its
    // name was built from: {A, empty, B, empty} becomes {A, empty, B}. Afterwards the last slot is
    // always occupied, so an empty vector means that no worker is left.
    if (deleted)
        while (!mWorkers.empty() && !mWorkers.back())
            mWorkers.pop_back();
    // Without this request the ticks would stop, and done workers and finished tests would stay
    // uncollected until another recall.
    if (!mWorkers.empty() || !mAddressTests.empty())
        RequestTick();
}

const cEmbeddedPatchRecallWorker* cEmbeddedPatchRecall::Worker(int slot) const
{
    // Null covers both a number out of range and a slot already emptied.
    return slot >= 0 && slot < int(mWorkers.size()) ? mWorkers[size_t(slot)].get() : nullptr;
}

int cEmbeddedPatchRecall::RunningWorkers() const
{
    // The vector may have gaps, so its size can exceed the number of workers.
    return int(std::count_if(mWorkers.begin(), mWorkers.end(),
                             [](const std::unique_ptr<cEmbeddedPatchRecallWorker>& worker) { return bool(worker); }));
}

int cEmbeddedPatchRecall::RunningAddressTests() const
{
    // A started test counts until RunAddressTests erases it, even if it has already finished.
    return int(std::count_if(mAddressTests.begin(), mAddressTests.end(),
                             [](const sAddressTest& test) { return bool(test.mTest); }));
}

int cEmbeddedPatchRecall::WaitingAddressTests() const
{
    return int(mAddressTests.size()) - RunningAddressTests();
}
