/*
 * Builds, compares, packs and stores one user-table entry, as a message payload or as a small text
 * file. Every text that enters a record goes through CopyField, which cuts it to its field and
 * removes line breaks; the line-by-line file format depends on this. Both readers fill a fresh
 * default profile and assign it to the target only after the last check has passed, so rejected
 * input leaves the target untouched. The wire and file forms carry the same fields in the same
 * order, each after its own version number, which must match exactly.
 */
#include "Common/UserProfile.h"

#include "AES-Standards/Convert.h"
#include "Common/Misc/ProgramGlobals.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QString>
#include <QtCore/QTextStream>

#include <algorithm>
#include <cstring>

namespace {

// Latin-1 maps each byte to one character and back, so texts survive the file unchanged whatever
// locale the machine uses. Writer and reader must both set it.
const char* const kFileCodec = "ISO-8859-1";

/// Copies at most maxLength bytes of text (up to its NUL or length) into a field of
/// maxLength + 1 bytes, line breaks becoming spaces.
void CopyField(char* field, int maxLength, const char* text, int length)
{
    const int count = std::min(maxLength, length);
    for (int i = 0; i < count; ++i)
        field[i] = text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
    // count never exceeds maxLength, so the NUL stays inside the field: a 20-byte name with a
    // limit of 16 fills bytes 0 to 15 and ends at 16. Bytes behind the NUL keep their old content.
    field[count] = '\0';
}

void CopyField(char* field, int maxLength, const char* text)
{
    // strnlen stops at maxLength, so a long text is scanned no further than the field can hold.
    CopyField(field, maxLength, text, int(strnlen(text, size_t(maxLength))));
}

/// The NUL-terminated text at the message's read position, moving past its NUL; null (and the
/// position unchanged) when the payload holds no NUL from there on.
const char* ReadText(cVNNetMessage& message)
{
    const int start = message.GetReadPosition();
    const int remaining = message.RemainingReadLength();
    if (remaining == 0)
        return nullptr;
    // The result points into the message's own buffer, so callers copy it into a record before the
    // message changes.
    const char* text = reinterpret_cast<const char*>(message.GetDataBuffer() + start);
    const void* nul = std::memchr(text, 0, size_t(remaining));
    if (!nul)
        return nullptr;
    // With "Admin" starting at position 1, the NUL is at 6 and the next field is read from 7.
    message.SetReadPosition(UWORD(start + (static_cast<const char*>(nul) - text) + 1));
    return text;
}

} // namespace

cUserProfile::cUserProfile()
    : mPasswordHash(nProgramGlobals::BLANK_PASSWORD_HASH)
{
    // CreateAdminProfile relies on this flag and on the blank password hash, as it sets only the
    // name and the active flag itself.
    mPermissions[CONFIG_PERMISSION] = true;
}

cUserProfile::cUserProfile(const QString& userName, const QString& comment, unsigned int passwordHash,
                           const QList<bool>& permissions, bool active)
    : mPasswordHash(passwordHash)
    , mActive(active)
{
    const QByteArray name = userName.toLatin1();
    CopyField(mUserName, kUserNameLength, name.constData(), name.size());
    const QByteArray text = comment.toLatin1();
    CopyField(mComment, kCommentLength, text.constData(), text.size());
    // The emptiness test has to come first, because first() must not be called on an empty list.
    mPermissions[CONFIG_PERMISSION] = !permissions.isEmpty() && permissions.first();
}

cUserProfile& cUserProfile::CreateAdminProfile()
{
    *this = cUserProfile();
    SetUserName("Admin");
    mActive = true;
    return *this;
}

void cUserProfile::SetUserName(const char* name)
{
    CopyField(mUserName, kUserNameLength, name ? name : "");
}

void cUserProfile::SetComment(const char* comment)
{
    CopyField(mComment, kCommentLength, comment ? comment : "");
}

void cUserProfile::SetPermission(bool allowed, eUserPermissions which)
{
    if (int(which) < 0 || which >= NUMBER_OF_PERMISSIONS) {
        DEBUG_ERR_TRACE("Unknown permission %d", int(which));
        return;
    }
    mPermissions[which] = allowed;
}

bool cUserProfile::HasPermission(eUserPermissions which) const
{
    if (int(which) < 0 || which >= NUMBER_OF_PERMISSIONS) {
        DEBUG_ERR_TRACE("Unknown permission %d", int(which));
        return false;
    }
    return mPermissions[which];
}

void cUserProfile::CopyPermissions(const cUserProfile& other)
{
    std::copy(std::begin(other.mPermissions), std::end(other.mPermissions), std::begin(mPermissions));
}

bool cUserProfile::operator==(const cUserProfile& other) const
{
    // The texts are compared up to their NUL, not as whole arrays: a field that held "Operator"
    // and now holds "Op" still has old bytes behind the NUL, which must not make equal profiles
    // differ.
    return std::strcmp(mUserName, other.mUserName) == 0 && mPasswordHash == other.mPasswordHash &&
           mActive == other.mActive && std::strcmp(mComment, other.mComment) == 0 &&
           mReservedValue == other.mReservedValue &&
           std::equal(std::begin(mPermissions), std::end(mPermissions), std::begin(other.mPermissions));
}

