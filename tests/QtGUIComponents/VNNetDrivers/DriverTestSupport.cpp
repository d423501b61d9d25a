#include "tests/QtGUIComponents/VNNetDrivers/DriverTestSupport.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>

namespace vntest {

namespace {

// Strings are quoted, so an empty one still shows as "". Floats get six significant digits, which
// hides conversion noise: 0.1f prints as 0.1.
QString ArgumentText(const QVariant& argument)
{
    switch (int(argument.type())) {
    case QMetaType::Bool: return argument.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Float: return QString::number(double(argument.toFloat()), 'g', 6);
    case QMetaType::QString: return QLatin1Char('"') + argument.toString() + QLatin1Char('"');
    default: return argument.toString();
    }
}

} // namespace

cSignalLog::cSignalLog(QObject* watched)
    : mWatched(watched)
{
    const QMetaObject* meta = watched->metaObject();
    const QMetaMethod hit = metaObject()->method(metaObject()->indexOfSlot("Hit()"));
    // Method indices run through the base classes first, so starting at QObject's count leaves out
    // destroyed and objectNameChanged.
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        mSpies[i] = std::make_unique<QSignalSpy>(watched, method);
        connect(watched, method, this, hit, Qt::DirectConnection);
    }
}

// Defined here because the header only forward-declares QSignalSpy, and unique_ptr needs the full
// type to delete it.
cSignalLog::~cSignalLog() = default;

void cSignalLog::Hit()
{
    // Notes only which signal fired; its arguments wait in the spy of the same index.
    mOrder.push_back(senderSignalIndex());
}

QStringList cSignalLog::Take()
{
    QStringList texts;
    for (int index : mOrder) {
        const QMetaMethod method = mWatched->metaObject()->method(index);
        // Each spy keeps its whole history, so mTaken remembers how far it was read and is not
        // reset. For A(1), B(), A(2) the order list picks A's entry 0, B's entry 0, then A's entry
        // 1.
        const QList<QVariant> arguments = mSpies.at(index)->at(mTaken[index]++);
        QStringList shown;
        for (const QVariant& argument : arguments)
            shown << ArgumentText(argument);
        texts << QString::fromLatin1(method.name()) + QLatin1Char('(') + shown.join(QLatin1Char(',')) +
                     QLatin1Char(')');
    }
    mOrder.clear();
    return texts;
}

// ---------------------------------------------------------------------------------------------

cDeliveryCounter::cDeliveryCounter(QObject* sender, const char* signal)
{
    // An unknown signal gives -1: the test fails here and the count stays 0.
    const int index = sender->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal).constData());
    EXPECT_GE(index, 0) << signal;
    if (index >= 0)
        connect(sender, sender->metaObject()->method(index), this,
                metaObject()->method(metaObject()->indexOfSlot("Hit()")));
}

void cDeliveryCounter::Hit()
{
    if (QThread::currentThread() != thread())
        mAllOnOwnThread = false;
    ++mCount;
}

// ---------------------------------------------------------------------------------------------

void cDriverFixture::Settle()
{
    cFrameworkScope::PollAll();
    // In a helper, a failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_FALSE(gSystemBuilder->IsBusy());
    ASSERT_EQ(gSystemBuilder->GetQueued(), 0);
}

void cDriverFixture::Tick()
{
    // With no thread to dispatch it, the posted tick has no effect until PollAll delivers it.
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
}

ULONG cDriverFixture::LinksRequested()
{
    return gSystemBuilder->GetRequested();
}

// ---------------------------------------------------------------------------------------------

cUnitParameterObject::cUnitParameterObject(const char* name, UWORD parameters)
    : cNetObject(name, parameters, false, false)
{
}

cUnitParameterObject::~cUnitParameterObject()
{
    // Done in this destructor body, while the mutex and maps that the message handlers use still
    // exist.
    Unregister();
}

void cUnitParameterObject::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    // With 4 parameters, PARAMETER_BASE to PARAMETER_BASE + 3 are handled here and any other
    // method goes to the base class.
    if (method < PARAMETER_BASE || method >= PARAMETER_BASE + GetNumberOfParameters()) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    const UBYTE* data = message.GetDataBuffer();
    const tBytes payload(data, data + message.GetLength());
    {
        // Released before the message is passed on: std::mutex is not recursive, so a call back
        // into Kept() on this thread would deadlock.
        std::lock_guard<std::mutex> lock(mMutex);
        mKept[method] = payload;
        mReceived[method].push_back(payload);
    }
    // As a unit object does: applied, then passed on to everyone but the sender.
    InformOtherObjects(message);
}

void cUnitParameterObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                           UWORD sourceMethod)
{
    const tBytes kept = Kept(sourceMethod);
    // The reply message is reused, so the previous payload must be cleared before appending. A
    // parameter that keeps nothing answers with an empty payload.
    mReplyMessage.SetLength(0);
    mReplyMessage.AppendDataBufferUBYTES(kept.data(), UWORD(kept.size()));
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

void cUnitParameterObject::Keep(UWORD method, const tBytes& payload)
{
    cPollLockGuard poll;
    std::lock_guard<std::mutex> lock(mMutex);
    mKept[method] = payload;
}

void cUnitParameterObject::Change(UWORD method, const tBytes& payload)
{
    cPollLockGuard poll;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Not entered in mReceived, so Received() shows only what others sent.
        mKept[method] = payload;
    }
    cVNNetMessage change;
    change.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
    change.SetConnectionId(cVNNetMessage::kNoConnection);
    change.SetDestination(cVNNetMessage::kNoHandle);
    // Without a source handle, no subscriber is taken for the sender and left out.
    change.SetSource(cVNNetMessage::kNoHandle);
    change.SetMethod(method);
    InformOtherObjects(change);
}

std::vector<tBytes> cUnitParameterObject::Received(UWORD method) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mReceived.find(method);
    // Returns a copy, so the caller can walk it without the lock while more messages arrive.
    return found == mReceived.end() ? std::vector<tBytes>{} : found->second;
}

tBytes cUnitParameterObject::Kept(UWORD method) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mKept.find(method);
    return found == mKept.end() ? tBytes{} : found->second;
}

} // namespace vntest
