#include "VNNet/Controls/AudioDriver.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

cAudioDriver::~cAudioDriver()
{
    if (mAudioObject) {
        DEBUG_ERR_TRACE("ERROR - The audio object should have been destroyed by now");
        // The object keeps a pointer to this driver: while it stays registered, the next message or
        // tick would call into a destroyed driver. It is left allocated, as its owner forgot it.
        mAudioObject->Unregister();
    }
}

void cAudioDriver::DestroyAudioObject()
{
    delete mAudioObject;
    mAudioObject = nullptr;
}

bool cAudioDriver::ReplaceAudioObject(cNetObject* made)
{
    if (!made)
        return false;
    if (!made->GetName()) {
        // An unnamed object is unreachable by any link, yet it would still be polled and call
        // this driver: the object that works stays.
        delete made;
        return false;
    }
    delete mAudioObject;
    mAudioObject = made;
    return true;
}

const char* cAudioDriver::AudioObjectName() const
{
    if (!mAudioObject || !mAudioObject->GetName()) {
        DEBUG_ERR_TRACE("Audio object not created!");
        return nullptr;
    }
    return mAudioObject->GetName();
}

bool cAudioDriver::QueueLink(const char* sourcePath, UWORD sourceParam, const char* destinationPath, UWORD destParam,
                             UBYTE remove, UBYTE sync, bool bidirect)
{
    return QueueParameterLink(sourcePath, sourceParam, destinationPath, destParam, sync != 0, bidirect, remove != 0);
}

bool ControlPayloadHasLength(const cVNNetMessage& message, UWORD length, const char* objectName)
{
    if (message.GetLength() >= length)
        return true;
    DEBUG_ERR_TRACE("Short message rejected, Method: %d, Length: %d, needs %d, Object Name: \"%s\"",
                    message.GetMethod(), message.GetLength(), length, objectName ? objectName : "(null)");
    return false;
}
