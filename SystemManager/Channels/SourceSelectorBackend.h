#pragma once

#include "Common/ObjectParameters/SourceSelectorParameters.h"
#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "SystemManager/Core/AdaptingDrivers.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>

#include <array>

class cConnectedUnit;
class cGridSelectionBackend;
class cGridSelectionTabsBackend;
class cSourceSelectorBackend;
class cSourceSelectorSourceBackend;

/// The kinds of source a zone's source selector switches between.
enum eSourceSelectorChannelTypes
{
    eSourceSelectorInput = 0,
    eSourceSelectorGroup = 1,
    eSourceSelectorPreset = 2,
};

/// A source's on level as QML edits it (-20 dB to +10 dB). Child of its source item.
class cSourceSelectorOnLevelAdapter : public cAdaptingCCDriver
{
    Q_OBJECT

public:
    explicit cSourceSelectorOnLevelAdapter(cSourceSelectorSourceBackend& source);
    int ReadValue() const override;
    void WriteValue(int value) override;

private:
    cSourceSelectorSourceBackend& mSource;
};

/// The fade-in or fade-out time as QML edits it (0 to 500 steps of 20 ms). Child of the backend.
class cSourceSelectorFadeTimeAdapter : public cAdaptingCCDriver
{
    Q_OBJECT

public:
    cSourceSelectorFadeTimeAdapter(cSourceSelectorBackend& backend, bool on);
    int ReadValue() const override;
    void WriteValue(int value) override;

private:
    cSourceSelectorBackend& mBackend;
    const bool mOn;
};

/// One source in use of a zone's source selector, the selector's entry at its slot mirrored for
/// QML. Made and deleted by its backend; GUI thread.
class cSourceSelectorSourceBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int colourIndex READ colourIndex WRITE setColourIndex NOTIFY colourIndexChanged)
    /// The strip colour of the colour index, for the page's swatch.
    Q_PROPERTY(QColor colour READ colour NOTIFY colourIndexChanged)
    Q_PROPERTY(int onLevel READ onLevel NOTIFY onLevelChanged)
    Q_PROPERTY(int channel READ channel NOTIFY channelChanged)
    Q_PROPERTY(bool channelOff READ channelOff NOTIFY channelChanged)
    Q_PROPERTY(bool isInputChannel READ isInputChannel NOTIFY channelChanged)
    Q_PROPERTY(bool isGroupChannel READ isGroupChannel NOTIFY channelChanged)
    Q_PROPERTY(QString channelName READ channelName NOTIFY channelChanged)
    Q_PROPERTY(cAdaptingCCDriver* onLevelDriver READ onLevelDriver CONSTANT)

public:
    cSourceSelectorSourceBackend(cSourceSelectorBackend& backend, int slot);
    ~cSourceSelectorSourceBackend() override;

    QString name() const { return mName; }
    void setName(const QString& name);
    int colourIndex() const { return mColourIndex; }
    void setColourIndex(int colour);
    QColor colour() const;
    int onLevel() const { return mOnLevel; }
    void setOnLevel(int level);
    int channel() const { return mChannel; }
    bool channelOff() const { return mChannel == 0xFFFF; }
    bool isInputChannel() const { return mChannelType == eSourceSelectorInput; }
    bool isGroupChannel() const { return mChannelType == eSourceSelectorGroup; }
    int channelType() const { return mChannelType; }
    QString channelName() const;
    cAdaptingCCDriver* onLevelDriver() const { return mOnLevelDriver; }
    int Slot() const { return mSlot; }

    Q_INVOKABLE void pasteMultiple(const QString& text);
    /// The popup that picks this source's channel: an input, a control group or a preset by the
    /// source's kind; the popup calls gridItemChosen. The caller (QML) owns it.
    Q_INVOKABLE cGridSelectionTabsBackend* createSourceSelectGrid();
    Q_INVOKABLE void gridItemChosen(int gridType, int param1, int param2);

    // The backend's side: store without sending, signal when different.
    void SetSlot(int slot) { mSlot = slot; }
    void setNameFromNW(const QString& name);
    void setColourIndexFromNW(int colour);
    void SetOnLevelFromNW(int level);

public slots:
    void setChannel(int ChannelType, int Channel);

signals:
    void nameChanged();
    void colourIndexChanged();
    void onLevelChanged();
    void channelChanged();

private:
    cSourceSelectorBackend& mBackend;
    int mSlot;
    QString mName;
    int mColourIndex = 0;
    int mOnLevel = 0;
    int mChannelType = eSourceSelectorInput;
    int mChannel = 0;
    cSourceSelectorOnLevelAdapter* mOnLevelDriver;
};

