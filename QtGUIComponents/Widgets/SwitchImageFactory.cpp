/*
 * Provides one shared, lazily created cache of switch images, keyed by size and style. A lookup
 * that misses is passed to the installed project factory, and its result is both cached and taken
 * into ownership. Ownership is kept apart from the cache, so one image set can serve several keys
 * and is still deleted once.
 */
#include "QtGUIComponents/Widgets/SwitchImageFactory.h"

#include "QtGUIComponents/Widgets/SwitchImages.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>

cSwitchImageFactoryInterface* gProjectSwitchImageFactory = nullptr;

std::atomic<cSwitchImageFactory*> cSwitchImageFactory::sInstance{nullptr};
std::mutex cSwitchImageFactory::sInstanceMutex;

namespace {
// Without an installed factory a switch still gets the usual off and on states.
constexpr UBYTE kStatesWithoutFactory = 2;
} // namespace

cSwitchImageFactory::~cSwitchImageFactory() = default;

cSwitchImageFactory* cSwitchImageFactory::Instance()
{
    // An atomic pointer: a thread that sees it set also sees the finished instance.
    cSwitchImageFactory* instance = sInstance.load(std::memory_order_acquire);
    if (instance)
        return instance;
    std::lock_guard<std::mutex> lock(sInstanceMutex);
    // Checked again under the lock, because another thread may have created the instance between
    // the first load and taking the mutex.
    instance = sInstance.load(std::memory_order_relaxed);
    if (!instance) {
        instance = new cSwitchImageFactory();
        sInstance.store(instance, std::memory_order_release);
    }
    return instance;
}

void cSwitchImageFactory::DeleteInstance()
{
    cSwitchImageFactory* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(sInstanceMutex);
        instance = sInstance.exchange(nullptr, std::memory_order_acq_rel);
    }
    // Deleted after the lock is released; the exchange has already cleared the pointer, so a
    // second call deletes null, which does nothing.
    delete instance;
}

void cSwitchImageFactory::ClearCache()
{
    // Drops the lookups but not mOwned, so image pointers already handed out stay valid.
    mCache.clear();
}

cSwitchImages* cSwitchImageFactory::GetSwitchImagesByKey(QSize size, QString style) const
{
    return mCache.value(cStyleKey(size, std::move(style)), nullptr);
}

void cSwitchImageFactory::Own(cSwitchImages* images)
{
    if (!images)
        return;
    // The same images may arrive under several keys; a second unique_ptr to them would delete them
    // twice.
    const bool owned = std::any_of(mOwned.begin(), mOwned.end(),
                                   [images](const std::unique_ptr<cSwitchImages>& p) { return p.get() == images; });
    if (!owned)
        mOwned.emplace_back(images);
}

void cSwitchImageFactory::SetSwitchImagesByKey(QSize size, QString style, cSwitchImages* images)
{
    Own(images);
    mCache.insert(cStyleKey(size, std::move(style)), images);
}

UBYTE cSwitchImageFactory::GetDefaultNumberOfSwitchStates(QString style) const
{
    if (!gProjectSwitchImageFactory) {
        DEBUG_ERR_TRACE("cSwitchImageFactory: no switch-image factory installed for style %s",
                        style.toLocal8Bit().constData());
        return kStatesWithoutFactory;
    }
    return gProjectSwitchImageFactory->GetDefaultNumberOfSwitchStates(std::move(style));
}

cSwitchImages* cSwitchImageFactory::GetSwitchImages(QSize size, QString style)
{
    const cStyleKey key(size, style);
    const auto found = mCache.constFind(key);
    // Tests for the entry rather than its value: a null result from the project factory is cached
    // too, and is returned without asking again.
    if (found != mCache.constEnd())
        return found.value();
    if (!gProjectSwitchImageFactory) {
        DEBUG_ERR_TRACE("cSwitchImageFactory: no switch-image factory installed for style %s",
                        style.toLocal8Bit().constData());
        // Nothing is cached here, so a factory installed later is still asked for this key.
        return nullptr;
    }
    cSwitchImages* images = gProjectSwitchImageFactory->GetSwitchImages(size, style);
    Own(images);
    mCache.insert(key, images);
    return images;
}
