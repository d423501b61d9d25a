/*
 * Mirrors a unit's user profiles as QObject items for the user interface and sends the
 * administrator's edits back. A profile arrives as a network message on the Syscall thread, is
 * unpacked there and crosses to the GUI thread by a queued signal, where a slot fills the item. An
 * edit takes the other way: it checks the current user, changes the item and then packs the whole
 * item into a message under the poll lock. A login must have set the current user before any edit
 * is accepted. A profile's ID is its item's index and also its method's offset from
 * PARAMETER_BASE.
 */
#include "SystemManager/App/UIUserProfileManager.h"

#include "Common/Misc/Encryption.h"
#include "Common/Misc/VDXUnitType.h"
#include "Common/UserProfile.h"
#include "SystemManager/App/UserPermissionsQuery.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <QtQml/QQmlEngine>

namespace {

// One method per profile: with 32 profiles the range ends at PARAMETER_BASE + 31, and the offset
// is the user ID.
constexpr UWORD kFirstMethod = PARAMETER_BASE;
constexpr UWORD kLastMethod = PARAMETER_BASE + cUIUserProfileManager::kNumberOfProfiles - 1;

/// A text as the unit keeps it: Latin-1, cut to its field, without line breaks.
cUserProfile Normalised(const QString& name, const QString& comment)
{
    // Lets the constructor of cUserProfile do the cutting, so the rules stay in one place.
    // Password 0, no permissions and inactive are mere fillers; callers read back only the name or
    // the comment.
    return cUserProfile(name, comment, 0, {}, false);
}

} // namespace

cUIUserProfileManager::cUIUserProfileManager(const QString& unitManagerPath, int unitType, QObject* parent)
    : cQObjectCppOwned(parent)
    , cNetObject(kObjectName, kNumberOfProfiles, false, false)
    , cNetObjectOwner(this)
    , mUnitManagerPath(unitManagerPath)
{
    const int count = ItemCountForUnitType(unitType);
    // The item count depends on the unit type and is set once here; a user ID is an index into
    // this list.
    for (int i = 0; i < count; ++i)
        mItems.append(new cUserProfileQObj(i == 0, this));
    // Queued, because the signals are emitted on the Syscall thread while the items belong to the
    // GUI thread. The rejection uses the same kind of connection, so both slots run in the order
    // of arrival and the last profile is not counted before earlier ones are applied.
    connect(this, &cUIUserProfileManager::UserProfileReceivedSignal, this,
            &cUIUserProfileManager::UserProfileReceivedSlot, Qt::QueuedConnection);
    connect(this, &cUIUserProfileManager::UserProfileRejectedSignal, this,
            &cUIUserProfileManager::UserProfileRejectedSlot, Qt::QueuedConnection);
    CreateStaticAssignments();
}

cUIUserProfileManager::~cUIUserProfileManager()
{
    // Unregistering happens in the destructor's body, under the poll lock, while the members that
    // a message handler uses still exist.
    cPollLockGuard lock;
    Unregister();
}

// Sets only how many profiles are shown. Those above the count still arrive and are counted, but
// have no item.
int cUIUserProfileManager::ItemCountForUnitType(int unitType)
{
    switch (unitType) {
    case nVDXUnitType::VDX_T_TAVISH: return 4;
    case nVDXUnitType::VDX_M_PEMBLE: return 16;
    default: return kNumberOfProfiles;
    }
}

int cUIUserProfileManager::maxUserNameLength() const
{
    return cUserProfile::kUserNameLength;
}

int cUIUserProfileManager::maxPasswordLength() const
{
    return cEncryption::kPasswordLength;
}

int cUIUserProfileManager::maxProfileCommentLength() const
{
    return cUserProfile::kCommentLength;
}

QList<QObject*> cUIUserProfileManager::userProfiles() const
{
    QList<QObject*> items;
    for (cUserProfileQObj* item : mItems)
        items.append(item);
    return items;
}

// The common bounds check: negative IDs and those above the shown count give null, so callers test
// the pointer and not the index.
cUserProfileQObj* cUIUserProfileManager::Item(int index) const
{
    return index >= 0 && index < mItems.size() ? mItems.at(index) : nullptr;
}

// An index of kNumberOfProfiles or more stands for no current user, and the result is null.
cUserProfileQObj* cUIUserProfileManager::currentUserProfile() const
{
    return mCurrentUserIndex < kNumberOfProfiles ? Item(mCurrentUserIndex) : nullptr;
}

