#include "CustomController/Global/ReplyWorkerThread.h"
#include "VNNet/QT/MultiUnitFinder.h"
#include "tests/CustomController/Global/ReplyWorkerSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QHostAddress>

#include <gtest/gtest.h>

#include <QtCore/QRegExp>

#include <random>

#include <unistd.h>

using namespace CustomController;
using namespace vntest;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A worker that is never started: its operations run on the test thread, its file in a
/// temporary folder, its sends taken by a recorder.
class ConfigDocument : public ::testing::Test
{
protected:
    ConfigDocument()
        : mPath(mDir.filePath("CustomControllerConfig.xml"))
        , mWorker(kNoScene, 500, mPath, &mFileLock)
    {
    }
    ~ConfigDocument() override { gMultiUnitFinder = nullptr; }

    void Write(const QByteArray& document) { ASSERT_TRUE(WriteFile(mPath, document)); }

    cVNNetMessage Reply(UWORD connectionId) const
    {
        cVNNetMessage reply;
        reply.SetConnectionId(connectionId);
        reply.SetDestination(77);
        reply.SetSource(12);
        reply.SetMethod(M_REPLY_OK);
        return reply;
    }

    /// A runner's copy as the runner puts it together from the chunks.
    QByteArray RunnerCopy(UBYTE device, const std::string& user, const std::set<int>& held = {},
                          int* lastIndex = nullptr, UWORD connectionId = 5)
    {
        mSent.Clear();
        cVNNetMessage reply = Reply(connectionId);
        mWorker.SendRunnerConfigData(reply, device, user, held);
        QByteArray copy;
        EXPECT_TRUE(Reassemble(mSent.SentTo(connectionId), copy, lastIndex));
        return copy;
    }

    /// The layout section cut for a runner, and its layout indices.
    QByteArray Layouts(const QByteArray& document, UBYTE device, const std::string& user, std::list<int>& indices)
    {
        Write(document);
        QFile file(mPath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList head;
        cReplyWorkerThread::GetDataUpToLayouts(file, head);
        QByteArray data;
        std::set<int> ids;
        indices.clear();
        mWorker.GetLayoutData(file, device, user, data, ids, indices);
        return data;
    }

    void ExpectGolden(const QByteArray& actual, const char* golden)
    {
        const QString path = QStringLiteral(VN_CC_GOLDEN_DIR "/") + QLatin1String(golden);
        const QByteArray expected = ReadAll(path);
        if (actual != expected) {
            WriteFile(path + ".actual", actual);
            ADD_FAILURE() << golden << " differs: see " << path.toStdString() << ".actual";
        }
    }

    QTemporaryDir mDir;
    QString mPath;
    std::mutex mFileLock;
    cSentRecorder mSent;
    cReplyWorkerThread mWorker;
};

} // namespace

// The fixture document: the Hall line rewritten with and without a found unit, the Lobby line
// (password first) and the Annex element (over two lines) stripped of their passwords, the first
// desktop layout only, and of its resources 4 and 7 only 7 when the runner holds 4 (a line of
// multi-byte characters, counted in bytes, so the copy still ends with its closing tag).
TEST_F(ConfigDocument, RunnerCopiesMatchTheirGoldenFiles)
{
    Write(ReadAll(QStringLiteral(VN_CC_GOLDEN_DIR "/config.xml")));
    cMultiUnitFinder finder(0, nullptr);
    finder.SetAgeingInterval(0);
    finder.UnitSeen(sUnit{QHostAddress("10.0.0.1"), "Hall", "VDX", "1"});
    finder.UnitSeen(sUnit{QHostAddress("192.168.1.30"), "Hall", "VDX", "1"}); // a later one wins
    finder.UnitSeen(sUnit{QHostAddress("10.0.0.9"), "Lobby", "VDX", "1"});
    gMultiUnitFinder = &finder;
    const QByteArray found = RunnerCopy(DEVICE_DESKTOP, "anna", {4});
    ExpectGolden(found, "config.desktop-found.golden");
    EXPECT_EQ(mWorker.GetCurrentLayoutIndices({5, 77, DEVICE_DESKTOP, "anna"}), (std::list<int>{1}));

    gMultiUnitFinder = nullptr;
    const QByteArray alone = RunnerCopy(DEVICE_DESKTOP, "anna");
    ExpectGolden(alone, "config.desktop-alone.golden");
    // No unit's password reaches a runner, whatever the form of its Unit element.
    EXPECT_FALSE(found.contains("password")) << found.constData();
    EXPECT_FALSE(alone.contains("password")) << alone.constData();
    EXPECT_FALSE(alone.contains("U2VjcmV0") || alone.contains("ZWNyZXQ"));

    Write(ReadAll(QStringLiteral(VN_CC_GOLDEN_DIR "/phones.xml")));
    mWorker.SetCurrentScene(3, "Morning Show");
    ExpectGolden(RunnerCopy(DEVICE_PHONE, "Bob"), "phones.phone.golden");
    EXPECT_EQ(mWorker.GetCurrentLayoutIndices({5, 77, DEVICE_PHONE, "Bob"}), (std::list<int>{1, 2, 3}));
}

