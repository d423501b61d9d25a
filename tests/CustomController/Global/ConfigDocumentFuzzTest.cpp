#include "CustomController/Global/ReplyWorkerThread.h"
#include "tests/CustomController/Global/ReplyWorkerSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace CustomController;
using namespace vntest;

namespace {

QByteArray Seed(const char* name)
{
    QFile file(QStringLiteral(VN_CC_GOLDEN_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// One random change of the kinds a damaged or hostile document brings.
void Mutate(QByteArray& document, std::mt19937& random)
{
    auto at = [&](int size) { return size <= 0 ? 0 : int(random() % unsigned(size + 1)); };
    switch (random() % 9) {
    case 0: // NUL bytes
        document.insert(at(document.size()), QByteArray(1 + int(random() % 3), '\0'));
        break;
    case 1: // no line breaks
        document.replace('\n', ' ');
        break;
    case 2: // cut short: unterminated tags and elements
        document.truncate(at(document.size()));
        break;
    case 3: // huge numbers
        document.replace(QByteArray("=\"") + char('0' + random() % 10), "=\"99999999999999999999999");
        break;
    case 4: // a random byte
        if (!document.isEmpty())
            document[at(document.size() - 1)] = char(random());
        break;
    case 5: { // a copied stretch
        const int from = at(document.size());
        document.insert(at(document.size()), document.mid(from, int(random() % 200)));
        break;
    }
    case 6: // an opened layout without its end, or a stray section line
        document.insert(at(document.size()), random() % 2
                                                 ? QByteArray("<Layout phone=\"1\" allUsers=\"1\" allScenes=\"1\">\n")
                                                 : QByteArray("  </Layouts>\n"));
        break;
    case 7: // a long line, across chunk boundaries
        document.insert(at(document.size()),
                        "<Resource id=\"7\" d=\"" + QByteArray(int(random() % 70000), 'z') + "\"/>\n");
        break;
    default: // a removed stretch
        document.remove(at(document.size()), int(random() % 100));
        break;
    }
}

} // namespace

// Thousands of mutated documents through the cut and the chunkers: every reply is a whole,
// well-formed chunk sequence (or one empty failure), and a whole-file fetch gives back the file.
TEST(ConfigDocumentFuzz, MutatedDocumentsAreCutAndChunkedSafely)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("CustomControllerConfig.xml");
    std::mutex fileLock;
    cSentRecorder recorder;
    cReplyWorkerThread worker(2, 500, path, &fileLock);
    cExpectErrorTraces anyReport(".*", 0); // a root-less document is reported; that is all
    const QByteArray seeds[] = {Seed("config.xml"), Seed("phones.xml")};
    ASSERT_FALSE(seeds[0].isEmpty());
    std::mt19937 random(125);
    const int documents = 3000;
    for (int n = 0; n < documents; ++n) {
        QByteArray document = seeds[n % 2];
        const int mutations = 1 + int(random() % 6);
        for (int m = 0; m < mutations; ++m)
            Mutate(document, random);
        ASSERT_TRUE(WriteFile(path, document));
        worker.SetCurrentScene(UWORD(random() % 8), random() % 2 ? "Morning Show" : "");

        recorder.Clear();
        cVNNetMessage reply;
        reply.SetConnectionId(1);
        worker.SendRunnerConfigData(reply, UBYTE(random() % 4), random() % 2 ? "Bob" : "anna", {int(random() % 10)});
        std::vector<sSent> sent = recorder.Sent();
        QByteArray copy;
        if (sent.size() == 1 && sent[0].method == M_REPLY_FAIL)
            EXPECT_TRUE(sent[0].payload.isEmpty());
        else
            ASSERT_TRUE(Reassemble(sent, copy)) << "document " << n;

        recorder.Clear();
        cVNNetMessage full;
        full.SetConnectionId(2);
        worker.SendFullConfigData(full);
        QByteArray whole;
        ASSERT_TRUE(Reassemble(recorder.Sent(), whole)) << "document " << n;
        ASSERT_EQ(whole, document) << "document " << n;

        sRunnerInformItem runner{1, 0xFFFF, UBYTE(random() % 3), "Bob"};
        worker.GetMatchingLayoutIndices(runner);
    }
}
