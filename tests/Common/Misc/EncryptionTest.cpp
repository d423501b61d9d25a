#include "Common/Misc/Encryption.h"
#include "Common/Misc/ProgramGlobals.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <cstring>

namespace {

/// The documented function, computed the independent way: the first four digest bytes of
/// Qt's SHA-256, big-endian.
ULONG ReferenceHash(const unsigned char* bytes)
{
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char*>(bytes), cEncryption::kPasswordLength), QCryptographicHash::Sha256);
    const auto* d = reinterpret_cast<const unsigned char*>(digest.constData());
    return ULONG(d[0]) << 24 | ULONG(d[1]) << 16 | ULONG(d[2]) << 8 | ULONG(d[3]);
}

cEncryption::tPasswordBytes Bytes(const char* text)
{
    cEncryption::tPasswordBytes bytes;
    bytes.fill(' ');
    std::memcpy(bytes.data(), text, std::min<size_t>(std::strlen(text), bytes.size()));
    return bytes;
}

// The hash is fixed for good: every stored profile file depends on it. Pinned at compile time,
// which also proves it exists before any static constructor runs.
static_assert(nProgramGlobals::BLANK_PASSWORD_HASH == 0x38113c36U, "the password hash changed");

TEST(Encryption, IsTheFirstWordOfSha256OfTheSixteenBytes)
{
    const char* passwords[] = {"", "a", "Admin", "password", "0123456789abcdef", "\x01\x02\x7f", "with space  "};
    for (const char* password : passwords) {
        const cEncryption::tPasswordBytes bytes = Bytes(password);
        EXPECT_EQ(cEncryption::EncryptPassword(bytes.data()), ReferenceHash(bytes.data())) << password;
    }
    // Every byte value, in every position, goes through the function.
    cEncryption::tPasswordBytes bytes{};
    for (int value = 0; value < 256; ++value) {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>((value + 17 * int(i)) & 0xFF);
        ASSERT_EQ(cEncryption::EncryptPassword(bytes.data()), ReferenceHash(bytes.data())) << value;
    }
}

TEST(Encryption, BlankPasswordHashIsTheHashOfAnEmptyLogin)
{
    // Computed before start-up, it must equal what a login with an empty password produces.
    EXPECT_EQ(nProgramGlobals::BLANK_PASSWORD_HASH, cEncryption::EncryptPasswordText(QString()));
    EXPECT_EQ(nProgramGlobals::BLANK_PASSWORD_HASH, ReferenceHash(Bytes("").data()));
    EXPECT_NE(nProgramGlobals::BLANK_PASSWORD_HASH, cEncryption::EncryptPasswordText(QStringLiteral(" x")));
}

TEST(Encryption, TypedPasswordIsCutPaddedAndMappedToBytes)
{
    struct sCase
    {
        QString typed;
        const char* bytes; // 16 bytes
    };
    const sCase cases[] = {
        {QStringLiteral("abc"), "abc             "},
        {QStringLiteral("0123456789abcdefXYZ"), "0123456789abcdef"},
        {QString::fromUtf8("\xC3\xA9t\xC3\xA9"), "\xE9t\xE9             "},
        {QString::fromUtf8("a\xE2\x82\xAC"
                           "b"),
         "a\0b             "},
    };
    for (const sCase& c : cases) {
        const cEncryption::tPasswordBytes bytes = cEncryption::PasswordBytes(c.typed);
        EXPECT_EQ(0, std::memcmp(bytes.data(), c.bytes, bytes.size())) << c.typed.toStdString();
        EXPECT_EQ(cEncryption::EncryptPasswordText(c.typed),
                  ReferenceHash(reinterpret_cast<const unsigned char*>(c.bytes)));
    }
    // Trailing spaces are padding: they do not change the password.
    EXPECT_EQ(cEncryption::EncryptPasswordText(QStringLiteral("abc")),
              cEncryption::EncryptPasswordText(QStringLiteral("abc   ")));
}

} // namespace
