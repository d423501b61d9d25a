#pragma once

#include "VNNet/Core/VNTypes.h"

#include <array>

class QString;

/// The one password hash of the whole system: every login (the editor's, its administrator
/// confirmations, the unit's update and external-control logins) hashes what was typed with it
/// and compares the result with a stored hash; a password itself is never stored or sent. No
/// state; any thread.
///
/// The function: the first four bytes, read big-endian, of the SHA-256 digest (FIPS 180-4) of
/// exactly the 16 password bytes. It is fixed for good: profile files and the hashes a unit
/// stores only match between builds that use the same function. A 32-bit value cannot resist a
/// search of all passwords; the hash keeps passwords out of files and messages, nothing more.
///
/// The 16 bytes are one byte per character of the first 16 characters, padded with spaces, so
/// the empty password hashes as sixteen spaces.
class cEncryption
{
public:
    static constexpr int kPasswordLength = 16;
    using tPasswordBytes = std::array<unsigned char, kPasswordLength>;

    /// The hash of exactly kPasswordLength bytes at password. Usable in constant expressions.
    static constexpr ULONG EncryptPassword(const unsigned char* password);

    /// The editor's form of a typed password: its first 16 characters, a character above 255
    /// becoming byte 0, padded with spaces.
    static tPasswordBytes PasswordBytes(const QString& password);
    /// EncryptPassword of PasswordBytes(password).
    static ULONG EncryptPasswordText(const QString& password);

private:
    static constexpr ULONG RotateRight(ULONG value, int bits) { return (value >> bits) | (value << (32 - bits)); }

    static constexpr ULONG kRoundConstants[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    static constexpr ULONG kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
};

constexpr ULONG cEncryption::EncryptPassword(const unsigned char* password)
{
    // Sixteen bytes fit one SHA-256 block: the bytes, the 0x80 marker, zeros and the bit
    // length (128) in the last eight bytes.
    ULONG w[64] = {};
    for (int i = 0; i < 4; ++i)
        w[i] = ULONG(password[4 * i]) << 24 | ULONG(password[4 * i + 1]) << 16 | ULONG(password[4 * i + 2]) << 8 |
               ULONG(password[4 * i + 3]);
    w[4] = 0x80000000;
    w[15] = 8 * kPasswordLength;
    for (int i = 16; i < 64; ++i) {
        const ULONG s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const ULONG s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    ULONG a = kInitialState[0], b = kInitialState[1], c = kInitialState[2], d = kInitialState[3];
    ULONG e = kInitialState[4], f = kInitialState[5], g = kInitialState[6], h = kInitialState[7];
    for (int i = 0; i < 64; ++i) {
        const ULONG s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        const ULONG choice = (e & f) ^ (~e & g);
        const ULONG t1 = h + s1 + choice + kRoundConstants[i] + w[i];
        const ULONG s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        const ULONG majority = (a & b) ^ (a & c) ^ (b & c);
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + s0 + majority;
    }
    // Only the first word of the digest is kept.
    return kInitialState[0] + a;
}
