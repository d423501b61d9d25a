#pragma once

/// What a meter display offers to whatever feeds it levels: the widget-set meter implements it, so
/// a meter driver can hand it gains without knowing the widget. Holds no data; the implementer
/// says on which threads its operations may run.
class cMeterDriverBase
{
public:
    virtual ~cMeterDriverBase() = default;

    /// A new level and peak gain in 1/256 dB (-32767 is off).
    virtual void NewMeterValueLog(short level, short peak) = 0;
    /// Normal colours (true) or the display's alternative look (false); ignored unless overridden.
    virtual void SetDisplayStateToggle(bool on) { (void)on; }
    virtual void SetName(const char* name) { (void)name; }
    /// Whether the display shows the value as it comes, without ballistics.
    virtual bool UseDisplayValueNoBallistics() = 0;
};
