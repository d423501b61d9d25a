#pragma once

#include "Common/ObjectParameters/NameColourParameters.h"
#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/Core/ChannelName.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <functional>

class cConnectedUnit;
class cGridSelectionTabsBackend;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubStringDriver;
class cParamHubUBYTEDriver;

/// What a control group's popup cell shows of a member strip.
struct sGroupMemberFace
{
    bool mLeft = false;
    bool mRight = false;
    QString mName;
    QColor mColour;
};

/// A zone strip or a crosspoint as a control group sees its members, so that the group needs no
/// header of theirs: told when the summary of its groups is to be read again, and (a strip) the
/// face a popup cell shows of it. GUI thread.
class cGroupMember
{
public:
    virtual void GroupSummaryChanged() = 0;
    virtual sGroupMemberFace GroupMemberFace() const { return {}; }

protected:
    ~cGroupMember() = default;
};

/// The texts the control-group summaries of zones and crosspoints are made of. Any thread.
namespace nGroupSummary {
/// ": -Inf dB" for 0, else the gain code's decibels with one decimal, "+" from 32769 up.
QString FaderText(UWORD code);
/// A strip's summary of the groups it is a member of (isMember by group number): the heading,
/// then at most five lines, muted groups first, and how many more there are; empty without any.
QString StripSummary(const cConnectedUnit& unit, const std::function<bool(int)>& isMember);
} // namespace nGroupSummary

/// The editor's model of one of the unit mixer's 32 control groups as its strip shows it: the
/// group's fader and mute on "SM Mixer Hub", its name and colour on "SM Group Names and Colours",
/// the popups that choose its member inputs and zones, and the fan-out that tells the members'
/// strips to rebuild their group summaries. Made by the object graph for each group, native
/// ownership; GUI thread.
class cGroupBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(bool isGroup READ isGroup CONSTANT)
    /// The longest name the unit keeps for the group.
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)
    Q_PROPERTY(bool isInputChannel READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneChannel READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneInputCross READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneZoneCross READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneExpanderCross READ isOtherKind CONSTANT)
    Q_PROPERTY(int groupNumber READ groupNumber CONSTANT)
    Q_PROPERTY(int channelNumber READ groupNumber CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* muteSwitchDriver READ muteSwitchDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* faderDriver READ faderDriver CONSTANT)
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(int colourIndex READ colourIndex WRITE setColourIndex NOTIFY colourChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString numberedName READ numberedName NOTIFY nameChanged)

public:
    static constexpr int kNumberOfGroups = 32;
    static constexpr int kMaxNameLength = nChannelName::kMaxLength;
    int maxNameLength() const { return kMaxNameLength; }
    /// Empty when the unit can keep every character of text as this channel's name; else the
    /// short message that refuses it.
    Q_INVOKABLE QString nameRefusal(const QString& text) const { return nChannelName::Refusal(text); }
    /// What the name field shows under text being typed: the refusal, or the characters it takes
    /// of the longest name.
    Q_INVOKABLE QString nameNote(const QString& text) const { return nChannelName::Note(text); }
    // "SM Mixer Hub": the group's fader and mute (plus the group), the memberships of input i
    // and zone z (plus 32 × channel + group).
    static constexpr UWORD kFaderBase = 0x7280;
    static constexpr UWORD kMuteBase = 0x72C0;
    static constexpr UWORD kInputMemberBase = 0x72E0;
    static constexpr UWORD kZoneMemberBase = 0x7AE0;
    static constexpr UWORD kFaderMin = 0x4400; // -60 dB, off
    static constexpr UWORD kFaderMax = 0x8A00; // +10 dB
    // "SM Group Names and Colours", plus the group.
    static constexpr UWORD kNameBase = nNameColourParameters::kFirstName;
    static constexpr UWORD kColourBase = nNameColourParameters::kFirstGroupColour;
    // The popups' grid types.
    static constexpr int kInputGrid = 0;
    static constexpr int kZoneGrid = 1;

    cGroupBackend(cConnectedUnit& unit, int group);

    bool isGroup() const { return true; }
    bool isOtherKind() const { return false; }
    int groupNumber() const { return mGroup; }
    cParamHubBoolDriver* muteSwitchDriver() const { return mMute; }
    cParamHubCCDriver* faderDriver() const { return mFader; }
    QColor colour() const;
    int colourIndex() const;
    void setColourIndex(int index);
    QString name() const;
    /// Cut to its first 8 characters and sent to the unit; a text with a character the unit cannot
    /// keep is refused (nameRefusal) and sends nothing.
    void setName(const QString& text);
    QString numberedName() const;

    /// The group is muted / its fader's gain code (0 without drivers).
    bool IsMuted() const;
    UWORD FaderCode() const;
    /// Memberships: the hub's membership drivers; the crosspoint's from the assignment hub.
    bool InputIsMember(int input) const;
    bool ZoneIsMember(int zone) const;
    bool ZoneInputCrossIsMember(int zone, int input) const;

    /// The popups that choose the member inputs (grid type 0) and zones (grid type 1); QML owns
    /// the result.
    Q_INVOKABLE cGridSelectionTabsBackend* createInputAssignGrid();
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneAssignGrid();
    /// Writes the memberships that differ from the chosen cells (never a stereo pair's right
    /// half); a cell outside the channels is reported and ignored.
    Q_INVOKABLE void gridItemsChosen(int gridType, QList<int> items);
    /// Names this group and those after it, one line each, up to the last group.
    Q_INVOKABLE void pasteMultiple(QString text);

signals:
    void colourChanged();
    void nameChanged();

public slots:
    void colourChangedSlot();
    void nameChangedSlot();
    /// Every member input, zone and crosspoint rebuilds its summary.
    void muteOrFaderChangedSlot();

private:
    cParamHubBoolDriver* MembershipDriver(int gridType, int channel) const;
    cGridSelectionTabsBackend* CreateAssignGrid(int gridType);

    cConnectedUnit& mUnit;
    const int mGroup;
    cParamHubCCDriver* mFader = nullptr;
    cParamHubBoolDriver* mMute = nullptr;
    cParamHubUBYTEDriver* mColour = nullptr;
    cParamHubStringDriver* mName = nullptr;
};