TEST_F(ConfigDocument, LayoutSelection)
{
    const QByteArray lead = "<Root>\n  <Layouts>\n";
    const QByteArray end = "  </Layouts>\n  <Resources>\n  </Resources>\n</Root>\n";
    const QByteArray phoneOnly = "    <Layout phone=\"1\" allUsers=\"1\" allScenes=\"1\"/>\n";
    const QByteArray desk1 = "    <Layout n=\"1\" desktop=\"1\" allUsers=\"1\" allScenes=\"1\"/>\n";
    const QByteArray desk2 = "    <Layout n=\"2\" desktop=\"1\" allUsers=\"1\" allScenes=\"1\">\n    </Layout>\n";
    auto phone = [](int orientation, const char* name) {
        return QByteArray("    <Layout n=\"") + name + "\" phone=\"1\" allUsers=\"1\" allScenes=\"1\" orientation=\"" +
               QByteArray::number(orientation) + "\"/>\n";
    };
    std::list<int> indices;

    // A desktop gets the first layout that matches it; the phone layout before it still counts.
    EXPECT_EQ(Layouts(lead + phoneOnly + desk1 + desk2 + end, DEVICE_DESKTOP, "x", indices),
              "  <Layouts>\n" + desk1 + "    </Layouts>\n");
    EXPECT_EQ(indices, (std::list<int>{1}));

    // A phone collects until both orientations are covered: the second orientation-1 layout
    // still matches.
    const QByteArray three = phone(1, "a") + phone(1, "b") + phone(2, "c");
    EXPECT_EQ(Layouts(lead + three + phone(2, "d") + end, DEVICE_PHONE, "x", indices),
              "  <Layouts>\n" + three + "    </Layouts>\n");
    EXPECT_EQ(indices, (std::list<int>{0, 1, 2}));

    // Orientation 0 covers both at once.
    EXPECT_EQ(Layouts(lead + desk1 + phone(0, "a") + phone(1, "b") + end, DEVICE_PHONE, "x", indices),
              "  <Layouts>\n" + phone(0, "a") + "    </Layouts>\n");
    EXPECT_EQ(indices, (std::list<int>{1}));

    // A tablet with nothing for it: the section's own closing line, no layout.
    EXPECT_EQ(Layouts(lead + three + end, DEVICE_TABLET, "x", indices), "  <Layouts>\n  </Layouts>\n");
    EXPECT_TRUE(indices.empty());

    // No layouts at all.
    EXPECT_EQ(Layouts("<Root>\n  <Layouts/>\n" + phone(0, "a") + "</Root>", DEVICE_PHONE, "x", indices),
              "  <Layouts/>\n");
    EXPECT_TRUE(indices.empty());
}

