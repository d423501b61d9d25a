#pragma once

class cOptionCardDriverBase;
class cUnitSceneSafesOrRecallFilter;

/// What the scene engine and its intermediate ask of the unit's root. Implemented by the unit
/// root, which owns them; called on the Syscall thread.
class cSceneRootInterface
{
public:
    /// The unit's settings were captured before a mixer-configuration change: the root goes on
    /// with the change (not immediate).
    virtual void CurrentSettingsStored(bool immediate) = 0;
    /// Before a recall: every object takes its recall-safe flags from the scene's block. The
    /// objects may keep a reference to it until the next call.
    virtual void SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filter) = 0;
    /// The fitted expansion module (eExpansionModuleType).
    virtual int ExpansionModuleType() const = 0;
    /// The driver of the card in Port B, whose object joins the scenes; null without one.
    virtual cOptionCardDriverBase* PortBCardDriver() const { return nullptr; }

protected:
    ~cSceneRootInterface() = default;
};
