#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "SystemManager/Core/HubBackend.h"
#include "SystemManager/Rooms/RoomLayoutGeometry.h"

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtCore/QStringList>
#include <QtGui/QColor>

class cConnectedUnit;
class cGridSelectionTabsBackend;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubMultiValDriver;
class cParamHubStringDriver;
class cZoneChannelBackend;

/// One layout cell of a room, coloured by its group. Made by the rooms backend; GUI thread.
class cRoomTile : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(int x READ x CONSTANT)
    Q_PROPERTY(int y READ y CONSTANT)
    Q_PROPERTY(int room READ room CONSTANT)
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)

public:
    cRoomTile(QObject* parent, int x, int y, int room, QColor colour);
    int x() const { return mX; }
    int y() const { return mY; }
    int room() const { return mRoom; }
    QColor colour() const { return mColour; }
    void SetColour(QColor colour);

signals:
    void colourChanged();

private:
    int mX;
    int mY;
    int mRoom;
    QColor mColour;
};

/// A room's name written inside it. GUI thread.
class cRoomLabel : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QRectF extent READ extent CONSTANT)
    Q_PROPERTY(int room READ room CONSTANT)
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    cRoomLabel(QObject* parent, QRectF extent, int room, QColor colour);
    QRectF extent() const { return mExtent; }
    int room() const { return mRoom; }
    QColor colour() const { return mColour; }
    QString text() const { return mText; }
    void setText(const QString& text);

signals:
    void colourChanged();
    void textChanged();

private:
    QRectF mExtent;
    int mRoom;
    QColor mColour;
    QString mText;
};

/// One wall line; a horizontal wall has height 0, a vertical one width 0. GUI thread.
class cRoomBorder : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QRectF extent READ extent CONSTANT)

public:
    cRoomBorder(QObject* parent, QRectF extent);
    QRectF extent() const { return mExtent; }

private:
    QRectF mExtent;
};

/// The divider between two rooms: its button's place and the dividers hub's driver (true =
/// closed). GUI thread.
class cRoomLink : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(float x READ x CONSTANT)
    Q_PROPERTY(float y READ y CONSTANT)
    Q_PROPERTY(bool shownInLayout READ shownInLayout CONSTANT)
    Q_PROPERTY(int roomLow READ roomLow CONSTANT)
    Q_PROPERTY(int roomHigh READ roomHigh CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* dividerDriver READ dividerDriver CONSTANT)

public:
    cRoomLink(QObject* parent, int roomLow, int roomHigh, cParamHub* dividers);
    float x() const { return mX; }
    float y() const { return mY; }
    bool shownInLayout() const { return mShown; }
    int roomLow() const { return mRoomLow; }
    int roomHigh() const { return mRoomHigh; }
    cParamHubBoolDriver* dividerDriver() const { return mDriver; }
    void Place(float x, float y);

private:
    int mRoomLow;
    int mRoomHigh;
    float mX = 0;
    float mY = 0;
    bool mShown = false;
    cParamHubBoolDriver* mDriver = nullptr;
};

/// The editor's side of room combining: mirrors the unit's "Room Combiner" and "Room Dividers"
/// through two hubs, turns the layout into tiles, labels, walls and divider buttons for QML, checks
/// a new configuration and writes it. Made by the system manager for the connected unit, let go of
/// with UnregisterAndDeleteLater. GUI thread.
class cRoomsBackend : public cQObjectCppOwned, public cHubBackend
{
    Q_OBJECT
    Q_PROPERTY(cQmlObjectListModel<cRoomLink>* layoutRoomLinks READ layoutRoomLinks CONSTANT)
    Q_PROPERTY(cQmlObjectListModel<cRoomLink>* nonlayoutRoomLinks READ nonlayoutRoomLinks CONSTANT)
    Q_PROPERTY(cQmlObjectListModel<cRoomTile>* roomTiles READ roomTiles CONSTANT)
    Q_PROPERTY(cQmlObjectListModel<cRoomLabel>* roomLabels READ roomLabels CONSTANT)
    Q_PROPERTY(cQmlObjectListModel<cRoomBorder>* roomBorders READ roomBorders CONSTANT)
    Q_PROPERTY(QRect usedArea READ usedArea NOTIFY usedAreaChanged)
    Q_PROPERTY(int unassignedRoom READ unassignedRoom CONSTANT)
    Q_PROPERTY(int maxRooms READ maxRooms CONSTANT)
    Q_PROPERTY(int layoutWidth READ layoutWidth CONSTANT)
    Q_PROPERTY(
        QList<int> lowestConnectedRoomLookup READ lowestConnectedRoomLookup NOTIFY lowestConnectedRoomLookupChanged)
    Q_PROPERTY(bool noRoomsInLayout READ noRoomsInLayout NOTIFY configChanged)
    Q_PROPERTY(int linksPanelRoom READ linksPanelRoom WRITE setLinksPanelRoom NOTIFY linksPanelRoomChanged)
    Q_PROPERTY(QObject* linksPanelZone READ linksPanelZone NOTIFY linksPanelRoomChanged)
    Q_PROPERTY(cQmlObjectListModel<cRoomLink>* linksPanelPartyLinks READ linksPanelPartyLinks CONSTANT)
    Q_PROPERTY(cQmlObjectListModel<cRoomLink>* linksPanelNonPartyLinks READ linksPanelNonPartyLinks CONSTANT)
    Q_PROPERTY(QStringList roomStrings READ roomStrings NOTIFY configChanged)

public:
    static constexpr int kRooms = 16;
    static constexpr int kUnassigned = 255;
    static constexpr int kCells = 256;
    static constexpr int kConfigurationValues = 272;
    static constexpr unsigned short kCombinerParameters = 818;
    static constexpr unsigned short kDividerParameters = 256;
    static constexpr unsigned short kConfigurationMethod = 4096;
    static constexpr unsigned short kLowestRoomsMethod = 4913;

