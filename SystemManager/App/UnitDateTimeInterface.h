#pragma once

class QDateTime;

/// The connected unit's clock as the unit's date-and-time backend knows it. The system manager
/// borrows the backend while a unit is connected; GUI thread.
class cUnitDateTimeInterface
{
public:
    /// The unit's date and time as last reported, read as a local date and time.
    virtual QDateTime UnitDateTime() const = 0;
    /// Sets the unit's clock to that local date and time.
    virtual void setUnitDateTime(int year, int month, int day, int hour, int minute, int second) = 0;

protected:
    ~cUnitDateTimeInterface() = default;
};
