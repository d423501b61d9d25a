#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace vntest {

/// Gives the test process a home of its own for its whole run, set before Qt or the unit read any
/// folder: test programs run side by side, and a unit built by one must never find the presets,
/// settings or logs another left in the shared home. Tests that need a fresh home per case still
/// register `cTemporaryHome`, which nests inside this one.
class cPrivateProcessHome
{
public:
    cPrivateProcessHome()
    {
        if (!mDir.isValid()) {
            std::fprintf(stderr, "No private home for the test process: %s\n",
                         qPrintable(mDir.errorString()));
            std::abort();
        }
        const QByteArray home = mDir.path().toLocal8Bit();
        qputenv("HOME", home);
        qputenv("XDG_DATA_HOME", home + "/.local/share");
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_CACHE_HOME", home + "/.cache");
    }

private:
    QTemporaryDir mDir;
};

} // namespace vntest
