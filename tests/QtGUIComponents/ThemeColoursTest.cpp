/*
 * Checks the theme and the UI settings that QML pages read, mainly by reflection: names, order,
 * types, values and change signals come from the meta-objects and are compared with tables written
 * out here. ExpectedThemeProperties comes first in the order of declaration, then PageColours,
 * PageFontSizes, PageGeometry, PageOpacities and PageSettings, and a table's position rests on the
 * sizes of those before it. Further tests cover scaling, the static colour tables and the life of
 * the two singletons. The singletons and the screen scaling are shared by the whole process, so
 * the tests that set them also put them back.
 */
#include "QtGUIComponents/Common/ThemeColours.h"
#include "QtGUIComponents/GUIComponentsRegistration.h"
#include "QtGUIComponents/Widgets/ScreenScaling.h"
#include "QtGUIComponents/Widgets/UISettings.h"

#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QMetaProperty>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtGui/QColor>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace {

// Reads #RRGGBB, or #AARRGGBB with alpha first. QColor turns text it cannot read into an invalid
// colour rather than failing, so a slip in a table shows up only as a mismatch.
QColor C(const char* rgb)
{
    return QColor(QLatin1String(rgb));
}

/// One property of the theme: its name, and either its value or the fields of its colour set.
struct sExpectedProperty
{
    // Compared at a fixed position, not looked up, so the entry's place in the table is part of
    // what is expected.
    const char* name;
    // Left as an empty QVariant for a colour set. For a plain property the type is compared too,
    // so a real has to be written as 25.0 and not as 25.
    QVariant value;
    // Empty for a plain property, which is how the test tells the two kinds apart. The fields
    // stand in the order in which the set declares them.
    std::vector<std::pair<const char*, QVariant>> fields;
};

// Holds the properties ahead of the page colours, in declaration order. Adding, removing or moving
// a property in that part of cThemeColours needs the same change here, since the later tables are
// found by counting this one's 32 entries.
std::vector<sExpectedProperty> ExpectedThemeProperties()
{
    const QColor grey = C("#7F7F7F");
    // An entry gives a name, a value and fields, and one of the last two is {}. The
    // overwriteColour is worked out as 255 / 1.3 = 196.2, which shows as 196. The ioCellSize and
    // editorScaleFactor entries take the class's own constants, so a changed default needs no edit
    // here.
    return {
        {"grGraphActive",
         {},
         {{"mainLineColour", C("#FFFFFF")},
          {"mainLineWidth", 2.0},
          {"fillColourTop", C("#FFFFFF")},
          {"fillColourBottom", C("#000000")}}},
        {"grGraphBypassed",
         {},
         {{"mainLineColour", C("#E1E1E1")},
          {"mainLineWidth", 2.0},
          {"fillColourTop", C("#E1E1E1")},
          {"fillColourBottom", C("#E1E1E1")}}},
        {"peqGraphActive",
         {},
         {{"overviewColour", C("#FFFF00")},
          {"hpfBandColour", C("#00FF00")},
          {"lpfBandColour", C("#FFFF00")},
          {"sideChainLPFBandColour", C("#FF0000")},
          {"lfBandColour", C("#FF00FF")},
          {"lmBandColour", C("#00FFFF")},
          {"hmBandColour", C("#0000FF")},
          {"hfBandColour", C("#FF0000")}}},
        {"peqGraphBypassed",
         {},
         {{"overviewColour", grey},
          {"hpfBandColour", grey},
          {"lpfBandColour", grey},
          {"sideChainLPFBandColour", grey},
          {"lfBandColour", grey},
          {"lmBandColour", grey},
          {"hmBandColour", grey},
          {"hfBandColour", grey}}},
        {"graphLine", {}, {{"scaleMajor", C("#3F3F3F")}, {"scaleMinor", C("#1F1F1F")}}},
        {"rotaryColours", {}, {{"tickColour", C("#000000")}, {"arcColour", C("#FF0000")}}},
        {"mainThemeColour", C("#E1E1E1"), {}},
        {"peqZeroLineColour", C("#FFFFFF"), {}},
        {"tftActiveColour", C("#F7AD34"), {}},
        {"blockingLayerColour", QColor(0, 0, 0, 128), {}},
        {"virtualSoundCheckColour", C("#FF5A00"), {}},
        {"panIndicatorColour", C("#FF0000"), {}},
        {"routingPostColour", C("#B411CC"), {}},
        {"routingPreColour", C("#1EF01E"), {}},
        {"ledColours",
         {},
         {{"off", C("#000000")},
          {"red", C("#FF0000")},
          {"green", C("#00FF00")},
          {"yellow", C("#FFFF00")},
          {"blue", C("#0000FF")},
          {"magenta", C("#FF00FF")},
          {"cyan", C("#00FFFF")},
          {"white", C("#FFFFFF")}}},
        {"scaleFactor", 1.0, {}},
        {"productName", QString(), {}},
        {"majorSpacing", 25.0, {}},
        {"minorSpacing", 8.0, {}},
        {"panelGap", 12.0, {}},
        {"maxRoutingBarWidth", 16.0, {}},
        {"listItem",
         {},
         {{"defaultBorderColour", C("#B9DFF9")},
          {"selectedBorderColour", C("#39B54A")},
          {"selectedSpecialNextColour", C("#F19429")},
          {"selectedSpecialColour", C("#F19429")},
          {"selectedNextColour", C("#F9ED32")},
          {"selectedColour", C("#00AEEF")},
          {"nextColour", C("#39B54A")},
          {"holdColour", C("#0A5A78")},
          {"inactiveColour", C("#3C3C3C")},
          {"overwriteColour", QColor(196, 0, 0)}, // red darkened by the factor 130
          {"unselectedColour", C("#000000")},
          {"inactiveBorderColour", C("#58595B")},
          {"recallProgressColour", C("#00FF00")}}},
        {"copyColour", C("#00FF00"), {}},
        {"pasteColour", C("#0000FF"), {}},
        {"resetColour", C("#FF0000"), {}},
        {"listenColour", C("#FFFF00"), {}},
        {"bankViewColours",
         {},
         {{"masterSectionBackground", grey},
          {"stripBackground", C("#000000")},
          {"selectedStripBackground", C("#00FF00")},
          {"stripBorder", grey},
          {"geqFaderFlip", C("#FF0000")}}},
        {"formBackgroundColour", C("#828282"), {}},
        {"ioCellSize", cThemeColours::kDefaultIOCellSize, {}},
        {"ammColours", {}, {{"amm1", grey}, {"amm2", grey}, {"amm3", grey}, {"amm4", grey}}},
        {"editorScaleFactor", cThemeColours::kDefaultEditorScaleFactor, {}},
        {"dynamicsColours",
         {},
         {{"graphBackground", C("#000000")},
          {"handle", C("#FFFFFF")},
          {"meterBackground", C("#202020")},
          {"meterBorder", C("#606060")},
          {"meterLevel", C("#30C030")},
          {"meterReduction", C("#E03030")},
          {"greyed", C("#808080")},
          {"historyFill", C("#FF0000")},
          {"scaleText", C("#CFD8DC")},
          {"sideChainBandPass", C("#FFFF00")}}},
    };
}

