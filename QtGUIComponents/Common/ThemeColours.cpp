/*
 * Holds the colours and the page scale that the interface reads, as one object reached through a
 * global pointer, together with fixed colour tables looked up by index. CreateInstance must run
 * before Instance or the QML provider is used, because neither creates the object. ReleaseInstance
 * clears the pointer at once and leaves the deletion to the event loop. The table lookups touch no
 * instance data, and each has its own answer for an index outside its table.
 */
#include "QtGUIComponents/Common/ThemeColours.h"

#include "QtGUIComponents/Widgets/ScreenScaling.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtQml/QQmlEngine>

cThemeColours* gThemeColours = nullptr;

namespace {

// Takes Qt's colour text, #RRGGBB or #AARRGGBB with the alpha first.
QColor Hex(const char* rgb)
{
    return QColor(QLatin1String(rgb));
}

} // namespace

// Fills in the whole default theme. The global pointer is set by CreateInstance only after this
// returns, so code called from here would still get null from Instance.
cThemeColours::cThemeColours(QObject* parent)
    : QObject(parent)
    // The program's screen scaling sizes the pages from the start.
    , mScaleFactor(cScreenScaling::GetScalingFactor())
{
    // QML reads the sets' fields only once their types are known by name.
    qRegisterMetaType<cLEDColours>("cLEDColours");
    qRegisterMetaType<cRotaryColours>("cRotaryColours");
    qRegisterMetaType<cGRGraphColours>("cGRGraphColours");
    qRegisterMetaType<cPEQGraphColours>("cPEQGraphColours");
    qRegisterMetaType<cGraphLineColours>("cGraphLineColours");
    qRegisterMetaType<cListItemColours>("cListItemColours");
    qRegisterMetaType<cBankViewColours>("cBankViewColours");
    qRegisterMetaType<cAMMColours>("cAMMColours");
    qRegisterMetaType<cDynamicsColours>("cDynamicsColours");
    // Exit deletes the theme itself; a QML engine that reaches it as a singleton must not.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);

    mGRGraphActive = cGRGraphColours(Hex("#FFFFFF"), 2.0, Hex("#FFFFFF"), Hex("#000000"));
    mGRGraphBypassed = cGRGraphColours(Hex("#E1E1E1"), 2.0, Hex("#E1E1E1"), Hex("#E1E1E1"));
    mPEQGraphActive = cPEQGraphColours(Hex("#FFFF00"), Hex("#00FF00"), Hex("#FFFF00"), Hex("#FF0000"), Hex("#FF00FF"),
                                       Hex("#00FFFF"), Hex("#0000FF"), Hex("#FF0000"));
    const QColor grey = Hex("#7F7F7F");
    // With one grey for every entry, a bypassed graph no longer tells its parts apart by colour.
    mPEQGraphBypassed = cPEQGraphColours(grey, grey, grey, grey, grey, grey, grey, grey);
    mGraphLine = cGraphLineColours(Hex("#3F3F3F"), Hex("#1F1F1F"));
    mRotaryColours = cRotaryColours(Hex("#000000"), Hex("#FF0000"));
    mMainThemeColour = Hex("#E1E1E1");
    mPEQZeroLineColour = Hex("#FFFFFF");
    mTFTActiveColour = Hex("#F7AD34");
    // Black at alpha 128 is about half opaque, so what lies beneath stays visible.
    mBlockingLayerColour = QColor(0, 0, 0, 128);
    mVirtualSoundCheckColour = Hex("#FF5A00");
    mPanIndicatorColour = Hex("#FF0000");
    mRoutingPostColour = Hex("#B411CC");
    mRoutingPreColour = Hex("#1EF01E");
    mLEDColours = cLEDColours(Hex("#000000"), Hex("#FF0000"), Hex("#00FF00"), Hex("#FFFF00"), Hex("#0000FF"),
                              Hex("#FF00FF"), Hex("#00FFFF"), Hex("#FFFFFF"));
    mListItem = cListItemColours(Hex("#B9DFF9"), Hex("#39B54A"), Hex("#F19429"), Hex("#F19429"), Hex("#F9ED32"),
                                 Hex("#00AEEF"), Hex("#39B54A"), Hex("#0A5A78"), Hex("#3C3C3C"),
                                 Hex("#FF0000").darker(130), Hex("#000000"), Hex("#58595B"), Hex("#00FF00"));
    mCopyColour = Hex("#00FF00");
    mPasteColour = Hex("#0000FF");
    mResetColour = Hex("#FF0000");
    mListenColour = Hex("#FFFF00");
    mBankViewColours = cBankViewColours(grey, Hex("#000000"), Hex("#00FF00"), grey, Hex("#FF0000"));
    mFormBackgroundColour = Hex("#828282");
    mAMMColours = cAMMColours(grey, grey, grey, grey);
    mDynamicsColours = cDynamicsColours(Hex("#000000"), Hex("#FFFFFF"), Hex("#202020"), Hex("#606060"), Hex("#30C030"),
                                        Hex("#E03030"), Hex("#808080"), Hex("#FF0000"), Hex("#CFD8DC"), Hex("#FFFF00"));
}

