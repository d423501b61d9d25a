/*
 * Builds path strings by appending fixed names to a handful of base folders. Bases() asks the
 * platform for those folders on the first call and keeps the answers. The unit data paths then go
 * through UnitFolder, which adds the program version, a tree name and a folder chosen by
 * mUnitType, so they follow ConfigureForUnitType. Network settings, libraries, firmware images and
 * help do not depend on that setting. Paths are put together anew on each call, so a string
 * fetched before a change of unit type still names the old folder.
 */
#include "Common/Misc/FileLocations.h"

#include "Common/Misc/PlatformFolders.h"
#include "Common/Misc/ProgramGlobals.h"

#include <QtCore/QString>

using nVDXUnitType::eVDXUnitType;

// Constant-initialised, so a path asked for during other static initialisation already sees a
// valid type. Atomic because one thread may store it while others build paths.
std::atomic<eVDXUnitType> cFileLocations::mUnitType{nVDXUnitType::VDX_L_ORVEL};
std::mutex cFileLocations::mCustomControllerConfigFileMutex;

namespace {

// Qt accepts the forward slash on every platform, so no path here needs a native separator.
const QChar kSep = QLatin1Char('/');

/// The base folders, each ending in a separator except home and resources. Built once, on
/// first use, so that nothing is read from the platform before the program (or a test) has
/// set up its environment.
struct sBases
{
    QString home;
    QString root;
    QString versionedRoot;
    QString resources;
    QString firmware;

    sBases()
    {
        home = cPlatformFolders::HomeDirectory();
        const QString maker = QString::fromLatin1(nProgramGlobals::MAKER_FOLDER_NAME);
        // The maker folder is nested inside itself: with support folder S and maker M the root is
        // S/M/M/. Dropping one level would lose sight of the data already stored there.
        root = cPlatformFolders::ApplicationSupportDirectory() + kSep + maker + kSep + maker + kSep;
        // A changed VERSION_STRING selects a different tree, so both Data and PersistentData of
        // another version lie outside the paths built from here.
        versionedRoot = root + QString::fromLatin1(nProgramGlobals::VERSION_STRING) + kSep;
        resources = cPlatformFolders::ResourcesDirectory();
        // The leading slash is needed because the resources path is used without a trailing
        // separator.
        firmware = resources + QStringLiteral("/PackagedFirmware/");
    }
};

// Changes to the environment after the first call have no effect, since the stored answers are
// never refreshed.
const sBases& Bases()
{
    static const sBases bases; // thread-safe one-time initialisation
    return bases;
}

// The default covers VDX_L_ORVEL and any type without a case, so a new type shares the folder
// "Unit" until it gets its own name. TemplateShowPath has a parallel switch that must be kept in
// step.
QString UnitFolderName(eVDXUnitType type)
{
    switch (type) {
    case nVDXUnitType::VDX_M_PEMBLE: return QStringLiteral("Unit32");
    case nVDXUnitType::VDX_T_TAVISH: return QStringLiteral("Unit16");
    default: return QStringLiteral("Unit");
    }
}

// For example, tree "Data" with VDX_T_TAVISH gives the versioned root followed by Data/Unit16/.
// The closing separator lets callers append a file name directly.
QString UnitFolder(const char* tree, eVDXUnitType type)
{
    return Bases().versionedRoot + QLatin1String(tree) + kSep + UnitFolderName(type) + kSep;
}

const char* const kEventLogSuffix = "EventLog.log";

} // namespace

void cFileLocations::ConfigureForUnitType(eVDXUnitType type)
{
    mUnitType.store(type);
}

// The type is loaded on each call, so two calls on either side of a ConfigureForUnitType can
// return different folders.
QString cFileLocations::DataDirectory()
{
    return UnitFolder("Data", mUnitType.load());
}

QString cFileLocations::PersistentDataDirectory()
{
    return UnitFolder("PersistentData", mUnitType.load());
}

QString cFileLocations::UnitNameFilePath()
{
    return PersistentDataDirectory() + QStringLiteral("UnitName.dat");
}

QString cFileLocations::FirmwareHistoryFilePath()
{
    return PersistentDataDirectory() + QStringLiteral("UnitFirmwareHistory.dat");
}

QString cFileLocations::UserProfilesDirectory()
{
    return PersistentDataDirectory() + QStringLiteral("UserProfiles") + kSep;
}

QString cFileLocations::EventLogDirectory()
{
    return PersistentDataDirectory() + QStringLiteral("EventLogs") + kSep;
}

// Callers must add a separator before a file name, unlike with the event log and user profile
// folders.
QString cFileLocations::AudioFileDirectory()
{
    return PersistentDataDirectory() + QStringLiteral("AudioFiles");
}

QString cFileLocations::RecentUnitsFilePath()
{
    return PersistentDataDirectory() + QStringLiteral("RecentUnits.txt");
}

QString cFileLocations::ScenesDirectory()
{
    // Scene file names are appended after a separator of their own; the doubled separator
    // is kept so that every stored path stays the same.
    return DataDirectory() + QStringLiteral("Scenes") + kSep + kSep;
}

QString cFileLocations::NonVolatileFilePath()
{
    return DataDirectory() + QStringLiteral("NonVolatile") + kSep + QStringLiteral("NonVolatileRamFile");
}

// Built from CustomControllerConfigFilename so that the bare name and the full path cannot drift
// apart.
QString cFileLocations::CustomControllerConfigPath()
{
    return DataDirectory() + CustomControllerConfigFilename();
}

