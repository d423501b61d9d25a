#pragma once

#include <QtCore/QMetaObject>

#include <functional>
#include <string>

class QObject;
class cProcessingChannelDirectory;

/// The connected unit's facts as a backend of it reads them: where its objects are, its channels,
/// and when their names or pairs change. Implemented by the system manager and borrowed by the
/// backends made for the unit, which get this instead of the manager itself. GUI thread.
class cConnectedUnit
{
public:
    /// The net path of the unit's object name (the name alone for the unit in this process).
    virtual std::string ConnectedUnitPath(const char* name) const = 0;
    /// The unit's input and zone channels and their backends.
    virtual const cProcessingChannelDirectory& ChannelDirectory() const = 0;
    /// Calls slot on receiver's thread, while receiver lives, whenever a channel's name or its
    /// place in a stereo pair changed.
    virtual QMetaObject::Connection ConnectChannelsChanged(QObject* receiver, std::function<void()> slot) const = 0;

protected:
    ~cConnectedUnit() = default;
};
