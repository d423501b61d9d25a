#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QList>
#include <QtCore/qobjectdefs.h>

class cVNNetMessage;
class QString;
class QTextStream;

/// One entry of a unit's user table: login name, password hash, active flag, comment and
/// permissions, with its wire form (the payload of the user-profile parameter messages) and its
/// seven-line text file. A plain value shared by the unit and the editor; no lock, any thread.
///
/// Name and comment are 8-bit Latin-1 text. Line breaks are never kept in them (each becomes a
/// space), so that a name or comment can never shift the lines of the profile file.
class cUserProfile
{
    Q_GADGET

public:
    enum eUserPermissions
    {
        CONFIG_PERMISSION = 0,
        NUMBER_OF_PERMISSIONS = 1
    };
    Q_ENUM(eUserPermissions)

    static constexpr int kUserNameLength = 16;
    static constexpr int kCommentLength = 154;
    static constexpr UBYTE kWireVersion = 1;
    static constexpr int kFileVersion = 1;
    static constexpr UWORD kDefaultReservedValue = 0xFFFF;
    /// Wire bytes beyond the name and the comment (their lengths, without the NULs).
    static constexpr int kWireOverhead = 11;

    /// The default profile: no name, the empty password, inactive, configuration permission.
    cUserProfile();
    /// From the editor's values: name and comment as Latin-1 (other characters become '?'),
    /// cut to 16 and 154 bytes; the configuration permission is the list's first flag, false
    /// for an empty list.
    cUserProfile(const QString& userName, const QString& comment, unsigned int passwordHash,
                 const QList<bool>& permissions, bool active);

    /// Turns this record into the administrator profile ("Admin", the empty password, active,
    /// configuration permission) and returns it.
    cUserProfile& CreateAdminProfile();

    const char* GetUserName() const { return mUserName; }
    /// Keeps at most 16 bytes; line breaks become spaces.
    void SetUserName(const char* name);
    const char* GetComment() const { return mComment; }
    /// Keeps at most 154 bytes; line breaks become spaces.
    void SetComment(const char* comment);
    ULONG GetPasswordHash() const { return mPasswordHash; }
    void SetPasswordHash(ULONG hash) { mPasswordHash = hash; }
    bool IsActive() const { return mActive; }
    void SetActive(bool active) { mActive = active; }
    /// Carried and stored, interpreted nowhere.
    UWORD GetReservedValue() const { return mReservedValue; }
    void SetReservedValue(UWORD value) { mReservedValue = value; }

    /// An index of NUMBER_OF_PERMISSIONS or more is reported and changes nothing.
    void SetPermission(bool allowed, eUserPermissions which);
    /// An index of NUMBER_OF_PERMISSIONS or more is reported and answers false.
    bool HasPermission(eUserPermissions which) const;
    void CopyPermissions(const cUserProfile& other);

    bool operator==(const cUserProfile& other) const;
    bool operator!=(const cUserProfile& other) const { return !(*this == other); }

    /// Writes the wire form as message's whole payload (n + c + 11 bytes); the header is the
    /// caller's.
    static void PackVNNetMessage(const cUserProfile& profile, cVNNetMessage& message);
    /// Replaces this record with the profile in message's payload. A payload with another
    /// version, or one that ends inside a field, is reported and rejected: false, and this
    /// record is left as it was.
    bool UnpackVNNetMessage(cVNNetMessage& message);

    /// Writes the seven-line file through a temporary file that replaces path only once it is
    /// complete. False, with a report, when it cannot be written.
    static bool WriteFile(const QString& path, const cUserProfile& profile);
    /// Reads a profile file into profile. A missing file counts as read and leaves profile as it
    /// was. False, with a report, when the file cannot be opened, has another version or ends
    /// before its sixth line; profile then keeps what it held.
    static bool ReadFile(const QString& path, cUserProfile& profile);

private:
    char mUserName[kUserNameLength + 1] = {};
    ULONG mPasswordHash;
    bool mActive = false;
    char mComment[kCommentLength + 1] = {};
    UWORD mReservedValue = kDefaultReservedValue;
    bool mPermissions[NUMBER_OF_PERMISSIONS] = {};
};

/// The seven lines of the profile file, each ended by a newline.
QTextStream& operator<<(QTextStream& stream, const cUserProfile& profile);
