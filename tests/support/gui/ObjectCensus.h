#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QQmlEngine;
class QQuickWindow;

namespace vntest {

/// Counts the QObjects alive in this process, made after the census began: a test takes a count,
/// repeats what a user does, takes another, and sees what piled up. Objects made without a parent
/// (which no walk of the object tree finds) are counted too. One census at a time, on the GUI
/// thread; it counts the objects made on that thread.
class cObjectCensus
{
public:
    cObjectCensus();
    ~cObjectCensus();
    cObjectCensus(const cObjectCensus&) = delete;
    cObjectCensus& operator=(const cObjectCensus&) = delete;

    /// "<class> in <QML file>" (or the class alone for an object no QML made) and how many are
    /// alive now. A QML type's class is named without the engine's serial number.
    QMap<QString, int> Count() const;
    /// The count once the engine has collected its garbage, the deletes asked for are done and
    /// the window (when given) has drawn a frame, at which its scene graph lets go of what the
    /// deleted items drew: what is left is held by something.
    QMap<QString, int> SettledCount(QQmlEngine& engine, QQuickWindow* window = nullptr) const;
    /// "<n> more <key>" for each key that grew from before to after.
    static QStringList Growth(const QMap<QString, int>& before, const QMap<QString, int>& after);
};

} // namespace vntest
