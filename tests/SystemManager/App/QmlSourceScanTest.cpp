// The pages show what C++ gives them: no page decodes a gain code, a delay or a rule on a gain,
// names a driver's code by a second name, steps in code units or restates a length the C++ side
// keeps, and none holds its own colour, font size or size in pixels (those come from Theme, whose
// tables the backends' colours come from too). Every dialog is the shared one.
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

struct sRule
{
    const char* key;
    const char* what;
    QRegularExpression pattern;
};

// A number a page may not write in a place the rule names: above 2 (hairlines and one- or
// two-pixel gaps may stay bare), not a proportion (after * or /) and not part of a name.
#define VN_BARE_NUMBER R"re((?<![\w.])(?<![*/])(?<![*/]\s)(([3-9]|[1-9]\d+)(\.\d+)?|2\.\d*[1-9]\d*)(?![\w.]))re"

const std::vector<sRule>& Rules()
{
    static const std::vector<sRule> rules = {
        {"gain", "decodes a gain code (use the driver's dB or text)",
         QRegularExpression(QStringLiteral(
             R"re(0x8000|\b32768\b|\b(networkValue|valueUWORD|network_value|gainValue|gainPeak)\s*[-+]\s*(0x[0-9a-fA-F]+|\d))re"))},
        {"code", "decodes a fixed-point, frequency or time code (use the driver's textOf or a property)",
         QRegularExpression(QStringLiteral(
             R"re(\b(networkValue|code|value)\s*/\s*(256|4608|0x100)\b|Math\.pow\(\s*2\s*,\s*\w+\s*/)re"))},
        {"samples", "turns a delay in samples into time (use the driver's text)",
         QRegularExpression(QStringLiteral(R"re(\bsamples\s*[/*]|/\s*(48|96|192)\b)re"))},
        {"dB", "works a rule into a driver's gain (use the backend's text)",
         QRegularExpression(QStringLiteral(R"re(\.dB\s*[-+*/]|(?<![\w.])\d+(\.\d+)?\s*[-+*/]\s*[\w.]*\.dB\b)re"))},
        {"name", "names a driver's code by a second name (use networkValue)",
         QRegularExpression(QStringLiteral(R"re(\.(valueUWORD|network_value)\b)re"))},
        {"step", "steps in code units (use the driver's step)",
         QRegularExpression(QStringLiteral(R"re(\bstepSize\s*:[^;]*?(?<![\w.])([2-9]|[1-9]\d+)(?![\w.]))re"))},
        {"length", "restates a text length the C++ side keeps (use the backend's constant)",
         QRegularExpression(QStringLiteral(
             R"re((^|[\s;{.])(maximumLength|\w*Limit|\w*Length)\s*:[^;]*?(?<![\w.])[1-9]\d*(?![\w.]))re"))},
        {"colour", "holds a literal colour (use Theme)",
         QRegularExpression(QStringLiteral(
             R"re("#[0-9a-fA-F]{3,8}"|"(white|black|grey|gray|red|green|blue|yellow|orange|purple|magenta|cyan|silver|lightgrey|darkgrey)")re"))},
        {"mix", "mixes a colour with numbers of its own (use Theme's colours and opacities)",
         QRegularExpression(QStringLiteral(
             R"re(Qt\.(rgba|rgb|hsla|hsva|hsl|hsv|lighter|darker|tint)\s*\([^;]*?(?<![\w.])\d*\.?\d+(?![\w.]))re"))},
        {"font", "holds a literal font size (use Theme)",
         QRegularExpression(QStringLiteral(
             R"re(\b(pixelSize|pointSize)\s*:\s*[0-9.]|\b\w*(PixelSize|PointSize|FontSize|fontSize)\s*:[^;]*?)re" VN_BARE_NUMBER))},
        // A size, margin, spacing, padding, radius, offset or place that names a number does not
        // follow the screen scaling; a picture's own resolution (sourceSize) is no place on screen.
        // The name's colon follows it at once: "d.width : 0" is the end of a choice.
        {"geometry", "gives a size, margin, place or spacing in bare pixels (use Theme's geometry)",
         QRegularExpression(QStringLiteral(
             R"re((^|[\s;{.])(?!(sourceSize|stepSize|\w*(PixelSize|PointSize|FontSize|fontSize))\b)(\w*([wW]idth|[hH]eight|[sS]ize)|\w*[mM]argins?|\w*[sS]pacing|\w*[pP]adding|radius|\w*[dD]istance|\w*[iI]ndent|\w*[oO]ffset|preferredHighlight(Begin|End)|x|y):[^:]*?)re" VN_BARE_NUMBER))},
        {"arithmetic", "adds bare pixels to a size or place (use Theme's geometry)",
         QRegularExpression(QStringLiteral(
             R"re((([wW]idth|[hH]eight|[sS]ize|[mM]argin|[sS]pacing|[pP]adding)\b|\.[xy]\b)\s*[-+]\s*)re" VN_BARE_NUMBER))},
    };
    return rules;
}

/// The rules' keys that line breaks, in the table's order.
QStringList BrokenRules(const QString& line)
{
    // Comments may say what a code means.
    const QString code = line.section(QStringLiteral("//"), 0, 0);
    QStringList keys;
    for (const sRule& rule : Rules()) {
        if (rule.pattern.match(code).hasMatch())
            keys << QString::fromLatin1(rule.key);
    }
    return keys;
}

/// "file:line: what" for each line that breaks a rule.
QStringList Breaches(const QString& file, const QString& text)
{
    QStringList found;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString code = lines[i].section(QStringLiteral("//"), 0, 0);
        for (const sRule& rule : Rules()) {
            if (rule.pattern.match(code).hasMatch())
                found << QStringLiteral("%1:%2: %3: %4").arg(file).arg(i + 1).arg(rule.what, lines[i].trimmed());
        }
    }
    return found;
}

TEST(QmlSourceScan, EveryRuleIsValid)
{
    for (const sRule& rule : Rules())
        EXPECT_TRUE(rule.pattern.isValid()) << rule.key << ": " << rule.pattern.errorString().toStdString();
}

TEST(QmlSourceScan, TheRulesCatchWhatTheySay)
{
    // Each line with the rule it breaks, or none for what a page may write.
    struct sCase
    {
        const char* line;
        const char* rule;
    } cases[] = {
        {"text: ((d.networkValue - 32768) / 256).toFixed(1) + \" dB\"", "gain"},
        {"readonly property real t: (d.networkValue - 0x8000) / 256", "gain"},
        {"d.valueUWORD = Math.round(0x8000 + db * 256)", "gain"},
        {"value: d.networkValue + 5", "gain"},
        {"value: strip.fader.valueUWORD", "name"},
        {"onMoved: d.network_value = value", "name"},
        {"color: \"#202020\"", "colour"},
        {"color: on ? Theme.textColour : \"white\"", "colour"},
        {"property color c: \"#88FFFFFF\"", "colour"},
        {"font.pixelSize: 12", "font"},
        {"font { pointSize: 10 }", "font"},
        {"textFromValue: function(value) { return (value / 256).toFixed(2) }", "code"},
        {"currentIndex: Math.min(Math.floor(d.networkValue / 256), 3)", "code"},
        {"return 4 * Math.pow(2, code / 4608)", "code"},
        {"textFromValue: function(value) { return d.textOf(value) }", nullptr},
        {"width: parent.width / 2", nullptr},
        {"text: d.text", nullptr},
        {"value: d.networkValue", nullptr},
        {"readonly property real t: d.dB", nullptr},
        {"color: Theme.panelColour", nullptr},
        {"font.pixelSize: Theme.fontSizeSmall", nullptr},
        {"fillColor: \"transparent\"", nullptr},
        {"property string faceColour: \"GREY\"", nullptr}, // a picture's name, not a colour
        {"// (code - 0x8000) / 256 is the gain", nullptr},
        {"implicitWidth: 116", "geometry"},
        {"Layout.preferredHeight: 30", "geometry"},
        {"anchors.margins: 8", "geometry"},
        {"anchors.margins: -6", "geometry"},
        {"spacing: 3", "geometry"},
        {"rowSpacing: 10", "geometry"},
        {"padding: 4", "geometry"},
        {"radius: 6", "geometry"},
        {"width: 2.5", "geometry"},
        {"property int sideMargin: 16", "geometry"},
        {"implicitWidth: Math.max(120, contentItem.implicitWidth + Theme.spacingWide)", "geometry"},
        {"height: visible ? 40 : 0", "geometry"},
        {"readonly property int gridCells: backend ? backend.layoutWidth : 16", nullptr},
        {"contentHeight: model ? model.height + 30 : 0", "geometry"},
        {"width: Theme.stripWidth * tile.tileScale", nullptr},
        {"spacing: 2", nullptr},
        {"border.width: 1", nullptr},
        {"height: strips.height - stripScrollBar.height - 2", nullptr},
        {"width: Math.min(parent.width, parent.height) * 0.6", nullptr},
        {"xScaleMargin: 1.2 * sampleLabel.height", nullptr},
        {"sourceSize: Qt.size(500, 300)", nullptr}, // a picture's own resolution
        {"x: parent.width - width - Theme.spacingNormal", nullptr},
        // A delay's samples turned into milliseconds by the page, and the driver's own text.
        {"return (samples / 96).toFixed(1) + \" ms\"", "samples"},
        {"text: (d.networkValue / 96).toFixed(1) + \" ms\"", "samples"},
        {"textFromValue: function(value) { return way.delayValue ? way.delayValue.textOf(value) : \"\" }", nullptr},
        // A rule applied to a driver's gain (the pad's 20 dB), and the backend's text of it.
        {"text: (g.dB - (pad.value ? 20 : 0)).toFixed(0) + \" dB\"", "dB"},
        {"text: (20 + g.dB).toFixed(0)", "dB"},
        {"text: page.grid ? page.grid.popupMicPreGainText : \"\"", nullptr},
        {"text: g.dB.toFixed(1) + \" dB\"", nullptr},
        // Steps in code units, and the driver's step.
        {"stepSize: 96", "step"},
        {"stepSize: kind === \"index\" ? 1 : (kind === \"time\" ? 64 : 128)", "step"},
        {"stepSize: d ? d.step : 1", nullptr},
        {"stepSize: setting ? setting.stepSize : 1", nullptr},
        // Custom font sizes, and Theme's.
        {"property int fontPixelSize: 14", "font"},
        {"fontPixelSize: 14 * tile.tileScale", "font"},
        {"minimumPixelSize: entry ? entry.minimumPixelSize : 10", "font"},
        {"fontPixelSize: Theme.fontSizeButton * tile.tileScale", nullptr},
        {"font.pixelSize: parent.height * 0.8", nullptr},
        // Geometry in names of a page's own, places and offsets, and Theme's.
        {"readonly property int cellSize: 37", "geometry"},
        {"readonly property int clickDistance: 15", "geometry"},
        {"readonly property int indent: 10", "geometry"},
        {"property int columnHeaderHeight: 170", "geometry"},
        {"readonly property int columnWidth: Math.max(200, width / 4)", "geometry"},
        {"preferredHighlightBegin: 40", "geometry"},
        {"x: grid.indent * node.depth + grid.markSize + 4", "geometry"},
        {"readonly property real foot: parent.height - grid.markSize - 8", "arithmetic"},
        {"holdHeight: mainTabBar.height + 44", "geometry"},
        {"childWindow = rootDocument.createNonTransientChild(root.x + 20, root.y + 20)", "arithmetic"},
        {"preferredHighlightEnd: width - Theme.tabHighlightMargin", nullptr},
        {"readonly property int columnWidth: Math.max(Theme.safesColumnMinimumWidth, width / 4)", nullptr},
        {"property real columnWidth: (width - 2 * sideMargin - 2 * midColumnMargin) / 3", nullptr},
        {"y: (parent.height - height) / 2", nullptr},
        // A window's least size, and Theme's.
        {"minimumWidth: 1024", "geometry"},
        {"minimumHeight: 750", "geometry"},
        {"minimumHeight: Theme.windowMinimumHeight", nullptr},
        // Lengths the C++ side keeps, and the backend's constant.
        {"maximumLength: 8", "length"},
        {"TextField { id: f; Layout.fillWidth: true; maximumLength: 15 }", "length"},
        {"readonly property int passwordLimit: 16", "length"},
        {"maximumLength: manager ? 16 : 0", "length"},
        {"maximumLength: strip.backend ? strip.backend.maxNameLength : 0", nullptr},
        {"maximumLength: page.passwordLimit", nullptr},
        {"maximumLineCount: 4", nullptr},
        // A colour mixed on the page, and Theme's opacity.
        {"fillColor: Qt.rgba(c.r, c.g, c.b, 0.25)", "mix"},
        {"color: Qt.darker(Theme.panelColour, 1.5)", "mix"},
        {"fillColor: Qt.rgba(c.r, c.g, c.b, Theme.dynamicsFillOpacity)", nullptr},
    };
    for (const sCase& c : cases) {
        const QStringList broken = BrokenRules(QString::fromLatin1(c.line));
        if (c.rule == nullptr)
            EXPECT_TRUE(broken.isEmpty()) << c.line << " breaks " << broken.join(QLatin1Char(',')).toStdString();
        else
            EXPECT_TRUE(broken.contains(QString::fromLatin1(c.rule)))
                << c.line << " should break " << c.rule << ", breaks " << broken.join(QLatin1Char(',')).toStdString();
    }
}

TEST(QmlSourceScan, NoPageDecodesACodeOrHoldsItsOwnLook)
{
    // The pages sit in feature folders below qml/.
    const QDir folder(QStringLiteral(VN_QML_SOURCE_DIR));
    QStringList files;
    for (QDirIterator it(folder.path(), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        files << folder.relativeFilePath(it.next());
    files.sort();
    ASSERT_GE(files.size(), 30) << "no pages found in " << VN_QML_SOURCE_DIR;
    QStringList found;
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << name.toStdString();
        found << Breaches(name, QString::fromUtf8(file.readAll()));
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The backends hand QML colours from Theme's tables, not their own.
const QRegularExpression& BackendColour()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"re(QColor\s*\(\s*(\d|0x|"|QStringLiteral|QLatin1String|Qt::)|QColor::from(Rgb|Hsv|Hsl)|"#[0-9a-fA-F]{3,8}"|\bQt::(white|black|red|green|blue|cyan|magenta|yellow|gray|darkGray|lightGray|darkRed|darkGreen|darkBlue|darkCyan|darkMagenta|darkYellow)\b)re"));
    return pattern;
}

// The one table a backend keeps: the unit's own meter colours, which go to the unit as bytes.
const char* const kBackendColourTables[] = {"Metering/MeterSettingsBackends.cpp"};

TEST(QmlSourceScan, TheBackendColourRuleCatchesWhatItSays)
{
    struct sCase
    {
        const char* line;
        bool breach;
    } cases[] = {
        {"return QColor(0xDD, 0xDD, 0xDD);", true},
        {"mColours[r] = QColor(160, 0, 0);", true},
        {"label->SetColour(QColor(QStringLiteral(\"#aaffffff\")));", true},
        {"return index == 7 ? QColor(Qt::black) : QColor(Qt::white);", true},
        {"const QColor text = Qt::white;", true},
        {"return QColor::fromRgb(0x30C030);", true},
        {"return cThemeColours::XOverWayColour(way);", false},
        {"return room >= 0 && room < kRooms ? mColours[room] : QColor();", false},
        {"mColour = colour;", false},
        {"image.fill(Qt::transparent);", false},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(BackendColour().match(QString::fromLatin1(c.line)).hasMatch(), c.breach) << c.line;
}

TEST(QmlSourceScan, NoBackendKeepsColoursOutsideTheme)
{
    const QDir folder(QStringLiteral(VN_SYSTEMMANAGER_SOURCE_DIR));
    QDirIterator it(folder.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList found;
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = folder.relativeFilePath(path);
        if (std::find(std::begin(kBackendColourTables), std::end(kBackendColourTables), name) !=
            std::end(kBackendColourTables))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << name.toStdString();
        ++files;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const QString code = lines[i].section(QStringLiteral("//"), 0, 0);
            if (BackendColour().match(code).hasMatch())
                found << QStringLiteral("%1:%2: %3").arg(name).arg(i + 1).arg(lines[i].trimmed());
        }
    }
    ASSERT_GE(files, 100) << "no backends found in " << VN_SYSTEMMANAGER_SOURCE_DIR;
    EXPECT_TRUE(found.isEmpty()) << "colours kept outside Theme:\n" << found.join(QLatin1Char('\n')).toStdString();
}

// A page's dialogs are the shared one (OrvelDialog.qml), which hands back its standard buttons
// when it goes: Qt makes those with no parent, and a bare Dialog made with its page left them
// behind on every visit.
const QRegularExpression& BareDialog()
{
    static const QRegularExpression pattern(QStringLiteral(R"re((^|[\s;{:])Dialog\s*\{)re"));
    return pattern;
}

TEST(QmlSourceScan, TheBareDialogRuleCatchesWhatItSays)
{
    struct sCase
    {
        const char* line;
        bool breach;
    } cases[] = {
        {"Dialog {", true},
        {"    Dialog{", true},
        {"    property Component form: Dialog { title: \"Gate\" }", true},
        {"OrvelDialog {", false},
        {"    MainMessageDialog {", false},
        {"    FileDialog {", false},
        {"    standardButtons: Dialog.Ok | Dialog.Cancel", false},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(BareDialog().match(QString::fromLatin1(c.line)).hasMatch(), c.breach) << c.line;
}

TEST(QmlSourceScan, EveryDialogIsTheSharedOne)
{
    const QDir folder(QStringLiteral(VN_QML_SOURCE_DIR));
    QStringList found;
    int files = 0;
    for (QDirIterator it(folder.path(), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString name = folder.relativeFilePath(it.next());
        if (name == QLatin1String("Core/OrvelDialog.qml"))
            continue;
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << name.toStdString();
        ++files;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const QString code = lines[i].section(QStringLiteral("//"), 0, 0);
            if (BareDialog().match(code).hasMatch())
                found << QStringLiteral("%1:%2: %3").arg(name).arg(i + 1).arg(lines[i].trimmed());
        }
    }
    ASSERT_GE(files, 30) << "no pages found in " << VN_QML_SOURCE_DIR;
    EXPECT_TRUE(found.isEmpty()) << "bare dialogs (use OrvelDialog):\n" << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace
