/*
 * Holds one SMTP profile in fixed-size fields and converts it between the fixed-offset stored
 * image and a packed message form, with or without the password block. The setters pass each text
 * through CopyTextField, which keeps it terminated. The public packing calls differ only in the
 * flag they give Pack or UnPack. These two must agree on one field order: server, port, connection
 * type, authentication method, login, sender address, sender name, then the optional password
 * block, which passes through as 256 bytes and is never deciphered here.
 */
#include "UnitFirmware/Core/Email/EmailConnectionProfile.h"

#include "UnitFirmware/Core/Email/Blowfish.h"
#include "UnitFirmware/Core/Email/Utf8Cut.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kTextFieldSize = cEmailConnectionProfile::kFieldSize;

void CopyTextField(char* field, const char* text)
{
    // Clearing the whole field first supplies the terminating NUL and leaves no tail of a longer
    // earlier text in the stored image. A null text therefore becomes an empty one.
    std::memset(field, 0, kTextFieldSize);
    if (text == nullptr)
        return;
    // The limit of 255 bytes keeps the last byte of the field zero.
    const std::size_t length = Utf8CutLength(text, std::strlen(text), kTextFieldSize - 1);
    std::memcpy(field, text, length);
}

// The length of a field's text: at most 255, whatever the field holds.
std::size_t FieldLength(const char* field)
{
    return ::strnlen(field, kTextFieldSize - 1);
}

// Does not check the room in `out`: Pack compares the full size with the message length before the
// first call. The size functions use the same FieldLength, so both count the same bytes.
void PackText(UBYTE* out, int& at, const char* field)
{
    const std::size_t length = FieldLength(field);
    std::memcpy(out + at, field, length);
    at += int(length);
    out[at++] = 0;
}

// A peer's string at `at`: its NUL must lie inside the message and within 256 bytes (255 of
// text), else false.
bool UnpackText(const UBYTE* data, int length, int& at, char* field)
{
    // The search covers the rest of the message but no more than one field. With 10 bytes left the
    // NUL must be among those 10; with 1000 left it must be among the first 256.
    const int available = std::min(length - at, kTextFieldSize);
    if (available <= 0)
        return false;
    const void* nul = std::memchr(data + at, 0, std::size_t(available));
    if (nul == nullptr)
        return false;
    const int textLength = int(static_cast<const UBYTE*>(nul) - (data + at));
    // The text is at most 255 bytes long, so after this clearing at least one zero byte remains
    // behind it.
    std::memset(field, 0, kTextFieldSize);
    std::memcpy(field, data + at, std::size_t(textLength));
    // Steps over the text and its NUL to the next item; a failed call leaves `at` unchanged.
    at += textLength + 1;
    return true;
}

} // namespace

void sRecipient::SetAddress(const char* address)
{
    CopyTextField(mAddress, address);
}

void sRecipient::SetName(const char* name)
{
    CopyTextField(mName, name);
}

// The null password block makes the constructor below store the enciphered empty password, so
// deciphering the default profile's block yields an empty text.
cEmailConnectionProfile::cEmailConnectionProfile()
    : cEmailConnectionProfile("", kDefaultPort, "", nullptr, "", "", 0, 0)
{
}

cEmailConnectionProfile::cEmailConnectionProfile(const char* server, UWORD port, const char* login,
                                                 const UBYTE* passwordBlock, const char* senderAddress,
                                                 const char* senderName, UBYTE connectionType, UBYTE authMethod)
    : mConnectionType(connectionType)
    , mAuthMethod(authMethod)
{
    SetSMTPServer(server);
    SetPort(port);
    SetLoginName(login);
    if (passwordBlock != nullptr)
        SetPasswordBlock(passwordBlock);
    else
        SetPasswordBlock(EmptySmtpPasswordBlock().data());
    SetSenderAddress(senderAddress);
    SetSenderName(senderName);
}

void cEmailConnectionProfile::SetSMTPServer(const char* server)
{
    CopyTextField(mServer, server);
}

void cEmailConnectionProfile::SetPort(UWORD port)
{
    // Kept as two single bytes, low byte first, so that the stored order does not depend on the
    // processor and the record needs no alignment padding. Port 465 is 0x01D1 and is held as 0xD1,
    // 0x01.
    mPort[0] = UBYTE(port & 0xFF);
    mPort[1] = UBYTE(port >> 8);
}

void cEmailConnectionProfile::SetLoginName(const char* login)
{
    CopyTextField(mLogin, login);
}

void cEmailConnectionProfile::SetPasswordBlock(const UBYTE* block)
{
    std::memcpy(mPasswordBlock, block, kPasswordBlockSize);
}

void cEmailConnectionProfile::SetSenderAddress(const char* address)
{
    CopyTextField(mSenderAddress, address);
}

void cEmailConnectionProfile::SetSenderName(const char* name)
{
    CopyTextField(mSenderName, name);
}

QVector<UBYTE> cEmailConnectionProfile::GetSMTPServerPasswordQVector() const
{
    QVector<UBYTE> block(kPasswordBlockSize);
    std::memcpy(block.data(), mPasswordBlock, kPasswordBlockSize);
    return block;
}

void cEmailConnectionProfile::WriteImage(UBYTE* image) const
{
    // `image` must have room for all kImageSize bytes. Whole fields are copied, not just their
    // texts, so each value stays at its fixed offset.
    std::memcpy(image + kServerOffset, mServer, kFieldSize);
    image[kPortOffset] = mPort[0];
    image[kPortOffset + 1] = mPort[1];
    std::memcpy(image + kLoginOffset, mLogin, kFieldSize);
    std::memcpy(image + kPasswordOffset, mPasswordBlock, kPasswordBlockSize);
    image[kConnectionTypeOffset] = mConnectionType;
    image[kAuthMethodOffset] = mAuthMethod;
    std::memcpy(image + kSenderAddressOffset, mSenderAddress, kFieldSize);
    std::memcpy(image + kSenderNameOffset, mSenderName, kFieldSize);
}

