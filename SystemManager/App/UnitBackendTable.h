#pragma once

#include <QtCore/QList>

#include <functional>
#include <string>
#include <vector>

class QObject;
struct QMetaObject;
class cConnectedUnit;
class cInputChannelBackend;
class cUnitFacts;
class cUnitObjectGraph;

/// What a build or a teardown of the unit's objects changes for QML, in the order it happened,
/// carried out once the poll lock is released: the pages rebuild on these, and the Syscall thread
/// must not wait meanwhile. GUI thread.
class cAnnouncements
{
public:
    void Add(std::function<void()> step) { mSteps.push_back(std::move(step)); }
    /// A signal without arguments.
    template <typename tObject>
    void Add(tObject* object, void (tObject::*signal)())
    {
        mSteps.push_back([object, signal] { (object->*signal)(); });
    }
    void Run();

private:
    std::vector<std::function<void()>> mSteps;
};

/// What a row of the backend table is made and let go with. Poll lock held, GUI thread.
struct sUnitBackendContext
{
    cConnectedUnit& mUnit;
    const cUnitFacts& mFacts;
    /// The graph under way: the rows made before this one, and its signals.
    cUnitObjectGraph& mGraph;
    /// The unit path name and "/"; empty for a unit in this process.
    const std::string& mPathPrefix;
    /// The input strips of the build under way (or of the graph, at the teardown).
    const QList<cInputChannelBackend*>& mInputStrips;
    /// Steps for once the lock is released.
    cAnnouncements& mLater;
};

/// One per-unit backend of the object graph: the system manager's property that shows it, its
/// class, how it is made and let go. When it is made and let go, and what it is built on, is the
/// graph's order (cUnitObjectGraph::BuildOrder and TeardownOrder, by the property's name); the
/// system manager's property of the same name reads the row's object and its change signal is the
/// property's NOTIFY.
struct sUnitBackendRow
{
    /// How the teardown lets it go.
    enum class eRelease
    {
        /// Its UnregisterAndDeleteLater, under the lock.
        eUnregister,
        /// Its UnregisterAndDeleteLater once the lock is released (after it is announced gone),
        /// for a backend that first lets QML go of what it shows.
        eUnregisterAfterLock,
        /// Its drivers destroyed under the lock, the QObject with the event loop.
        eDestroyDrivers,
        /// With the event loop only: it holds no networked object of its own.
        eDeleteLater,
    };

    const char* mProperty;
    const QMetaObject* mType;
    /// Makes it; null when the connected unit has none.
    QObject* (*mMake)(sUnitBackendContext&);
    eRelease mRelease;
    /// Announced gone at its step even when there was none.
    bool mAlwaysAnnounced;
    /// Lets it go (by mRelease); object not null.
    void (*mLetGo)(QObject* object);
    /// What else its making sets up (may be null); after it is announced.
    void (*mAfterMade)(sUnitBackendContext&, QObject* object);
    /// What else its going changes (may be null); after it is announced gone.
    void (*mAfterRelease)(sUnitBackendContext&);
};

namespace nUnitBackends {
/// The rows; their indexes name them in unitBackendChanged.
const std::vector<sUnitBackendRow>& Rows();
/// The row that the property names, -1 for none.
int IndexOfProperty(const char* property);
/// The row of the class, -1 for none.
int IndexOfType(const QMetaObject& type);
} // namespace nUnitBackends
