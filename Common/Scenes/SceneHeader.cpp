/*
 * Turns a scene's two texts and seven flags into three layouts and back: a fixed-size message, a
 * compact bulk form and a versioned stream block. The fixed layouts share PutTexts and PutFlags
 * for writing and FieldText for reading; the bulk form packs the texts at their own length, each
 * ended by a NUL. UnpackVNNetMessage builds on the limited reader, then fills in the flags which
 * that one clears. The message readers check sizes before they change the header, while the stream
 * reader keeps the fields that arrived before a failure.
 */
#include "Common/Scenes/SceneHeader.h"

#include "AES-Standards/Convert.h"
#include "Common/Scenes/SceneStreamIO.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QIODevice>

#include <algorithm>
#include <cstring>

namespace {

// The stream body (after the version byte).
constexpr int kStreamDescriptionOffset = cSceneHeader::kMaxNameLength;
// In the stream body the name is at 0, the description at 20, the flags at 320 to 326 and the
// sentinel at 327.
constexpr int kStreamFlagsOffset = kStreamDescriptionOffset + cSceneHeader::kMaxDescriptionLength;
static_assert(kStreamFlagsOffset + cSceneHeader::kNumberOfFlags + 1 == cSceneHeader::kStreamBodyLength, "");

// The network form: each text in a field one longer than the text, so that its NUL always fits.
constexpr int kMessageDescriptionOffset = cSceneHeader::kMaxNameLength + 1;
// In the message the name is at 0, the description at 21 and the flags at 322 to 328.
constexpr int kMessageFlagsOffset = kMessageDescriptionOffset + cSceneHeader::kMaxDescriptionLength + 1;
static_assert(kMessageFlagsOffset + cSceneHeader::kNumberOfFlags == cSceneHeader::kMessageLength, "");

// This is the byte order of the flags in every form written. PutFlags and the bulk methods walk
// the table, while UnpackVNNetMessage indexes by eFlag value, so table and enum must agree.
constexpr cSceneHeader::eFlag kAllFlags[] = {cSceneHeader::LOCKED,
                                             cSceneHeader::HAS_DATA,
                                             cSceneHeader::ANY_FILTERS_SET,
                                             cSceneHeader::ALL_FILTERS_SET,
                                             cSceneHeader::HAS_EMBEDDED_RECALL,
                                             cSceneHeader::HAS_TRACK_PLAYBACK,
                                             cSceneHeader::HAS_EXTERNAL_CONTROL};
// The flags a version-1 block holds, in its order.
constexpr cSceneHeader::eFlag kVersion1Flags[] = {cSceneHeader::LOCKED, cSceneHeader::HAS_DATA,
                                                  cSceneHeader::ANY_FILTERS_SET, cSceneHeader::HAS_EMBEDDED_RECALL};

/// A text's bytes up to its first NUL: what every form carries of it.
size_t TextLength(const std::string& text)
{
    // A std::string can hold a NUL in the middle: five bytes whose third is NUL count as 2.
    const void* nul = std::memchr(text.data(), 0, text.size());
    return nul ? size_t(static_cast<const char*>(nul) - text.data()) : text.size();
}

/// The text of a field: up to its first NUL, or the whole field.
std::string FieldText(const UBYTE* field, size_t length)
{
    const void* nul = std::memchr(field, 0, length);
    const size_t size = nul ? size_t(static_cast<const UBYTE*>(nul) - field) : length;
    return std::string(reinterpret_cast<const char*>(field), size);
}

/// Writes both texts into their fields (already cleared), cut to their limits. A longer text never
/// reaches a writer in this system; should one, it is cut and reported rather than written over
/// the next field.
void PutTexts(const cSceneHeader& header, UBYTE* name, UBYTE* description)
{
    const size_t nameLength = TextLength(header.mName);
    const size_t descriptionLength = TextLength(header.mDescription);
    const size_t nameKept = std::min<size_t>(nameLength, cSceneHeader::kMaxNameLength);
    const size_t descriptionKept = std::min<size_t>(descriptionLength, cSceneHeader::kMaxDescriptionLength);
    const size_t excess = (nameLength - nameKept) + (descriptionLength - descriptionKept);
    if (excess != 0)
        DEBUG_ERR_TRACE("Unexpected SceneHeader Data length: %d", int(std::min<size_t>(excess, 0x7FFFFFFF)));
    // No NUL is written here; the cleared field supplies it. A 20-byte name fills its stream field
    // without one, and FieldText then takes the whole field.
    std::memcpy(name, header.mName.data(), nameKept);
    std::memcpy(description, header.mDescription.data(), descriptionKept);
}

void PutFlags(const cSceneHeader& header, UBYTE* out)
{
    for (cSceneHeader::eFlag flag : kAllFlags)
        *out++ = header.Flag(flag) ? 1 : 0;
}

} // namespace

