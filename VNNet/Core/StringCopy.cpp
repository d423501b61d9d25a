/*
 * Copies and appends text within a fixed buffer, cutting what does not fit and returning the full
 * length wanted, so that a caller can tell.
 */
#include "VNNet/Core/StringCopy.h"

#include <cstring>

size_t VNStrlcpy(char* destination, const char* source, size_t size)
{
    const size_t length = std::strlen(source);
    if (size != 0) {
        const size_t copied = length < size - 1 ? length : size - 1;
        std::memcpy(destination, source, copied);
        destination[copied] = '\0';
    }
    return length;
}

size_t VNStrlcat(char* destination, const char* source, size_t size)
{
    // A buffer without a terminator inside size counts as full: nothing is appended.
    const char* end = static_cast<const char*>(std::memchr(destination, '\0', size));
    const size_t used = end ? size_t(end - destination) : size;
    const size_t length = std::strlen(source);
    if (used == size)
        return size + length;
    // One byte is kept for the terminator: with size 8 and "abcde" present, room is 2, so
    // appending "xyz" leaves "abcdexy" and returns 8.
    const size_t room = size - used - 1;
    const size_t copied = length < room ? length : room;
    std::memcpy(destination + used, source, copied);
    destination[used + copied] = '\0';
    return used + length;
}