// Colours compare as the 8-bit ARGB that screens show, whatever precision they were made in.
QString Shown(const QVariant& v)
{
    // The name carries alpha as well, so QColor(0, 0, 0, 128) reads as #80000000 and differs from
    // opaque black. QColor's own comparison looks at 16-bit channels and at the colour model, and
    // can part two colours that look alike on screen.
    if (v.userType() == QMetaType::QColor)
        return v.value<QColor>().name(QColor::HexArgb);
    // Text drops the type, 2.0 and 2 both reading as 2, so a caller that cares has to compare
    // userType as well.
    return v.toString();
}

// The fields of a colour set, by reflection, as QML reads them.
std::vector<std::pair<QString, QVariant>> GadgetFields(const QVariant& gadget)
{
    std::vector<std::pair<QString, QVariant>> fields;
    // A type registered without a meta-object gives null here. The list then stays empty, and the
    // caller's check on the number of fields fails.
    const QMetaObject* meta = QMetaType::metaObjectForType(gadget.userType());
    if (!meta)
        return fields;
    // Starting at propertyOffset leaves out properties inherited from a base gadget.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        // EXPECT can be used in a helper that returns a value, where ASSERT would not compile. A
        // writable field is reported and the reading goes on.
        EXPECT_FALSE(p.isWritable()) << p.name();
        // readOnGadget works on the address of the value held inside the variant, so the variant
        // has to stay alive during the read.
        fields.emplace_back(QString::fromLatin1(p.name()), p.readOnGadget(gadget.constData()));
    }
    return fields;
}

// The pages' own look, in the order it follows the sets: colours by role, then font sizes at
// scale 1.
const std::vector<std::pair<const char*, const char*>>& PageColours()
{
    // Built once on first use and returned by reference, so the repeated loops and size() calls
    // copy nothing. The order is that of declaration. Eight digits put alpha first: #88FFFFFF is
    // white at 136 of 255, #4F808080 is grey at 79 of 255.
    static const std::vector<std::pair<const char*, const char*>> colours = {{"textColour", "#FFFFFF"},
                                                                             {"backgroundColour", "#000000"},
                                                                             {"dimTextColour", "#808080"},
                                                                             {"disabledTextColour", "#9A9A9A"},
                                                                             {"disabledTabTextColour", "#7A7A7A"},
                                                                             {"overlayColour", "#88FFFFFF"},
                                                                             {"errorTextColour", "#FF0000"},
                                                                             {"logoBarColour", "#1A1A1A"},
                                                                             {"windowTopColour", "#2B3440"},
                                                                             {"windowBottomColour", "#07090C"},
                                                                             {"meterBackgroundColour", "#202020"},
                                                                             {"meterLevelColour", "#30C030"},
                                                                             {"unitOnlineBorderColour", "#00C000"},
                                                                             {"unitOfflineBorderColour", "#5A5A5A"},
                                                                             {"listBackgroundColour", "#FFFFFF"},
                                                                             {"listBorderColour", "#A0A0A0"},
                                                                             {"eventLogHighlightColour", "#BCD4F0"},
                                                                             {"eventLogTextColour", "#303030"},
                                                                             {"eventLogMessageColour", "#101010"},
                                                                             {"eventLogOldColour", "#8A8A8A"},
                                                                             {"eventLogTimeColour", "#1F5FA8"},
                                                                             {"eventLogErrorColour", "#C62828"},
                                                                             {"eventLogNotificationColour", "#A15C00"},
                                                                             {"gridCellColour", "#37474F"},
                                                                             {"gridCellSelectedColour", "#2E7D32"},
                                                                             {"gridCellHighlightedColour", "#1565C0"},
                                                                             {"gridCellBorderColour", "#607D8B"},
                                                                             {"gridDimmedTextColour", "#9E9E9E"},
                                                                             {"gridCaptionColour", "#B0BEC5"},
                                                                             {"panelColour", "#2A3035"},
                                                                             {"panelBorderColour", "#4A535A"},
                                                                             {"panelBackgroundColour", "#1E2327"},
                                                                             {"panelHighlightColour", "#3D6A8F"},
                                                                             {"panelLabelColour", "#C8D0D6"},
                                                                             {"peqGreyedLineColour", "#99808080"},
                                                                             {"peqGreyedFillColour", "#4F808080"},
                                                                             {"storePresetColour", "#FFFF00"},
                                                                             {"deletePresetColour", "#FF0000"},
                                                                             {"recallPresetColour", "#00A800"},
                                                                             {"diskUsedColour", "#3C8CDC"},
                                                                             {"geqZeroLineColour", "#606060"},
                                                                             {"geqLevelLineColour", "#404040"},
                                                                             {"geqCurveColour", "#FFFF00"},
                                                                             {"geqCurveBypassedColour", "#808080"},
                                                                             {"rtaBarColour", "#00C000"},
                                                                             {"rtaPeakBarColour", "#FF0000"},
                                                                             {"xoverBypassedLineColour", "#99808080"}};
    return colours;
}