// Flag() indexes this table by eFlag value, so the entries must keep the enum's order; a misplaced
// one would still compile and reach the wrong member.
bool cSceneHeader::*const cSceneHeader::kFlagMembers[kNumberOfFlags] = {&cSceneHeader::mLocked,
                                                                        &cSceneHeader::mHasData,
                                                                        &cSceneHeader::mAnyFiltersSet,
                                                                        &cSceneHeader::mAllFiltersSet,
                                                                        &cSceneHeader::mHasEmbeddedRecall,
                                                                        &cSceneHeader::mHasTrackPlayback,
                                                                        &cSceneHeader::mHasExternalControl};

bool cSceneHeader::operator==(const cSceneHeader& other) const
{
    // Whole strings are compared, so headers that differ only after a NUL are unequal although
    // their written forms match.
    if (mName != other.mName || mDescription != other.mDescription)
        return false;
    for (eFlag flag : kAllFlags)
        if (Flag(flag) != other.Flag(flag))
            return false;
    return true;
}

void cSceneHeader::CreateVNNetMessage(cVNNetMessage& message) const
{
    message.SetLength(kMessageLength);
    UBYTE* const out = message.GetDataBuffer();
    // PutTexts copies only text bytes, so without this no NUL would be sure to follow a text.
    std::memset(out, 0, kMessageLength);
    PutTexts(*this, out, out + kMessageDescriptionOffset);
    PutFlags(*this, out + kMessageFlagsOffset);
}

bool cSceneHeader::UnpackVNNetMessage(const cVNNetMessage& message)
{
    if (!UnpackVNNetMessageLimited(message))
        return false;
    // The limited reader has already checked the length, so flags 3 to 6, at bytes 325 to 328, are
    // inside the message. They must be read after that call, because it sets them to false.
    const UBYTE* const flags = message.GetDataBuffer() + kMessageFlagsOffset;
    for (int i = ALL_FILTERS_SET; i < kNumberOfFlags; ++i)
        Flag(eFlag(i)) = UBYTEToBool(flags[i]);
    return true;
}

bool cSceneHeader::UnpackVNNetMessageLimited(const cVNNetMessage& message)
{
    if (message.GetLength() < kMessageLength) {
        DEBUG_ERR_TRACE("Scene header message of %d bytes is shorter than %d", int(message.GetLength()),
                        int(kMessageLength));
        return false;
    }
    // A text without its NUL in the field is taken up to its limit, never into the next field.
    const UBYTE* const in = message.GetDataBuffer();
    mName = FieldText(in, kMaxNameLength);
    mDescription = FieldText(in + kMessageDescriptionOffset, kMaxDescriptionLength);
    for (int i = LOCKED; i <= ANY_FILTERS_SET; ++i)
        Flag(eFlag(i)) = UBYTEToBool(in[kMessageFlagsOffset + i]);
    for (int i = ALL_FILTERS_SET; i < kNumberOfFlags; ++i)
        Flag(eFlag(i)) = false;
    return true;
}

bool cSceneHeader::AppendBulkVNNetMessage(cVNNetMessage& message) const
{
    const size_t nameLength = TextLength(mName);
    const size_t descriptionLength = TextLength(mDescription);
    // "Act 1" with an empty description needs 5 + 1 + 0 + 1 + 7 = 14 bytes. Texts go in uncut
    // here, unlike in the fixed-size forms.
    const size_t size = nameLength + 1 + descriptionLength + 1 + kNumberOfFlags;
    // Comparing with the room left also ensures that size fits the UWORD passed to the append
    // below.
    if (size > size_t(cVNNetMessage::kMaxLength - message.GetLength())) {
        DEBUG_ERR_TRACE("cVNNetMessage::SetMinAppendCapacity exceeded maximum length for single message");
        return false;
    }
    std::string bulk;
    bulk.reserve(size);
    bulk.append(mName.data(), nameLength).push_back('\0');
    bulk.append(mDescription.data(), descriptionLength).push_back('\0');
    for (eFlag flag : kAllFlags)
        bulk.push_back(Flag(flag) ? '\1' : '\0');
    message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(bulk.data()), UWORD(size));
    return true;
}

