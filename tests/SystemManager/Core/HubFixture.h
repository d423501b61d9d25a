#pragma once

#include "SystemManager/Core/ParamHub.h"
#include "tests/SystemManager/Core/ParamHubTestSupport.h"
#include "tests/VNNet/Core/RouterTestSupport.h"

#include <QtCore/QCoreApplication>

#include <memory>
#include <vector>

namespace vntest {

/// A hub of 16 parameters with no target and a unit stand-in subscribed to every parameter, on
/// a router the test thread dispatches itself: the test thread is both the Syscall and the GUI
/// thread, so every step runs to its end before the test looks.
class cHubFixture : public cRouterFixture
{
protected:
    static constexpr UWORD kParams = 16;
    static constexpr UWORD kFirst = PARAMETER_BASE;

    cHubFixture()
    {
        RegisterParamHubTypeNames();
        mHub = std::make_unique<cParamHub>("SM Test Hub", nullptr, kParams, false, false);
        mUnit = std::make_unique<cUnitStandIn>("Unit", kParams);
        for (UWORD i = 0; i < kParams; ++i)
            mHub->AddObjectToInformList(0, mUnit->GetHandle(), UWORD(kFirst + i), UWORD(kFirst + i), 0, 0, false);
    }
    ~cHubFixture() override
    {
        mHub.reset();
        mUnit.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// Dispatches and runs queued slots until both queues are quiet.
    void Settle()
    {
        for (int i = 0; i < 4; ++i) {
            mRouter->SyscallPoll();
            QCoreApplication::processEvents();
        }
    }
    /// One router tick, then whatever the hub sends because of it.
    void Tick()
    {
        Deliver(Message(0, 0xFFFF, cRegistryRouter::kRouterHandle, M_REG_TICK));
        Settle();
    }
    /// A parameter message from the unit to the hub.
    void FromUnit(UWORD method, const std::vector<UBYTE>& payload)
    {
        Deliver(Message(0, mUnit->GetHandle(), mHub->GetHandle(), method, payload));
        Settle();
    }
    /// What the unit received since the last call.
    std::vector<cUnitStandIn::sReceived> Sent()
    {
        std::vector<cUnitStandIn::sReceived> sent = mUnit->Received();
        mUnit->ClearReceived();
        return sent;
    }

    std::unique_ptr<cParamHub> mHub;
    std::unique_ptr<cUnitStandIn> mUnit;
};

} // namespace vntest
