#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace vntest {

/// Gives the test process a home and a temporary folder of its own for its whole run, set before
/// Qt or the unit read any folder: test programs run side by side and beside the program itself,
/// and a unit built by one must never find the presets, settings or logs another left in the
/// shared home. The offline units' one-process-per-size locks are found through key files in the
/// temporary folder, so a private one keeps a test's offline unit from meeting the lock of a
/// program running the same size. Programs a test starts inherit both. Tests that need a fresh
/// home per case still register `cTemporaryHome`, which nests inside this one.
class cPrivateProcessHome
{
public:
    cPrivateProcessHome()
    {
        if (!mDir.isValid()) {
            std::fprintf(stderr, "No private home for the test process: %s\n", qPrintable(mDir.errorString()));
            std::abort();
        }
        // Side by side, not one in the other: what a test makes in the temporary folder is not
        // among the files a test looks for below the home.
        const QByteArray home = mDir.path().toLocal8Bit() + "/home";
        const QByteArray temporary = mDir.path().toLocal8Bit() + "/tmp";
        if (!QDir().mkpath(QString::fromLocal8Bit(home)) || !QDir().mkpath(QString::fromLocal8Bit(temporary))) {
            std::fprintf(stderr, "No private home or temporary folder for the test process\n");
            std::abort();
        }
        // Others may pass through, as through the shared temporary folder: a test that drops to
        // another user (to be refused a removal, say) must still reach the folders it made.
        QFile::setPermissions(mDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup |
                                               QFile::ExeOther);
        qputenv("HOME", home);
        qputenv("XDG_DATA_HOME", home + "/.local/share");
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_CACHE_HOME", home + "/.cache");
        qputenv("TMPDIR", temporary);
    }

private:
    QTemporaryDir mDir;
};

} // namespace vntest