// The comparison matters after ReleaseInstance: the old object lives until the event loop deletes
// it, and a new one may have been created by then. Clearing without the check would drop the new
// object's pointer.
cThemeColours::~cThemeColours()
{
    if (gThemeColours == this)
        gThemeColours = nullptr;
}

// Reports a missing theme but still returns null, so a caller that may run before CreateInstance
// or after ReleaseInstance has to check the result.
cThemeColours* cThemeColours::Instance()
{
    if (!gThemeColours)
        DEBUG_ERR_TRACE("gThemeColours is NULL");
    return gThemeColours;
}

// Has the signature QML expects of a singleton provider. It hands out the existing object
// whichever engine asks, so several engines share one theme.
QObject* cThemeColours::SingletonProvider(QQmlEngine*, QJSEngine*)
{
    return Instance();
}

cThemeColours* cThemeColours::CreateInstance()
{
    // A second call returns the existing object. It has no parent, so nothing deletes it until
    // ReleaseInstance is called.
    if (!gThemeColours)
        gThemeColours = new cThemeColours();
    return gThemeColours;
}

void cThemeColours::ReleaseInstance()
{
    // Deferred deletion lets calls and signals still in progress on the object finish, but it
    // needs a running event loop to take effect.
    if (gThemeColours)
        gThemeColours->deleteLater();
    gThemeColours = nullptr;
}

void cThemeColours::setScaleFactor(double factor)
{
    // Setting the same value emits nothing, which keeps bindings from being evaluated again and
    // stops a binding that writes the value back from looping.
    if (factor == mScaleFactor)
        return;
    mScaleFactor = factor;
    // Emitted after the member is set, so a receiver that reads the factor gets the new one.
    emit scaleFactorChanged();
}