const std::vector<std::pair<const char*, double>>& PageFontSizes()
{
    // Held as double for the sake of graphFontPointSize, which keeps its fraction when scaled.
    static const std::vector<std::pair<const char*, double>> sizes = {
        {"fontSizeTiny", 10},     {"fontSizeSmall", 11},     {"fontSizeNormal", 12}, {"fontSizeMedium", 14},
        {"fontSizeEmphasis", 15}, {"fontSizeLarge", 16},     {"fontSizeTitle", 18},  {"fontSizeHeading", 24},
        {"fontSizeSplash", 50},   {"graphFontPointSize", 10}};
    return sizes;
}

// The pages' geometry, in pixels at scale 1, after the font sizes.
const std::vector<std::pair<const char*, int>>& PageGeometry()
{
    // The order follows the declarations, which is why a few font sizes such as fontSizeTab stand
    // among the geometry. The table serves twice: PageLookFollowsTheSetsInOrder checks names, int
    // type and values at scale 1, and GeometryFollowsTheScaleFactor expects each value doubled at
    // scale 2.
    static const std::vector<std::pair<const char*, int>> sizes = {{"spacingTiny", 3},
                                                                   {"marginSmall", 4},
                                                                   {"spacingSmall", 6},
                                                                   {"spacingNormal", 8},
                                                                   {"spacingMedium", 10},
                                                                   {"spacingLarge", 12},
                                                                   {"marginLarge", 16},
                                                                   {"spacingWide", 24},
                                                                   {"radiusSmall", 3},
                                                                   {"radiusNormal", 4},
                                                                   {"radiusLarge", 6},
                                                                   {"buttonWidth", 120},
                                                                   {"buttonHeight", 40},
                                                                   {"rowHeight", 30},
                                                                   {"fieldWidth", 200},
                                                                   {"wideFieldWidth", 220},
                                                                   {"windowWidth", 1024},
                                                                   {"windowHeight", 768},
                                                                   {"messageDialogWidth", 420},
                                                                   {"stripWidth", 116},
                                                                   {"stripButtonWidth", 50},
                                                                   {"stripButtonHeight", 30},
                                                                   {"stripLabelHeight", 22},
                                                                   {"stripLedWidth", 6},
                                                                   {"stripGraphHeight", 40},
                                                                   {"stripMeterWidth", 8},
                                                                   {"stripMeterMinimumHeight", 80},
                                                                   {"logoBarHeight", 35},
                                                                   {"logoWidth", 92},
                                                                   {"logoBarStatusWidth", 200},
                                                                   {"logoBarIconSize", 22},
                                                                   {"logoBarButtonSize", 28},
                                                                   {"busyAnimationSize", 100},
                                                                   {"logRowHeight", 20},
                                                                   {"logOriginWidth", 52},
                                                                   {"logTimeWidth", 96},
                                                                   {"peqHandleSize", 14},
                                                                   {"peqGraphWidth", 649},
                                                                   {"peqGraphHeight", 325},
                                                                   {"channelsPageWidth", 800},
                                                                   {"channelsPageHeight", 620},
                                                                   {"stereoPairsDialogWidth", 860},
                                                                   {"stereoPairsDialogHeight", 440},
                                                                   {"aboutWidth", 500},
                                                                   {"aboutHeight", 400},
                                                                   {"splashWidth", 500},
                                                                   {"splashHeight", 300},
                                                                   {"timeSyncDialogHeight", 250},
                                                                   {"unitTileWidth", 150},
                                                                   {"unitTileHeight", 40},
                                                                   {"unitConnectDialogWidth", 450},
                                                                   {"unitConnectDialogHeight", 350},
                                                                   {"unitTimePageWidth", 520},
                                                                   {"unitTimePageHeight", 260},
                                                                   {"profilesPageWidth", 760},
                                                                   {"profilesPageHeight", 520},
                                                                   {"profileListWidth", 280},
                                                                   {"profileDialogWidth", 460},
                                                                   {"profileDetailsHeight", 120},
                                                                   {"profileCommentHeight", 140},
                                                                   {"zonesDialogWidth", 720},
                                                                   {"zonesDialogHeight", 720},
                                                                   {"zoneCellWidth", 42},
                                                                   {"zoneCellHeight", 32},
                                                                   {"zoneLabelWidth", 96},
                                                                   {"configButtonWidth", 180},
                                                                   {"configButtonHeight", 40},
                                                                   {"configButtonSpacing", 30},
                                                                   {"configHeadingFontSize", 20},
                                                                   {"audioSyncDialogWidth", 500},
                                                                   {"audioSyncDialogHeight", 350},
                                                                   {"audioSyncIconSize", 18},
                                                                   {"unitTimeDialogWidth", 700},
                                                                   {"unitTimeDialogHeight", 450},
                                                                   {"networkDialogWidth", 460},
                                                                   {"networkDialogHeight", 520},
                                                                   {"signalGeneratorDialogWidth", 600},
                                                                   {"signalGeneratorDialogHeight", 400},
                                                                   {"chromaticMeterDialogWidth", 780},
                                                                   {"chromaticMeterDialogHeight", 650},
                                                                   {"emailDialogWidth", 750},
                                                                   {"emailDialogHeight", 570},
                                                                   {"scheduledEventDialogWidth", 640},
                                                                   {"scheduledEventDialogHeight", 520},
                                                                   {"dynamicsGraphSize", 330},
                                                                   {"dynamicsMeterWidth", 12},
                                                                   {"dynamicsMeterHeight", 200},
                                                                   {"dynamicsHistoryWidth", 300},
                                                                   {"dynamicsHistoryHeight", 120},
                                                                   {"sideChainSourceWidth", 160},
                                                                   {"sideChainGraphWidth", 320},
                                                                   {"sideChainGraphHeight", 160},
                                                                   {"presetRowHeight", 26},
                                                                   {"presetIconSize", 18},
                                                                   {"presetListWidth", 460},
                                                                   {"libraryDialogWidth", 520},
                                                                   {"libraryDialogHeight", 600},
                                                                   {"presetDescriptionHeight", 140},
                                                                   {"manageButtonWidth", 150},
                                                                   {"trackListWidth", 420},
                                                                   {"diskBarHeight", 16},
                                                                   {"presetStringsDialogWidth", 550},
                                                                   {"presetStringsDialogHeight", 650},
                                                                   {"trackPlaybackDialogSize", 350},
                                                                   {"crossfadeCellWidth", 44},
                                                                   {"fontSizeMainTab", 17},
                                                                   {"fontSizeTab", 16},
                                                                   {"fontSizeButton", 14},
                                                                   {"fontSizeLogoBarButton", 12},
                                                                   {"fontSizeFit", 10},
                                                                   {"windowMinimumWidth", 1024},
                                                                   {"windowMinimumHeight", 750},
                                                                   {"windowHoldHeight", 44},
                                                                   {"childWindowOffset", 20},
                                                                   {"tabHighlightMargin", 40},
                                                                   {"safesCellSize", 37},
                                                                   {"safesClickDistance", 15},
                                                                   {"safesIndent", 10},
                                                                   {"safesMarkSize", 12},
                                                                   {"safesMarkGap", 4},
                                                                   {"safesLabelGap", 8},
                                                                   {"safesZeroButtonSize", 24},
                                                                   {"safesRowHeaderWidth", 220},
                                                                   {"safesColumnHeaderHeight", 170},
                                                                   {"safesColumnMinimumWidth", 200}};
    return sizes;
}

