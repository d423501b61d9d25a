#pragma once

#include "VNNet/Core/VNTypes.h"

#include <string>

class QIODevice;
class cVNNetMessage;

/// A scene's header: its name, description and seven status flags, with the stream block, the
/// 329-byte network form and the bulk form that carries many headers in one message. Plain value,
/// copied freely; used on its owner's thread.
///
/// Texts are 8-bit strings (the editor reads them as UTF-8) of at most kMaxNameLength and
/// kMaxDescriptionLength bytes; every form holds a text up to its first NUL. The fixed-size forms
/// cut a longer text, with a report, so that no reader misparses them.
class cSceneHeader
{
public:
    static constexpr int kMaxNameLength = 20;
    static constexpr int kMaxDescriptionLength = 300;
    static constexpr int kNumberOfFlags = 7;
    static constexpr UBYTE kStreamVersion = 2;
    static constexpr UBYTE kStreamSentinel = 0x3B;
    /// Bytes after the version byte: version 2 (written) and version 1 (read only).
    static constexpr int kStreamBodyLength = 328;
    static constexpr int kVersion1BodyLength = 325;
    static constexpr UWORD kMessageLength = 329;

    /// The flags in the order every form carries them.
    enum eFlag
    {
        LOCKED,
        HAS_DATA,
        ANY_FILTERS_SET,
        ALL_FILTERS_SET,
        HAS_EMBEDDED_RECALL,
        HAS_TRACK_PLAYBACK,
        HAS_EXTERNAL_CONTROL
    };

    /// Empty texts; every flag clear but the two filter flags (a new filter block is all set).
    void Reset() { *this = cSceneHeader(); }

    bool& Flag(eFlag flag) { return this->*kFlagMembers[flag]; }
    bool Flag(eFlag flag) const { return this->*kFlagMembers[flag]; }

    /// Replaces the message's payload with the 329-byte form (name in 21 bytes, description in
    /// 301, the flags at 322); bytes after a text's NUL are cleared.
    void CreateVNNetMessage(cVNNetMessage& message) const;
    /// Reads the 329-byte form. False, reported, with the header unchanged, when the message is
    /// shorter.
    bool UnpackVNNetMessage(const cVNNetMessage& message);
    /// As UnpackVNNetMessage, taking only the texts and flags 0 to 2; flags 3 to 6 become false.
    bool UnpackVNNetMessageLimited(const cVNNetMessage& message);
    /// Appends name, NUL, description, NUL and the seven flags. False, reported, with nothing
    /// appended, when the message would pass 65,535 bytes.
    bool AppendBulkVNNetMessage(cVNNetMessage& message) const;
    /// Reads one bulk form at the read position and moves past it. False, with the header
    /// unchanged, at the end of the data; also, reported, for a form cut short (the read position
    /// then moves to the end, so that a caller's loop ends).
    bool UnpackBulkVNNetMessage(cVNNetMessage& message);

    /// The header block of a scene stream: version 2, the body and the sentinel. False when the
    /// device took less.
    bool WriteStream(QIODevice& device) const;
    /// Reads versions 1 and 2 (version 1 leaves flags 3, 5 and 6 as they were). False, reported,
    /// for an unknown version (only its byte read, header unchanged), a wrong sentinel (fields as
    /// read) or a stream ending inside the block (fields from the bytes that arrived).
    bool ReadStream(QIODevice& device);

    bool operator==(const cSceneHeader& other) const;
    bool operator!=(const cSceneHeader& other) const { return !(*this == other); }

    std::string mName;
    std::string mDescription;
    bool mLocked = false;
    bool mHasData = false;
    bool mAnyFiltersSet = true;
    bool mAllFiltersSet = true;
    bool mHasEmbeddedRecall = false;
    bool mHasTrackPlayback = false;
    bool mHasExternalControl = false;

private:
    static bool cSceneHeader::*const kFlagMembers[kNumberOfFlags];
};

QIODevice& operator<<(QIODevice& device, const cSceneHeader& header);
QIODevice& operator>>(QIODevice& device, cSceneHeader& header);