void cUserProfile::PackVNNetMessage(const cUserProfile& profile, cVNNetMessage& message)
{
    message.SetLength(0);
    // The overhead of 11 is version 1, hash 4, active flag 1, reserved value 2, permission 1 and
    // the two NULs. "Admin" without a comment therefore needs 5 + 0 + 11 = 16 bytes.
    message.SetMinAppendCapacity(UWORD(std::strlen(profile.mUserName) + std::strlen(profile.mComment) + kWireOverhead));
    message.AppendDataBufferUBYTE(kWireVersion);
    message.AppendDataBufferString(profile.mUserName);
    message.AppendDataBufferULONG(profile.mPasswordHash);
    message.AppendDataBufferUBYTE(BoolToUBYTE(profile.mActive));
    message.AppendDataBufferString(profile.mComment);
    message.AppendDataBufferUWORD(profile.mReservedValue);
    message.AppendDataBufferUBYTE(BoolToUBYTE(profile.mPermissions[CONFIG_PERMISSION]));
    message.ResetReadPosition();
}

bool cUserProfile::UnpackVNNetMessage(cVNNetMessage& message)
{
    message.ResetReadPosition();
    if (message.RemainingReadLength() == 0) {
        DEBUG_ERR_TRACE("Empty user profile message");
        return false;
    }
    const UBYTE version = message.ReadDataBufferUBYTE();
    if (version != kWireVersion) {
        // Taking a default profile here would reset the administrator's password.
        DEBUG_ERR_TRACE("Version mismatch %d", version);
        return false;
    }

    cUserProfile read;
    const char* name = ReadText(message);
    // Five bytes must follow the name: four of hash and one of active flag. The length is checked
    // before they are read.
    if (!name || message.RemainingReadLength() < 5) {
        DEBUG_ERR_TRACE("User profile message of %d bytes ends inside its name or password", message.GetLength());
        return false;
    }
    read.SetUserName(name);
    read.mPasswordHash = message.ReadDataBufferULONG();
    read.mActive = UBYTEToBool(message.ReadDataBufferUBYTE());
    const char* comment = ReadText(message);
    // Three bytes must follow the comment: two of reserved value and one of permission. Bytes
    // beyond these are ignored.
    if (!comment || message.RemainingReadLength() < 3) {
        DEBUG_ERR_TRACE("User profile message of %d bytes ends inside its comment or permissions", message.GetLength());
        return false;
    }
    read.SetComment(comment);
    read.mReservedValue = message.ReadDataBufferUWORD();
    read.mPermissions[CONFIG_PERMISSION] = UBYTEToBool(message.ReadDataBufferUBYTE());
    *this = read;
    return true;
}

QTextStream& operator<<(QTextStream& stream, const cUserProfile& profile)
{
    stream << cUserProfile::kFileVersion << '\n'
           << QString::fromLatin1(profile.GetUserName()) << '\n'
           << profile.GetPasswordHash() << '\n'
           << (profile.IsActive() ? 1 : 0) << '\n'
           << QString::fromLatin1(profile.GetComment()) << '\n'
           << profile.GetReservedValue() << '\n'
           << (profile.HasPermission(cUserProfile::CONFIG_PERMISSION) ? 1 : 0) << '\n';
    return stream;
}

bool cUserProfile::WriteFile(const QString& path, const cUserProfile& profile)
{
    // A save file replaces the old profile only once the new one is complete, so a failed
    // write never leaves half a profile behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        DEBUG_ERR_TRACE("Could not open file %s", qPrintable(path));
        return false;
    }
    QTextStream stream(&file);
    stream.setCodec(kFileCodec);
    stream << profile;
    stream.flush();
    // The flush above has moved the stream's buffer into the file, so the commit covers all seven
    // lines. After a stream error the commit is skipped, and QSaveFile then discards its temporary
    // file.
    if (stream.status() != QTextStream::Ok || !file.commit()) {
        DEBUG_ERR_TRACE("Could not write file %s", qPrintable(path));
        return false;
    }
    return true;
}

bool cUserProfile::ReadFile(const QString& path, cUserProfile& profile)
{
    if (!QFile::exists(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        DEBUG_ERR_TRACE("Could not open file %s", qPrintable(path));
        return false;
    }
    QTextStream stream(&file);
    stream.setCodec(kFileCodec);

    // Held in 8 bits, as the version always was.
    const UBYTE version = UBYTE(stream.readLine().toInt());
    // toInt gives 0 for an empty or non-numeric line, so an empty file is rejected here too.
    if (version != kFileVersion) {
        DEBUG_ERR_TRACE("Bad version number %d. User profile file is corrupt", version);
        return false;
    }
    // These are name, hash, active flag, comment and reserved value. Only the end of the file
    // gives a null line; an empty line, such as that of a missing comment, is accepted.
    QString lines[5];
    for (QString& line : lines) {
        line = stream.readLine();
        if (line.isNull()) {
            // A profile cut short would log in with a password nobody chose.
            DEBUG_ERR_TRACE("User profile file %s ends before its sixth line", qPrintable(path));
            return false;
        }
    }
    const QString permission = stream.readLine();

    cUserProfile read;
    const QByteArray name = lines[0].toLatin1();
    CopyField(read.mUserName, kUserNameLength, name.constData(), name.size());
    // Qt's conversions give 0 for text that is no number or is out of range, so a bad numeric line
    // becomes 0 and does not fail the read.
    read.mPasswordHash = lines[1].trimmed().toUInt();
    read.mActive = lines[2].trimmed().toLongLong() != 0;
    const QByteArray comment = lines[3].toLatin1();
    CopyField(read.mComment, kCommentLength, comment.constData(), comment.size());
    read.mReservedValue = lines[4].trimmed().toUShort();
    // The seventh line may be absent: a missing or empty line grants the permission, "0" withholds
    // it and "1" grants it.
    read.mPermissions[CONFIG_PERMISSION] = permission.isEmpty() || permission.trimmed().toLongLong() != 0;
    profile = read;
    return true;
}
