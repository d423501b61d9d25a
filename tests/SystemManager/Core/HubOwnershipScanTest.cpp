// Every parameter hub has one owner: made only by MakeParamHub (directly or through a
// cHubBackend), let go of by its owning handle. The editor's sources are read as written; a
// hub made with new elsewhere, a backend's own released flag or a hub let go of by hand fails.
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QTextStream>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr const char* kOwner = "SystemManager/Core/HubBackend.cpp";

struct sRule
{
    const char* what;
    QRegularExpression pattern;
    /// Which files (paths from the source root) the rule covers.
    bool (*covers)(const QString& path);
};

bool AnyButTheOwner(const QString& path)
{
    return path != QLatin1String(kOwner);
}

bool Backends(const QString& path)
{
    static const QRegularExpression backend(QStringLiteral(R"re(Backends?\.(h|cpp)$)re"));
    return backend.match(path).hasMatch();
}

const std::vector<sRule>& Rules()
{
    static const std::vector<sRule> rules = {
        {"makes a hub outside its owner (use MakeParamHub or cHubBackend::MakeHub)",
         QRegularExpression(QStringLiteral(R"re(\bnew\s+cParamHub\s*\(|make_unique\s*<\s*cParamHub\s*>)re")),
         AnyButTheOwner},
        {"keeps its own released flag (cHubBackend lets go once)",
         QRegularExpression(QStringLiteral(R"re(\bmReleased\b)re")), Backends},
        {"lets go of a hub by hand (its owning handle does)",
         QRegularExpression(QStringLiteral(
             R"re((?i)hub[\w()]*\s*(->|\.)\s*(hub[\w()]*\s*(->|\.)\s*)?UnregisterAndDeleteLater\s*\()re")),
         AnyButTheOwner},
    };
    return rules;
}

/// "path:line: what: text" for each line of text that breaks a rule covering path.
QStringList Breaches(const QString& path, const QString& text)
{
    QStringList found;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Comments may name what they explain.
        const QString code = lines[i].section(QStringLiteral("//"), 0, 0);
        for (const sRule& rule : Rules())
            if (rule.covers(path) && rule.pattern.match(code).hasMatch())
                found << QStringLiteral("%1:%2: %3: %4").arg(path).arg(i + 1).arg(rule.what, lines[i].trimmed());
    }
    return found;
}

TEST(HubOwnershipScan, TheRulesCatchWhatTheySay)
{
    struct sCase
    {
        const char* path;
        const char* line;
        bool breach;
    } cases[] = {
        // Hubs made outside the owner.
        {"SystemManager/Rooms/RoomsBackend.cpp", "mHub = new cParamHub(\"SM Hub\", nullptr, 3, true, true);", true},
        {"SystemManager/UnitObjectGraph.cpp", "mPSUStatusHub.reset(new cParamHub(\"SM PSUStatus Hub\",", true},
        {"SystemManager/IOGridBackend.cpp",
         "auto hub = std::make_unique<cParamHub>(\"SM IO Hub\", nullptr, 1, false, false);", true},
        {kOwner, "return tNetOwnerPtr<cParamHub>(new cParamHub(name, targetPath, count, first, second));", false},
        {"SystemManager/ParamHub.cpp", "return new cParamHubBoolDriver(*this, index, invert);", false},
        {"SystemManager/Rooms/RoomsBackend.cpp", "mHub = MakeHub(\"SM Hub\", nullptr, 3, true, true);", false},
        // Released flags of backends.
        {"SystemManager/AEC/AECBackend.h", "    bool mReleased = false;", true},
        {"SystemManager/Metering/MeterSettingsBackends.cpp", "    if (mReleased)", true},
        {"SystemManager/ChannelMapperManager.cpp", "    if (mReleased)", false},
        {"SystemManager/Rooms/RoomsBackend.cpp", "    if (NetObjectsReleased())", false},
        // Hubs let go of by hand.
        {"SystemManager/Dynamics/ProcessingBackend.cpp", "            hub.hub->UnregisterAndDeleteLater();", true},
        {"SystemManager/InputChannelBackend.cpp", "            hub->UnregisterAndDeleteLater();", true},
        {"SystemManager/Rooms/RoomsBackend.cpp", "    mCombinerHub->UnregisterAndDeleteLater();", true},
        {"SystemManager/PEQ/PEQBandDriverInterface.cpp", "        mHub->UnregisterAndDeleteLater();", true},
        {"SystemManager/ZoneChannelBackend.cpp", "    mBandDriverInterface->Hub()->UnregisterAndDeleteLater();", true},
        {"SystemManager/UnitObjectGraph.cpp", "            later.Add([rta] { rta->UnregisterAndDeleteLater(); });",
         false},
        {"SystemManager/Scenes/SceneManagerBackend.cpp", "void cSceneManagerBackend::UnregisterAndDeleteLater()",
         false},
        {"SystemManager/ParamHub.h", "    /// Poll lock held: leaves the registry (UnregisterAndDeleteLater).", false},
        {"SystemManager/MixerConfigurationDiscovery.cpp", "    mReceiveHub.reset();", false},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(!Breaches(QString::fromLatin1(c.path), QString::fromLatin1(c.line)).isEmpty(), c.breach)
            << c.path << ": " << c.line;
}

TEST(HubOwnershipScan, TheEditorsSourcesHaveOneOwnerForTheirHubs)
{
    const QDir root(QStringLiteral(VN_SOURCE_DIR));
    QStringList breaches;
    int files = 0;
    QDirIterator it(root.filePath(QStringLiteral("SystemManager")), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << file.fileName().toStdString();
        const QString text = QTextStream(&file).readAll();
        const QString path = root.relativeFilePath(file.fileName());
        breaches << Breaches(path, text);
        if (path == QLatin1String(kOwner)) {
            EXPECT_EQ(text.count(QStringLiteral("new cParamHub(")), 1) << "the owner makes every hub";
        }
        ++files;
    }
    EXPECT_GT(files, 100) << "the editor's sources were read";
    EXPECT_TRUE(breaches.isEmpty()) << breaches.join(QLatin1Char('\n')).toStdString();
}

} // namespace
