#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

class cQtBooleanSwitchDriver;
class cQtIntegerSwitchDriver;

/// The editor's model of the input channels' direct outputs on the connected unit: the tap point
/// every direct output is taken from, and whether they follow the channel fader, the channel mute
/// or all of fader, mute and control groups. Four switch drivers linked to the unit's "Global
/// Direct Outputs". Made by the object graph (QObject child of the system manager); GUI thread.
class cDirectOutFormBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(cQtBooleanSwitchDriver* followAllSwitch READ followAllSwitch CONSTANT)
    Q_PROPERTY(cQtBooleanSwitchDriver* followChFader READ followChFader CONSTANT)
    Q_PROPERTY(cQtBooleanSwitchDriver* followChMute READ followChMute CONSTANT)
    Q_PROPERTY(QStringList sourcePoints READ sourcePoints CONSTANT)
    Q_PROPERTY(int sourceIndex READ sourceIndex WRITE setSourceIndex NOTIFY sourceIndexChanged)

public:
    struct sSourcePoint
    {
        const char* mName;
        int mValue;
    };
    /// The tap points the page offers, in order, with the unit's value of each.
    static const std::vector<sSourcePoint>& SourcePoints();

    static constexpr UBYTE kReadDivider = 50;
    static constexpr UWORD kSourceParameter = 4096;
    static constexpr UWORD kFollowFaderParameter = 4097;
    static constexpr UWORD kFollowMuteParameter = 4098;
    static constexpr UWORD kFollowAllParameter = 4099;

    /// prefix: the unit's name and "/", or empty for a unit in this process.
    cDirectOutFormBackend(const char* prefix, QObject* parent);
    ~cDirectOutFormBackend() override;

    cQtBooleanSwitchDriver* followAllSwitch() const { return mFollowAll; }
    cQtBooleanSwitchDriver* followChFader() const { return mFollowFader; }
    cQtBooleanSwitchDriver* followChMute() const { return mFollowMute; }
    cQtIntegerSwitchDriver* SourceDriver() const { return mSource; }
    QStringList sourcePoints() const;
    int sourceIndex() const { return mSourceIndex; }
    /// From QML: an index outside the list is refused with a report.
    void setSourceIndex(int index);

    /// The four links again, with the remove flag given (1 takes them away).
    void CreateAssignments(UBYTE remove);
    /// Destroys the drivers and their network objects; the properties read null afterwards.
    void DestroyDrivers();

signals:
    void sourceIndexChanged();

public slots:
    /// The tap point at sourceIndex to the source driver.
    void SetSourcePoint();
    /// A tap point from the unit: its position becomes the index; a value without one changes
    /// nothing.
    void SetSourceIndex(int value);

private:
    char mPrefix[64] = {};
    cQtBooleanSwitchDriver* mFollowAll = nullptr;
    cQtBooleanSwitchDriver* mFollowFader = nullptr;
    cQtBooleanSwitchDriver* mFollowMute = nullptr;
    cQtIntegerSwitchDriver* mSource = nullptr;
    int mSourceIndex = 0;
};
