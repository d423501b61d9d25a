#pragma once

#include <string>

/// What a backend built for the connected unit reads of the editor's facts about it: the net
/// path of an object on the unit, the unit's type and its playback slots. Implemented by the
/// unit facts, which the system manager owns; GUI thread.
class cUnitFactsInterface
{
public:
    /// The net path of an object on the connected unit (the object's name alone for the unit in
    /// this process).
    virtual std::string ConnectedUnitPath(const char* name) const = 0;
    /// 1, 2, 3 for the 64-, 32- and 16-input units; another number without a unit.
    virtual int UnitType() const = 0;
    virtual int NumberOfPlaybackSlots() const = 0;

protected:
    ~cUnitFactsInterface() = default;
};
