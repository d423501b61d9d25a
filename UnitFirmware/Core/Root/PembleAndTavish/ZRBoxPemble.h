#pragma once

#include "UnitFirmware/Core/PembleAndTavish/FrontPanelRootInterface.h"
#include "UnitFirmware/Core/Root/ZRBox.h"

#include <memory>

class cApplicationBase;
class cAudioPlayback;
class cAXIToSPIVideoController;
class cFrontPanel;
class cFrontPanelBrightness;
class cLinuxMemoryMapper;
class cZynqClockControl;
class cZynqStatusMonitor;

/// The 32- and 16-channel units' root: the unit root plus the memory-mapped hardware layer (GPIO
/// lines, SPI master, mic preamps, the screen's video controller), its audio core and the
/// heartbeat line. Owns the memory mapper that every mapped driver borrows. Built and used under
/// the poll lock or on the Syscall thread.
class cZRBoxPemble : public cZRBox, public cFrontPanelRootInterface
{
public:
    static constexpr UBYTE kHeartbeatTicks = 25;

    /// Offline, no application: the platform's mapper maps nothing, so every driver is inert.
    cZRBoxPemble(cApplicationBase* application, bool rescanScenes, nVDXUnitType::eVDXUnitType unitType);
    /// The same over a given mapper (null: the platform's).
    cZRBoxPemble(cApplicationBase* application, bool rescanScenes, nVDXUnitType::eVDXUnitType unitType,
                 std::unique_ptr<cLinuxMemoryMapper> mapper);
    /// The unit's objects go before the mapper they borrow.
    ~cZRBoxPemble() override;

    /// The unit root's build, then the status monitor watches the echo-cancellation module's
    /// temperatures (none without the module).
    void Initialise(const char* name) override;
    /// The audio core, the power-up rule, then the heartbeat: line 13 changes every 25th tick.
    void TickEvent() override;
    /// The root's refresh, then the front panel rebuilds its controls.
    void MixerConfigChanged(bool immediate) override;
    void StereosChanged() override;
    /// The root's filters, then the front panel's key and LED flags and the brightness's safe flag.
    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filter) override;

    const cZRIdentification* FrontPanelIdentification() const override { return Identification(); }
    const cZynqClockControl* FrontPanelClockControl() const override { return mClockControl.get(); }
    const cZynqStatusMonitor* FrontPanelStatusMonitor() const override { return mStatusMonitor.get(); }

    cLinuxMemoryMapper& MemoryMapper() const { return *mMemoryMapper; }
    cAXIToSPIVideoController* VideoController() const { return mVideoController.get(); }
    cFrontPanel* FrontPanel() const { return mFrontPanel.get(); }
    cFrontPanelBrightness* FrontPanelBrightness() const { return mFrontPanelBrightness.get(); }
    bool HeartbeatState() const { return mHeartbeatState; }
    cZynqClockControl* ClockControl() const { return mClockControl.get(); }
    /// The playback engine the 32/16-channel "Playback Manager" plays through.
    cAudioPlayback* AudioPlayback() const { return mAudioPlayback.get(); }
    cZynqStatusMonitor* StatusMonitor() const { return mStatusMonitor.get(); }

private:
    std::unique_ptr<cLinuxMemoryMapper> mMemoryMapper;
    std::unique_ptr<cAXIToSPIVideoController> mVideoController;
    tNetObjectPtr<cFrontPanel> mFrontPanel;
    tNetObjectPtr<cFrontPanelBrightness> mFrontPanelBrightness;
    std::unique_ptr<cZynqClockControl> mClockControl;
    std::unique_ptr<cAudioPlayback> mAudioPlayback;
    std::unique_ptr<cZynqStatusMonitor> mStatusMonitor;
    UBYTE mHeartbeatCounter = 0;
    bool mHeartbeatState = false;
};
