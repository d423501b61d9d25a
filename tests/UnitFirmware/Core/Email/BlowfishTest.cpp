#include "UnitFirmware/Core/Email/Blowfish.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QSettings>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using tBlock = std::array<UBYTE, cBlowfish::kPasswordBlockSize>;

std::array<UBYTE, 8> Hex8(const char* hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    std::array<UBYTE, 8> out{};
    std::memcpy(out.data(), bytes.constData(), 8);
    return out;
}

tBlock DecipheredBlock(const tBlock& block)
{
    tBlock plain{};
    cBlowfish cipher;
    cipher.InitBlowfish();
    cipher.Blowfish_ECB256(block.data(), plain.data(), false);
    return plain;
}

} // namespace

// The published vectors, through the key schedule and one block each way: a wrong byte order of
// the halves or of the key words changes every one of them.
TEST(Blowfish, PublishedVectorsEncipherAndDecipherBack)
{
    struct sCase
    {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const sCase cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.key);
        const auto key = Hex8(c.key);
        const auto plain = Hex8(c.plain);
        cBlowfish cipher;
        ASSERT_TRUE(cipher.InitialiseBlowfish(key.data(), SWORD(key.size())));
        std::array<UBYTE, 8> out{}, back{};
        cipher.Blowfish_ECB(plain.data(), out.data(), true);
        EXPECT_EQ(out, Hex8(c.cipher));
        cipher.Blowfish_ECB(out.data(), back.data(), false);
        EXPECT_EQ(back, plain);
    }
}

TEST(Blowfish, PasswordEdgesSurviveTheBlock)
{
    struct sCase
    {
        QString password;
        QString expected;
    };
    const QString long255(255, QLatin1Char('p'));
    const sCase cases[] = {
        {QString(), QString()},
        {QStringLiteral("secret"), QStringLiteral("secret")},
        {QStringLiteral("päss wörd €"), QStringLiteral("päss wörd €")},
        {long255, long255},
        {QString(300, QLatin1Char('q')), QString(255, QLatin1Char('q'))},
        // 254 bytes and a two-byte character: cut before the character, never inside it.
        {QString(254, QLatin1Char('a')) + QStringLiteral("é"), QString(254, QLatin1Char('a'))},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.password.size());
        const tBlock block = EncipherSmtpPassword(c.password);
        EXPECT_EQ(DecipherSmtpPassword(block.data()), c.expected);
        EXPECT_EQ(DecipheredBlock(block)[255], 0);
    }
    EXPECT_EQ(DecipherSmtpPassword(EmptySmtpPasswordBlock().data()), QString());
    EXPECT_EQ(DecipheredBlock(EmptySmtpPasswordBlock()), tBlock{});
}

// Two encipherments of one password share the blocks that hold only the password and differ
// where filler lies, so equal passwords do not show as equal blocks; both read back the same.
TEST(Blowfish, FillerDiffersBetweenEncipherments)
{
    const QString password = QStringLiteral("0123456789abcdefghij"); // 20 bytes: blocks 0 and 1 are text only
    const tBlock first = EncipherSmtpPassword(password);
    const tBlock second = EncipherSmtpPassword(password);
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 16, second.begin()));
    int differing = 0;
    for (int block = 3; block < 32; ++block)
        differing +=
            std::equal(first.begin() + 8 * block, first.begin() + 8 * block + 8, second.begin() + 8 * block) ? 0 : 1;
    EXPECT_GE(differing, 28); // 29 blocks of random filler; two equal by chance is near impossible
    EXPECT_EQ(DecipherSmtpPassword(first.data()), password);
    EXPECT_EQ(DecipherSmtpPassword(second.data()), password);
    // The filler itself is not zero (a generator left unseeded or unused would show here).
    const tBlock plain = DecipheredBlock(first);
    EXPECT_GT(std::count_if(plain.begin() + 21, plain.begin() + 255, [](UBYTE b) { return b != 0; }), 200);
}

TEST(Blowfish, OneChangedBlockChangesOnlyItsEightBytes)
{
    const tBlock block = EncipherSmtpPassword(QStringLiteral("a rather longer password, forty bytes.."));
    const tBlock plain = DecipheredBlock(block);
    for (int changed : {0, 5, 31}) {
        tBlock damaged = block;
        damaged[std::size_t(changed * 8 + 3)] ^= 0x40;
        const tBlock result = DecipheredBlock(damaged);
        for (int i = 0; i < 256; ++i) {
            if (i / 8 != changed) {
                EXPECT_EQ(result[std::size_t(i)], plain[std::size_t(i)]) << "byte " << i;
            }
        }
        EXPECT_FALSE(
            std::equal(result.begin() + changed * 8, result.begin() + changed * 8 + 8, plain.begin() + changed * 8));
    }
}

// The password key is a setting whose default is the program's own value: another key makes
// other blocks that only that key reads; a damaged setting falls back to the default with a
// report that does not show it.
TEST(Blowfish, PasswordKeyComesFromTheSetting)
{
    const tBlock defaultEmpty = EmptySmtpPasswordBlock();
    const tBlock secret = EncipherSmtpPassword(QStringLiteral("secret"));
    QSettings().setValue(QString::fromLatin1(kSmtpPasswordKeySetting),
                         QStringLiteral("00112233445566778899aabbccddeeff"));
    EXPECT_NE(EmptySmtpPasswordBlock(), defaultEmpty);
    EXPECT_NE(DecipherSmtpPassword(secret.data()), QStringLiteral("secret"));
    const tBlock other = EncipherSmtpPassword(QStringLiteral("other"));
    EXPECT_EQ(DecipherSmtpPassword(other.data()), QStringLiteral("other"));
    {
        vntest::cExpectErrorTraces damaged(".*SMTPPasswordKey is not 32 hexadecimal digits.*");
        QSettings().setValue(QString::fromLatin1(kSmtpPasswordKeySetting),
                             QStringLiteral("00112233445566778899aabbccddeeZZ"));
        EXPECT_EQ(EmptySmtpPasswordBlock(), defaultEmpty);
        EXPECT_EQ(DecipherSmtpPassword(secret.data()), QStringLiteral("secret"));
    }
    QSettings().remove(QString::fromLatin1(kSmtpPasswordKeySetting));
    EXPECT_EQ(EmptySmtpPasswordBlock(), defaultEmpty);
}

// Each operation has its own key state: threads enciphering and deciphering at once (and one
// setting up other keys all the while) always read back what they wrote.
TEST(Blowfish, ThreadsEncipherAtOnce)
{
    std::atomic<int> wrong{0};
    std::atomic<bool> stop{false};
    std::thread other([&] {
        const UBYTE key[5] = {1, 2, 3, 4, 5};
        cBlowfish cipher;
        while (!stop)
            cipher.InitialiseBlowfish(key, 5);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 100; ++i) {
                const QString password = QStringLiteral("thread %1 password %2").arg(t).arg(i);
                const tBlock block = EncipherSmtpPassword(password);
                if (DecipherSmtpPassword(block.data()) != password)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    stop = true;
    other.join();
    EXPECT_EQ(wrong, 0);
}