bool cSceneHeader::UnpackBulkVNNetMessage(cVNNetMessage& message)
{
    const int length = message.GetLength();
    const int start = message.GetReadPosition();
    // Running out of data is the normal end of a loop over headers, so nothing is reported.
    if (start >= length)
        return false;
    const UBYTE* const data = message.GetDataBuffer();
    const UBYTE* const end = data + length;
    // The second search starts after the first NUL and may cover 0 bytes, which finds nothing.
    // Without a name NUL it is skipped, so the one test on descriptionEnd catches both cases.
    const auto* nameEnd = static_cast<const UBYTE*>(std::memchr(data + start, 0, size_t(length - start)));
    const auto* descriptionEnd =
        nameEnd ? static_cast<const UBYTE*>(std::memchr(nameEnd + 1, 0, size_t(end - (nameEnd + 1)))) : nullptr;
    if (!descriptionEnd || end - (descriptionEnd + 1) < kNumberOfFlags) {
        DEBUG_ERR_TRACE("Bulk scene header at %d of a %d-byte message is cut short", start, length);
        message.SetReadPosition(UWORD(length));
        return false;
    }
    // The header changes only from here on, once the whole form is known to be present. Read from
    // position 0, "Act 1" with an empty description has its NULs at 5 and 6, its flags at 7 to 13
    // and the next position at 14.
    mName.assign(reinterpret_cast<const char*>(data + start), size_t(nameEnd - (data + start)));
    mDescription.assign(reinterpret_cast<const char*>(nameEnd + 1), size_t(descriptionEnd - (nameEnd + 1)));
    const UBYTE* flags = descriptionEnd + 1;
    for (eFlag flag : kAllFlags)
        Flag(flag) = UBYTEToBool(*flags++);
    message.SetReadPosition(UWORD(flags - data));
    return true;
}

bool cSceneHeader::WriteStream(QIODevice& device) const
{
    // Cleared because PutTexts relies on it; version byte and body then go out in one write of 329
    // bytes.
    UBYTE block[1 + kStreamBodyLength] = {};
    block[0] = kStreamVersion;
    UBYTE* const body = block + 1;
    PutTexts(*this, body, body + kStreamDescriptionOffset);
    PutFlags(*this, body + kStreamFlagsOffset);
    body[kStreamBodyLength - 1] = kStreamSentinel;
    return device.write(reinterpret_cast<const char*>(block), sizeof block) == qint64(sizeof block);
}

bool cSceneHeader::ReadStream(QIODevice& device)
{
    const UBYTE version = nSceneStream::ReadByte(device);
    if (version != 1 && version != kStreamVersion) {
        DEBUG_ERR_TRACE("Invalid Scene Header Version: %d", version);
        return false;
    }
    const bool current = version == kStreamVersion;
    // A version 1 body holds four flags: 320 + 4 + 1 = 325 bytes. Its fourth is
    // HAS_EMBEDDED_RECALL, not flag 3, so the bytes must be assigned through the version's table
    // rather than by index.
    const int bodyLength = current ? kStreamBodyLength : kVersion1BodyLength;
    const cSceneHeader::eFlag* const flags = current ? kAllFlags : kVersion1Flags;
    const int flagCount = current ? kNumberOfFlags : int(sizeof kVersion1Flags / sizeof kVersion1Flags[0]);

    UBYTE body[kStreamBodyLength] = {};
    const int got = int(nSceneStream::ReadUpTo(device, body, bodyLength));

    // Each field only when all its bytes arrived: a stream cut short keeps what it did not bring.
    if (got >= kStreamDescriptionOffset)
        mName = FieldText(body, kMaxNameLength);
    if (got >= kStreamFlagsOffset)
        mDescription = FieldText(body + kStreamDescriptionOffset, kMaxDescriptionLength);
    // When 322 bytes arrived, the first two flags are set and the others keep their values.
    for (int i = 0; i < flagCount && kStreamFlagsOffset + i < got; ++i)
        Flag(flags[i]) = UBYTEToBool(body[kStreamFlagsOffset + i]);

    // Tested before the sentinel, because in a body cut short that byte is only the initial zero.
    if (got < bodyLength) {
        DEBUG_ERR_TRACE("Truncated SceneHeader Required %d Actual %d", bodyLength, got);
        return false;
    }
    // The sentinel follows the last flag, at index 327 in version 2 and 324 in version 1.
    const UBYTE sentinel = body[kStreamFlagsOffset + flagCount];
    if (sentinel != kStreamSentinel) {
        DEBUG_ERR_TRACE("Unexpected SceneHeader Data sentinel: %d", sentinel);
        return false;
    }
    return true;
}

QIODevice& operator<<(QIODevice& device, const cSceneHeader& header)
{
    // The operator returns the device for chaining and drops the result; a caller that must know
    // of a short write calls WriteStream itself.
    header.WriteStream(device);
    return device;
}

QIODevice& operator>>(QIODevice& device, cSceneHeader& header)
{
    header.ReadStream(device);
    return device;
}
