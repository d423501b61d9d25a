/*
 * Keeps a table of user profiles in memory and mirrors each one in its own file, so the table can
 * be rebuilt at start and changed by network messages. Construction writes defaults for absent
 * files and then reads them all. A parameter message is unpacked into a local profile, goes
 * through Store, is written from the table and is then passed on in its stored form. Store is the
 * one place that changes the table after the constructor's first line, so the rule for entry 0
 * holds for file, message and direct calls alike. The mutex covers just the copy in or out of the
 * table, never file or network work.
 */
#include "UnitFirmware/Core/System/UserProfileManager.h"

#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/System/DiskUtilities.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>

namespace {

// Profile ids map straight onto method numbers: id 0 is PARAMETER_BASE itself, and with 32
// profiles the last is PARAMETER_BASE + 31. Methods outside this range belong to the base class.
constexpr UWORD kFirstMethod = PARAMETER_BASE;
constexpr UWORD kLastMethod = PARAMETER_BASE + cUserProfileManager::kNumberOfProfiles - 1;

} // namespace

cUserProfileManager::cUserProfileManager(bool resetAdmin)
    : cNetObject(kObjectName, kNumberOfProfiles, false, false)
{
    mProfiles[0].CreateAdminProfile();
    // The deletion has to come before CreateMissingUserProfiles, because it is the absence of the
    // file that makes that step write the default administrator. The final read then loads
    // whatever the files hold.
    if (resetAdmin)
        RemoveAdminUserProfileFile();
    CreateMissingUserProfiles();
    ReadAndStoreAllUserProfiles();
}

cUserProfileManager::~cUserProfileManager()
{
    // Called here because the table and its mutex still exist; by the time the base destructor
    // runs, both are destroyed.
    Unregister();
}

bool cUserProfileManager::IsValidId(UWORD id, const char* function)
{
    if (id < kNumberOfProfiles)
        return true;
    DebugErrTrace(__FILE__, __LINE__, function, "Invalid User ID %d", id);
    return false;
}

cUserProfile cUserProfileManager::GetUserProfile(UWORD id) const
{
    if (!IsValidId(id, __PRETTY_FUNCTION__))
        return cUserProfile();
    // The returned copy is made before the lock is released, so a caller on another thread gets a
    // whole profile even while Store is replacing it.
    std::lock_guard<std::mutex> lock(mProfilesMutex);
    return mProfiles[id];
}

void cUserProfileManager::Store(const cUserProfile& profile, UWORD id)
{
    std::lock_guard<std::mutex> lock(mProfilesMutex);
    if (id != 0) {
        mProfiles[id] = profile;
        return;
    }
    // The administrator entry is changed field by field instead of being assigned, so a different
    // name, an inactive flag or a missing permission in the incoming profile has no effect.
    cUserProfile& admin = mProfiles[0];
    admin.SetUserName("Admin");
    admin.SetActive(true);
    admin.SetPermission(true, cUserProfile::CONFIG_PERMISSION);
    admin.SetPasswordHash(profile.GetPasswordHash());
    admin.SetComment(profile.GetComment());
    admin.SetReservedValue(profile.GetReservedValue());
}

void cUserProfileManager::SetUserProfile(const cUserProfile& profile, UWORD id)
{
    if (IsValidId(id, __PRETTY_FUNCTION__))
        Store(profile, id);
}

void cUserProfileManager::SetDefaultUserProfile(UWORD id)
{
    if (IsValidId(id, __PRETTY_FUNCTION__))
        Store(GetDefaultUserProfile(id), id);
}

cUserProfile cUserProfileManager::GetDefaultUserProfile(UWORD id)
{
    cUserProfile profile;
    if (id == 0)
        profile.CreateAdminProfile();
    else
        profile.SetUserName(QStringLiteral("User %1").arg(id + 1).toLatin1().constData());
    return profile;
}