void cEmailConnectionProfile::ReadImage(const UBYTE* image)
{
    std::memcpy(mServer, image + kServerOffset, kFieldSize);
    mPort[0] = image[kPortOffset];
    mPort[1] = image[kPortOffset + 1];
    std::memcpy(mLogin, image + kLoginOffset, kFieldSize);
    std::memcpy(mPasswordBlock, image + kPasswordOffset, kPasswordBlockSize);
    mConnectionType = image[kConnectionTypeOffset];
    mAuthMethod = image[kAuthMethodOffset];
    std::memcpy(mSenderAddress, image + kSenderAddressOffset, kFieldSize);
    std::memcpy(mSenderName, image + kSenderNameOffset, kFieldSize);
    // Damaged memory must not leave a text without its end.
    for (char* field : {mServer, mLogin, mSenderAddress, mSenderName})
        field[kFieldSize - 1] = 0;
}

UWORD cEmailConnectionProfile::GetConnectionProfileWithoutPasswordMessageSize() const
{
    // The 8 extra bytes are the four NULs, two port bytes, the connection type and the
    // authentication method.
    return UWORD(FieldLength(mServer) + FieldLength(mLogin) + FieldLength(mSenderAddress) + FieldLength(mSenderName) +
                 8);
}

UWORD cEmailConnectionProfile::GetConnectionProfileMessageSize() const
{
    // With four texts of 255 bytes this is 1020 + 8 + 256 = 1284, well within a UWORD.
    return UWORD(GetConnectionProfileWithoutPasswordMessageSize() + kPasswordBlockSize);
}

bool cEmailConnectionProfile::PackConnectionProfileWithoutPasswordMessage(cVNNetMessage& message, int& position) const
{
    return Pack(message, position, false);
}

bool cEmailConnectionProfile::PackConnectionProfileMessage(cVNNetMessage& message, int& position) const
{
    return Pack(message, position, true);
}

bool cEmailConnectionProfile::UnPackConnectionProfileWithoutPasswordMessage(const cVNNetMessage& message, int& position)
{
    return UnPack(message, position, false);
}

bool cEmailConnectionProfile::UnPackConnectionProfileMessage(const cVNNetMessage& message, int& position)
{
    return UnPack(message, position, true);
}

bool cEmailConnectionProfile::Pack(cVNNetMessage& message, int& position, bool withPassword) const
{
    const int size =
        withPassword ? GetConnectionProfileMessageSize() : GetConnectionProfileWithoutPasswordMessageSize();
    // The caller must have set the message length before packing. The subtraction is done in int:
    // a form of 264 bytes in a message of 100 gives -164, so even position 0 is refused.
    if (position < 0 || position > int(message.GetLength()) - size) {
        DEBUG_ERR_TRACE("E-mail profile of %d bytes does not fit a message of %d bytes at %d", size,
                        int(message.GetLength()), position);
        return false;
    }
    UBYTE* out = message.GetDataBuffer();
    int at = position;
    PackText(out, at, mServer);
    const UWORD port = GetPort();
    // The message carries the port high byte first, the reverse of the stored record; UnPack reads
    // it in the same order.
    out[at++] = UBYTE(port >> 8);
    out[at++] = UBYTE(port & 0xFF);
    out[at++] = mConnectionType;
    out[at++] = mAuthMethod;
    PackText(out, at, mLogin);
    PackText(out, at, mSenderAddress);
    PackText(out, at, mSenderName);
    if (withPassword) {
        std::memcpy(out + at, mPasswordBlock, kPasswordBlockSize);
        at += kPasswordBlockSize;
    }
    position = at;
    return true;
}

bool cEmailConnectionProfile::UnPack(const cVNNetMessage& message, int& position, bool withPassword)
{
    const UBYTE* data = message.GetDataBuffer();
    const int length = message.GetLength();
    // Parsed into a copy: a damaged form must leave this record as it was.
    cEmailConnectionProfile parsed(*this);
    // `position` itself moves only at the end, so a caller can still report or retry from the old
    // place after a failure.
    int at = position;
    // After the server text, the port, connection type and authentication method need 4 more
    // bytes; checking them here covers the four direct reads below.
    bool ok = at >= 0 && data != nullptr && UnpackText(data, length, at, parsed.mServer) && length - at >= 4;
    if (ok) {
        parsed.SetPort(UWORD((data[at] << 8) | data[at + 1]));
        parsed.mConnectionType = data[at + 2];
        parsed.mAuthMethod = data[at + 3];
        at += 4;
        // Each call starts where the one before it left `at`, so the order of the operands is the
        // order of the fields. The first failure stops the rest.
        ok = UnpackText(data, length, at, parsed.mLogin) && UnpackText(data, length, at, parsed.mSenderAddress) &&
             UnpackText(data, length, at, parsed.mSenderName);
    }
    if (ok && withPassword) {
        // Without this check a message that ends after the sender name would have its password
        // block read from beyond the payload.
        ok = length - at >= kPasswordBlockSize;
        if (ok) {
            std::memcpy(parsed.mPasswordBlock, data + at, kPasswordBlockSize);
            at += kPasswordBlockSize;
        }
    }
    if (!ok) {
        DEBUG_ERR_TRACE("Damaged e-mail profile in a message of %d bytes at %d: refused", length, position);
        return false;
    }
    *this = parsed;
    position = at;
    return true;
}
