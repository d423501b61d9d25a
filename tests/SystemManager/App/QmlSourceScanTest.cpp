// The pages show what C++ gives them: no page decodes a gain code or names a driver's code by a
// second name, and none holds its own colour, font size or size in pixels (those come from Theme).
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QTextStream>

#include <gtest/gtest.h>

namespace {

struct sRule
{
    const char* what;
    QRegularExpression pattern;
};

const std::vector<sRule>& Rules()
{
    static const std::vector<sRule> rules = {
        {"decodes a gain code (use the driver's dB or text)",
         QRegularExpression(QStringLiteral(
             R"re(0x8000|\b32768\b|\b(networkValue|valueUWORD|network_value|gainValue|gainPeak)\s*[-+]\s*(0x[0-9a-fA-F]+|\d))re"))},
        {"decodes a fixed-point, frequency or time code (use the driver's textOf or a property)",
         QRegularExpression(QStringLiteral(
             R"re(\b(networkValue|code|value)\s*/\s*(256|4608|0x100)\b|Math\.pow\(\s*2\s*,\s*\w+\s*/)re"))},
        {"names a driver's code by a second name (use networkValue)",
         QRegularExpression(QStringLiteral(R"re(\.(valueUWORD|network_value)\b)re"))},
        {"holds a literal colour (use Theme)",
         QRegularExpression(QStringLiteral(
             R"re("#[0-9a-fA-F]{3,8}"|"(white|black|grey|gray|red|green|blue|yellow|orange|purple|magenta|cyan|silver|lightgrey|darkgrey)")re"))},
        {"holds a literal font size (use Theme)",
         QRegularExpression(QStringLiteral(R"re(\b(pixelSize|pointSize)\s*:\s*[0-9.])re"))},
        // A size, margin, spacing, padding or radius that names a number above 2 pixels does not follow
        // the screen scaling; hairlines and one- or two-pixel gaps may stay bare, and fractions of a
        // size are proportions.
        {"gives a size, margin or spacing in bare pixels (use Theme's geometry)",
         QRegularExpression(QStringLiteral(
             R"re((^|[\s;{.])((implicit|content)?([wW]idth|[hH]eight)|Layout\.(preferred|minimum|maximum)(Width|Height)|\w*[mM]argins?|\w*[sS]pacing|\w*[pP]adding|radius)\s*:[^:]*?(?<![\w.])(([3-9]|[1-9]\d+)(\.\d+)?|2\.\d*[1-9]\d*)(?![\w.]))re"))},
    };
    return rules;
}

/// "file:line: what" for each line that breaks a rule.
QStringList Breaches(const QString& file, const QString& text)
{
    QStringList found;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Comments may say what a code means.
        const QString code = lines[i].section(QStringLiteral("//"), 0, 0);
        for (const sRule& rule : Rules()) {
            if (rule.pattern.match(code).hasMatch())
                found << QStringLiteral("%1:%2: %3: %4").arg(file).arg(i + 1).arg(rule.what, lines[i].trimmed());
        }
    }
    return found;
}

TEST(QmlSourceScan, TheRulesCatchWhatTheySay)
{
    struct sCase
    {
        const char* line;
        bool breach;
    } cases[] = {
        {"text: ((d.networkValue - 32768) / 256).toFixed(1) + \" dB\"", true},
        {"readonly property real t: (d.networkValue - 0x8000) / 256", true},
        {"d.valueUWORD = Math.round(0x8000 + db * 256)", true},
        {"value: d.networkValue + 5", true},
        {"value: strip.fader.valueUWORD", true},
        {"onMoved: d.network_value = value", true},
        {"color: \"#202020\"", true},
        {"color: on ? Theme.textColour : \"white\"", true},
        {"property color c: \"#88FFFFFF\"", true},
        {"font.pixelSize: 12", true},
        {"font { pointSize: 10 }", true},
        {"textFromValue: function(value) { return (value / 256).toFixed(2) }", true},
        {"currentIndex: Math.min(Math.floor(d.networkValue / 256), 3)", true},
        {"return 4 * Math.pow(2, code / 4608)", true},
        {"textFromValue: function(value) { return d.textOf(value) }", false},
        {"width: parent.width / 2", false},
        {"text: d.text", false},
        {"value: d.networkValue", false},
        {"readonly property real t: d.dB", false},
        {"color: Theme.panelColour", false},
        {"font.pixelSize: Theme.fontSizeSmall", false},
        {"fillColor: \"transparent\"", false},
        {"property string faceColour: \"GREY\"", false}, // a picture's name, not a colour
        {"// (code - 0x8000) / 256 is the gain", false},
        {"implicitWidth: 116", true},
        {"Layout.preferredHeight: 30", true},
        {"anchors.margins: 8", true},
        {"anchors.margins: -6", true},
        {"spacing: 3", true},
        {"rowSpacing: 10", true},
        {"padding: 4", true},
        {"radius: 6", true},
        {"width: 2.5", true},
        {"property int sideMargin: 16", true},
        {"implicitWidth: Math.max(120, contentItem.implicitWidth + Theme.spacingWide)", true},
        {"height: visible ? 40 : 0", true},
        {"contentHeight: model ? model.height + 30 : 0", true},
        {"width: Theme.stripWidth * tile.tileScale", false},
        {"spacing: 2", false},
        {"border.width: 1", false},
        {"height: strips.height - stripScrollBar.height - 2", false},
        {"width: Math.min(parent.width, parent.height) * 0.6", false},
        {"xScaleMargin: 1.2 * sampleLabel.height", false},
        {"sourceSize: Qt.size(500, 300)", false}, // a picture's own resolution
        {"x: parent.width - width - Theme.spacingNormal", false},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(!Breaches(QStringLiteral("Page.qml"), QString::fromLatin1(c.line)).isEmpty(), c.breach) << c.line;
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

} // namespace
