#pragma once

// What the library tests share: a unit that records the dialogs and busy flag the library
// manager hands it, and files written where a test wants them.

#include "tests/SystemManager/Core/StubConnectedUnit.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

namespace vntest {

/// A unit in this process with nothing behind it that keeps what the library manager asked of
/// the system manager: its dialogs and its busy flag.
class cLibraryRecordingUnit : public cStubConnectedUnit
{
public:
    void ShowMainDialog(const QString& message, bool) override { mDialogs << message; }
    void SetIsBusy(bool busy) override { mBusy = busy; }
    QStringList mDialogs;
    bool mBusy = true;
};

inline void WriteLibraryTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

} // namespace vntest
