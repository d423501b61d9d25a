#pragma once

#include "QtGUIComponents/Widgets/GraphicsFactoryInterface.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QHash>
#include <QtCore/QSize>
#include <QtCore/QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class cSwitchImages;

/// What draws switch image sets: how many states a style has and a new set for a size and style.
/// Implementations are made once at start-up; GUI thread.
class cSwitchImageFactoryInterface
{
public:
    virtual ~cSwitchImageFactoryInterface() = default;
    virtual UBYTE GetDefaultNumberOfSwitchStates(QString style) const = 0;
    /// A set drawn for the size and style. The basic factory's sets belong to the caller; the
    /// caching factory's stay its own.
    virtual cSwitchImages* GetSwitchImages(QSize size, QString style) = 0;
};

/// The program's switch-image factory, installed once at start-up before any switch widget exists.
extern cSwitchImageFactoryInterface* gProjectSwitchImageFactory;

/// The process-wide cache in front of gProjectSwitchImageFactory: each (size, style) set is drawn
/// once and shared by every switch of that size and style. Owns the sets. Instance() and
/// DeleteInstance() from any thread; everything else on the GUI thread.
class cSwitchImageFactory : public cSwitchImageFactoryInterface
{
public:
    ~cSwitchImageFactory() override;
    cSwitchImageFactory(const cSwitchImageFactory&) = delete;
    cSwitchImageFactory& operator=(const cSwitchImageFactory&) = delete;

    static cSwitchImageFactory* Instance();
    /// Deletes the instance and every set it made; no widget may paint with them afterwards.
    static void DeleteInstance();

    /// Forgets the cached sets so the next request draws anew. The sets stay alive until the
    /// factory is deleted, since widgets may still paint with them.
    void ClearCache();
    /// The cached set (possibly null) or null when the key is not cached.
    cSwitchImages* GetSwitchImagesByKey(QSize size, QString style) const;
    /// Stores the set under the key; the factory owns it from now on.
    void SetSwitchImagesByKey(QSize size, QString style, cSwitchImages* images);

    /// The installed factory's answer; 2, with a report, when none is installed.
    UBYTE GetDefaultNumberOfSwitchStates(QString style) const override;
    /// The cached set, or the set the installed factory draws, cached (also when null) and returned.
    /// The factory keeps ownership.
    cSwitchImages* GetSwitchImages(QSize size, QString style) override;

private:
    cSwitchImageFactory() = default;
    /// Takes ownership of a set unless it already has it.
    void Own(cSwitchImages* images);

    QHash<cStyleKey, cSwitchImages*> mCache;
    std::vector<std::unique_ptr<cSwitchImages>> mOwned; // every set ever cached, cleared ones too

    static std::atomic<cSwitchImageFactory*> sInstance;
    static std::mutex sInstanceMutex; // guards creating and deleting the instance
};
