#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QVector>

class cVNNetMessage;

/// The settings of the unit's e-mail notification in battery-backed memory: five cells allocated
/// in this order by the notification manager, framed by the two sentinels.
namespace nEmailSettingsCells {
constexpr UWORD kStartSentinel = 14876;
constexpr int kStartSentinelSize = 2;
constexpr int kProfileSize = 1284;
constexpr int kReceiverSize = 512;
/// 0 none, 1 errors only, 2 errors and notifications, 3 all.
constexpr int kLevelSize = 1;
constexpr UWORD kEndSentinel = 19937;
constexpr int kEndSentinelSize = 2;
} // namespace nEmailSettingsCells

/// One mail recipient, 512 bytes: address then name, each NUL-terminated within 256 bytes.
struct sRecipient
{
    static constexpr int kFieldSize = 256;

    char mAddress[kFieldSize] = {};
    char mName[kFieldSize] = {};

    /// Copies cut to 255 bytes, never inside a UTF-8 character.
    void SetAddress(const char* address);
    void SetName(const char* name);
};
static_assert(sizeof(sRecipient) == nEmailSettingsCells::kReceiverSize, "sRecipient is a stored 512-byte record");

/// The SMTP connection profile: a plain record of 1284 bytes, copied by value into mail requests,
/// stored byte for byte in battery-backed memory and carried in two packed forms. The password
/// exists here only enciphered (`Blowfish.h`). No thread of its own; a copy per user.
class cEmailConnectionProfile
{
public:
    static constexpr int kFieldSize = 256;
    static constexpr int kPasswordBlockSize = 256;
    static constexpr int kImageSize = nEmailSettingsCells::kProfileSize;
    /// Stored image offsets.
    static constexpr int kServerOffset = 0;
    static constexpr int kPortOffset = 256;
    static constexpr int kLoginOffset = 258;
    static constexpr int kPasswordOffset = 514;
    static constexpr int kConnectionTypeOffset = 770;
    static constexpr int kAuthMethodOffset = 771;
    static constexpr int kSenderAddressOffset = 772;
    static constexpr int kSenderNameOffset = 1028;
    static constexpr UWORD kDefaultPort = 465;

    /// The default profile: empty texts, port 465, TCP, AUTH PLAIN, the empty password's block.
    cEmailConnectionProfile();
    /// Texts are cut to 255 bytes (never inside a UTF-8 character); a null `passwordBlock` means
    /// the empty password's block, else its 256 bytes are copied whole.
    cEmailConnectionProfile(const char* server, UWORD port, const char* login, const UBYTE* passwordBlock,
                            const char* senderAddress, const char* senderName, UBYTE connectionType, UBYTE authMethod);
    cEmailConnectionProfile(const cEmailConnectionProfile& other) = default;
    cEmailConnectionProfile& operator=(const cEmailConnectionProfile& other) = default;

    const char* GetSMTPServer() const { return mServer; }
    UWORD GetPort() const { return UWORD(mPort[0] | (mPort[1] << 8)); }
    const char* GetLoginName() const { return mLogin; }
    const UBYTE* GetPasswordBlock() const { return mPasswordBlock; }
    UBYTE GetConnectionType() const { return mConnectionType; }
    UBYTE GetAuthMethod() const { return mAuthMethod; }
    const char* GetSenderAddress() const { return mSenderAddress; }
    const char* GetSenderName() const { return mSenderName; }

    void SetSMTPServer(const char* server);
    void SetPort(UWORD port);
    void SetLoginName(const char* login);
    void SetPasswordBlock(const UBYTE* block);
    void SetConnectionType(UBYTE type) { mConnectionType = type; }
    void SetAuthMethod(UBYTE method) { mAuthMethod = method; }
    void SetSenderAddress(const char* address);
    void SetSenderName(const char* name);

    /// The 256 bytes of the password block, still enciphered.
    QVector<UBYTE> GetSMTPServerPasswordQVector() const;

    /// The stored image, byte for byte (port least significant byte first).
    void WriteImage(UBYTE* image) const;
    /// From a stored image; a text field without its NUL is cut at byte 255.
    void ReadImage(const UBYTE* image);

    UWORD GetConnectionProfileWithoutPasswordMessageSize() const;
    UWORD GetConnectionProfileMessageSize() const;

    /// Write the packed form at `position` and advance it; false (with a report, nothing
    /// written) when the message is too short.
    bool PackConnectionProfileWithoutPasswordMessage(cVNNetMessage& message, int& position) const;
    bool PackConnectionProfileMessage(cVNNetMessage& message, int& position) const;
    /// Read a peer's packed form at `position` and advance it. A string that does not end within
    /// 255 bytes inside the message, or a form that does not fit, fails with a report: the record
    /// and `position` keep what they held. The form without password keeps the record's block.
    bool UnPackConnectionProfileWithoutPasswordMessage(const cVNNetMessage& message, int& position);
    bool UnPackConnectionProfileMessage(const cVNNetMessage& message, int& position);

private:
    bool Pack(cVNNetMessage& message, int& position, bool withPassword) const;
    bool UnPack(const cVNNetMessage& message, int& position, bool withPassword);

    char mServer[kFieldSize] = {};
    UBYTE mPort[2] = {};
    char mLogin[kFieldSize] = {};
    UBYTE mPasswordBlock[kPasswordBlockSize] = {};
    UBYTE mConnectionType = 0;
    UBYTE mAuthMethod = 0;
    char mSenderAddress[kFieldSize] = {};
    char mSenderName[kFieldSize] = {};
};
static_assert(sizeof(cEmailConnectionProfile) == cEmailConnectionProfile::kImageSize,
              "the profile is a stored 1284-byte record");
