#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>
#include <memory>

/// Blowfish (the published 64-bit block cipher, ECB) under one key, over libcrypto. Each object
/// holds a key state of its own, so users on different threads never share one and need no lock;
/// an object itself belongs to one thread at a time.
class cBlowfish
{
public:
    static constexpr int kBlockSize = 8;
    static constexpr int kPasswordBlockSize = 256;
    static constexpr int kPasswordKeySize = 16;

    cBlowfish();
    ~cBlowfish();
    cBlowfish(const cBlowfish&) = delete;
    cBlowfish& operator=(const cBlowfish&) = delete;

    /// The published key schedule from `length` key bytes (1 to 72; other lengths are refused
    /// with a report and leave the previous key in place).
    bool InitialiseBlowfish(const UBYTE* key, SWORD length);
    /// The key schedule from the SMTP password key (`SmtpPasswordKey`).
    void InitBlowfish();
    /// One 8-byte block from `in` to `out` (different buffers); true enciphers, false deciphers.
    void Blowfish_ECB(const UBYTE* in, UBYTE* out, bool encipher) const;
    /// 256 bytes as 32 independent blocks.
    void Blowfish_ECB256(const UBYTE* in, UBYTE* out, bool encipher) const;

private:
    struct sKeyState;
    std::unique_ptr<sKeyState> mState;
};

/// The settings key that holds the SMTP password key as 32 hexadecimal digits. The editor and the
/// unit must hold the same value; without a setting both use the program's default.
extern const char* const kSmtpPasswordKeySetting;

/// The 16-byte SMTP password key: the setting when it holds 32 hexadecimal digits, else (with a
/// report that never shows the stored text) the program's default. Any thread.
std::array<UBYTE, cBlowfish::kPasswordKeySize> SmtpPasswordKey();

/// The password block for `password`: its UTF-8 bytes (at most 255 kept, a multi-byte character
/// never split), a zero byte, random filler up to byte 254, zero at 255, enciphered. Any thread.
std::array<UBYTE, cBlowfish::kPasswordBlockSize> EncipherSmtpPassword(const QString& password);

/// The block of the empty password without filler: the encipherment of 256 zero bytes.
std::array<UBYTE, cBlowfish::kPasswordBlockSize> EmptySmtpPasswordBlock();

/// The password a block holds: deciphered, the bytes before the first zero, as UTF-8.
QString DecipherSmtpPassword(const UBYTE* block);