// How opaque the graphs draw a colour they are given, after the geometry.
/// The pages' fixed settings that are no size: the captions' case and the hints' delay.
const std::vector<std::pair<const char*, int>>& PageSettings()
{
    // The last group in the order of declaration, behind the opacities. The properties are checked
    // as constant, so a new scale factor must not touch them, and the capitalization is compared
    // as the plain int behind the font enum.
    static const std::vector<std::pair<const char*, int>> settings{
        {"captionCapitalization", int(QFont::MixedCase)},
        {"toolTipDelay", 500},
    };
    return settings;
}

const std::vector<std::pair<const char*, double>>& PageOpacities()
{
    // Fractions from 0 for clear to 1 for opaque. Like the page colours they are constant
    // properties and do not follow the scale. They stand between the geometry and the settings.
    static const std::vector<std::pair<const char*, double>> opacities = {{"dynamicsFillOpacity", 0.25},
                                                                          {"dynamicsCurveOpacity", 0.5},
                                                                          {"peqBandEdgeOpacity", 0.6},
                                                                          {"peqBandMiddleOpacity", 0.3}};
    return opacities;
}

// One running index goes through the five page tables, so a single property missing or out of
// place shifts what follows it. The assertion on the name ends the test at the first wrong
// position instead of reporting each later one.
TEST(ThemeColours, PageLookFollowsTheSetsInOrder)
{
    cThemeColours theme;
    const QMetaObject* meta = theme.metaObject();
    // The 32 entries of ExpectedThemeProperties come first, so textColour is expected at offset +
    // 32, and after 47 colours the font sizes start at offset + 79.
    int index = meta->propertyOffset() + int(ExpectedThemeProperties().size());
    for (const auto& colour : PageColours()) {
        // Past the last property, property() gives an invalid QMetaProperty whose name is null,
        // and the comparison of names then fails.
        const QMetaProperty p = meta->property(index++);
        SCOPED_TRACE(colour.first);
        ASSERT_STREQ(p.name(), colour.first);
        EXPECT_FALSE(p.isWritable());
        // A constant property promises QML that its value will not change, so bindings to it need
        // no signal.
        EXPECT_TRUE(p.isConstant());
        EXPECT_EQ(p.read(&theme).value<QColor>(), QColor(QLatin1String(colour.second)));
    }
    for (const auto& size : PageFontSizes()) {
        const QMetaProperty p = meta->property(index++);
        SCOPED_TRACE(size.first);
        ASSERT_STREQ(p.name(), size.first);
        EXPECT_FALSE(p.isWritable());
        // Without this signal a QML binding to a size would keep the old value after the scale
        // changes. One signal serves the sizes together, so they need none of their own.
        EXPECT_STREQ(p.notifySignal().name().constData(), "scaleFactorChanged");
        EXPECT_DOUBLE_EQ(p.read(&theme).toDouble(), size.second);
    }
    for (const auto& size : PageGeometry()) {
        const QMetaProperty p = meta->property(index++);
        SCOPED_TRACE(size.first);
        ASSERT_STREQ(p.name(), size.first);
        EXPECT_FALSE(p.isWritable());
        EXPECT_STREQ(p.notifySignal().name().constData(), "scaleFactorChanged");
        // toInt() would convert a real value and hide the wrong type, so the type is checked
        // first.
        EXPECT_EQ(p.read(&theme).userType(), QMetaType::Int);
        EXPECT_EQ(p.read(&theme).toInt(), size.second);
    }
    for (const auto& opacity : PageOpacities()) {
        const QMetaProperty p = meta->property(index++);
        SCOPED_TRACE(opacity.first);
        ASSERT_STREQ(p.name(), opacity.first);
        EXPECT_FALSE(p.isWritable());
        EXPECT_TRUE(p.isConstant());
        EXPECT_DOUBLE_EQ(p.read(&theme).toDouble(), opacity.second);
    }
    for (const auto& setting : PageSettings()) {
        const QMetaProperty p = meta->property(index++);
        SCOPED_TRACE(setting.first);
        ASSERT_STREQ(p.name(), setting.first);
        EXPECT_FALSE(p.isWritable());
        EXPECT_TRUE(p.isConstant());
        EXPECT_EQ(p.read(&theme).toInt(), setting.second);
    }
}

