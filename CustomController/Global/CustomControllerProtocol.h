#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QByteArray>

#include <list>
#include <string>
#include <utility>

class cVNNetMessage;

/// What crosses the wire between the custom-controller configuration service
/// ("Custom Controller Config Manager") and its clients: runners and the editor's configuration
/// clients. One writer and one bounded reader for each payload layout, shared by the service and
/// every client so that both sides build and check the same bytes. Any thread.
namespace CustomController {

/// Commands the service accepts.
enum eCommands : UWORD
{
    M_GET_RUNNER_CONFIG = 256,
    M_GET_FULL_CONFIG = 257,
    M_STORE_CONFIG = 258,
    M_REQUEST_NAME_PARAM = 259,
    M_AUTHENTICATE = 260,
    M_FORGET_NAME_PARAM = 261,
    M_ADD_SYNC_CLIENT = 262,
    M_AUTHENTICATE_PART2 = 263,
    M_GET_RUNNER_LOGIN_TOKEN = 264,
    M_SET_RUNNER_LOGIN_TOKEN = 265,
    M_AUTHENTICATE_BY_TOKEN = 266,
    M_ADD_RUNNER_TO_INFORM_LIST = 267
};

/// Messages the service sends of its own accord, in the client object's command range.
enum eNotices : UWORD
{
    M_MANAGER_STATUS = 256,
    M_NAME_PARAM_REPLY = 257,
    M_NAME_PARAM_UPDATE = 258,
    M_CONFIG_UPDATED = 259,
    M_SCENE_CHANGED = 260,
    M_UPLOAD_PROGRESS = 261
};

/// The service's three parameters.
enum eParameters : UWORD
{
    P_LAST_SCENE_RECALLED = 4096,  // in: UWORD scene number from 0
    P_SCENE_HEADER_CHANGED = 4097, // in: UWORD scene number first
    P_CONFIG_FILE_PRESENT = 4098,  // out: one byte, 1 when the configuration file exists
    kNumberOfParameters = 3
};

/// The runner's kind of device; selects the layouts it receives.
enum eDeviceTypes : UBYTE
{
    DEVICE_DESKTOP = 0,
    DEVICE_PHONE = 1,
    DEVICE_TABLET = 2
};

/// The UWORD of M_MANAGER_STATUS.
enum eStatusCodes : UWORD
{
    STATUS_OK = 0,
    STATUS_FAILED = 1,
    STATUS_BAD_SEQUENCE = 2,
    STATUS_NOT_AUTHENTICATED = 3,
    STATUS_UPLOAD_IN_PROGRESS = 4,
    STATUS_PARSE_FAILED = 5
};

/// First UWORD of an M_REPLY_FAIL answering M_GET_RUNNER_LOGIN_TOKEN.
enum eReplyFailureCodes : UWORD
{
    FAIL_NOT_AUTHENTICATED = 0,
    FAIL_UNIT_NOT_IN_CONFIG = 1,
    FAIL_UNIT_NOT_REACHABLE = 2,
    FAIL_CLIENT_TOO_OLD = 3,
    FAIL_NO_TOKEN_SUPPORT = 4,
    FAIL_CONNECTION_LOST = 5,
    FAIL_LOGIN_REFUSED = 6,
    FAIL_NO_RUNNER_ADDRESS = 7,
    FAIL_TOKEN_REFUSED = 8
};

/// Data bytes in every configuration-data or upload chunk but the last.
constexpr int kChunkDataSize = 32000;
/// Chunk header: UWORD index, UWORD last index.
constexpr int kChunkHeaderSize = 4;
/// Largest configuration document the service stores and the clients send: an upload that
/// passes it ends with STATUS_FAILED rather than filling the unit's storage.
constexpr qint64 kMaxConfigDocumentBytes = 64 * 1024 * 1024;
/// Scene number meaning no scene has been recalled.
constexpr UWORD kNoScene = 0xFFFF;

/// A runner that receives config-updated and scene-changed notices.
struct sRunnerInformItem
{
    UWORD mConnectionId = 0;
    UWORD mHandle = 0;
    UBYTE mDeviceType = DEVICE_DESKTOP;
    std::string mUserName;
};

/// A client's request path, remembered for updates; ordered by connection, source, then path.
struct sParamChangeInformItem
{
    UWORD mConnectionId = 0;
    UWORD mSourceHandle = 0;
    std::string mPath;

    bool operator<(const sParamChangeInformItem& other) const
    {
        if (mConnectionId != other.mConnectionId)
            return mConnectionId < other.mConnectionId;
        if (mSourceHandle != other.mSourceHandle)
            return mSourceHandle < other.mSourceHandle;
        return mPath < other.mPath;
    }
};

/// (object name, method) pairs of a name-param reply or update.
using tNameParamEntries = std::list<std::pair<std::string, UWORD>>;

/// Index of the last chunk of a document of totalBytes: (total - 1) div 32000, 0 for an empty
/// one. False when it would not fit a UWORD (the document cannot be sent).
bool LastChunkIndex(qint64 totalBytes, UWORD& lastIndex);

/// Configuration-data chunk (the M_REPLY_OK answering 256 and 257) and upload chunk (258): UWORD
/// index, UWORD last index, the data. Replaces the payload; false, with a report, when the data
/// is longer than a chunk or the index passes the last.
bool WriteDataChunk(cVNNetMessage& message, UWORD index, UWORD lastIndex, const QByteArray& data);
/// Reads a chunk; false when the header is missing, the index passes the last, the data is
/// longer than a chunk, or a chunk before the last is not full.
bool ReadDataChunk(const cVNNetMessage& message, UWORD& index, UWORD& lastIndex, QByteArray& data);
/// The upload chunk has the chunk layout; the service checks the sequence itself (a sequence
/// number past the last is answered with STATUS_BAD_SEQUENCE), so only the header is required.
bool WriteUploadChunk(cVNNetMessage& message, UWORD sequence, UWORD lastSequence, const QByteArray& data);
bool ReadUploadChunk(const cVNNetMessage& message, UWORD& sequence, UWORD& lastSequence, QByteArray& data);

/// M_NAME_PARAM_REPLY: the 4-byte request id copied unchanged, UWORD status, UWORD count, then
/// per entry the name as text and a UWORD method. Replaces the payload; false and "Invalid
/// length" when the bytes written do not add up (a name holding a NUL, a payload past 65535).
bool WriteNameParamReply(cVNNetMessage& message, const QByteArray& requestId, UWORD status,
                         const tNameParamEntries& entries);
/// False when any field passes the payload's end or bytes follow the last entry.
bool ReadNameParamReply(const cVNNetMessage& message, QByteArray& requestId, UWORD& status, tNameParamEntries& entries);

/// M_NAME_PARAM_UPDATE: path as text, UWORD status, UWORD count, entries as in the reply.
/// Same length check and report as WriteNameParamReply.
bool WriteNameParamUpdate(cVNNetMessage& message, const std::string& path, UWORD status,
                          const tNameParamEntries& entries);
bool ReadNameParamUpdate(const cVNNetMessage& message, std::string& path, UWORD& status, tNameParamEntries& entries);

} // namespace CustomController