QString cFileLocations::CustomControllerConfigFilename()
{
    return QStringLiteral("CustomControllerConfig.xml");
}

// Passing a fixed type bypasses mUnitType: even a unit set to VDX_T_TAVISH gets Data/Unit/ here,
// not Data/Unit16/. The files below inherit this.
QString cFileLocations::NetworkSettingsDirectory()
{
    // The unit's network settings belong to the machine, not to a unit size.
    return UnitFolder("Data", nVDXUnitType::VDX_L_ORVEL);
}

QString cFileLocations::NetworkSettingsFilePath()
{
    return NetworkSettingsDirectory() + QStringLiteral("networking.sh");
}

QString cFileLocations::TempNetworkSettingsFilePath()
{
    return NetworkSettingsDirectory() + QStringLiteral("tempnetworking.sh");
}

QString cFileLocations::DNSSettingsFilePath()
{
    return NetworkSettingsDirectory() + QStringLiteral("DNSSettings");
}

QString cFileLocations::NetworkSecuritySettingsFilePath()
{
    return NetworkSettingsDirectory() + QStringLiteral("Network Security.cfg");
}

// The key and the certificate differ only in extension: key.key is the key, key.pem the
// certificate.
QString cFileLocations::TLSKeyFilePath()
{
    return NetworkSettingsDirectory() + QStringLiteral("key.key");
}

QString cFileLocations::TLSCertificateFilePath()
{
    return NetworkSettingsDirectory() + QStringLiteral("key.pem");
}

// A bare name, UnitEventLog.log, without a folder; the caller joins it to one.
QString cFileLocations::UnitEventLogFileName()
{
    return QStringLiteral("Unit") + QLatin1String(kEventLogSuffix);
}

QString cFileLocations::SystemManagerEventLogFileName()
{
    return QStringLiteral("SystemManager") + QLatin1String(kEventLogSuffix);
}

QString cFileLocations::EventExportDirectory()
{
    // Inside the home folder: the home path has no trailing separator of its own.
    return Bases().home + kSep + QStringLiteral("ExportedEventLogs") + kSep;
}

QString cFileLocations::EventLogsTarTempFilePath()
{
    return Bases().home + kSep + QStringLiteral("ExportedEventLogs.tar.gz");
}

// Starts from root instead of versionedRoot, which gives S/M/M/VDX/Libraries/ in the notation used
// for the root.
QString cFileLocations::UserLibraryPath()
{
    // Not versioned: libraries outlive program updates.
    return Bases().root + QStringLiteral("VDX") + kSep + QStringLiteral("Libraries") + kSep;
}

QString cFileLocations::FactoryLibraryPath()
{
    return Bases().resources + QStringLiteral("/FactoryLibraries/");
}

// Works from the caller's type, not mUnitType, so templates of another unit size can be located
// without switching the data folders.
QString cFileLocations::TemplateShowPath(eVDXUnitType type)
{
    switch (type) {
    case nVDXUnitType::VDX_M_PEMBLE: return Bases().resources + QStringLiteral("/FactoryConfigs32/");
    case nVDXUnitType::VDX_T_TAVISH: return Bases().resources + QStringLiteral("/FactoryConfigs16/");
    default: return Bases().resources + QStringLiteral("/FactoryConfigs/");
    }
}

QString cFileLocations::HelpFilePath()
{
    return Bases().resources + QStringLiteral("/Help");
}

// Names the executable inside the macOS application bundle, not the bundle folder itself.
QString cFileLocations::AssistantPath()
{
    return Bases().resources + QStringLiteral("/Assistant.app/Contents/MacOS/Assistant");
}

QString cFileLocations::GIFsAndImagesPath()
{
    return Bases().resources + QStringLiteral("/GIFsAndImages");
}

QString cFileLocations::FirmwareUpdateBase()
{
    // A folder of its own in the unit's data: the update files are removed recursively, which
    // must never reach the program's working directory or the file-system root.
    return DataDirectory() + QStringLiteral("FirmwareUpdate/");
}

// The firmware base already ends in a separator, so the image name follows directly.
QString cFileLocations::RQAFirmwarePath()
{
    return Bases().firmware + QStringLiteral("RQAFirmware.bin");
}
QString cFileLocations::RQBFirmwarePath()
{
    return Bases().firmware + QStringLiteral("RQBFirmware.bin");
}
QString cFileLocations::RQCFirmwarePath()
{
    return Bases().firmware + QStringLiteral("RQCFirmware.bin");
}
QString cFileLocations::RQDFirmwarePath()
{
    return Bases().firmware + QStringLiteral("RQDFirmware.bin");
}
QString cFileLocations::RQEFirmwarePath()
{
    return Bases().firmware + QStringLiteral("RQEFirmware.bin");
}

// The version text lies beside its image under the same stem, so the two must be renamed together.
QString cFileLocations::RQAFirmwareVersionPath()
{
    return Bases().firmware + QStringLiteral("RQAFirmwareVersion.txt");
}
QString cFileLocations::RQBFirmwareVersionPath()
{
    return Bases().firmware + QStringLiteral("RQBFirmwareVersion.txt");
}
QString cFileLocations::RQCFirmwareVersionPath()
{
    return Bases().firmware + QStringLiteral("RQCFirmwareVersion.txt");
}
QString cFileLocations::RQDFirmwareVersionPath()
{
    return Bases().firmware + QStringLiteral("RQDFirmwareVersion.txt");
}
QString cFileLocations::RQEFirmwareVersionPath()
{
    return Bases().firmware + QStringLiteral("RQEFirmwareVersion.txt");
}