TEST_F(ConfigDocument, UsersAndDevicesOfALayout)
{
    struct sCase
    {
        const char* layout;
        UBYTE device;
        const char* user;
        bool matches;
    };
    const sCase cases[] = {
        {"<Layout users=\"anna,Bob\" desktop=\"1\" allScenes=\"1\"/>", DEVICE_DESKTOP, "Bob", true},
        {"<Layout users=\"anna,Bob\" desktop=\"1\" allScenes=\"1\"/>", DEVICE_DESKTOP, "bob", false},
        {"<Layout users=\"anna, Bob\" desktop=\"1\" allScenes=\"1\"/>", DEVICE_DESKTOP, "anna", true},
        {"<Layout users=\"anna, Bob\" desktop=\"1\" allScenes=\"1\"/>", DEVICE_DESKTOP, "Bob", false},
        {"<Layout users=\"\" desktop=\"1\" allScenes=\"1\"/>", DEVICE_DESKTOP, "", true},
        {"<Layout users=\"\" desktop=\"1\" allScenes=\"1\"/>", DEVICE_DESKTOP, "anna", false},
        {"<Layout users=\"anna,,Bob\" desktop=\"1\" allScenes=\"1\"/>", DEVICE_DESKTOP, "", true},
        {"<Layout users=\"Zoë\" desktop=\"1\" allScenes=\"1\"/>", DEVICE_DESKTOP, "Zoë", true},
        // An absent attribute matches nothing; a value that is no number counts as 0.
        {"<Layout desktop=\"1\" allScenes=\"1\"/>", DEVICE_DESKTOP, "anna", false},
        {"<Layout allUsers=\"1\" allScenes=\"1\"/>", DEVICE_DESKTOP, "anna", false},
        {"<Layout allUsers=\"1\" desktop=\"1\"/>", DEVICE_DESKTOP, "anna", false},
        {"<Layout allUsers=\"yes\" desktop=\"1\" allScenes=\"1\"/>", DEVICE_DESKTOP, "anna", false},
        {"<Layout allUsers=\"2\" desktop=\"1\" allScenes=\"1\"/>", DEVICE_DESKTOP, "anna", true},
        {"<Layout allUsers=\"1\" desktop=\"0\" phone=\"1\" allScenes=\"1\"/>", DEVICE_DESKTOP, "a", false},
        {"<Layout allUsers=\"1\" desktop=\"0\" phone=\"1\" allScenes=\"1\"/>", DEVICE_PHONE, "a", true},
        {"<Layout allUsers=\"1\" tablet=\"1\" allScenes=\"1\"/>", DEVICE_TABLET, "a", true},
        {"<Layout allUsers=\"1\" tablet=\"1\" allScenes=\"1\"/>", DEVICE_PHONE, "a", false},
        {"no element at all", DEVICE_DESKTOP, "a", false},
    };
    for (const sCase& c : cases) {
        int orientation = 0;
        EXPECT_EQ(mWorker.DoesLayoutDataMatch(QByteArray(c.layout), c.device, c.user, orientation), c.matches)
            << c.layout << " user " << c.user;
    }
    int orientation = 0;
    mWorker.DoesLayoutDataMatch("<Layout orientation=\"2\"/>", DEVICE_PHONE, "", orientation);
    EXPECT_EQ(orientation, 2);
}

TEST_F(ConfigDocument, ScenesOfASceneString)
{
    struct sCase
    {
        const char* scenes;
        const char* name;
        std::set<int> matching; // among scenes 0 to 20 and 0xFFFF
    };
    const sCase cases[] = {
        {"3-5", "", {2, 3, 4}},
        {"7", "", {6}},
        {"5-3", "", {}},
        {"2, 9-10", "", {1, 8, 9}},
        {"0", "", {}},
        {"1-1", "", {0}},
        {"\"Morning*\"", "Morning Show", {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                          11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0xFFFF}},
        {"\"Morning*\"", "morning Show", {}},
        {"\"Morning\"", "Morning Show", {}}, // the whole name must match
        {"\"M?rning Sh[aeiou]w\"", "Morning Show", {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                    11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0xFFFF}},
        {"99999999999999999999, 4", "", {3}}, // a number past any integer matches nothing
        {"4-99999999999999999999", "", {}},
        {"", "", {}},
        {"abc, -", "", {}},
    };
    for (const sCase& c : cases) {
        std::set<int> matching;
        for (int scene = 0; scene <= 20; ++scene)
            if (mWorker.SceneInSceneString(c.scenes, UWORD(scene), c.name))
                matching.insert(scene);
        // No scene recalled: no number matches, a pattern is matched against the name.
        if (mWorker.SceneInSceneString(c.scenes, kNoScene, c.name))
            matching.insert(0xFFFF);
        EXPECT_EQ(matching, c.matching) << c.scenes << " / " << c.name;
    }
}