    /// Takes the poll lock for the hubs. The labels take the zone names from the unit's zone
    /// strips.
    explicit cRoomsBackend(cConnectedUnit& unit);
    ~cRoomsBackend() override;

    cQmlObjectListModel<cRoomLink>* layoutRoomLinks() const { return mLayoutLinks; }
    cQmlObjectListModel<cRoomLink>* nonlayoutRoomLinks() const { return mNonLayoutLinks; }
    cQmlObjectListModel<cRoomTile>* roomTiles() const { return mTiles; }
    cQmlObjectListModel<cRoomLabel>* roomLabels() const { return mLabels; }
    cQmlObjectListModel<cRoomBorder>* roomBorders() const { return mBorders; }
    cQmlObjectListModel<cRoomLink>* linksPanelPartyLinks() const { return mPartyLinks; }
    cQmlObjectListModel<cRoomLink>* linksPanelNonPartyLinks() const { return mNonPartyLinks; }
    QRect usedArea() const { return mUsedArea; }
    int unassignedRoom() const { return kUnassigned; }
    int maxRooms() const { return kRooms; }
    int layoutWidth() const { return cRoomLayoutGeometry::kWidth; }
    QList<int> lowestConnectedRoomLookup() const;
    bool noRoomsInLayout() const;
    int linksPanelRoom() const { return mLinksPanelRoom; }
    void setLinksPanelRoom(int index);
    QObject* linksPanelZone() const;
    QStringList roomStrings() const { return mRoomStrings; }

    /// The lowest-room driver's value for room, or the room itself before the unit answered.
    int LowestCombinedRoom(int room) const;

    Q_INVOKABLE QList<int> roomZoneSettings() const { return mZones; }
    Q_INVOKABLE QList<int> currentRoomGrid() const { return mGrid; }
    /// Writes the layout and zones to the unit; refused with a report unless 256 cells and 16 zones.
    Q_INVOKABLE void setRoomConfig(QList<int> LayoutGrid, QList<int> ZoneAssignments);
    Q_INVOKABLE QString roomConfigValidity(QList<int> LayoutGrid, QList<int> ZoneAssignments) const;
    Q_INVOKABLE QList<int> centreRoomGrid(QList<int> grid) const { return cRoomLayoutGeometry::CentreRoomGrid(grid); }
    Q_INVOKABLE QColor roomColour(int room) const;
    Q_INVOKABLE QColor textColour(int) const;
    Q_INVOKABLE int zoneConfiguredForRoom(int WhichRoom) const;
    Q_INVOKABLE void gridItemChosen(int gridType, int param1, int param2);
    /// The popup giving Room a zone: one item per zone of the unit, those another present room
    /// holds not selectable. The caller (QML) owns the result.
    Q_INVOKABLE cGridSelectionTabsBackend* createRoomZoneGridSelection(int Room, QList<int> ZoneAssignments,
                                                                       QList<bool> RoomPresence);

    cParamHub* CombinerHub() const { return mCombinerHub; }
    cParamHub* DividersHub() const { return mDividersHub; }

signals:
    void usedAreaChanged();
    void lowestConnectedRoomLookupChanged();
    void configChanged();
    void linksPanelRoomChanged();
    void zoneAssignmentMade(int room, int zone);

public slots:
    void CheckRoomConfigChangedSlot();
    void CheckLowestCombinedRoomsChangedSlot();

private:
    void UpdateRoomLayout();
    void CreateTiles();
    void CreateLinks(const std::vector<cRoomLayoutGeometry::sWallSegment>& segments);
    void ResetLinksPanel();
    void SetPartyWallLinks(int index);
    QString LabelText(int room) const;
    /// The zone's strip, null outside the unit's zones.
    cZoneChannelBackend* ZoneStrip(int zone) const;
    template <typename tItem>
    static void DeleteLaterAndClear(cQmlObjectListModel<tItem>* model);

    cConnectedUnit& mUnit;
    // Owned by the base, which lets go of both, in this order, when the backend is released.
    cParamHub* mCombinerHub = nullptr;
    cParamHub* mDividersHub = nullptr;
    cParamHubMultiValDriver* mConfigurationDriver = nullptr;
    cParamHubMultiValDriver* mLowestRoomDriver = nullptr;
    cQmlObjectListModel<cRoomLink>* mLayoutLinks;
    cQmlObjectListModel<cRoomLink>* mNonLayoutLinks;
    cQmlObjectListModel<cRoomTile>* mTiles;
    cQmlObjectListModel<cRoomLabel>* mLabels;
    cQmlObjectListModel<cRoomBorder>* mBorders;
    cQmlObjectListModel<cRoomLink>* mPartyLinks;
    cQmlObjectListModel<cRoomLink>* mNonPartyLinks;
    QColor mColours[kRooms];
    QList<int> mGrid;
    QList<int> mZones;
    bool mPresent[kRooms] = {};
    QRect mUsedArea;
    int mLinksPanelRoom = -1;
    QStringList mRoomStrings;
    QList<int> mRoomNumbers;
};
