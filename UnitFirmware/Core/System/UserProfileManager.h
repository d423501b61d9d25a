#pragma once

#include "Common/UserProfile.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNTypes.h"

#include <array>
#include <mutex>

class QString;

/// The unit's user table, the networked object "User Profile Manager": 32 profiles, one file
/// each, served to editors as parameters 4096 + id and changed by them through the same
/// parameters. Made by the unit's root object and living as long as the unit; messages arrive
/// on the Syscall thread. GetUserProfile may be called from any thread (the external-control
/// login reads it from its own).
///
/// Profile 0 is the administrator: whatever is stored into it keeps the name "Admin", the
/// active flag and the configuration permission and takes only the password hash, the comment
/// and the reserved value.
class cUserProfileManager : public cNetObject
{
public:
    static constexpr const char* kObjectName = "User Profile Manager";
    static constexpr UWORD kNumberOfProfiles = 32;

    /// Registers, creates the missing profile files and reads them all. With resetAdmin the
    /// administrator's file is deleted first, so the administrator returns to the empty password.
    explicit cUserProfileManager(bool resetAdmin);
    ~cUserProfileManager() override;

    /// A copy of profile id; a default profile, with a report, for an invalid id. Any thread.
    cUserProfile GetUserProfile(UWORD id) const;
    /// Stores profile as id (administrator rule) without writing its file.
    void SetUserProfile(const cUserProfile& profile, UWORD id);
    /// Stores id's default profile (administrator rule) without writing its file.
    void SetDefaultUserProfile(UWORD id);
    /// The administrator for id 0; otherwise a default profile named "User <id + 1>".
    static cUserProfile GetDefaultUserProfile(UWORD id);
    /// "Admin.prof" for id 0, "User 002.prof" to "User 032.prof" for ids 1 to 31, in the user
    /// profiles folder; empty, with a report, for an invalid id.
    static QString GetUserProfileFilePath(UWORD id);

    /// Writes the stored profile of id to its file.
    bool WriteUserProfile(UWORD id);
    static bool WriteUserProfile(const QString& path, const cUserProfile& profile);
    /// Writes id's default profile to its file (the stored profile is not changed).
    bool WriteDefaultUserProfile(UWORD id);
    static bool ReadUserProfile(const QString& path, cUserProfile& profile);
    /// Reads id's file and stores it; a file that cannot be read is replaced by id's default,
    /// which is stored.
    void ReadAndStoreUserProfile(UWORD id);
    void ReadAndStoreAllUserProfiles();
    /// Creates the profile folder and writes (and stores) the default of every missing file.
    void CreateMissingUserProfiles();
    static void RemoveAdminUserProfileFile();
    /// Deletes the profile folder with everything in it.
    static void RemoveAllUserProfilesFiles();

    /// Sends profile id in this object's reply message, addressed as that message already is.
    /// Syscall thread or poll lock.
    void SendUserProfileMessage(UWORD id);
    /// Stores and writes the profile of a parameter message without informing anyone; false,
    /// with a report, when the id is invalid or the payload is rejected (nothing is changed).
    bool NewUserProfileMessage(cVNNetMessage& message);

    /// Syscall thread.
    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

private:
    static bool IsValidId(UWORD id, const char* function);
    /// Stores under the administrator rule; id must be valid.
    void Store(const cUserProfile& profile, UWORD id);

    // Lock order: the dispatch lock (when held) before mProfilesMutex; nothing is sent or
    // written to a file while it is held.
    mutable std::mutex mProfilesMutex;
    std::array<cUserProfile, kNumberOfProfiles> mProfiles;
};