TEST(ThemeColours, FontSizesFollowTheScaleFactor)
{
    cThemeColours theme;
    // Pixel sizes are rounded and kept at 1 or more: 11 * 1.5 = 16.5 gives 17, 11 * 0.5 = 5.5
    // gives 6, and 11 * 0.01 = 0.11 gives 1 instead of 0. The point size is neither rounded nor
    // raised, 10 * 0.01 staying 0.1.
    struct sCase
    {
        double scale;
        int small;     // 11 px at scale 1
        double points; // 10 pt at scale 1
    } cases[] = {{1.0, 11, 10.0}, {1.5, 17, 15.0}, {2.0, 22, 20.0}, {0.5, 6, 5.0}, {0.01, 1, 0.1}};
    for (const sCase& c : cases) {
        // One theme takes the scales in turn, so a size computed from the last scaled size instead
        // of its base would show: after 2.0 the step to 0.5 has to give 6, from 11 * 0.5, and not
        // 22 * 0.5 = 11.
        theme.setScaleFactor(c.scale);
        EXPECT_EQ(theme.property("fontSizeSmall").toInt(), c.small) << c.scale;
        EXPECT_DOUBLE_EQ(theme.property("graphFontPointSize").toDouble(), c.points) << c.scale;
    }
}

TEST(ThemeColours, GeometryFollowsTheScaleFactor)
{
    cThemeColours theme;
    // 116 * 1.25 = 145 and 116 * 1.5 = 174 come out whole, so only the smallest scale needs a
    // rule: 1.16 rounds down to 1, while 4 * 0.01 = 0.04 would round to 0 and is held at 1.
    struct sCase
    {
        double scale;
        int stripWidth;  // 116 px at scale 1
        int marginSmall; // 4 px at scale 1
    } cases[] = {{1.0, 116, 4}, {1.25, 145, 5}, {1.5, 174, 6}, {2.0, 232, 8}, {0.5, 58, 2}, {0.01, 1, 1}};
    for (const sCase& c : cases) {
        theme.setScaleFactor(c.scale);
        EXPECT_EQ(theme.property("stripWidth").toInt(), c.stripWidth) << c.scale;
        EXPECT_EQ(theme.property("marginSmall").toInt(), c.marginSmall) << c.scale;
    }
    // Every size follows, each from its own base.
    theme.setScaleFactor(2.0);
    // A whole factor doubles each size exactly, so the expected value needs no rounding rule, and
    // a property left out of the scaling or tied to another's base is caught by name.
    for (const auto& size : PageGeometry())
        EXPECT_EQ(theme.property(size.first).toInt(), 2 * size.second) << size.first;
}