/// The editor's model of one zone's source selector: up to 20 sources (inputs, control groups,
/// presets or all off) with names, colours and on levels, the current source and the fade times,
/// mirrored one to one with the unit's source-select controller through its own networked object
/// "SM Source Select Ctlr %02d" (86 parameters). Messages are decoded on the Syscall thread and
/// applied on the GUI thread; sends are made under the poll lock. Made by its zone strip (its
/// QObject parent); GUI thread.
class cSourceSelectorBackend : public cQObjectCppOwned, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(QString info READ info NOTIFY infoChanged)
    Q_PROPERTY(cQmlObjectListModelBase* sourcesList READ sourcesList NOTIFY sourcesListChanged)
    Q_PROPERTY(int onFadeTime READ onFadeTime NOTIFY onFadeTimeChanged)
    Q_PROPERTY(int offFadeTime READ offFadeTime NOTIFY offFadeTimeChanged)
    Q_PROPERTY(int currentSource READ currentSource NOTIFY currentSourceChanged)
    Q_PROPERTY(cAdaptingCCDriver* onFadeTimeDriver READ onFadeTimeDriver CONSTANT)
    Q_PROPERTY(cAdaptingCCDriver* offFadeTimeDriver READ offFadeTimeDriver CONSTANT)
    Q_PROPERTY(QStringList fullSourcesNames READ fullSourcesNames NOTIFY fullSourcesNamesChanged)
    Q_PROPERTY(bool linkedToUnit READ linkedToUnit NOTIFY linkedToUnitChanged)
    /// The longest source name the page takes: the unit keeps 16 bytes.
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)

public:
    static constexpr int kMaxSources = nSourceSelectorParameters::kSlots;
    static constexpr UWORD kParameters = nSourceSelectorParameters::kNumberOfParameters;
    static constexpr int kNameBytes = nSourceSelectorParameters::kNameLength;
    int maxNameLength() const { return kNameBytes; }
    static constexpr UWORD kTableMethod = nSourceSelectorParameters::kSources;
    static constexpr UWORD kOnLevelMethod = nSourceSelectorParameters::kOnLevel; // plus the slot
    static constexpr UWORD kNameMethod = nSourceSelectorParameters::kName;       // plus the slot
    static constexpr UWORD kColourMethod = nSourceSelectorParameters::kColour;   // plus the slot
    static constexpr UWORD kOnFadeMethod = nSourceSelectorParameters::kOnFadeTime;
    static constexpr UWORD kOffFadeMethod = nSourceSelectorParameters::kOffFadeTime;
    static constexpr UWORD kCurrentSourceMethod = nSourceSelectorParameters::kCurrentSource;
    static constexpr UWORD kZeroDB = 0x8000;
    static constexpr int kNoChannel = 0xFFFF;
    static constexpr int kControlGroups = 32;
    // The source popups' geometry.
    static constexpr int kGridColumns = 8;
    static constexpr int kGridItemWidth = 100;
    static constexpr int kGridItemHeight = 30;
    static constexpr int kGroupItemWidth = 74;
    static constexpr int kGroupItemHeight = 25;
    static constexpr int kGridMinimumWidth = 200;
    static constexpr int kGridMinimumHeight = 100;
    static constexpr int kGridMinimumPixelSize = 10;

    /// unitPath: the unit's "Source Select Controller %02d". No link is queued here (see
    /// LinkToUnit).
    cSourceSelectorBackend(QObject* parent, cConnectedUnit& unit, int zone, const char* name,
                           const std::string& unitPath);
    ~cSourceSelectorBackend() override;

    /// Queues the 64 links to the unit's controller. Only once the unit object exists: a link to
    /// a missing object holds every link behind it.
    void LinkToUnit();
    /// Whether LinkToUnit has queued the links: the strip offers the selector's page only then.
    bool linkedToUnit() const { return mLinkedToUnit; }

    /// The text as the unit keeps a name: at most 16 bytes of UTF-8, never a split character.
    static QByteArray NameBytes(const QString& name);

    QString info() const { return QStringLiteral("<not configured>"); }
    cQmlObjectListModelBase* sourcesList() const { return mSources; }
    int onFadeTime() const { return mOnFadeTime; }
    int offFadeTime() const { return mOffFadeTime; }
    int currentSource() const { return mCurrentSource; }
    cAdaptingCCDriver* onFadeTimeDriver() const { return mOnFadeDriver; }
    /// A fade time (in 20-ms steps) in seconds, as the page shows it: "1.50 s".
    Q_INVOKABLE QString fadeTimeText(int time) const;
    cAdaptingCCDriver* offFadeTimeDriver() const { return mOffFadeDriver; }
    QStringList fullSourcesNames() const;
    int SourceCount() const { return mSources->count(); }
    cSourceSelectorSourceBackend* Source(int slot) const;
    cConnectedUnit& Unit() const { return mUnit; }
    /// The table entry of a slot (0..19).
    QString SlotName(int slot) const { return mNames[size_t(slot)]; }
    int SlotOnLevel(int slot) const { return mOnLevels[size_t(slot)]; }
    int SlotColour(int slot) const { return mColours[size_t(slot)]; }
    int SlotType(int slot) const { return mTypes[size_t(slot)]; }
    int SlotChannel(int slot) const { return mChannels[size_t(slot)]; }

    bool InputPresentInSources(int input) const;
    bool GroupPresentInSources(int group) const;
    /// Sends the table, the names, the colours and the on levels.
    void UpdateAllToNW();
    void addSource(int type, UWORD number, const QString& name, UBYTE colour);

    Q_INVOKABLE void resetAll();
    /// The popup that adds inputs and control groups as sources (copying their names and
    /// colours), with "All off"; it calls gridItemsChosen. The caller (QML) owns it.
    Q_INVOKABLE cGridSelectionTabsBackend* createAddSourcesGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createAddPresetsGridSelection();
    /// Takes another selector's fade times and sources and sends them all; nothing for itself.
    void SetFromOther(const cSourceSelectorBackend* other);
    /// The "Inputs" page of a source popup: one item per unit input, a stereo pair's right half an
    /// invisible placeholder; an input already a source is not selectable. inputFirst: the items
    /// carry (input, 0) rather than (input type, input); highlighted: the input marked current.
    cGridSelectionBackend* InputsGrid(QObject* parent, bool inputFirst, int highlighted) const;
    /// The "Control Groups" page; labelled: "n: " (else "n" alone); highlighted as above.
    cGridSelectionBackend* GroupsGrid(QObject* parent, bool labelled, bool inputFirst, int highlighted) const;
    Q_INVOKABLE void gridItemsChosen(int gridType, QList<int> items);
    Q_INVOKABLE QString shouldConfirmGridItemsChosen(int gridType, QList<int> items) const;

    // cNetObject: decodes on the Syscall thread, applies on the GUI thread.
    void EntrypointMessage(cVNNetMessage& message) override;

