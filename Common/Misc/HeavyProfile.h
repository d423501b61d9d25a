#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <mutex>

class QThread;

/// Process-wide timing facility for developers. The recording operations are kept as calls
/// that do nothing, so that instrumented code costs nothing; the singleton, the main-thread
/// mark, the duration texts and cHeavyProfileEntry work. Any thread.
class cHeavyProfile
{
public:
    /// Times one named section, possibly entered by several threads at once. Owned by its user;
    /// any thread, guarded by its own mutex.
    class cHeavyProfileEntry
    {
    public:
        cHeavyProfileEntry() = default;
        cHeavyProfileEntry(const cHeavyProfileEntry&) = delete;
        cHeavyProfileEntry& operator=(const cHeavyProfileEntry&) = delete;

        /// Opens a section for the calling thread; false when another section was still open.
        bool Start();
        /// Closes the calling thread's section at nowMs (ms since the epoch); reports an error
        /// and changes nothing when the thread has no open section.
        void End(long nowMs);
        void Print();

        std::uint64_t UnevenStarts() const;
        std::uint64_t Starts() const;
        std::uint64_t StartsOfThread(QThread* thread) const;
        int OpenStarts() const;
        std::int64_t ShortestMs() const;
        std::int64_t LongestMs() const;
        std::int64_t TotalMs() const;
        std::int64_t LastMs() const;

    private:
        std::uint64_t mUnevenStarts = 0;
        std::uint64_t mStarts = 0;
        QHash<QThread*, std::uint64_t> mStartsPerThread;
        QHash<QThread*, std::int64_t> mOpenStartTimes;
        QList<QThread*> mOpenThreads;
        std::int64_t mShortest = INT64_MAX;
        std::int64_t mLongest = 0;
        std::int64_t mTotal = 0;
        std::int64_t mLast = 0;
        mutable std::mutex mMutex;
    };

    static cHeavyProfile* Instance();
    static void DeleteInstance();

    /// Records the calling thread as the main thread, unless one is recorded already.
    void SetMainThread();
    bool IsMainThread() const;

    /// "1weeks 2days 3hours 4min 5sec 6ms": every present unit from weeks down, always ms.
    static QString ConvertLongTimeToString(long milliseconds);
    /// The same from minutes down to ns, always ns.
    static QString ConvertNanoSecondTimeToString(long long nanoseconds);

    // Recording: present for instrumented code, does nothing.
    bool Start(QString) { return false; }
    void End(QString) { }
    void Print(QString) { }
    void Reset(QString) { }
    void LogPrecisionEntry(QString, long long) { }
    void PrintPrecisionEntry(QString, bool, bool) { }
    void ResetPrecisionEntry(QString) { }
    void ResetAllPrecisionEntry() { }
    void PrintAllPrecisionEntry(bool, bool, bool) { }
    QString RecordConstructor(QString name) { return name; }
    void RecordDestructor(QString) { }
    void PrintAllUnevenCalls(bool) { }
    void RegisterCurrentThread(QString) { }
    void RegisterThread(QThread*, QString) { }
    bool IsThreadRegistered(QThread*) { return false; }
    bool IsCurrentThreadRegistered() { return false; }
    QString GetThreadDescription(QThread*) { return QString(); }
    QString GetCurrentThreadDescription() { return QString(); }

private:
    cHeavyProfile() = default;
    ~cHeavyProfile() = default;

    std::atomic<QThread*> mMainThread{nullptr};

    // The instance is tested once without the lock and again under it; the pointer is atomic
    // so that the unlocked test is not a data race.
    static std::atomic<cHeavyProfile*> mInstance;
    static std::mutex mInstanceMutex;
};