TEST(ThemeColours, TheBackendsColourTablesAreTheThemes)
{
    // Every room has its own colour, and no colour for a room that is not there.
    QList<QRgb> rooms;
    for (int room = 0; room < cThemeColours::kRoomColourCount; ++room) {
        EXPECT_TRUE(cThemeColours::RoomColour(room).isValid()) << room;
        // Collected as 8-bit RGB without alpha, because rooms have to differ in what the eye sees;
        // a difference in alpha or in finer precision does not count.
        rooms.append(cThemeColours::RoomColour(room).rgb());
    }
    // A set drops duplicates, so the sizes agree only when no two rooms share a colour.
    EXPECT_EQ(std::set<QRgb>(rooms.begin(), rooms.end()).size(), std::size_t(cThemeColours::kRoomColourCount));
    // Two entries are pinned by value, since a shifted or reordered table could still pass the
    // check for distinct colours.
    EXPECT_EQ(cThemeColours::RoomColour(0), QColor(160, 0, 0));
    EXPECT_EQ(cThemeColours::RoomColour(15), QColor(255, 81, 206));
    // The nearest indices on either side: valid rooms run from 0 to kRoomColourCount - 1, so the
    // count itself is already outside.
    for (int room : {-1, cThemeColours::kRoomColourCount})
        EXPECT_FALSE(cThemeColours::RoomColour(room).isValid()) << room;
    // Alpha comes first in the text, so this is white at 0xaa, 170 of 255.
    EXPECT_EQ(cThemeColours::RoomTextColour(), QColor(QStringLiteral("#aaffffff")));
    EXPECT_EQ(cThemeColours::IOCellActiveColour(), QColor(0xDD, 0xDD, 0xDD));
    EXPECT_EQ(cThemeColours::IOCellInactiveColour(), QColor(0, 0, 0));
    // The crossover's ways; any other way draws as the last.
    struct sWayCase
    {
        // Ways 0 to 3 have their own entries. 4 and -1 draw in the red of way 3 instead of giving
        // an invalid colour, unlike the rooms above and the strips below.
        int way;
        QColor colour;
    } ways[] = {{0, QColor(0xFF, 0xFF, 0xFF)}, {1, QColor(0xFF, 0xFF, 0x00)}, {2, QColor(0x00, 0xFF, 0xFF)},
                {3, QColor(0xFF, 0x00, 0x00)}, {4, QColor(0xFF, 0x00, 0x00)}, {-1, QColor(0xFF, 0x00, 0x00)}};
    for (const sWayCase& c : ways)
        EXPECT_EQ(cThemeColours::XOverWayColour(c.way), c.colour) << c.way;
    // The strips: white text but on the lightest, which is the last; no colour past it.
    struct sStripCase
    {
        // Indices 0 and 7 are the two ends of the known strips, and 8 and -1 are their nearest
        // neighbours outside.
        int index;
        // The expected return value: it tells a caller whether the two colours were filled in.
        bool known;
        QColor colour;
        QColor text;
    } strips[] = {{0, true, QColor(50, 50, 50), Qt::white},
                  {1, true, QColor(116, 0, 0), Qt::white},
                  {6, true, QColor(22, 114, 114), Qt::white},
                  {7, true, QColor(220, 220, 220), Qt::black},
                  {8, false, QColor(), QColor()},
                  {-1, false, QColor(), QColor()}};
    for (const sStripCase& c : strips) {
        // Declared inside the loop so that both are invalid at the start of each case. An index
        // without a strip colour has to leave them invalid, and no colour can carry over from the
        // case before.
        QColor colour;
        QColor text;
        EXPECT_EQ(cThemeColours::StripColour(c.index, colour, text), c.known) << c.index;
        EXPECT_EQ(colour, c.colour) << c.index;
        EXPECT_EQ(text, c.text) << c.index;
    }
}

TEST(ThemeColours, StartsAtTheProgramsScreenScaling)
{
    // The factor is static and a theme takes it up when it is constructed, so it has to be set
    // before the object is made.
    cScreenScaling::SetScalingFactor(1.25, 1.0);
    cThemeColours scaled;
    // Put back before the checks. Other tests expect a theme to start at 1.0, and the checks then
    // also show that the theme already made keeps its 1.25 instead of following the static value.
    cScreenScaling::SetScalingFactor(1.0, 1.0);
    EXPECT_DOUBLE_EQ(scaled.scaleFactor(), 1.25);
    // 12 * 1.25 = 15, so the sizes start out scaled too, without a call to setScaleFactor.
    EXPECT_EQ(scaled.property("fontSizeNormal").toInt(), 15);
    // A theme made after the reset starts at the restored factor, so nothing is carried over from
    // the scaled one.
    EXPECT_DOUBLE_EQ(cThemeColours().scaleFactor(), 1.0);
}

TEST(ThemeColours, PropertiesInOrderWithTheirValues)
{
    cThemeColours theme;
    const QMetaObject* meta = theme.metaObject();
    // Kept in a local because the function builds a new table on each call, while e below is a
    // reference into this one.
    const std::vector<sExpectedProperty> expected = ExpectedThemeProperties();
    // The pages' look follows the sets, each property checked below.
    ASSERT_EQ(meta->propertyCount() - meta->propertyOffset(),
              int(expected.size() + PageColours().size() + PageFontSizes().size() + PageGeometry().size() +
                  PageOpacities().size() + PageSettings().size()));
    // The majorSpacing, minorSpacing and panelGap entries belong to this part, so unlike the page
    // geometry they must carry no change signal.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const sExpectedProperty& e = expected[i];
        // Adding propertyOffset skips the inherited properties, such as QObject's objectName.
        const QMetaProperty p = meta->property(meta->propertyOffset() + int(i));
        SCOPED_TRACE(e.name);
        ASSERT_STREQ(p.name(), e.name);
        // Only the scale factor is written, and only it announces changes.
        EXPECT_EQ(p.isWritable(), QByteArray(e.name) == "scaleFactor");
        EXPECT_EQ(p.hasNotifySignal(), QByteArray(e.name) == "scaleFactor");
        const QVariant value = p.read(&theme);
        // An entry without fields is a plain value. Its type and shown value are compared, and the
        // continue passes over the checks for colour sets, which do not apply to it.
        if (e.fields.empty()) {
            EXPECT_EQ(value.userType(), e.value.userType());
            EXPECT_EQ(Shown(value), Shown(e.value));
            continue;
        }
        // A colour set is registered under its class name so QML can read its fields.
        EXPECT_EQ(QMetaType::type(value.typeName()), value.userType());
        const auto fields = GadgetFields(value);
        // This has to be an assertion: the loop below counts over the fields read and uses the
        // same index in e.fields, so unequal lengths could read past the end of the table. A field
        // added to a set therefore needs an entry in the table as well.
        ASSERT_EQ(fields.size(), e.fields.size());
        for (std::size_t f = 0; f < fields.size(); ++f) {
            EXPECT_EQ(fields[f].first, QString::fromLatin1(e.fields[f].first));
            EXPECT_EQ(fields[f].second.userType(), e.fields[f].second.userType()) << e.fields[f].first;
            EXPECT_EQ(Shown(fields[f].second), Shown(e.fields[f].second)) << e.fields[f].first;
        }
    }
}

