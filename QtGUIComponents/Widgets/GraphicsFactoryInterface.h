#pragma once

#include <QtCore/QHash>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <atomic>
#include <mutex>

/// The key of one cached image: the size and the style id exactly as the image class received it.
/// The class is not part of the key, so two classes asked for one size and id share an entry.
struct cStyleKey
{
    cStyleKey() = default;
    cStyleKey(QSize size, QString style) : mSize(size), mStyle(std::move(style)) {}

    QSize mSize;
    QString mStyle;

    bool operator==(const cStyleKey& other) const
    {
        return mSize.width() == other.mSize.width() && mSize.height() == other.mSize.height()
               && mStyle == other.mStyle;
    }
    bool operator!=(const cStyleKey& other) const { return !(*this == other); }
};

inline uint qHash(const cStyleKey& key, uint seed = 0)
{
    return qHash(key.mStyle, 0) ^ seed ^ uint(key.mSize.width()) ^ uint(key.mSize.height());
}

/// The process-wide image cache in front of a graphics factory's image classes: each distinct
/// (size, id) is drawn once and then handed out as a shared copy. One instance per process, made by
/// the first Instance() call. Any thread: the QML image-loading thread and the GUI thread use it at
/// once; the cache lock is held only around lookup and store, never while a class draws.
template <class tFactory>
class cGraphicsFactoryInterface
{
public:
    virtual ~cGraphicsFactoryInterface() = default;
    cGraphicsFactoryInterface(const cGraphicsFactoryInterface&) = delete;
    cGraphicsFactoryInterface& operator=(const cGraphicsFactoryInterface&) = delete;

    /// The instance, made on the first call. Any thread.
    static cGraphicsFactoryInterface* Instance()
    {
        // An atomic pointer: a thread that sees it set also sees the finished instance.
        cGraphicsFactoryInterface* instance = sInstance.load(std::memory_order_acquire);
        if (instance)
            return instance;
        std::lock_guard<std::mutex> lock(sInstanceMutex);
        instance = sInstance.load(std::memory_order_relaxed);
        if (!instance) {
            instance = new cGraphicsFactoryInterface();
            sInstance.store(instance, std::memory_order_release);
        }
        return instance;
    }

    /// Deletes the instance and its cache; nothing may use the instance afterwards.
    static void DeleteInstance()
    {
        cGraphicsFactoryInterface* instance = nullptr;
        {
            std::lock_guard<std::mutex> lock(sInstanceMutex);
            instance = sInstance.exchange(nullptr, std::memory_order_acq_rel);
        }
        delete instance;
    }

    /// The cached image of tImageClass for (size, style), drawn and kept on a miss. A zero width or
    /// height gives a null image and leaves the cache alone; a cached null image counts as a miss,
    /// so an id a class cannot draw is tried again on each request.
    template <class tImageClass>
    QImage GetImage(QSize size, const QString& style)
    {
        if (size.width() == 0 || size.height() == 0)
            return QImage();
        const cStyleKey key(size, style);
        QImage image;
        {
            std::lock_guard<std::mutex> lock(mCacheMutex);
            image = mCache.value(key);
        }
        if (!image.isNull())
            return image;
        // Drawn without the lock: two threads missing one key both draw it, the later store wins.
        image = tImageClass::GetPixmap(size, style);
        {
            std::lock_guard<std::mutex> lock(mCacheMutex);
            mCache.insert(key, image);
        }
        return image;
    }

    /// Whether an entry for the key exists (null images included).
    bool Contains(QSize size, const QString& style) const
    {
        std::lock_guard<std::mutex> lock(mCacheMutex);
        return mCache.contains(cStyleKey(size, style));
    }

    /// Number of entries, null ones included.
    int CacheSize() const
    {
        std::lock_guard<std::mutex> lock(mCacheMutex);
        return mCache.size();
    }

private:
    cGraphicsFactoryInterface() = default;

    QHash<cStyleKey, QImage> mCache;
    mutable std::mutex mCacheMutex; // guards mCache; taken alone, never with sInstanceMutex

    static inline std::atomic<cGraphicsFactoryInterface*> sInstance{nullptr};
    static inline std::mutex sInstanceMutex; // guards creating and deleting the instance
};
