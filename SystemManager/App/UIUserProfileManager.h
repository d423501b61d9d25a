#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/App/UserProfileQObj.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/NetObjectOwner.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QList>
#include <QtCore/QString>

/// The editor's mirror of the connected unit's user table, the networked object "SM User
/// Profile Manager": one item per profile shown (4, 16 or 32 by unit size), the login check,
/// and the administrator's edits, which it sends to the unit. Made by the system manager for
/// each connection on the GUI thread under the poll lock (MakeNetObject) and released with
/// UnregisterAndDeleteLater. Messages arrive on the Syscall thread and reach the items only
/// through a queued signal; items and the current user belong to the GUI thread.
class cUIUserProfileManager : public cQObjectCppOwned, public cNetObject, public cNetObjectOwner
{
    Q_OBJECT
    /// The items, fixed for the manager's life.
    Q_PROPERTY(QList<QObject*> userProfiles READ userProfiles CONSTANT)
    Q_PROPERTY(cUserProfileQObj* currentUserProfile READ currentUserProfile NOTIFY currentUserProfileChanged)
    /// The longest name, password and comment a profile keeps.
    Q_PROPERTY(int maxUserNameLength READ maxUserNameLength CONSTANT)
    Q_PROPERTY(int maxPasswordLength READ maxPasswordLength CONSTANT)
    Q_PROPERTY(int maxProfileCommentLength READ maxProfileCommentLength CONSTANT)

public:
    static constexpr const char* kObjectName = "SM User Profile Manager";
    static constexpr UWORD kNumberOfProfiles = 32;
    static constexpr UWORD kNoUser = 0xFFFF;

    /// unitManagerPath is the path of the connected unit's "User Profile Manager"; unitType the
    /// connected unit's type (nVDXUnitType), which sets the number of items. Queues the links
    /// that make the unit send every profile.
    cUIUserProfileManager(const QString& unitManagerPath, int unitType, QObject* parent = nullptr);
    ~cUIUserProfileManager() override;

    /// 4 items for the 16-input unit, 16 for the 32-input unit, 32 for any other type.
    static int ItemCountForUnitType(int unitType);

    QList<QObject*> userProfiles() const;
    int maxUserNameLength() const;
    int maxPasswordLength() const;
    int maxProfileCommentLength() const;
    /// The logged-in user's item; null before a login succeeds.
    cUserProfileQObj* currentUserProfile() const;
    cUserProfileQObj* Item(int index) const;
    int ItemCount() const { return int(mItems.size()); }
    UWORD CurrentUserIndex() const { return mCurrentUserIndex; }
    bool InitialInquiryComplete() const { return mInitialInquiryComplete; }

    /// The login: the first active item with exactly this name and password hash becomes the
    /// current user. False, leaving the current user as it was, when none matches.
    bool VerifyCredentialsAndSetCurrentUser(const QString& userName, unsigned int passwordHash);
    /// Sends item id to the unit. Takes the poll lock.
    void NWUpdateUserProfile(UWORD id);
    /// Syscall thread: decodes one profile and hands it to the GUI thread.
    void UserProfileMessage(cVNNetMessage& message, UWORD id);
    void EntrypointMessage(cVNNetMessage& message) override;
    /// Queues one bidirectional, synced link per profile with the unit's manager.
    void CreateStaticAssignments();
    /// Poll lock held: leaves the registry (UnregisterAndDeleteLater deletes the QObject later).
    void UnregisterNetObjects() override;

public slots:
    // The administrator's edits. Each refuses (false, or does nothing) for an index outside the
    // items and unless the current user is the administrator; the first three also when
    // CurrentPassword is not the current user's password.
    bool changeUserPassword(int UserID, const QString& CurrentPassword, const QString& NewPassword);
    bool changeUserName(int UserID, const QString& CurrentPassword, const QString& NewName);
    bool setUserActive(int UserID, const QString& CurrentPassword, bool Active);
    void changeComment(int UserID, const QString& Comment);
    void setPermissions(int UserID, const QList<bool>& permissions);
    /// Whether NewName may become item UserID's name: not empty and no other item's name.
    bool verifyNewUserName(int UserID, const QString& NewName) const;
    QString textForPermission(int Which) const;

signals:
    void InitialInquiryCompleteSignal();
    void UserProfileReceivedSignal(int UserID, QString UserName, QString Comment, ULONG Password,
                                   QList<bool> Permissions, bool IsActive);
    /// A profile arrived that could not be read (reported); its item keeps what it shows.
    void UserProfileRejectedSignal(int UserID);
    void currentUserProfileChanged();

private slots:
    void UserProfileReceivedSlot(int UserID, QString UserName, QString Comment, ULONG Password, QList<bool> Permissions,
                                 bool IsActive);
    void UserProfileRejectedSlot(int UserID);

private:
    /// Profile UserID has arrived, read or not: the last one completes the initial inquiry.
    void ProfileArrived(int UserID);
    /// The item of an administrator's edit, or null when the edit must be refused.
    cUserProfileQObj* EditableItem(int UserID) const;
    /// Whether password is the current user's.
    bool IsCurrentUserPassword(const QString& password) const;

    const QString mUnitManagerPath;
    UWORD mCurrentUserIndex = kNoUser;
    QList<cUserProfileQObj*> mItems; // children of this object
    bool mInitialInquiryComplete = false;
};

/// Registers the user-profile types with Qt and QML: the "UserPermissions" enumeration of
/// module "OrvelEnums" 1.0 and the pointer types QML reads. GUI thread, once, at start-up.
void RegisterUserProfileTypes();
