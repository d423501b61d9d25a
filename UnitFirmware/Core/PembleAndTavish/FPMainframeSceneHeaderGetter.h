#pragma once

#include "UnitFirmware/Core/IPControllers/MainframeSceneHeaderGetter.h"

class cFrontPanel;

/// The front panel's copy of the unit's preset headers ("Front Panel Scene Header Getter"): each
/// header read goes to the control that holds the screen. Owned by the panel; Syscall thread.
class cFPMainframeSceneHeaderGetter : public cMainframeSceneHeaderGetter
{
public:
    static constexpr const char* kName = "Front Panel Scene Header Getter";

    /// panel: the owner, outlives this object.
    explicit cFPMainframeSceneHeaderGetter(cFrontPanel& panel);
    ~cFPMainframeSceneHeaderGetter() override;

protected:
    void SceneHeaderRxed(UWORD scene) override;

private:
    cFrontPanel& mPanel;
};