namespace {

// Plain integers let the tables below be compile-time constants, so they can be read at any
// moment, even before other statics are built.
struct sRgb
{
    int red;
    int green;
    int blue;
};

// The declared count fixes the length. If it grows without new entries here, the added rooms turn
// out black, as missing values are zero.
constexpr sRgb kRoomColours[cThemeColours::kRoomColourCount] = {
    {160, 0, 0},   {0, 110, 0},    {110, 110, 0},  {0, 99, 150},   {61, 34, 134}, {22, 114, 114},
    {195, 87, 0},  {219, 0, 162},  {96, 0, 0},     {0, 170, 0},    {190, 190, 0}, {0, 150, 200},
    {91, 64, 184}, {72, 184, 184}, {255, 146, 42}, {255, 81, 206},
};

constexpr sRgb kXOverWayColours[] = {{0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0x00}, {0x00, 0xFF, 0xFF}, {0xFF, 0x00, 0x00}};

constexpr sRgb kStripColours[cThemeColours::kStripColourCount] = {
    {50, 50, 50}, {116, 0, 0}, {0, 78, 0}, {110, 110, 0}, {0, 99, 150}, {61, 34, 134}, {22, 114, 114}, {220, 220, 220}};

// The LCD's backlights from off to white, and its button images from grey to blue.
constexpr sRgb kLCDBacklightColours[] = {{30, 30, 30},   {255, 69, 74},  {46, 204, 113}, {245, 215, 110},
                                         {68, 108, 179}, {200, 80, 200}, {78, 205, 196}, {225, 225, 225}};
constexpr sRgb kLCDButtonImageColours[] = {
    {130, 130, 130}, {237, 28, 36}, {140, 197, 64}, {255, 242, 0}, {0, 174, 239}};
constexpr sRgb kLCDUnknownButtonImageColour = {225, 225, 225};
constexpr sRgb kLCDFaceColour = {31, 31, 31};
constexpr sRgb kLCDTextColour = {255, 255, 255};

QColor Colour(const sRgb& rgb)
{
    return QColor(rgb.red, rgb.green, rgb.blue);
}

} // namespace

QColor cThemeColours::RoomColour(int room)
{
    // A room outside the table gives an invalid QColor, which the caller can tell apart from real
    // colours with isValid().
    return room >= 0 && room < kRoomColourCount ? Colour(kRoomColours[room]) : QColor();
}

QColor cThemeColours::RoomTextColour()
{
    // White with alpha 0xaa, 170 of 255, so about a third of the room colour shows through the
    // text.
    return Hex("#aaffffff");
}

QColor cThemeColours::IOCellActiveColour()
{
    return Hex("#DDDDDD");
}

QColor cThemeColours::IOCellInactiveColour()
{
    return Hex("#000000");
}

QColor cThemeColours::XOverWayColour(int way)
{
    // The count comes from the table itself, so an added entry needs no other change here. It does
    // move the fallback, which is the last entry: today way -1 and way 4 both give index 3, red.
    constexpr int count = int(sizeof kXOverWayColours / sizeof kXOverWayColours[0]);
    return Colour(kXOverWayColours[way >= 0 && way < count ? way : count - 1]);
}

QColor cThemeColours::LCDBacklightColour(int colour)
{
    constexpr int count = int(sizeof kLCDBacklightColours / sizeof kLCDBacklightColours[0]);
    // An unknown backlight falls back to entry 0, the dark grey of a backlight that is off.
    return Colour(kLCDBacklightColours[colour >= 0 && colour < count ? colour : 0]);
}

bool cThemeColours::LCDButtonImageColour(int image, QColor& colour)
{
    constexpr int count = int(sizeof kLCDButtonImageColours / sizeof kLCDButtonImageColours[0]);
    // On failure the colour is left untouched, so the caller must test the result before using it.
    // LCDUnknownButtonImageColour offers a substitute.
    if (image < 0 || image >= count)
        return false;
    colour = Colour(kLCDButtonImageColours[image]);
    return true;
}

QColor cThemeColours::LCDUnknownButtonImageColour()
{
    return Colour(kLCDUnknownButtonImageColour);
}

QColor cThemeColours::LCDFaceColour()
{
    return Colour(kLCDFaceColour);
}

QColor cThemeColours::LCDTextColour()
{
    return Colour(kLCDTextColour);
}

bool cThemeColours::StripColour(int index, QColor& colour, QColor& textColour)
{
    // Both outputs are written only on success; an index outside the table leaves them as they
    // were.
    if (index < 0 || index >= kStripColourCount)
        return false;
    colour = Colour(kStripColours[index]);
    // The lightest strip carries dark text.
    textColour = index == kStripColourCount - 1 ? QColor(Qt::black) : QColor(Qt::white);
    return true;
}
