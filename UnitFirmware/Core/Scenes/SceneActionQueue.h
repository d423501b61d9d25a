#pragma once

#include <cstddef>
#include <vector>

/// The scene engine's first-in first-out queue of actions. A store of all queues one entry per
/// object of the unit (some two thousand), and a deque allocated and freed its blocks for every
/// store; this one keeps its storage and reuses it once it has run empty. Entries taken but not
/// yet reused are dropped once they are at least half of what it holds, so that a queue that
/// never runs empty does not grow without bound. A reference to the front stays valid until the
/// next push or pop.
template <typename tEntry>
class tSceneActionQueue
{
public:
    void push_back(const tEntry& entry)
    {
        if (mHead == mEntries.size()) {
            mEntries.clear();
            mHead = 0;
        } else if (mHead >= kCompactAfter && 2 * mHead >= mEntries.size()) {
            mEntries.erase(mEntries.begin(), mEntries.begin() + std::ptrdiff_t(mHead));
            mHead = 0;
        }
        mEntries.push_back(entry);
        if (size() > mPeak)
            mPeak = size();
    }
    void pop_front()
    {
        if (++mHead != mEntries.size())
            return;
        mEntries.clear();
        mHead = 0;
    }
    tEntry& front() { return mEntries[mHead]; }
    const tEntry& front() const { return mEntries[mHead]; }
    bool empty() const { return mHead == mEntries.size(); }
    size_t size() const { return mEntries.size() - mHead; }
    /// Entries held, taken ones not yet dropped included.
    size_t held() const { return mEntries.size(); }
    /// The most entries it has queued at once since it was made.
    size_t peak() const { return mPeak; }

    static constexpr size_t kCompactAfter = 256;

private:
    std::vector<tEntry> mEntries;
    size_t mHead = 0;
    size_t mPeak = 0;
};
