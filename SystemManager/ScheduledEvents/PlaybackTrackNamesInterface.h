#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QString>

#include <functional>

class QObject;

/// What the scheduled events' descriptions read of the unit's playback tracks: a track's name by
/// its unique index, and word when the names change. Implemented by the playback backend; GUI
/// thread.
class cPlaybackTrackNamesInterface
{
public:
    /// The name of the first listed track with this unique index into name; false when none has it.
    virtual bool FindTrackName(int uniqueIndex, QString& name) const = 0;
    /// Calls call, in receiver's thread and for as long as receiver lives, whenever a track's
    /// name changes.
    virtual QMetaObject::Connection OnTrackNamesChanged(QObject* receiver, std::function<void()> call) = 0;

protected:
    ~cPlaybackTrackNamesInterface() = default;
};
