#pragma once

class QString;

/// Where the platform keeps the user's home, the per-user application data and the files
/// installed with the program. Only cFileLocations asks it; static, any thread.
class cPlatformFolders
{
public:
    /// The user's home folder, without a trailing separator.
    static QString HomeDirectory();

    /// The per-user folder for application data, without a trailing separator: the user's
    /// data folder of the desktop (XDG_DATA_HOME, usually ~/.local/share) on Linux and
    /// ~/Library/Application Support on macOS.
    static QString ApplicationSupportDirectory();

    /// The folder of the files installed with the program (factory configurations and
    /// libraries, firmware images, help), without a trailing separator: the bundle's
    /// Contents/Resources on macOS, <prefix>/share/vandrel-vdx next to <prefix>/bin elsewhere.
    /// An override, when set, wins (a build tree, a test).
    static QString ResourcesDirectory();

    /// Sets (or, with an empty string, clears) the resources folder override. Call it before
    /// the first file location is asked for: cFileLocations keeps what it read first.
    static void SetResourcesDirectoryOverride(const QString& directory);
};
