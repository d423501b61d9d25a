#pragma once

#include "Common/Misc/VDXUnitType.h"

#include <atomic>
#include <mutex>

class QString;

/// The one place that names every folder and file the program reads or writes. Static;
/// any thread. Nothing here creates a folder: callers create what they need.
///
/// Three trees: the per-user application-support tree (split by unit size), the resources
/// installed with the program, and the user's home folder. The platform's answers come from
/// cPlatformFolders, read once on first use.
class cFileLocations
{
public:
    /// The unit size whose data folders are in use; starts as VDX_L_ORVEL.
    static std::atomic<nVDXUnitType::eVDXUnitType> mUnitType;
    /// Taken by the custom-controller configuration service around its configuration file.
    static std::mutex mCustomControllerConfigFileMutex;

    /// Selects the data and persistent-data folders of the given unit size. Types other than
    /// 2 and 3 use the folders of the 64-channel unit. Call before the unit's objects are built.
    static void ConfigureForUnitType(nVDXUnitType::eVDXUnitType type);
    static nVDXUnitType::eVDXUnitType UnitType() { return mUnitType.load(); }

    // Unit data of the current unit size (each folder ends in a separator).
    static QString DataDirectory();
    static QString PersistentDataDirectory();
    static QString UnitNameFilePath();
    static QString FirmwareHistoryFilePath();
    static QString UserProfilesDirectory();
    static QString EventLogDirectory();
    static QString AudioFileDirectory(); // no trailing separator
    static QString RecentUnitsFilePath();
    static QString ScenesDirectory(); // ends in two separators
    static QString NonVolatileFilePath();
    static QString CustomControllerConfigPath();
    static QString CustomControllerConfigFilename();

    // Network settings: one folder for every unit size.
    static QString NetworkSettingsDirectory();
    static QString NetworkSettingsFilePath();
    static QString TempNetworkSettingsFilePath();
    static QString DNSSettingsFilePath();
    static QString NetworkSecuritySettingsFilePath();
    static QString TLSKeyFilePath();
    static QString TLSCertificateFilePath();

    // Event logs.
    static QString UnitEventLogFileName();
    static QString SystemManagerEventLogFileName();
    static QString EventExportDirectory();
    static QString EventLogsTarTempFilePath();

    // Libraries, factory files and help.
    static QString UserLibraryPath();
    static QString FactoryLibraryPath();
    static QString TemplateShowPath(nVDXUnitType::eVDXUnitType type);
    static QString HelpFilePath();
    static QString AssistantPath();
    static QString GIFsAndImagesPath();

    // Firmware.
    static QString FirmwareUpdateBase(); // the update uploader's folder in the unit's data
    static QString RQAFirmwarePath();
    static QString RQBFirmwarePath();
    static QString RQCFirmwarePath();
    static QString RQDFirmwarePath();
    static QString RQEFirmwarePath();
    static QString RQAFirmwareVersionPath();
    static QString RQBFirmwareVersionPath();
    static QString RQCFirmwareVersionPath();
    static QString RQDFirmwareVersionPath();
    static QString RQEFirmwareVersionPath();
};
