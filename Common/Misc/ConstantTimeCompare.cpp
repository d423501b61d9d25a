#include "Common/Misc/ConstantTimeCompare.h"

bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    // Every byte of the longer one is read, and the lengths fold into the same accumulator, so
    // neither an early difference nor a short guess ends the loop sooner.
    const int n = a.size() > b.size() ? a.size() : b.size();
    unsigned difference = unsigned(a.size() ^ b.size());
    for (int i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a.at(i)) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b.at(i)) : 0;
        difference |= unsigned(x ^ y);
    }
    // volatile keeps the compiler from turning the loop into an early-exit comparison.
    volatile unsigned result = difference;
    return result == 0;
}
