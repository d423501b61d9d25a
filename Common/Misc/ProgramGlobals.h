#pragma once

#include "Common/Misc/Encryption.h"

// Program-wide constants that have no owning class of their own. Constants of a class (the
// discovery sentinels, the show versions) live with that class. Being constexpr they exist
// before any static constructor runs, so no start-up order can see them unset.

namespace nProgramGlobals {

/// The program's version; "VDX " + "V1.41" names the versioned application-support folder.
inline constexpr const char* VERSION_STRING = "VDX V1.41";

/// The maker's name; the application-support tree nests two folders of this name.
inline constexpr const char* MAKER_FOLDER_NAME = "Vandrel";

/// Marks an event-log text that the event-log server must not record again.
inline constexpr const char* EVENT_LOG_SUPPRESSION_MARKER = "EVENT_LOG_SUPPRESSION_MARKER";

/// Suffixes from which the archive manager builds a file's complete suffix.
inline constexpr const char* ARCHIVE_SUFFIX_TAR = "tar";
inline constexpr const char* ARCHIVE_SUFFIX_BZ2 = "bz2";
inline constexpr const char* ARCHIVE_SUFFIX_GZ = "gz";

/// The font family used when nothing else is chosen.
inline constexpr const char* DEFAULT_FONT_FAMILY = "Arial";

/// One-character strings removed from texts that become object names.
inline constexpr const char* OBJECT_NAME_REMOVED_CHARACTERS[] = {"\n", "'", "\\"};

/// The empty password as every password is hashed: padded with spaces to sixteen bytes.
inline constexpr unsigned char BLANK_PASSWORD[cEncryption::kPasswordLength] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                                                               ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
/// The hash of the empty password: the password of every profile whose password was never set.
inline constexpr ULONG BLANK_PASSWORD_HASH = cEncryption::EncryptPassword(BLANK_PASSWORD);

} // namespace nProgramGlobals
