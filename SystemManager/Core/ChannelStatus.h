#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"

/// The change signals of the connected unit's channel status (which sources and outputs exist,
/// which socket a source has), for the strips, popups and grids built on the connected unit to
/// follow without knowing where the answers come from. The answers themselves are the connected
/// unit's (cConnectedUnit::AudioSourcePresent and its neighbours). GUI thread.
class cChannelStatus : public cQObjectCppOwned
{
    Q_OBJECT

public:
    using cQObjectCppOwned::cQObjectCppOwned;

signals:
    void audioSourcePresencesChanged();
    void audioSourceInputTypesChanged();
    void outputChannelPresencesChanged();
    /// Once for a burst of changes of any of the three.
    void combinedStatusChanged();
};