TEST(ThemeColours, ScaleFactorAnnouncesOnlyAChange)
{
    cThemeColours theme;
    int announced = 0;
    // The lambda is called directly while the signal is emitted, so the count is up to date as
    // soon as setProperty returns and no event loop is needed.
    QObject::connect(&theme, &cThemeColours::scaleFactorChanged, [&] { ++announced; });
    struct sStep
    {
        double write;
        int announcedAfter;
    };
    // The first step writes 1.0, the value the theme starts with, and announces nothing. Repeating
    // a value leaves the count alone: 1.5 twice gives 1 both times, 0.75 twice gives 2 both times.
    const sStep steps[] = {{1.0, 0}, {1.5, 1}, {1.5, 1}, {0.75, 2}, {0.75, 2}};
    for (const sStep& s : steps) {
        // setProperty returns false for a name that is not a declared property, so a true result
        // shows that the write reached the real one, even where the value stays the same.
        EXPECT_TRUE(theme.setProperty("scaleFactor", s.write));
        // The factor has to come back exactly as written for these values, with no rounding or
        // limit applied.
        EXPECT_EQ(theme.scaleFactor(), s.write);
        EXPECT_EQ(announced, s.announcedAfter) << "after writing " << s.write;
    }
}

TEST(UISettings, ReadOnlyDefaults)
{
    cUISettings settings;
    const QMetaObject* meta = settings.metaObject();
    // Asserted first, so that both indices used below exist and a third property cannot be added
    // without a change here.
    ASSERT_EQ(meta->propertyCount() - meta->propertyOffset(), 2);
    const QMetaProperty enable = meta->property(meta->propertyOffset());
    const QMetaProperty background = meta->property(meta->propertyOffset() + 1);
    EXPECT_STREQ(enable.name(), "enableDisplayAsConnected");
    EXPECT_STREQ(background.name(), "listboxBackGroundColour");
    EXPECT_EQ(enable.read(&settings), QVariant(true));
    // Black with full alpha. An invalid QColor would not compare equal to it, so the default has
    // to be set explicitly.
    EXPECT_EQ(background.read(&settings), QVariant(QColor(0, 0, 0, 255)));
    // Without a notify signal QML does not evaluate a binding again, which suits values that no
    // property write can alter.
    for (const QMetaProperty& p : {enable, background}) {
        EXPECT_FALSE(p.isWritable()) << p.name();
        EXPECT_FALSE(p.hasNotifySignal()) << p.name();
    }
}

/// The program-wide singletons share one life: absent until start-up, then one instance that both
/// Instance() and the QML provider hand out.
struct sSingletonCase
{
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ between the cases.
    const char* name;
    // The text expected after "ERROR: " in the trace when an instance is asked for before one
    // exists.
    const char* missingReport;
    // The members return QObject* through std::function, so one test body can serve two different
    // classes. Calling create again has to return the instance that is already there.
    std::function<QObject*()> create;
    std::function<QObject*()> instance;
    std::function<QObject*()> provider;
    // Reads the global pointer itself, without the report that instance makes when there is none.
    std::function<QObject*()> global;
    // Also runs at the start of the test, when there may be nothing to destroy, so it has to cope
    // with a null global. The deletion must be complete when it returns, because the test looks at
    // the object at once.
    std::function<void()> destroy;
};

// googletest finds this overload through the argument's namespace and prints the name; without it
// a failing parameter would appear as raw bytes.
void PrintTo(const sSingletonCase& c, std::ostream* os)
{
    *os << c.name;
}

// No set-up is shared: the class only carries the parameter type, and the test fetches its case
// with GetParam().
class ProgramSingletons : public ::testing::TestWithParam<sSingletonCase>
{
};

TEST_P(ProgramSingletons, AbsentUntilCreatedThenOneInstance)
{
    const sSingletonCase& c = GetParam();
    // Another test in the same process may have left an instance behind, and the first half needs
    // none.
    c.destroy();
    ASSERT_EQ(c.global(), nullptr);
    {
        // This capture lives in a block of its own, so it is gone before the one named quiet
        // starts.
        vntest::cTraceCapture capture;
        EXPECT_EQ(c.instance(), nullptr);
        // Like Instance(), the provider gives null here instead of creating an object, so start-up
        // code has to call create before QML asks.
        EXPECT_EQ(c.provider(), nullptr);
        const QString out = capture.Stop();
        EXPECT_TRUE(out.contains(QStringLiteral("ERROR: %1").arg(QLatin1String(c.missingReport)))) << out.toStdString();
    }
    QObject* made = c.create();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(c.global(), made);
    EXPECT_EQ(c.create(), made) << "a second creation keeps the first instance";
    // With an instance present neither call may report anything, so the captured text has to be
    // empty.
    vntest::cTraceCapture quiet;
    EXPECT_EQ(c.instance(), made);
    EXPECT_EQ(c.provider(), made) << "the provider never makes an object of its own";
    EXPECT_EQ(quiet.Stop(), QString());
    // A QPointer turns null when its object is destroyed, so it shows that the object is really
    // gone. The global alone would also read null if the pointer were merely cleared.
    QPointer<QObject> alive(made);
    c.destroy();
    EXPECT_EQ(c.global(), nullptr);
    EXPECT_TRUE(alive.isNull());
}

