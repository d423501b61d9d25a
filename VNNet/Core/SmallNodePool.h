#pragma once

#include <cstddef>
#include <new>

/// Storage for the tiny nodes of the subscriber lists: a 64-channel unit and its editor hold about
/// 90,000 of them, 16 bytes each. Taken one by one from the general allocator, each would cost
/// 32 bytes (its header and minimum size); here they come from shared blocks. Blocks are kept
/// for reuse, never given back. Any thread.
class cSmallNodePool
{
public:
    static constexpr std::size_t kNodeSize = 16;

    /// Storage for one node of at most kNodeSize bytes, aligned for any of them.
    static void* Take();
    /// Gives back what Take returned.
    static void Give(void* node) noexcept;
};

/// An allocator for node-based containers (std::forward_list) whose nodes fit kNodeSize: single
/// nodes come from cSmallNodePool, anything else from the general allocator. Stateless, so a
/// container holding it is no larger than with std::allocator.
template <typename T>
struct cSmallNodeAllocator
{
    using value_type = T;

    cSmallNodeAllocator() noexcept = default;
    template <typename U>
    cSmallNodeAllocator(const cSmallNodeAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        if (Pooled(count))
            return static_cast<T*>(cSmallNodePool::Take());
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }
    void deallocate(T* pointer, std::size_t count) noexcept
    {
        if (Pooled(count))
            cSmallNodePool::Give(pointer);
        else
            ::operator delete(pointer);
    }

    template <typename U>
    bool operator==(const cSmallNodeAllocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const cSmallNodeAllocator<U>&) const noexcept
    {
        return false;
    }

private:
    static constexpr bool Pooled(std::size_t count)
    {
        return count == 1 && sizeof(T) <= cSmallNodePool::kNodeSize && alignof(T) <= alignof(std::max_align_t);
    }
};
