/*
 * Turns typed text into the fixed 16-byte block that the header's constexpr hash takes, then
 * hashes it.
 */
#include "Common/Misc/Encryption.h"

#include <QtCore/QString>

#include <algorithm>

cEncryption::tPasswordBytes cEncryption::PasswordBytes(const QString& password)
{
    tPasswordBytes bytes;
    // Filled first, so "ab" keeps spaces in bytes 2 to 15.
    bytes.fill(' ');
    const int count = std::min(password.size(), kPasswordLength);
    for (int i = 0; i < count; ++i) {
        const ushort code = password.at(i).unicode();
        bytes[size_t(i)] = code > 255 ? 0 : static_cast<unsigned char>(code);
    }
    return bytes;
}

ULONG cEncryption::EncryptPasswordText(const QString& password)
{
    return EncryptPassword(PasswordBytes(password).data());
}
