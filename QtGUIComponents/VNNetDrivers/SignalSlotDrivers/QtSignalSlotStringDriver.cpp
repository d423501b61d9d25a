#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotStringDriver.h"

#include "QtGUIComponents/VNNetDrivers/DriverNaming.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QByteArray>

#include <cstring>

namespace {

/// The text as it travels: Latin-1 up to any zero inside it; characters outside Latin-1 become
/// what the conversion makes of them.
QByteArray WireText(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return bytes;
}

/// Whether the text and its zero fit in one message; a longer one is reported.
bool FitsInMessage(const QByteArray& wire, const char* objectName)
{
    if (wire.size() < int(cVNNetMessage::kMaxLength))
        return true;
    DEBUG_ERR_TRACE("Text of %d bytes too long to send, \"%s\"", wire.size(), objectName ? objectName : "(null)");
    return false;
}

void AppendWireText(cVNNetMessage& message, const QByteArray& wire)
{
    message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(wire.constData()), UWORD(wire.size()));
    message.AppendDataBufferUBYTE(0);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// cStringNetObject

cStringNetObject::cStringNetObject(const char* name)
    : cNetObject(name, 1, false, false)
{
}

cStringNetObject::~cStringNetObject()
{
    Unregister();
}

QString cStringNetObject::GetText() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mText;
}

void cStringNetObject::SendStringMessage(const QString& text)
{
    const QByteArray wire = WireText(text);
    if (!FitsInMessage(wire, GetName()))
        return;
    cVNNetMessage message;
    AppendWireText(message, wire);
    message.SetMethod(kTextParameter);
    // No connection: no subscriber is taken for the sender, every one receives it.
    message.SetConnectionId(cVNNetMessage::kNoConnection);
    message.SetDestination(cVNNetMessage::kNoHandle);
    // Stored and sent under one hold of the poll lock: a text from the network is then either
    // stored before this one (and, announced late, found stale by the driver) or after it, as the
    // unit's answer; never between the store and the send.
    cPollLockGuard poll;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (text == mText)
            return;
        mText = text;
    }
    message.SetSource(mHandle);
    InformOtherObjects(message);
}

void cStringNetObject::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() != kTextParameter) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    const void* data = message.GetDataBuffer();
    const void* zero = data ? std::memchr(data, 0, message.GetLength()) : nullptr;
    if (!zero) {
        DEBUG_ERR_TRACE("Text without its terminating zero rejected, Length: %d, Object Name: \"%s\"",
                        message.GetLength(), NameText());
        return;
    }
    const QString text = QString::fromLatin1(static_cast<const char*>(data),
                                             int(static_cast<const char*>(zero) - static_cast<const char*>(data)));
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (text == mText)
            return;
        mText = text;
    }
    emit StringChanged(text);
}

void cStringNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod != kTextParameter) {
        DEBUG_ERR_TRACE("Method undefined at this level");
        return;
    }
    const QByteArray wire = WireText(GetText());
    mReplyMessage.SetLength(0);
    AppendWireText(mReplyMessage, wire);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

// ---------------------------------------------------------------------------------------------
// cQtSignalSlotStringDriver

cQtSignalSlotStringDriver::cQtSignalSlotStringDriver(const char* name)
{
    if (name)
        setNetObjectName(QString::fromLocal8Bit(name));
}

cQtSignalSlotStringDriver::~cQtSignalSlotStringDriver()
{
    if (!mNetObject)
        return;
    cPollLockGuard lock;
    mNetObject.reset();
}

void cQtSignalSlotStringDriver::setNetObjectName(const QString& name)
{
    nDriverNaming::NameNetObject(
        name, [this] { return mNetObject.get(); },
        [this](const char* registryName) {
            auto made = std::make_unique<cStringNetObject>(registryName);
            if (!made->GetName())
                return false; // the registry reported why; the current object stays
            // Automatic: the text is announced on the Syscall thread and taken on this one.
            connect(made.get(), &cStringNetObject::StringChanged, this,
                    &cQtSignalSlotStringDriver::SetValueFromNetwork);
            mNetObject = std::move(made);
            return true;
        });
}

QString cQtSignalSlotStringDriver::netObjectName() const
{
    return nDriverNaming::NetObjectName(mNetObject.get());
}

const char* cQtSignalSlotStringDriver::GetObjectName() const
{
    return mNetObject ? mNetObject->GetName() : nullptr;
}

void cQtSignalSlotStringDriver::SetValue(QString Value)
{
    if (Value == mText)
        return;
    mText = Value;
    emit ValueChanged();
    if (mNetObject)
        mNetObject->SendStringMessage(Value);
}

void cQtSignalSlotStringDriver::SetValueFromNetwork(QString Value)
{
    // A text the object no longer holds was overtaken, while its announcement was on its way
    // here, by a text sent from this driver: showing it would hide the text the unit now holds.
    if (Value == mText || (mNetObject && mNetObject->GetText() != Value))
        return;
    mText = Value;
    emit ValueChanged();
}
