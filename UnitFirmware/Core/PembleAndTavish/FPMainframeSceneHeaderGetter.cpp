/*
 * Passes each scene header that arrives to the front panel, which hands it to the control holding
 * the screen, and unregisters on destruction.
 */
#include "UnitFirmware/Core/PembleAndTavish/FPMainframeSceneHeaderGetter.h"

#include "UnitFirmware/Core/PembleAndTavish/FrontPanel.h"

cFPMainframeSceneHeaderGetter::cFPMainframeSceneHeaderGetter(cFrontPanel& panel)
    : cMainframeSceneHeaderGetter(kName, "", false)
    , mPanel(panel)
{
}

cFPMainframeSceneHeaderGetter::~cFPMainframeSceneHeaderGetter()
{
    Unregister();
}

void cFPMainframeSceneHeaderGetter::SceneHeaderRxed(UWORD scene)
{
    mPanel.NewSceneHeader(scene);
}
