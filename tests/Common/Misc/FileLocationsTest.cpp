/*
 * Compares the paths handed out by cFileLocations with paths put together by hand from a temporary
 * home and a fixed resources folder. Two global environments redirect those folders before the
 * first test runs. kLocations pairs a location function with a base folder and a tail, and
 * Expected() turns such a row and a unit size into the wanted text. The parameterised tests walk
 * the table once per unit size; since the configured size is shared by the whole process, their
 * fixture puts it back after each test. The plain tests at the end rely on that and also check the
 * platform layer and the enum's names.
 */
#include "Common/Misc/FileLocations.h"

#include "Common/Misc/PlatformFolders.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QMetaEnum>

#include <gtest/gtest.h>

#include <string>

namespace {

// Has no trailing slash, so anything joined to it must bring its own. The tests here use it only
// as text to compare.
const QString kResources = QStringLiteral("/opt/vdx-test/resources");

/// Fixes the installed-resources folder before anything asks for a location.
class cResourcesFolder : public ::testing::Environment
{
public:
    void SetUp() override { cPlatformFolders::SetResourcesDirectoryOverride(kResources); }
    void TearDown() override { cPlatformFolders::SetResourcesDirectoryOverride(QString()); }
};

// Order matters: the home folder first, then the resources, before any test reads a location.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);
// Registering makes the test framework the owner of the object, so it is not deleted here. SetUp()
// calls run in order of registration and TearDown() calls in reverse, and initialisation within
// one source file goes from top to bottom, which is what puts the home folder first.
const auto* const kResourcesEnv = ::testing::AddGlobalTestEnvironment(new cResourcesFolder);

using nVDXUnitType::eVDXUnitType;

// Names the prefix that Expected() puts in front of a row's tail. Only Data and Persistent change
// with the unit size; the other bases give the same path for all four sizes.
enum class eBase
{
    Data,
    Persistent,
    NetworkSettings,
    Home,
    Root,
    Resources,
    Firmware,
    Bare
};

struct sLocation
{
    const char* name;
    // Called anew inside the test, after the unit size has been configured. Storing the resulting
    // string in the table instead would freeze the size in force during static initialisation.
    QString (*location)();
    eBase base;
    // Appended as it stands. The Home and Resources prefixes end without a slash, so their tails
    // start with one; the other prefixes already end with a slash.
    const char* rest;
};

// Tails are compared character by character, with no path clean-up. The double slash of "Scenes//"
// and the missing slash after "AudioFiles" are therefore part of the expected result. For size
// "Unit32" the scenes row becomes VersionedRoot() + "Data/Unit32/Scenes//".
const sLocation kLocations[] = {
    {"DataDirectory", cFileLocations::DataDirectory, eBase::Data, ""},
    {"PersistentDataDirectory", cFileLocations::PersistentDataDirectory, eBase::Persistent, ""},
    {"UnitNameFilePath", cFileLocations::UnitNameFilePath, eBase::Persistent, "UnitName.dat"},
    {"FirmwareHistoryFilePath", cFileLocations::FirmwareHistoryFilePath, eBase::Persistent, "UnitFirmwareHistory.dat"},
    {"UserProfilesDirectory", cFileLocations::UserProfilesDirectory, eBase::Persistent, "UserProfiles/"},
    {"EventLogDirectory", cFileLocations::EventLogDirectory, eBase::Persistent, "EventLogs/"},
    {"AudioFileDirectory", cFileLocations::AudioFileDirectory, eBase::Persistent, "AudioFiles"},
    {"RecentUnitsFilePath", cFileLocations::RecentUnitsFilePath, eBase::Persistent, "RecentUnits.txt"},
    {"ScenesDirectory", cFileLocations::ScenesDirectory, eBase::Data, "Scenes//"},
    {"NonVolatileFilePath", cFileLocations::NonVolatileFilePath, eBase::Data, "NonVolatile/NonVolatileRamFile"},
    {"CustomControllerConfigPath", cFileLocations::CustomControllerConfigPath, eBase::Data,
     "CustomControllerConfig.xml"},
    {"CustomControllerConfigFilename", cFileLocations::CustomControllerConfigFilename, eBase::Bare,
     "CustomControllerConfig.xml"},
    {"NetworkSettingsDirectory", cFileLocations::NetworkSettingsDirectory, eBase::NetworkSettings, ""},
    {"NetworkSettingsFilePath", cFileLocations::NetworkSettingsFilePath, eBase::NetworkSettings, "networking.sh"},
    {"TempNetworkSettingsFilePath", cFileLocations::TempNetworkSettingsFilePath, eBase::NetworkSettings,
     "tempnetworking.sh"},
    {"DNSSettingsFilePath", cFileLocations::DNSSettingsFilePath, eBase::NetworkSettings, "DNSSettings"},
    {"NetworkSecuritySettingsFilePath", cFileLocations::NetworkSecuritySettingsFilePath, eBase::NetworkSettings,
     "Network Security.cfg"},
    {"TLSKeyFilePath", cFileLocations::TLSKeyFilePath, eBase::NetworkSettings, "key.key"},
    {"TLSCertificateFilePath", cFileLocations::TLSCertificateFilePath, eBase::NetworkSettings, "key.pem"},
    {"UnitEventLogFileName", cFileLocations::UnitEventLogFileName, eBase::Bare, "UnitEventLog.log"},
    {"SystemManagerEventLogFileName", cFileLocations::SystemManagerEventLogFileName, eBase::Bare,
     "SystemManagerEventLog.log"},
    {"EventExportDirectory", cFileLocations::EventExportDirectory, eBase::Home, "/ExportedEventLogs/"},
    {"EventLogsTarTempFilePath", cFileLocations::EventLogsTarTempFilePath, eBase::Home, "/ExportedEventLogs.tar.gz"},
    {"UserLibraryPath", cFileLocations::UserLibraryPath, eBase::Root, "VDX/Libraries/"},
    {"FactoryLibraryPath", cFileLocations::FactoryLibraryPath, eBase::Resources, "/FactoryLibraries/"},
    {"HelpFilePath", cFileLocations::HelpFilePath, eBase::Resources, "/Help"},
    {"AssistantPath", cFileLocations::AssistantPath, eBase::Resources, "/Assistant.app/Contents/MacOS/Assistant"},
    {"GIFsAndImagesPath", cFileLocations::GIFsAndImagesPath, eBase::Resources, "/GIFsAndImages"},
    {"FirmwareUpdateBase", cFileLocations::FirmwareUpdateBase, eBase::Data, "FirmwareUpdate/"},
    {"RQAFirmwarePath", cFileLocations::RQAFirmwarePath, eBase::Firmware, "RQAFirmware.bin"},
    {"RQBFirmwarePath", cFileLocations::RQBFirmwarePath, eBase::Firmware, "RQBFirmware.bin"},
    {"RQCFirmwarePath", cFileLocations::RQCFirmwarePath, eBase::Firmware, "RQCFirmware.bin"},
    {"RQDFirmwarePath", cFileLocations::RQDFirmwarePath, eBase::Firmware, "RQDFirmware.bin"},
    {"RQEFirmwarePath", cFileLocations::RQEFirmwarePath, eBase::Firmware, "RQEFirmware.bin"},
    {"RQAFirmwareVersionPath", cFileLocations::RQAFirmwareVersionPath, eBase::Firmware, "RQAFirmwareVersion.txt"},
    {"RQBFirmwareVersionPath", cFileLocations::RQBFirmwareVersionPath, eBase::Firmware, "RQBFirmwareVersion.txt"},
    {"RQCFirmwareVersionPath", cFileLocations::RQCFirmwareVersionPath, eBase::Firmware, "RQCFirmwareVersion.txt"},
    {"RQDFirmwareVersionPath", cFileLocations::RQDFirmwareVersionPath, eBase::Firmware, "RQDFirmwareVersion.txt"},
    {"RQEFirmwareVersionPath", cFileLocations::RQEFirmwareVersionPath, eBase::Firmware, "RQEFirmwareVersion.txt"},
};

struct sUnitSize
{
    eVDXUnitType type;
    const char* folder;
};

// The test framework finds this by argument lookup and prints the folder instead of raw bytes. Two
// sizes share "Unit", so it is the test's name suffix that tells them apart.
void PrintTo(const sUnitSize& size, std::ostream* os)
{
    *os << size.folder;
}

// Expected paths are built from the temporary home by hand, not through the platform layer.
QString Root()
{
    return vntest::cTemporaryHome::Path() + QStringLiteral("/.local/share/Vandrel/Vandrel/");
}

QString VersionedRoot()
{
    return Root() + QStringLiteral("VDX V1.41/");
}

// Builds the wanted path without calling cFileLocations or cPlatformFolders, so a mistake in
// either cannot cancel itself out on both sides of the comparison.
QString Expected(const sLocation& location, const sUnitSize& size)
{
    const QString rest = QString::fromUtf8(location.rest);
    switch (location.base) {
    case eBase::Data:
        return VersionedRoot() + QStringLiteral("Data/") + QLatin1String(size.folder) + QStringLiteral("/") + rest;
    case eBase::Persistent:
        return VersionedRoot() + QStringLiteral("PersistentData/") + QLatin1String(size.folder) + QStringLiteral("/") +
               rest;
    // The folder is "Unit" whatever size is passed in: network settings must not move when the
    // unit size changes.
    case eBase::NetworkSettings: return VersionedRoot() + QStringLiteral("Data/Unit/") + rest;
    case eBase::Home: return vntest::cTemporaryHome::Path() + rest;
    case eBase::Root: return Root() + rest;
    case eBase::Resources: return kResources + rest;
    case eBase::Firmware: return kResources + QStringLiteral("/PackagedFirmware/") + rest;
    // Has no prefix: the row expects a plain file name, which the return below the switch hands
    // back unchanged.
    case eBase::Bare: break;
    }
    return rest;
}

class FileLocationsPerUnitSize : public ::testing::TestWithParam<sUnitSize>
{
protected:
    // Runs even when an assertion has ended the test body early, so a failure for one size does
    // not leave that size configured for the tests that follow.
    void TearDown() override { cFileLocations::ConfigureForUnitType(nVDXUnitType::VDX_L_ORVEL); }
};

TEST_P(FileLocationsPerUnitSize, EveryLocationFollowsTheUnitSizeWhereItShould)
{
    // Stops here when there is no temporary home, because the expected paths would then start at
    // the file system root instead of in a test folder.
    ASSERT_FALSE(vntest::cTemporaryHome::Path().isEmpty());
    cFileLocations::ConfigureForUnitType(GetParam().type);
    EXPECT_EQ(cFileLocations::UnitType(), GetParam().type);
    // The trace adds the row's name to a failure message, and EXPECT lets the loop go on, so one
    // run reports all wrong locations of a size.
    for (const sLocation& location : kLocations) {
        SCOPED_TRACE(location.name);
        EXPECT_EQ(location.location(), Expected(location, GetParam()));
    }
}

TEST_P(FileLocationsPerUnitSize, TemplateShowsComeFromTheFolderOfTheirSize)
{
    // The template folder follows its argument, not the configured unit size.
    cFileLocations::ConfigureForUnitType(nVDXUnitType::VDX_T_TAVISH);
    // Worked out from the parameter while the configured size stays at VDX_T_TAVISH. If
    // TemplateShowPath() used the configured size, the other three parameters would get
    // "FactoryConfigs16" and fail. VDX_REAL_HW and VDX_L_ORVEL expect no suffix.
    const QString suffix = GetParam().type == nVDXUnitType::VDX_M_PEMBLE   ? QStringLiteral("32")
                           : GetParam().type == nVDXUnitType::VDX_T_TAVISH ? QStringLiteral("16")
                                                                           : QString();
    EXPECT_EQ(cFileLocations::TemplateShowPath(GetParam().type),
              kResources + QStringLiteral("/FactoryConfigs") + suffix + QStringLiteral("/"));
}

// The first two types share the folder "Unit", so they must give identical locations.
const sUnitSize kUnitSizes[] = {
    {nVDXUnitType::VDX_REAL_HW, "Unit"},
    {nVDXUnitType::VDX_L_ORVEL, "Unit"},
    {nVDXUnitType::VDX_M_PEMBLE, "Unit32"},
    {nVDXUnitType::VDX_T_TAVISH, "Unit16"},
};

// Test names must be unique and may not contain most punctuation, so the enum's number is used
// rather than the folder, which would yield "Unit" twice. The names run from "Type0" to "Type3".
INSTANTIATE_TEST_SUITE_P(Table, FileLocationsPerUnitSize, ::testing::ValuesIn(kUnitSizes),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

TEST(FileLocations, StartsAsThe64ChannelUnitAndNothingCreatesFolders)
{
    // Every test that changes the unit size restores it afterwards.
    EXPECT_EQ(cFileLocations::UnitType(), nVDXUnitType::VDX_L_ORVEL);
    // Reading a location first matters for the next check: asking for a path must not create its
    // folder.
    EXPECT_TRUE(cFileLocations::ScenesDirectory().endsWith(QStringLiteral("/Unit/Scenes//")));
    EXPECT_FALSE(QDir(Root()).exists());
}

TEST(FileLocations, ResourcesOverrideIsWhatTheLocationsUse)
{
    EXPECT_EQ(cPlatformFolders::ResourcesDirectory(), kResources);
    EXPECT_EQ(cPlatformFolders::HomeDirectory(), vntest::cTemporaryHome::Path());
    // Ties the hand-written Root() to the platform layer: the support folder has to be the home
    // folder plus "/.local/share", without a trailing slash.
    EXPECT_EQ(cPlatformFolders::ApplicationSupportDirectory() + QStringLiteral("/Vandrel/Vandrel/"), Root());
}

TEST(VDXUnitType, ValueNamesAreVisibleToTheMetaObjectSystem)
{
    // Compiles only if the enum is registered with Qt's meta-object system.
    const QMetaEnum unitTypes = QMetaEnum::fromType<nVDXUnitType::eVDXUnitType>();
    const char* const names[] = {"VDX_REAL_HW", "VDX_L_ORVEL", "VDX_M_PEMBLE", "VDX_T_TAVISH",
                                 "NUMBER_OF_VDX_UNIT_TYPES"};
    // Must be fatal, since the loop below indexes names with the same fixed count of five.
    ASSERT_EQ(unitTypes.keyCount(), 5);
    // Looks up by value, not by position, so this also pins the numbering to 0 through 4. A gap
    // would give a null key, which the string comparison reports as a failure.
    for (int value = 0; value < 5; ++value)
        EXPECT_STREQ(unitTypes.valueToKey(value), names[value]);
}

} // namespace
