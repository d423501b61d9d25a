#pragma once
// The offline start's build of a unit, shared by the unit tests that restart one.
#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/Orvel/ZRBoxOrvel.h"
#include "UnitFirmware/Core/PembleAndTavish/ZRBoxPemble.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QFile>

#include <memory>
#include <string>

namespace vntest {

/// A unit of this type as "Run Offline" builds it; fresh: with a new non-volatile file.
inline std::unique_ptr<cZRBox> BuildOfflineUnit(nVDXUnitType::eVDXUnitType type, bool fresh)
{
    cFileLocations::ConfigureForUnitType(type);
    if (fresh)
        QFile::remove(cFileLocations::NonVolatileFilePath());
    cPollLockGuard lock;
    std::unique_ptr<cZRBox> root;
    if (type == nVDXUnitType::VDX_L_ORVEL)
        root = std::make_unique<cZRBoxOrvel>(nullptr, false, type);
    else
        root = std::make_unique<cZRBoxPemble>(nullptr, false, type);
    root->Initialise((std::string("Offline ") + cZRBox::ModelName(type)).c_str());
    return root;
}

} // namespace vntest
