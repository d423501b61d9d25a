/*
 * Measures how long sections of work take and formats durations as text. An entry's Start notes
 * the calling thread and the wall-clock time, and End on that same thread turns the pair into
 * shortest, longest, total and last times. Each entry guards its figures with its own mutex, while
 * the shared profile object is created on demand and remembers one main thread.
 */
#include "Common/Misc/HeavyProfile.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QDateTime>
#include <QtCore/QThread>

std::atomic<cHeavyProfile*> cHeavyProfile::mInstance{nullptr};
std::mutex cHeavyProfile::mInstanceMutex;

cHeavyProfile* cHeavyProfile::Instance()
{
    // The acquire pairs with the release store below, so a thread that sees the pointer also sees
    // the finished object. The second load can be relaxed because the mutex already orders it.
    cHeavyProfile* instance = mInstance.load(std::memory_order_acquire);
    if (!instance) {
        std::lock_guard<std::mutex> lock(mInstanceMutex);
        instance = mInstance.load(std::memory_order_relaxed);
        if (!instance) {
            instance = new cHeavyProfile;
            mInstance.store(instance, std::memory_order_release);
        }
    }
    return instance;
}

void cHeavyProfile::DeleteInstance()
{
    cHeavyProfile* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(mInstanceMutex);
        // Taking the pointer out under the lock lets just one caller delete it, and the delete
        // runs after the lock is released. Pointers obtained earlier dangle from then on; a later
        // Instance() builds a new object.
        instance = mInstance.exchange(nullptr);
    }
    delete instance;
}

void cHeavyProfile::SetMainThread()
{
    QThread* expected = nullptr;
    // Succeeds only while no thread is stored, so the first caller stays the main thread.
    mMainThread.compare_exchange_strong(expected, QThread::currentThread());
}

bool cHeavyProfile::IsMainThread() const
{
    return mMainThread.load() == QThread::currentThread();
}

namespace {

struct sUnit
{
    long long size;
    const char* name;
};

// Units must be listed from largest to smallest, since each takes its share and passes on the
// remainder. Units that do not fit are left out: 3661005 ms becomes "1hours 1min 1sec 5ms". The
// last unit is always written, so zero gives "0ms".
QString ConvertWithUnits(long long value, const sUnit* units, int count, const char* lastName)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        if (value >= units[i].size) {
            text += QString::number(value / units[i].size) + QLatin1String(units[i].name);
            value %= units[i].size;
        }
    }
    return text + QString::number(value) + QLatin1String(lastName);
}

} // namespace

QString cHeavyProfile::ConvertLongTimeToString(long milliseconds)
{
    static const sUnit kUnits[] = {
        {604800000LL, "weeks "}, {86400000LL, "days "}, {3600000LL, "hours "}, {60000LL, "min "}, {1000LL, "sec "}};
    return ConvertWithUnits(milliseconds, kUnits, 5, "ms");
}

QString cHeavyProfile::ConvertNanoSecondTimeToString(long long nanoseconds)
{
    static const sUnit kUnits[] = {
        {60000000000LL, "min "}, {1000000000LL, "sec "}, {1000000LL, "ms "}, {1000LL, "us "}};
    return ConvertWithUnits(nanoseconds, kUnits, 4, "ns");
}

// Returns true if no section was open on any thread; otherwise the start counts as uneven, though
// it is still recorded.
bool cHeavyProfile::cHeavyProfileEntry::Start()
{
    QThread* thread = QThread::currentThread();
    std::lock_guard<std::mutex> lock(mMutex);
    ++mStartsPerThread[thread];
    ++mStarts;
    const bool even = mOpenThreads.isEmpty();
    if (!even)
        ++mUnevenStarts;
    mOpenThreads.append(thread);
    mOpenStartTimes.insert(thread, QDateTime::currentMSecsSinceEpoch());
    return even;
}

void cHeavyProfile::cHeavyProfileEntry::End(long nowMs)
{
    QThread* thread = QThread::currentThread();
    std::lock_guard<std::mutex> lock(mMutex);
    const auto open = mOpenStartTimes.find(thread);
    if (open == mOpenStartTimes.end()) {
        DEBUG_ERR_TRACE("End called before start");
        return;
    }
    // nowMs must count from the same epoch as Start's clock: a start at 1000 and an end at 1250
    // give 250.
    const std::int64_t section = static_cast<std::int64_t>(nowMs) - open.value();
    if (section < mShortest)
        mShortest = section;
    if (section > mLongest)
        mLongest = section;
    mTotal += section;
    mLast = section;
    // Removes every open start of this thread, so one End also closes repeated Starts.
    mOpenThreads.removeAll(thread);
    mOpenStartTimes.erase(open);
}

void cHeavyProfile::cHeavyProfileEntry::Print()
{
    std::lock_guard<std::mutex> lock(mMutex);
}

std::uint64_t cHeavyProfile::cHeavyProfileEntry::UnevenStarts() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mUnevenStarts;
}

std::uint64_t cHeavyProfile::cHeavyProfileEntry::Starts() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mStarts;
}

std::uint64_t cHeavyProfile::cHeavyProfileEntry::StartsOfThread(QThread* thread) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mStartsPerThread.value(thread, 0);
}

int cHeavyProfile::cHeavyProfileEntry::OpenStarts() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Counts open starts, not distinct threads.
    return mOpenThreads.size();
}

std::int64_t cHeavyProfile::cHeavyProfileEntry::ShortestMs() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mShortest;
}

std::int64_t cHeavyProfile::cHeavyProfileEntry::LongestMs() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLongest;
}

std::int64_t cHeavyProfile::cHeavyProfileEntry::TotalMs() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Sums over threads, so two overlapping sections of 100 ms add 200.
    return mTotal;
}

std::int64_t cHeavyProfile::cHeavyProfileEntry::LastMs() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLast;
}
