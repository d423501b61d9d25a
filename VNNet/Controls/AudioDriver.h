#pragma once

#include "VNNet/Core/VNTypes.h"

class cNetObject;
class cVNNetMessage;

/// Base of every driver that binds a control to the object network: holds the networked object
/// ("audio object") the driver owns. Owned by whoever made the driver; its object is touched on
/// the Syscall thread or under the dispatch lock.
class cAudioDriver
{
public:
    cAudioDriver() = default;
    /// A driver that still holds its object here is reported; the object is taken out of the
    /// registry so that nothing reaches it through the driver that is going away.
    virtual ~cAudioDriver();
    cAudioDriver(const cAudioDriver&) = delete;
    cAudioDriver& operator=(const cAudioDriver&) = delete;

    /// Deletes the audio object (its destructor unregisters it) and forgets it.
    void DestroyAudioObject();
    /// Keeps made, a new object of this driver, in place of the current one, which is deleted. A
    /// made object whose name the registry refused (it reported why) is deleted instead and the
    /// current one stays; returns false then. For drivers named after construction: dispatch lock held.
    bool ReplaceAudioObject(cNetObject* made);
    cNetObject* GetAudioObject() const { return mAudioObject; }

protected:
    /// Queues one link command with the system builder; false, with a report, when either path is
    /// missing or there is no builder.
    static bool QueueLink(const char* sourcePath, UWORD sourceParam, const char* destinationPath, UWORD destParam,
                          UBYTE remove, UBYTE sync, bool bidirect);
    /// The audio object's registered name, or null with the report "Audio object not created!".
    const char* AudioObjectName() const;

    cNetObject* mAudioObject = nullptr;
};

/// Whether message carries at least length payload bytes; a shorter one is reported (with the
/// object's name) so that the caller rejects it without reading.
bool ControlPayloadHasLength(const cVNNetMessage& message, UWORD length, const char* objectName);