QString cUserProfileManager::GetUserProfileFilePath(UWORD id)
{
    if (!IsValidId(id, __PRETTY_FUNCTION__))
        return QString();
    // The number is padded to three digits in the file name but not in the user name: id 1 gives
    // "User 002" here and "User 2" in GetDefaultUserProfile.
    const QString base =
        id == 0 ? QStringLiteral("Admin") : QStringLiteral("User %1").arg(id + 1, 3, 10, QLatin1Char('0'));
    // The folder and the name are joined without a separator, so the folder text must already end
    // in one.
    QString path = cFileLocations::UserProfilesDirectory() + base + QStringLiteral(".prof");
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

bool cUserProfileManager::WriteUserProfile(UWORD id)
{
    if (!IsValidId(id, __PRETTY_FUNCTION__))
        return false;
    // GetUserProfile has released the mutex by the time the file is written, so a slow disk does
    // not block readers of the table.
    return WriteUserProfile(GetUserProfileFilePath(id), GetUserProfile(id));
}

bool cUserProfileManager::WriteUserProfile(const QString& path, const cUserProfile& profile)
{
    return cUserProfile::WriteFile(path, profile);
}

bool cUserProfileManager::WriteDefaultUserProfile(UWORD id)
{
    if (!IsValidId(id, __PRETTY_FUNCTION__))
        return false;
    return WriteUserProfile(GetUserProfileFilePath(id), GetDefaultUserProfile(id));
}

bool cUserProfileManager::ReadUserProfile(const QString& path, cUserProfile& profile)
{
    return cUserProfile::ReadFile(path, profile);
}

void cUserProfileManager::ReadAndStoreUserProfile(UWORD id)
{
    if (!IsValidId(id, __PRETTY_FUNCTION__))
        return;
    cUserProfile profile;
    // Reading goes into a local profile, so a file that fails halfway cannot leave a partly filled
    // entry in the table.
    if (ReadUserProfile(GetUserProfileFilePath(id), profile)) {
        Store(profile, id);
        return;
    }
    WriteDefaultUserProfile(id);
    SetDefaultUserProfile(id);
}

void cUserProfileManager::ReadAndStoreAllUserProfiles()
{
    for (UWORD id = 0; id < kNumberOfProfiles; ++id)
        ReadAndStoreUserProfile(id);
}

void cUserProfileManager::CreateMissingUserProfiles()
{
    const QString folder = cFileLocations::UserProfilesDirectory();
    // mkpath also succeeds when the folder already exists. If it fails, the constructor's later
    // read pass still puts a default into the table for each file it cannot read.
    if (!QDir().mkpath(folder)) {
        DEBUG_ERR_TRACE("Could not create directory %s", qPrintable(folder));
        return;
    }
    for (UWORD id = 0; id < kNumberOfProfiles; ++id) {
        if (QFile::exists(GetUserProfileFilePath(id)))
            continue;
        WriteDefaultUserProfile(id);
        SetDefaultUserProfile(id);
    }
}

void cUserProfileManager::RemoveAdminUserProfileFile()
{
    const QString path = GetUserProfileFilePath(0);
    if (QFile::exists(path) && !QFile::remove(path))
        DEBUG_ERR_TRACE("Failed to delete file %s", qPrintable(path));
    DEBUG_HISTORY_TRACE("Admin User Profile reset");
}

void cUserProfileManager::RemoveAllUserProfilesFiles()
{
    RecursivelyRemoveDirectory(cFileLocations::UserProfilesDirectory());
}

void cUserProfileManager::SendUserProfileMessage(UWORD id)
{
    if (!IsValidId(id, __PRETTY_FUNCTION__))
        return;
    cUserProfile::PackVNNetMessage(GetUserProfile(id), mReplyMessage);
    SyscallSendMessage(mReplyMessage);
}

bool cUserProfileManager::NewUserProfileMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    const UWORD id = UWORD(method - PARAMETER_BASE);
    if (method < PARAMETER_BASE || !IsValidId(id, __PRETTY_FUNCTION__))
        return false;
    cUserProfile profile;
    if (!profile.UnpackVNNetMessage(message))
        return false; // reported by the reader; the stored profile stays
    // Storing comes first because WriteUserProfile takes its data from the table; the file thus
    // holds the administrator entry as Store left it, not as it was sent.
    Store(profile, id);
    WriteUserProfile(id);
    return true;
}

void cUserProfileManager::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method < kFirstMethod || method > kLastMethod) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!NewUserProfileMessage(message))
        return;
    // Pass on what was stored, not what was sent: the administrator rule may have changed it,
    // and every other editor must see the profile the unit keeps.
    cVNNetMessage stored(message);
    cUserProfile::PackVNNetMessage(GetUserProfile(ParameterIndex(method)), stored);
    InformOtherObjects(stored);
}

void cUserProfileManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod < kFirstMethod || sourceMethod > kLastMethod) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // SendUserProfileMessage packs the profile but leaves the addressing alone, so connection,
    // destination and method must be set before it is called.
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetMethod(destinationMethod);
    SendUserProfileMessage(ParameterIndex(sourceMethod));
}