// Expects the hash and not the password itself. Only active profiles can match, and the first
// match becomes the current user. A failed attempt leaves the previous current user in place.
bool cUIUserProfileManager::VerifyCredentialsAndSetCurrentUser(const QString& userName, unsigned int passwordHash)
{
    for (int i = 0; i < mItems.size(); ++i) {
        const cUserProfileQObj* item = mItems.at(i);
        if (item->isActive() && item->userName() == userName && item->password() == passwordHash) {
            mCurrentUserIndex = UWORD(i);
            emit currentUserProfileChanged();
            return true;
        }
    }
    return false;
}

void cUIUserProfileManager::CreateStaticAssignments()
{
    const QByteArray source = mUnitManagerPath.toLatin1();
    // Links all profiles, even those without an item, because ProfileArrived() waits for the last
    // ID. Both ends use the same method number, so profile 5 comes in as PARAMETER_BASE + 5.
    for (UWORD id = 0; id < kNumberOfProfiles; ++id)
        QueueParameterLink(source.constData(), UWORD(PARAMETER_BASE + id), kObjectName, UWORD(PARAMETER_BASE + id),
                           true, true);
}

void cUIUserProfileManager::UnregisterNetObjects()
{
    Unregister();
}

// ---------------------------------------------------------------------------------------------
// Receiving (Syscall thread)

void cUIUserProfileManager::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    // Only the profile methods are handled here; everything else must go on to the base class.
    if (method >= kFirstMethod && method <= kLastMethod)
        UserProfileMessage(message, ParameterIndex(method));
    else
        cNetObject::EntrypointMessage(message);
}

void cUIUserProfileManager::UserProfileMessage(cVNNetMessage& message, UWORD id)
{
    if (id >= kNumberOfProfiles) {
        DEBUG_ERR_TRACE("Unknown User ID %d", id);
        return;
    }
    cUserProfile profile;
    if (!profile.UnpackVNNetMessage(message)) {
        // Reported by the reader. It still arrived: a damaged last profile must end the inquiry,
        // or the connection would wait for it for ever.
        emit UserProfileRejectedSignal(id);
        return;
    }
    // The texts are copied into QStrings, since the local profile is gone by the time the queued
    // slot runs.
    emit UserProfileReceivedSignal(id, QString::fromLatin1(profile.GetUserName()),
                                   QString::fromLatin1(profile.GetComment()), profile.GetPasswordHash(),
                                   {profile.HasPermission(cUserProfile::CONFIG_PERMISSION)}, profile.IsActive());
}

void cUIUserProfileManager::UserProfileReceivedSlot(int UserID, QString UserName, QString Comment, ULONG Password,
                                                    QList<bool> Permissions, bool IsActive)
{
    // On a unit with 4 items, profile 20 has no item and its contents are dropped, yet it must
    // still reach ProfileArrived() below.
    if (cUserProfileQObj* item = Item(UserID)) {
        item->setUserName(UserName);
        item->setComment(Comment);
        item->setPassword(Password);
        item->setPermissions(Permissions);
        item->setIsActive(IsActive);
    }
    ProfileArrived(UserID);
}

void cUIUserProfileManager::UserProfileRejectedSlot(int UserID)
{
    ProfileArrived(UserID);
}

// Signals the end of the first inquiry once, on ID 31, and so relies on that profile being sent
// last. Later updates of the same profile find the flag set and do nothing.
void cUIUserProfileManager::ProfileArrived(int UserID)
{
    // Every unit sends all 32 profiles, whatever the number of items shown.
    if (UserID == kNumberOfProfiles - 1 && !mInitialInquiryComplete) {
        mInitialInquiryComplete = true;
        emit InitialInquiryCompleteSignal();
    }
}

// ---------------------------------------------------------------------------------------------
// The administrator's edits (GUI thread)

cUserProfileQObj* cUIUserProfileManager::EditableItem(int UserID) const
{
    // The gate for all edits: null if nobody is logged in, if the current user is no administrator
    // or if the ID has no item.
    const cUserProfileQObj* current = currentUserProfile();
    if (!current || !current->isAdmin())
        return nullptr;
    return Item(UserID);
}

// Checks the password of the user who is logged in, not of the profile being edited, by hashing it
// and comparing the hashes.
bool cUIUserProfileManager::IsCurrentUserPassword(const QString& password) const
{
    const cUserProfileQObj* current = currentUserProfile();
    return current && cEncryption::EncryptPasswordText(password) == current->password();
}

