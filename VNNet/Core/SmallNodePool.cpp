#include "VNNet/Core/SmallNodePool.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Under AddressSanitizer every node is its own allocation, so that a node used after it was
// given back is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooling = false;
#else
constexpr bool kPooling = true;
#endif

union uNode
{
    uNode* mNext; // while free
    alignas(std::max_align_t) unsigned char mBytes[cSmallNodePool::kNodeSize];
};

class cPool
{
public:
    void* Take()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mFree) {
            // 4,096 nodes per block: 64 kB, under the size the allocator maps on its own.
            constexpr std::size_t kNodesPerBlock = 4096;
            mBlocks.emplace_back(new uNode[kNodesPerBlock]);
            uNode* block = mBlocks.back().get();
            for (std::size_t i = kNodesPerBlock; i-- > 0;) {
                block[i].mNext = mFree;
                mFree = &block[i];
            }
        }
        uNode* node = mFree;
        mFree = node->mNext;
        return node;
    }

    void Give(void* pointer) noexcept
    {
        auto* node = static_cast<uNode*>(pointer);
        std::lock_guard<std::mutex> lock(mMutex);
        node->mNext = mFree;
        mFree = node;
    }

private:
    std::mutex mMutex;
    uNode* mFree = nullptr;
    std::vector<std::unique_ptr<uNode[]>> mBlocks;
};

// Never destroyed: net objects made static may give nodes back while the program exits.
cPool& Pool()
{
    static cPool* const pool = new cPool;
    return *pool;
}

} // namespace

static_assert(sizeof(uNode) == cSmallNodePool::kNodeSize, "a node is exactly its size");

void* cSmallNodePool::Take()
{
    if (!kPooling)
        return ::operator new(kNodeSize);
    return Pool().Take();
}

void cSmallNodePool::Give(void* node) noexcept
{
    if (!kPooling) {
        ::operator delete(node);
        return;
    }
    Pool().Give(node);
}