TEST_F(ConfigDocument, ACopyOfExactlyTwoChunksEndsFull)
{
    auto document = [](int pad) {
        return "<R>\n<Layouts>\n<Layout desktop=\"1\" allUsers=\"1\" allScenes=\"1\">\n<Widget xResourceId=\"1\"/>\n"
               "</Layout>\n</Layouts>\n<Resource id=\"1\" d=\"" +
               QByteArray(pad, 'p') + "\"/>\n</R>\n";
    };
    Write(document(0));
    const int bare = RunnerCopy(DEVICE_DESKTOP, "u").size();
    Write(document(64000 - bare));
    int last = -1;
    const QByteArray copy = RunnerCopy(DEVICE_DESKTOP, "u", {}, &last);
    EXPECT_EQ(copy.size(), 64000);
    EXPECT_EQ(last, 1);
    const std::vector<sSent> chunks = mSent.SentTo(5);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].payload.size(), 4 + 32000);
    EXPECT_EQ(chunks[1].payload.size(), 4 + 32000);
    EXPECT_TRUE(copy.endsWith("    </Resources>\n</R>"));
}

// Without a root element the copy ends with a nameless closing tag, and it is reported.
TEST_F(ConfigDocument, ADocumentWithoutARootIsCutAsFarAsItGoes)
{
    Write("no xml here\n");
    cExpectErrorTraces expected(".*Problem getting top level tag.*");
    const QByteArray copy = RunnerCopy(DEVICE_DESKTOP, "u");
    EXPECT_TRUE(copy.endsWith("    <Resources>\n    </Resources>\n</>")) << copy.constData();
}

TEST_F(ConfigDocument, WholeFileChunks)
{
    struct sCase
    {
        int size;
        std::vector<int> chunkSizes;
    };
    const sCase cases[] = {
        {-1, {0}}, {0, {0}}, {1, {1}}, {32000, {32000}}, {32001, {32000, 1}}, {64000, {32000, 32000}}};
    for (const sCase& c : cases) {
        QFile::remove(mPath);
        QByteArray document;
        for (int i = 0; i < c.size; ++i)
            document += char('a' + i % 26);
        if (c.size >= 0)
            Write(document);
        mSent.Clear();
        cVNNetMessage reply = Reply(9);
        mWorker.SendFullConfigData(reply);
        const std::vector<sSent> sent = mSent.Sent();
        ASSERT_EQ(sent.size(), c.chunkSizes.size()) << c.size;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].connectionId, 9);
            EXPECT_EQ(sent[i].destination, 77);
            EXPECT_EQ(sent[i].source, 12);
            EXPECT_EQ(sent[i].payload.size(), 4 + c.chunkSizes[i]) << c.size << " chunk " << i;
        }
        QByteArray whole;
        ASSERT_TRUE(Reassemble(sent, whole));
        EXPECT_EQ(whole, document);
    }
}

TEST_F(ConfigDocument, WholeFileFailures)
{
    // Unopenable: a folder where the file should be.
    ASSERT_TRUE(QDir().mkpath(mPath));
    {
        cExpectErrorTraces expected(".*Could not open custom controller config file.*", 2);
        cVNNetMessage reply = Reply(9);
        mWorker.SendFullConfigData(reply);
        reply = Reply(9);
        mWorker.SendRunnerConfigData(reply, DEVICE_DESKTOP, "u", {});
    }
    std::vector<sSent> sent = mSent.Sent();
    ASSERT_EQ(sent.size(), 2u);
    for (const sSent& s : sent) {
        EXPECT_EQ(s.method, M_REPLY_FAIL);
        EXPECT_TRUE(s.payload.isEmpty());
    }
    ASSERT_TRUE(QDir().rmdir(mPath));

    // The file shrinks while it is sent: the chunks read so far, then the failure (a short
    // chunk sent as the last would make the runner take the cut file for whole).
    Write(QByteArray(40000, 'x'));
    mSent.SetProbe([&](const sSent&) { ASSERT_EQ(::truncate(mPath.toLocal8Bit().constData(), 100), 0); });
    mSent.Clear();
    {
        cExpectErrorTraces expected(".*Problem sending file 1 1 .*");
        cVNNetMessage reply = Reply(9);
        mWorker.SendFullConfigData(reply);
    }
    mSent.SetProbe(nullptr);
    sent = mSent.Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, M_REPLY_OK);
    EXPECT_EQ(sent[1].method, M_REPLY_FAIL);
    EXPECT_TRUE(sent[1].payload.isEmpty());

    // The document is outside input: one whose last chunk index would not fit 16 bits is
    // refused whole rather than sent with wrapped indices (a sparse file, nothing is written).
    {
        QFile file(mPath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        ASSERT_TRUE(file.resize(qint64(65536) * 32000 + 1));
    }
    mSent.Clear();
    {
        cExpectErrorTraces expected(".*too large to send.*");
        cVNNetMessage reply = Reply(9);
        mWorker.SendFullConfigData(reply);
    }
    sent = mSent.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, M_REPLY_FAIL);
    EXPECT_TRUE(sent[0].payload.isEmpty());
}

