#pragma once

#include <memory>

class QObject;

/// Mixin of a QObject that owns networked objects (often itself, also hubs or other owners): its
/// owner releases it with UnregisterAndDeleteLater, which takes every one of them out of the
/// registry at once, under one poll lock, so that no message reaches them once it returns, and
/// leaves the QObject to its thread's event loop, so that queued signals already on their way
/// to it still land on a live object. Any thread.
class cNetObjectOwner
{
public:
    cNetObjectOwner(const cNetObjectOwner&) = delete;
    cNetObjectOwner& operator=(const cNetObjectOwner&) = delete;

    /// Any thread; takes the poll lock. Calling it again is harmless.
    void UnregisterAndDeleteLater();

    /// Poll lock held: every networked object this one owns leaves the registry (an owner of
    /// other owners calls theirs). Deletes nothing: the QObjects go with the deferred delete.
    virtual void UnregisterNetObjects() = 0;

protected:
    /// self: the QObject this mixin is part of, deleted later.
    explicit cNetObjectOwner(QObject* self)
        : mSelf(self)
    {
    }
    virtual ~cNetObjectOwner() = default;

private:
    QObject* mSelf;
};

/// Lets go of an owner of networked objects the way every owner is let go of: its
/// UnregisterAndDeleteLater. Any class with that operation will do (a cNetObjectOwner, or a
/// backend that releases itself its own way).
struct sUnregisterAndDeleteLater
{
    template <typename tOwner>
    void operator()(tOwner* owner) const
    {
        owner->UnregisterAndDeleteLater();
    }
};

/// An owner of networked objects held off the Syscall thread: when the handle lets go (reset,
/// reassignment, its own end) the owner leaves the registry at once and goes later with the
/// event loop, so that queued signals on their way to it still land on a live object.
template <typename tOwner>
using tNetOwnerPtr = std::unique_ptr<tOwner, sUnregisterAndDeleteLater>;
