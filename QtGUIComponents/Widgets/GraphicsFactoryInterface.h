#pragma once

#include <QtCore/QCache>
#include <QtCore/QHash>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <atomic>
#include <limits>
#include <mutex>

/// The key of one cached image: the size and the style id exactly as the image class received it.
/// The class is not part of the key, so two classes asked for one size and id share an entry.
struct cStyleKey
{
    cStyleKey() = default;
    cStyleKey(QSize size, QString style)
        : mSize(size)
        , mStyle(std::move(style))
    {
    }

    QSize mSize;
    QString mStyle;

    bool operator==(const cStyleKey& other) const
    {
        return mSize.width() == other.mSize.width() && mSize.height() == other.mSize.height() && mStyle == other.mStyle;
    }
    bool operator!=(const cStyleKey& other) const { return !(*this == other); }
};

inline uint qHash(const cStyleKey& key, uint seed = 0)
{
    return qHash(key.mStyle, 0) ^ seed ^ uint(key.mSize.width()) ^ uint(key.mSize.height());
}

/// The process-wide image cache in front of a graphics factory's image classes: each distinct
/// (size, id) is drawn once and then handed out as a shared copy, while the cache holds at most
/// its byte budget, the least recently used entries leaving first. One instance per process, made
/// by the first Instance() call. Any thread: the QML image-loading thread and the GUI thread use
/// it at once; the cache lock is held only around lookup and store, never while a class draws.
template <class tFactory>
class cGraphicsFactoryInterface
{
public:
    /// The default budget. Every image the pages draw is the background of an item on screen
    /// (panel, tab, button, meter, fader, rotary), so one page's images cover its window about
    /// twice over at most: at 1920 x 1080 points on a screen of two pixels per point, a window of
    /// 32-bit pixels is 33 MB, a page at most 66 MB, and the pages of a session share their
    /// panels, tab bar and button faces. 128 MB keeps every image of such a session (the pages
    /// built so far draw 55 images, 1.3 MB, at 1024 x 768 points and one pixel per point), while
    /// a window resized edge to edge (new tab and button faces at each width, about 112 MB per
    /// 1,000 points) no longer grows the cache past it: the widths passed through leave first.
    static constexpr qint64 kDefaultBudgetBytes = qint64(128) * 1024 * 1024;
    /// What an entry costs beside its pixels and its id (the image's header, the key and the
    /// cache's nodes), so that null entries count against the budget too.
    static constexpr qint64 kEntryOverheadBytes = 256;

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

    /// The cached image of tImageClass for (size, style), drawn and kept on a miss; a hit makes
    /// the entry the most recently used. A zero width or height gives a null image and leaves the
    /// cache alone; a cached null image counts as a miss, so an id a class cannot draw is tried
    /// again on each request. An image larger than the whole budget is handed out, not kept.
    template <class tImageClass>
    QImage GetImage(QSize size, const QString& style)
    {
        if (size.width() == 0 || size.height() == 0)
            return QImage();
        const cStyleKey key(size, style);
        QImage image;
        {
            std::lock_guard<std::mutex> lock(mCacheMutex);
            if (const QImage* cached = mCache.object(key))
                image = *cached;
        }
        if (!image.isNull())
            return image;
        // Drawn without the lock: two threads missing one key both draw it, the later store wins.
        image = tImageClass::GetPixmap(size, style);
        const qint64 cost = Cost(key, image);
        {
            std::lock_guard<std::mutex> lock(mCacheMutex);
            if (cost <= mCache.maxCost())
                mCache.insert(key, new QImage(image), int(cost));
            else
                mCache.remove(key);
        }
        return image;
    }

    /// Whether an entry for the key exists (null images included); does not count as a use.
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

    /// What the entries cost together, in bytes; never above the budget.
    qint64 CacheBytes() const
    {
        std::lock_guard<std::mutex> lock(mCacheMutex);
        return mCache.totalCost();
    }

    qint64 BudgetBytes() const
    {
        std::lock_guard<std::mutex> lock(mCacheMutex);
        return mCache.maxCost();
    }

    /// A new budget (1 byte to 2 GB); a smaller one drops the least recently used entries at once.
    void SetBudgetBytes(qint64 bytes)
    {
        std::lock_guard<std::mutex> lock(mCacheMutex);
        mCache.setMaxCost(int(qBound<qint64>(1, bytes, std::numeric_limits<int>::max())));
    }

    /// The cost of an entry: its pixels, its id and kEntryOverheadBytes.
    static qint64 Cost(const cStyleKey& key, const QImage& image)
    {
        return qint64(image.sizeInBytes()) + qint64(key.mStyle.size()) * qint64(sizeof(QChar)) + kEntryOverheadBytes;
    }

private:
    cGraphicsFactoryInterface() = default;

    // Least recently used first out, by cost in bytes; owns the QImage copies it holds.
    QCache<cStyleKey, QImage> mCache{int(kDefaultBudgetBytes)};
    mutable std::mutex mCacheMutex; // guards mCache; taken alone, never with sInstanceMutex

    static inline std::atomic<cGraphicsFactoryInterface*> sInstance{nullptr};
    static inline std::mutex sInstanceMutex; // guards creating and deleting the instance
};
