#include "VNNet/Core/DottedIPv4Address.h"

namespace nAddressCheck {

namespace {

template <class tChar, class tCode>
bool Parse(const tChar* text, int length, tCode code, bool leadingZeros, quint32& address)
{
    quint32 value = 0;
    int parts = 0;
    int position = 0;
    while (parts < 4) {
        int digits = 0;
        quint32 part = 0;
        // Up to four digits are taken so that a fourth is seen and refused below; the cap also
        // keeps part at 9999 or less, so it cannot overflow.
        for (; position < length && digits < 4; ++position, ++digits) {
            const unsigned c = code(text[position]);
            if (c < '0' || c > '9')
                break;
            part = part * 10 + (c - '0');
        }
        if (digits == 0 || digits > 3 || part > 255)
            return false;
        // Looks back at the part's first digit: "010" fails here, while a lone "0" passes.
        if (!leadingZeros && digits > 1 && code(text[position - digits]) == '0')
            return false;
        value = (value << 8) | part;
        ++parts;
        if (parts < 4) {
            if (position >= length || code(text[position]) != '.')
                return false;
            ++position;
        }
    }
    // Refuses text after the fourth part, as in "1.2.3.4.5".
    if (position != length)
        return false;
    address = value;
    return true;
}

unsigned CodeOf(QChar c)
{
    return c.unicode();
}

unsigned CodeOf(char c)
{
    return static_cast<unsigned char>(c);
}

bool ParseLatin1(const char* text, bool leadingZeros)
{
    if (!text)
        return false;
    quint32 address = 0;
    return Parse(
        text, int(qstrlen(text)), [](char c) { return CodeOf(c); }, leadingZeros, address);
}

} // namespace

bool ParseDottedIPv4(const QString& text, quint32& address)
{
    return Parse(
        text.constData(), text.size(), [](QChar c) { return CodeOf(c); }, true, address);
}

bool ParseCanonicalDottedIPv4(const QString& text, quint32& address)
{
    return Parse(
        text.constData(), text.size(), [](QChar c) { return CodeOf(c); }, false, address);
}

bool IsDottedIPv4Address(const QString& text)
{
    quint32 address = 0;
    return ParseDottedIPv4(text, address);
}

bool IsDottedIPv4Address(const char* text)
{
    return ParseLatin1(text, true);
}

bool IsCanonicalDottedIPv4Address(const char* text)
{
    return ParseLatin1(text, false);
}

} // namespace nAddressCheck