// The Widget lines' resource ids are found without the expression's quadratic retries; they must
// be exactly those of ([a-zA-Z]*[Rr]esourceId)="([0-9]*)" from left to right, over random lines
// made of the pattern's own pieces.
TEST_F(ConfigDocument, WidgetResourceIdsAreThoseOfTheExpression)
{
    const std::set<int> held{};
    std::set<int> ids;
    cReplyWorkerThread::AppendResourceIds("<Layout>\n  <Widget aResourceId=\"4\" backgroundresourceId=\"12\" "
                                          "ResourceId=\"x\" resourceid=\"5\" ResourceId=\"\" b=\"7\"/>\n"
                                          "  <Label imageResourceId=\"9\"/>\n</Layout>\n",
                                          ids);
    EXPECT_EQ(ids, (std::set<int>{4, 12}));

    const char* const pieces[] = {"Resource", "resource", "Id",           "=", "\"", "1", "23",
                                  "x",        " ",        "esourceId=\"", "R", "9\""};
    std::mt19937 random(7);
    QRegExp expression(QStringLiteral("([a-zA-Z]*[Rr]esourceId)=\\\"([0-9]*)\\\""));
    for (int n = 0; n < 20000; ++n) {
        QString line = QStringLiteral("<Widget ");
        const int count = int(random() % 12);
        for (int i = 0; i < count; ++i)
            line += QLatin1String(pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))]);
        std::set<int> expected;
        for (int at = expression.indexIn(line, 0); at != -1;
             at = expression.indexIn(line, at + expression.matchedLength())) {
            bool ok = false;
            const int id = expression.cap(2).toInt(&ok);
            if (ok)
                expected.insert(id);
        }
        std::set<int> found;
        cReplyWorkerThread::AppendWidgetResourceIds(line, found);
        ASSERT_EQ(found, expected) << line.toStdString();
    }
}

// No unit's password reaches a runner, whatever the form of the head's lines; lines without one
// and the single-element Unit lines keep the rewrite's bytes.
TEST_F(ConfigDocument, PasswordsLeaveNoHeadLine)
{
    struct sCase
    {
        const char* line;
        const char* expected;
    };
    const sCase cases[] = {
        {"    <Unit nameOrIpAddress=\"Hall\" password=\"c2VjcmV0\"/>\n", "    <Unit nameOrIpAddress=\"Hall\" />\n"},
        {"<Unit nameOrIpAddress=\"Hall\" password=\"a\" extra=\"1\"/>\n",
         "<Unit nameOrIpAddress=\"Hall\"  extra=\"1\"/>\n"}, // the rewrite's two spaces
        {"<Unit password=\"a\" nameOrIpAddress=\"Lobby\"/>\n", "<Unit nameOrIpAddress=\"Lobby\"/>\n"},
        {"       password=\"a\"/>\n", "/>\n"},
        {"<Unit nameOrIpAddress=\"A\" password=\"x\"/><Unit nameOrIpAddress=\"B\" password=\"y\"/>\n",
         "<Unit nameOrIpAddress=\"A\"/><Unit nameOrIpAddress=\"B\" />\n"},
        {"<Unit nameOrIpAddress=\"A\" password=\"x\"/><Unit password=\"y\" nameOrIpAddress=\"B\"/>\n",
         "<Unit nameOrIpAddress=\"A\"/><Unit  nameOrIpAddress=\"B\"/>\n"},
        {"<Unit nameOrIpAddress='C' password='z'/>\n", "<Unit nameOrIpAddress='C'/>\n"},
        {"<Root allowUserList=\"1\" adminpassword=\"kept\">\n", "<Root allowUserList=\"1\" adminpassword=\"kept\">\n"},
        {"  <Units>\n", "  <Units>\n"},
    };
    for (const sCase& c : cases) {
        QStringList head{QString::fromUtf8(c.line)};
        cReplyWorkerThread::AddUnitIpAddressesAndRemovePasswords(head);
        EXPECT_EQ(head.value(0), QString::fromUtf8(c.expected)) << c.line;
    }
}
