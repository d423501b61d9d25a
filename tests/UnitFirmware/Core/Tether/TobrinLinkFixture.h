#pragma once

#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Tether/TobrinDriverBase.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingSPIMaster.h"
#include "tests/support/unit/SimulatedLinkController.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <memory>
#include <vector>

namespace vntest {

/// A minimal link driver over a simulated link controller on the expander port's chip select.
class cTobrinLinkFixture : public ::testing::Test
{
protected:
    using tMessage = cTobrinDeviceManager::sTobrinMessage;

    void SetUp() override { Build(false); }

    void Build(bool hubMode)
    {
        mDriver.reset();
        mLink.reset();
        mStorage = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 4096, true, false);
        mMaster = std::make_unique<cRecordingSPIMaster>();
        mLink = std::make_unique<cSimulatedLinkController>(*mMaster, SPI_CS_11);
        mDriver = std::make_unique<cTestTobrinDriver>(mMaster.get(), SPI_CS_11, *mStorage, hubMode);
    }

    cTobrinDeviceManager& Manager() { return *mDriver->GetDeviceManager(); }

    void Tick(int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
            mDriver->TickEvent();
    }

    /// Ticks until the condition holds, at most maxTicks; whether it held.
    template <typename tCondition>
    bool TickUntil(tCondition condition, int maxTicks = 500)
    {
        for (int i = 0; i < maxTicks; ++i) {
            if (condition())
                return true;
            Tick();
        }
        return condition();
    }

    static std::uint64_t Mac(int n) { return 0x0000A1B2C3D40000ull + std::uint64_t(n); }

    /// A Tobrin expander answering at position with a recent firmware.
    static sScriptedExpander Expander(UBYTE code, UBYTE position, int n)
    {
        sScriptedExpander expander;
        expander.mCode = code;
        expander.mPosition = position;
        expander.mMac = Mac(n);
        return expander;
    }

    // The link's status object registers with the router: the framework outlives every driver.
    cFrameworkScope mScope;
    QTemporaryDir mDir;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cRecordingSPIMaster> mMaster;
    std::unique_ptr<cSimulatedLinkController> mLink;
    std::unique_ptr<cTestTobrinDriver> mDriver;
};

} // namespace vntest