// Runs the test once for each class. The settings are destroyed by a plain delete, after which the
// test expects gUISettings to be null, so their destructor has to clear the global. Deleting a
// null pointer does nothing, which makes the first call harmless when there is no instance.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramSingletons,
    ::testing::Values(sSingletonCase{"Theme", "gThemeColours is NULL", [] { return cThemeColours::CreateInstance(); },
                                     [] { return cThemeColours::Instance(); },
                                     [] { return cThemeColours::SingletonProvider(nullptr, nullptr); },
                                     [] { return gThemeColours; },
                                     [] {
                                         // Exit hands the theme to deferred deletion.
                                         cThemeColours::ReleaseInstance();
                                         // No event loop runs in the test, so a deferred deletion
                                         // would stay pending. Sending these events carries it out
                                         // before the lambda returns.
                                         QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                                     }},
                      sSingletonCase{"UISettings", "gUISettings is NULL", [] { return cUISettings::CreateInstance(); },
                                     [] { return cUISettings::Instance(); },
                                     [] { return cUISettings::UISettingsSingletonProvider(nullptr, nullptr); },
                                     [] { return gUISettings; }, [] { delete gUISettings; }}),
    [](const ::testing::TestParamInfo<sSingletonCase>& info) { return std::string(info.param.name); });

TEST(ThemeColours, QmlReadsTheSingletonsAndNeverOwnsThem)
{
    // The imports in the QML text resolve only once the types are registered, so this comes before
    // anything is loaded.
    RegisterGUIComponentsTypes();
    // Both instances are made before the engine, because the providers hand out the present
    // instance and never make one. The QPointers let the test see later whether something has
    // deleted the objects.
    QPointer<cThemeColours> theme(cThemeColours::CreateInstance());
    QPointer<cUISettings> settings(cUISettings::CreateInstance());
    {
        // The engine and the root object have a block of their own, because they must be destroyed
        // before ownership is checked.
        vntest::cQmlTestEngine qml;
        auto root = qml.LoadData(R"(
import QtQuick 2.15
import ThemeColours 1.0
import UISettingsSingleton 1.0
Item {
    property real lineWidth: Theme.grGraphActive.mainLineWidth
    property color overview: Theme.peqGraphActive.overviewColour
    property color bypassed: Theme.peqGraphBypassed.overviewColour
    property color major: Theme.graphLine.scaleMajor
    property color tft: Theme.tftActiveColour
    property color blocking: Theme.blockingLayerColour
    property color led: Theme.ledColours.cyan
    property real scale: Theme.scaleFactor
    property bool displayConnected: UISettings.enableDisplayAsConnected
    property color listbox: UISettings.listboxBackGroundColour
}
)");
        // A QML error leaves no root object, and the collected warnings then say why. The
        // assertion keeps the reads below from using a null object.
        ASSERT_TRUE(root) << qml.Warnings().join('\n').toStdString();
        // The values are read from the root's own properties, so each one has passed through a QML
        // binding: fields of colour sets, plain theme properties and both settings.
        EXPECT_EQ(root->property("lineWidth").toDouble(), 2.0);
        EXPECT_EQ(root->property("overview").value<QColor>(), C("#FFFF00"));
        EXPECT_EQ(root->property("bypassed").value<QColor>(), C("#7F7F7F"));
        EXPECT_EQ(root->property("major").value<QColor>(), C("#3F3F3F"));
        EXPECT_EQ(root->property("tft").value<QColor>(), C("#F7AD34"));
        EXPECT_EQ(root->property("blocking").value<QColor>(), QColor(0, 0, 0, 128));
        EXPECT_EQ(root->property("led").value<QColor>(), C("#00FFFF"));
        EXPECT_TRUE(root->property("displayConnected").toBool());
        EXPECT_EQ(root->property("listbox").value<QColor>(), C("#000000"));
        // The binding follows the one writable property.
        EXPECT_EQ(root->property("scale").toDouble(), 1.0);
        // The factor is set from C++, so the new value can reach the QML property only through
        // scaleFactorChanged, which makes the binding evaluate again before the next check.
        theme->setScaleFactor(1.25);
        EXPECT_EQ(root->property("scale").toDouble(), 1.25);
        // Checked last in the block, so warnings from loading and from the second evaluation both
        // count.
        EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
    }
    // The engine is gone; the program still owns both.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // QML takes ownership of an object that a singleton provider returns unless its ownership is
    // set to C++. If it did so here, the engine's end would delete the object, and sending the
    // deferred deletions first makes sure that a late one shows too.
    EXPECT_FALSE(theme.isNull());
    EXPECT_FALSE(settings.isNull());
    // The release only defers the deletion, so the events are sent again before the check that the
    // theme is gone. Removing both instances leaves the globals as the other tests expect them.
    cThemeColours::ReleaseInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete gUISettings;
    EXPECT_TRUE(theme.isNull());
}

} // namespace