bool cUIUserProfileManager::changeUserPassword(int UserID, const QString& CurrentPassword, const QString& NewPassword)
{
    cUserProfileQObj* item = EditableItem(UserID);
    if (!item || !IsCurrentUserPassword(CurrentPassword))
        return false;
    // The item is changed first, because NWUpdateUserProfile() builds its message from it. If the
    // administrators change their own password, the next edit must already give the new one.
    item->setPassword(cEncryption::EncryptPasswordText(NewPassword));
    NWUpdateUserProfile(UWORD(UserID));
    return true;
}

bool cUIUserProfileManager::changeUserName(int UserID, const QString& CurrentPassword, const QString& NewName)
{
    cUserProfileQObj* item = EditableItem(UserID);
    if (!item || !IsCurrentUserPassword(CurrentPassword))
        return false;
    // The item shows what the unit will keep, so that the next login compares like with like.
    item->setUserName(QString::fromLatin1(Normalised(NewName, QString()).GetUserName()));
    NWUpdateUserProfile(UWORD(UserID));
    return true;
}

bool cUIUserProfileManager::setUserActive(int UserID, const QString& CurrentPassword, bool Active)
{
    cUserProfileQObj* item = EditableItem(UserID);
    if (!item || !IsCurrentUserPassword(CurrentPassword))
        return false;
    item->setIsActive(Active);
    NWUpdateUserProfile(UWORD(UserID));
    return true;
}

// Unlike the name, password and active state, a comment or a permission change asks for no
// password, only for an administrator as current user.
void cUIUserProfileManager::changeComment(int UserID, const QString& Comment)
{
    cUserProfileQObj* item = EditableItem(UserID);
    if (!item)
        return;
    item->setComment(QString::fromLatin1(Normalised(QString(), Comment).GetComment()));
    NWUpdateUserProfile(UWORD(UserID));
}

void cUIUserProfileManager::setPermissions(int UserID, const QList<bool>& permissions)
{
    cUserProfileQObj* item = EditableItem(UserID);
    if (!item)
        return;
    item->setPermissions(permissions);
    NWUpdateUserProfile(UWORD(UserID));
}

// Refuses an empty name, an ID without an item and a name held by any other shown profile, active
// or not. The user's own present name is accepted.
bool cUIUserProfileManager::verifyNewUserName(int UserID, const QString& NewName) const
{
    if (UserID < 0 || NewName.isEmpty() || UserID >= mItems.size())
        return false;
    for (int i = 0; i < mItems.size(); ++i)
        if (i != UserID && mItems.at(i)->userName() == NewName)
            return false;
    return true;
}

QString cUIUserProfileManager::textForPermission(int Which) const
{
    return Which == cUserProfile::CONFIG_PERMISSION ? QStringLiteral("Unit configuration")
                                                    : QStringLiteral("Unknown Permission Item");
}

void cUIUserProfileManager::NWUpdateUserProfile(UWORD id)
{
    if (id >= kNumberOfProfiles) {
        DEBUG_ERR_TRACE("Unknown User ID %d", id);
        return;
    }
    const cUserProfileQObj* item = Item(id);
    if (!item)
        return;
    // The message carries the complete profile and not just the changed field, so the item must be
    // up to date before this call.
    const cUserProfile profile(item->userName(), item->comment(), item->password(), item->permissions(),
                               item->isActive());
    // mReplyMessage is a member used again for each update, so the lock is held from the first
    // field set until the message has been passed on.
    cPollLockGuard lock;
    // Clears the addressing left from an earlier use; the message goes to the linked objects and
    // not to one connection or handle.
    mReplyMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mReplyMessage.SetDestination(cVNNetMessage::kNoHandle);
    mReplyMessage.SetMethod(UWORD(PARAMETER_BASE + id));
    cUserProfile::PackVNNetMessage(profile, mReplyMessage);
    InformOtherObjects(mReplyMessage);
}

// Has to run before any QML that imports the enum module is loaded. The enum is registered as
// uncreatable, so QML can read its values but cannot make an instance.
void RegisterUserProfileTypes()
{
    qRegisterMetaType<cUserPermissionsQuery*>("cUserPermissionsQuery*");
    qRegisterMetaType<cUserProfileQObj*>("cUserProfileQObj*");
    qRegisterMetaType<cUIUserProfileManager*>("cUIUserProfileManager*");
    qmlRegisterUncreatableMetaObject(cUserProfile::staticMetaObject, "OrvelEnums", 1, 0, "UserPermissions",
                                     QStringLiteral("Not creatable as it is an enum type"));
}