public slots:
    void removeSource(int Which);
    void moveSourceUp(int Which);
    void moveSourceDown(int Which);
    void setSourceName(int Which, QString Name);
    void setSourceColourIndex(int Which, int Colour);
    void setSourceChannel(int Which, int ChannelType, int Channel);
    void setOnFadeTime(int Time);
    void setOffFadeTime(int Time);
    void setSourceOnLevel(int Which, int Gain);
    void setCurrentSource(int Which);

signals:
    void infoChanged();
    void sourcesListChanged();
    void onFadeTimeChanged();
    void offFadeTimeChanged();
    void currentSourceChanged();
    void fullSourcesNamesChanged();
    void linkedToUnitChanged();

    void sourcesFromNWInternalSignal(QList<int> Sources);
    void sourceNameFromNWInternalSignal(int Which, QString Name);
    void sourceColourIndexFromNWInternalSignal(int Which, int Colour);
    void sourceOnLevelFromNWInternalSignal(int Which, int Level);
    void onFadeTimeFromNWInternalSignal(int Time);
    void offFadeTimeFromNWInternalSignal(int Time);
    void currentSourceFromNWInternalSignal(int Which);

private slots:
    void sourcesFromNWInternalSignalSlot(QList<int> Sources);
    void sourceNameFromNWInternalSignalSlot(int Which, QString Name);
    void sourceColourIndexFromNWInternalSignalSlot(int Which, int Colour);
    void sourceOnLevelFromNWInternalSignalSlot(int Which, int Level);
    void onFadeTimeFromNWInternalSignalSlot(int Time);
    void offFadeTimeFromNWInternalSignalSlot(int Time);
    void currentSourceFromNWInternalSignalSlot(int Which);

private:
    /// Poll lock held by the caller: one message to the linked objects.
    void Inform(UWORD method, const QByteArray& payload);
    void Send(UWORD method, const QByteArray& payload);
    QByteArray TablePayload() const;
    void SendTable();
    void ResetSourceBackends();
    void UpdateSourceIndexes();
    /// Whether the payload of a message for method holds at least bytes; reported when not.
    static bool Long(const cVNNetMessage& message, int bytes);

    cConnectedUnit& mUnit;
    const int mZone;
    const std::string mUnitPath;
    cQmlObjectListModel<cSourceSelectorSourceBackend>* mSources;
    std::array<int, kMaxSources> mOnLevels{};
    std::array<QString, kMaxSources> mNames;
    std::array<int, kMaxSources> mColours{};
    std::array<int, kMaxSources> mTypes{};
    std::array<int, kMaxSources> mChannels{};
    int mOnFadeTime = 0;
    int mOffFadeTime = 0;
    int mCurrentSource = 0;
    cSourceSelectorFadeTimeAdapter* mOnFadeDriver;
    cSourceSelectorFadeTimeAdapter* mOffFadeDriver;
    cVNNetMessage mOutgoing;
    bool mLinkedToUnit = false;
};
