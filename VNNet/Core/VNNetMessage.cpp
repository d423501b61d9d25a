/*
 * Stores a message payload in one buffer, which the message either owns or borrows, and tracks its
 * used length, capacity and read position. Resizing goes through one replacement step that copies
 * what must survive before the old buffer is released. Text travels as NUL-terminated UTF-8: it is
 * written at an offset inside the existing payload or appended, and read back at an offset or in
 * sequence from the read position. A missing terminator yields empty text rather than a read past
 * the payload.
 */
#include "VNNet/Core/VNNetMessage.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QString>

#include <algorithm>
#include <cstring>

namespace {

const char kEmptyText[] = "";

// Text is cut at its first embedded NUL, because readers stop there and would take the remainder
// for the next string. For example "ab", NUL, "cd" becomes "ab", three bytes once terminated.
QByteArray PayloadUtf8(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    const int nul = utf8.indexOf('\0');
    if (nul >= 0)
        utf8.truncate(nul);
    return utf8;
}

} // namespace

const char* VNNetMethodName(UWORD method)
{
    static const char* const kNames[] = {"M_INVALID_MESSAGE",
                                         "M_REG_TICK",
                                         "M_REPLY_OK",
                                         "M_REPLY_FAIL",
                                         "M_REG_FIND_OBJECT",
                                         "M_TEST_PRINT_REGISTRY",
                                         "M_OBJECT_ADD_TO_INFORM_LIST",
                                         "M_OBJECT_REMOVE_FROM_INFORM_LIST",
                                         "M_OBJECT_ADD_TO_DELETE_LIST",
                                         "M_OBJECT_DELETED",
                                         "M_ALL_SET_CURRENT_STORE",
                                         "M_ALL_GET_CURRENT_STORE",
                                         "M_ALL_COPY_DEFAULT_TO_CURRENT_STORE",
                                         "M_OBJECT_REMOVE_FROM_DELETE_LIST",
                                         "M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED",
                                         "M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE",
                                         "M_REG_TOCK",
                                         "M_TEST_PRINT_MESS_POOLS",
                                         "M_CURRENT_STORE_TRACKING_CHANGES",
                                         "M_ALL_RELATIVE_UPDATE_CURRENT_STORE",
                                         "M_ALL_SET_CURRENT_STORE_EXTRACT_FILTERS",
                                         "M_ALL_GET_CURRENT_STORE_WITH_FILTERS",
                                         "M_REG_DO_WORK"};
    // Ties the table's size to the framework method range, so a method added without a name fails
    // to build. The order is not checked: each name must stand at its method's number.
    static_assert(sizeof kNames / sizeof kNames[0] == M_LAST_FRAMEWORK_METHOD + 1);
    if (method <= M_LAST_FRAMEWORK_METHOD)
        return kNames[method];
    if (method < NON_PARAMETER_BASE)
        return "unspecified base method";
    if (method < PARAMETER_BASE)
        return "NON_PARAMETER_BASE method";
    return "PARAMETER_BASE method";
}

cVNNetMessage::cVNNetMessage(UWORD length)
{
    if (length != 0) {
        mData = new UBYTE[length];
        mLength = mCapacity = length;
    }
}

// The copy gets a buffer of its own, sized to the bytes in use rather than to the other's
// capacity.
cVNNetMessage::cVNNetMessage(const cVNNetMessage& other)
    : mLength(other.mLength)
    , mCapacity(other.mLength)
    , mConnectionId(other.mConnectionId)
    , mDestination(other.mDestination)
    , mSource(other.mSource)
    , mMethod(other.mMethod)
{
    if (mLength != 0) {
        mData = new UBYTE[mLength];
        std::memcpy(mData, other.mData, mLength);
    }
}

cVNNetMessage& cVNNetMessage::operator=(const cVNNetMessage& other)
{
    if (this == &other)
        return *this;
    mConnectionId = other.mConnectionId;
    mDestination = other.mDestination;
    mSource = other.mSource;
    mMethod = other.mMethod;
    // Storage that is large enough is reused, borrowed storage included. Otherwise the message
    // moves to a new buffer that it owns.
    if (mCapacity < other.mLength) {
        FreeData();
        mData = new UBYTE[other.mLength];
        mOwnsData = true;
        mCapacity = other.mLength;
    }
    mLength = other.mLength;
    if (mLength != 0)
        std::memcpy(mData, other.mData, mLength);
    return *this;
}

cVNNetMessage::~cVNNetMessage()
{
    FreeData();
}

// The message takes ownership of the buffer, which must therefore come from new UBYTE[] like those
// allocated here. With freeCurrent false the previous buffer is not released, so someone else must
// hold it.
void cVNNetMessage::OverrideDataBuffer(UBYTE* buffer, UWORD length, bool freeCurrent)
{
    if (freeCurrent)
        FreeData();
    mData = buffer;
    mOwnsData = true;
    mLength = mCapacity = length;
    mReadPosition = 0;
}

// bytesToKeep may exceed neither the new capacity nor the bytes held now. The length is left to
// the caller.
void cVNNetMessage::ReplaceBuffer(UWORD capacity, UWORD bytesToKeep)
{
    UBYTE* buffer = capacity ? new UBYTE[capacity] : nullptr;
    if (bytesToKeep != 0)
        std::memcpy(buffer, mData, bytesToKeep);
    FreeData();
    mData = buffer;
    mOwnsData = true;
    mCapacity = capacity;
}

