// The only file that calls libcrypto's low-level Blowfish, deprecated since OpenSSL 3.0 and still
// provided: it asks for the 1.1.0 API, so the declarations come without deprecation warnings.
#define OPENSSL_API_COMPAT 10100

#include "UnitFirmware/Core/Email/Blowfish.h"

#include "UnitFirmware/Core/Email/Utf8Cut.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QSettings>

#include <openssl/blowfish.h>

#include <cctype>
#include <cstring>

const char* const kSmtpPasswordKeySetting = "Email/SMTPPasswordKey";

namespace {

// The program's SMTP password key, the default of the setting above.
constexpr std::array<UBYTE, cBlowfish::kPasswordKeySize> kDefaultSmtpPasswordKey = {
    0x5A, 0x3C, 0x96, 0xE1, 0x0B, 0x7D, 0x42, 0xF8, 0xC6, 0x19, 0xA4, 0x5E, 0x83, 0x2F, 0xD0, 0x71};

// libcrypto reads and writes the halves as big-endian words, the byte order of the published
// test vectors.
void EcbBlock(const BF_KEY& key, const UBYTE* in, UBYTE* out, bool encipher)
{
    BF_ecb_encrypt(in, out, &key, encipher ? BF_ENCRYPT : BF_DECRYPT);
}

} // namespace

struct cBlowfish::sKeyState
{
    BF_KEY mKey;
};

cBlowfish::cBlowfish()
    : mState(std::make_unique<sKeyState>())
{
    // An all-zero-length key is not allowed by the schedule; start from the zero key of one byte.
    const UBYTE zero = 0;
    BF_set_key(&mState->mKey, 1, &zero);
}

cBlowfish::~cBlowfish()
{
    // The schedule is derived from the password key: leave none of it in freed memory.
    volatile UBYTE* bytes = reinterpret_cast<volatile UBYTE*>(&mState->mKey);
    for (std::size_t i = 0; i < sizeof(mState->mKey); ++i)
        bytes[i] = 0;
}

bool cBlowfish::InitialiseBlowfish(const UBYTE* key, SWORD length)
{
    if (key == nullptr || length < 1 || length > 72) {
        DEBUG_ERR_TRACE("Blowfish key of %d bytes refused (1 to 72)", int(length));
        return false;
    }
    BF_set_key(&mState->mKey, length, key);
    return true;
}

void cBlowfish::InitBlowfish()
{
    const auto key = SmtpPasswordKey();
    InitialiseBlowfish(key.data(), SWORD(key.size()));
}

void cBlowfish::Blowfish_ECB(const UBYTE* in, UBYTE* out, bool encipher) const
{
    EcbBlock(mState->mKey, in, out, encipher);
}

void cBlowfish::Blowfish_ECB256(const UBYTE* in, UBYTE* out, bool encipher) const
{
    for (int offset = 0; offset < kPasswordBlockSize; offset += kBlockSize)
        EcbBlock(mState->mKey, in + offset, out + offset, encipher);
}

std::array<UBYTE, cBlowfish::kPasswordKeySize> SmtpPasswordKey()
{
    const QString stored = QSettings().value(QString::fromLatin1(kSmtpPasswordKeySetting)).toString();
    if (stored.isEmpty())
        return kDefaultSmtpPasswordKey;
    const QByteArray digits = stored.toLatin1();
    const QByteArray bytes = QByteArray::fromHex(digits);
    bool hexOnly = true;
    for (char c : digits)
        hexOnly = hexOnly && std::isxdigit(static_cast<unsigned char>(c));
    if (!hexOnly || digits.size() != 2 * cBlowfish::kPasswordKeySize || bytes.size() != cBlowfish::kPasswordKeySize) {
        // The text itself is never shown: it may be most of a key.
        DEBUG_ERR_TRACE("Setting %s is not 32 hexadecimal digits; the default SMTP password key is used",
                        kSmtpPasswordKeySetting);
        return kDefaultSmtpPasswordKey;
    }
    std::array<UBYTE, cBlowfish::kPasswordKeySize> key{};
    std::memcpy(key.data(), bytes.constData(), key.size());
    return key;
}

std::array<UBYTE, cBlowfish::kPasswordBlockSize> EncipherSmtpPassword(const QString& password)
{
    std::array<UBYTE, cBlowfish::kPasswordBlockSize> plain{};
    const QByteArray utf8 = password.toUtf8();
    const std::size_t kept = Utf8CutLength(utf8.constData(), std::size_t(utf8.size()), plain.size() - 1);
    std::memcpy(plain.data(), utf8.constData(), kept);
    // Filler after the terminator, so that passwords of equal length share no block pattern.
    QRandomGenerator* random = QRandomGenerator::system();
    for (std::size_t i = kept + 1; i < plain.size() - 1; ++i)
        plain[i] = UBYTE(random->generate() & 0xFF);
    plain[plain.size() - 1] = 0;

    std::array<UBYTE, cBlowfish::kPasswordBlockSize> block{};
    cBlowfish cipher;
    cipher.InitBlowfish();
    cipher.Blowfish_ECB256(plain.data(), block.data(), true);
    std::memset(plain.data(), 0, plain.size());
    return block;
}

std::array<UBYTE, cBlowfish::kPasswordBlockSize> EmptySmtpPasswordBlock()
{
    const std::array<UBYTE, cBlowfish::kPasswordBlockSize> zero{};
    std::array<UBYTE, cBlowfish::kPasswordBlockSize> block{};
    cBlowfish cipher;
    cipher.InitBlowfish();
    cipher.Blowfish_ECB256(zero.data(), block.data(), true);
    return block;
}

QString DecipherSmtpPassword(const UBYTE* block)
{
    std::array<UBYTE, cBlowfish::kPasswordBlockSize> plain{};
    cBlowfish cipher;
    cipher.InitBlowfish();
    cipher.Blowfish_ECB256(block, plain.data(), false);
    std::size_t length = 0;
    while (length < plain.size() && plain[length] != 0)
        ++length;
    const QString password = QString::fromUtf8(reinterpret_cast<const char*>(plain.data()), int(length));
    std::memset(plain.data(), 0, plain.size());
    return password;
}