// The storage stays the lender's and must outlast its use here. No payload is copied into it: the
// length is kept but clipped, so 300 bytes over a capacity of 256 become 256.
void cVNNetMessage::BorrowBuffer(UBYTE* storage, UWORD capacity)
{
    if (mData != storage) {
        FreeData();
        mData = storage;
    }
    mOwnsData = false;
    mCapacity = capacity;
    mLength = std::min(mLength, capacity);
    mReadPosition = 0;
}

UWORD cVNNetMessage::SetLength(UWORD length)
{
    // Growing past the capacity discards the old payload; ExtendLength is the variant that keeps
    // it.
    if (mCapacity < length)
        ReplaceBuffer(length, 0);
    mLength = length;
    return length;
}

void cVNNetMessage::SetMinCapacity(UWORD capacity)
{
    if (mCapacity < capacity)
        ReplaceBuffer(capacity, mLength);
}

void cVNNetMessage::ReportLengthLimit()
{
    DEBUG_ERR_TRACE("cVNNetMessage::SetMinAppendCapacity exceeded maximum length for single message");
}

bool cVNNetMessage::SetMinAppendCapacity(UWORD n)
{
    // Added up in the wider ULONG, since a UWORD sum could wrap round and slip under the limit.
    const ULONG needed = ULONG(mLength) + n;
    if (needed > kMaxLength) {
        ReportLengthLimit();
        return false;
    }
    if (mCapacity < needed)
        ReplaceBuffer(UWORD(needed), mLength);
    return true;
}

bool cVNNetMessage::ExtendLength(UWORD length)
{
    if (mCapacity < length) {
        // Spare room keeps a run of small extensions from reallocating each time: capacity 100
        // asked for 101 grows to 132, and 200 asked for 201 grows to 250. A larger request is
        // taken as it is.
        ULONG capacity = mCapacity > 127 ? mCapacity + mCapacity / 4 : mCapacity + 32;
        capacity = std::min<ULONG>(std::max<ULONG>(capacity, length), kMaxLength);
        ReplaceBuffer(UWORD(capacity), mLength);
    }
    mLength = length;
    return length != 0;
}

bool cVNNetMessage::ReportWriteOutside(int offset, int size) const
{
    DEBUG_ERR_TRACE("cVNNetMessage: write of %d bytes at offset %d outside a payload of %u bytes", size, offset,
                    unsigned(mLength));
    return false;
}

void cVNNetMessage::SetDataBufferString(const char* text, int offset)
{
    const int size = int(std::strlen(text)) + 1;
    if (CheckWrite(offset, size))
        std::memcpy(mData + offset, text, size_t(size));
}

void cVNNetMessage::SetDataBufferQString(const QString& text, int offset)
{
    const QByteArray utf8 = PayloadUtf8(text);
    const int size = utf8.size() + 1;
    if (CheckWrite(offset, size))
        std::memcpy(mData + offset, utf8.constData(), size_t(size)); // constData() ends in a NUL
}

// Searches only the bytes in use, not the spare capacity. The result counts from the payload's
// start, not from offset.
int cVNNetMessage::FindTerminator(int offset) const
{
    if (!InPayload(offset, 1))
        return -1;
    const void* nul = std::memchr(mData + offset, 0, size_t(mLength - offset));
    return nul ? int(static_cast<const UBYTE*>(nul) - mData) : -1;
}

// The pointer leads into the payload, so it is valid only until the buffer is replaced or freed.
const char* cVNNetMessage::GetDataBufferString(int offset) const
{
    return FindTerminator(offset) >= 0 ? reinterpret_cast<const char*>(mData + offset) : kEmptyText;
}

// Measures the same trimmed UTF-8 that SetDataBufferQString writes, terminator included: "é"
// counts 3.
UWORD cVNNetMessage::GetQStringLength(const QString& text)
{
    return UWORD(PayloadUtf8(text).size() + 1);
}

void cVNNetMessage::AppendDataBufferString(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    // Never fits, whatever the message holds: reported without making room for part of it.
    if (size > kMaxLength) {
        ReportLengthLimit();
        return;
    }
    Append(reinterpret_cast<const UBYTE*>(text), UWORD(size));
}

void cVNNetMessage::AppendDataBufferQString(const QString& text)
{
    const QByteArray utf8 = PayloadUtf8(text);
    if (utf8.size() + 1 > kMaxLength) {
        ReportLengthLimit();
        return;
    }
    Append(reinterpret_cast<const UBYTE*>(utf8.constData()), UWORD(utf8.size() + 1));
}

const char* cVNNetMessage::ReadDataBufferString()
{
    const int nul = FindTerminator(mReadPosition);
    if (nul < 0) {
        // Moving to the end makes later sequential reads come back empty too, instead of retrying
        // the same unterminated bytes.
        mReadPosition = mLength;
        return kEmptyText;
    }
    const char* text = reinterpret_cast<const char*>(mData + mReadPosition);
    // Steps over the terminator to the next string: with "ab" and "c" stored, the position goes
    // from 0 to 3, then to 5.
    mReadPosition = UWORD(nul + 1);
    return text;
}

QString cVNNetMessage::ReadDataBufferQString()
{
    const int start = mReadPosition;
    const int nul = FindTerminator(start);
    if (nul < 0) {
        mReadPosition = mLength;
        return QString();
    }
    mReadPosition = UWORD(nul + 1);
    // The length excludes the terminator, and the returned string owns its characters, so it
    // outlives the payload.
    return QString::fromUtf8(reinterpret_cast<const char*>(mData + start), nul - start);
}
