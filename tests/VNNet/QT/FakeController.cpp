// The fake remote controller: a process of its own, with its own registry, connection table and
// TCP server, hosting the objects of FakeControllerObjects.h for the unit side's tests. See that
// header for its commands and reports.
//   vn_fake_controller [key ...]      hosts the kinds named (all but the panels when none is)
#include "tests/VNNet/QT/FakeControllerObjects.h"

#include "VNNet/QT/FrameworkLifecycle.h"
#include "VNNet/QT/NetworkConnection.h"
#include "VNNet/QT/VNNetTCPServer.h"
#include "tests/support/StdinCommands.h"

#include <QtCore/QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

namespace nFakeController {

namespace {
std::mutex gPrintMutex;
}

void Print(const std::string& line)
{
    std::lock_guard<std::mutex> lock(gPrintMutex);
    // Traces print without an end of line: start on a line of our own.
    std::fprintf(stdout, "\n%s\n", line.c_str());
    std::fflush(stdout);
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> words;
    std::string word;
    while (stream >> word)
        words.push_back(word);
    return words;
}

std::string Hex(const UBYTE* data, size_t length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 0xF]);
    }
    return text;
}

bool FromHex(const std::string& text, std::vector<UBYTE>& bytes)
{
    auto digit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    if (text.size() % 2)
        return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(UBYTE(high << 4 | low));
    }
    return true;
}

/// Every kind the program can host: one row each.
const std::vector<sHostedKind>& HostedKinds()
{
    static const std::vector<sHostedKind> kinds = {
        {"identity", MakeIdentity},  {"scenes", MakeSceneManager}, {"rqc", MakePanelRQC, true},
        {"rqd", MakePanelRQD, true}, {"rqa", MakePanelRQA, true},  {"rqb", MakePanelRQB, true},
        {"rqe", MakePanelRQE, true},
    };
    return kinds;
}

} // namespace nFakeController

int main(int argc, char** argv)
{
    using namespace nFakeController;
    QCoreApplication app(argc, argv);

    sFrameworkSettings settings;
    settings.mTicks = false;
    settings.mTCPServer = true;
    settings.mTCPServerPort = 0;
    cFrameworkLifecycle framework(settings);
    if (!framework.Start() || !framework.Server()->isListening())
        return 2;
    cNetworkConnection* table = framework.Table();

    std::map<std::string, tNetObjectPtr<cHostedObject>> objects;
    for (const sHostedKind& kind : HostedKinds()) {
        bool wanted = argc < 2 && !kind.mOnlyWhenNamed;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || kind.mKey == std::string(argv[i]);
        if (wanted)
            objects[kind.mKey] = kind.mMake();
    }

    auto run = [&](const std::string& command) {
        const std::vector<std::string> words = Words(command);
        bool done = false;
        if (command == "drop") {
            for (UWORD id = 1; id <= nNetworkConnection::kMaxConnections; ++id)
                if (table->GetConnectionThreadFromConnectionID(id))
                    table->DisconnectConnectionID(id);
            done = true;
        } else if (command == "quit") {
            app.quit();
            return;
        } else if (!words.empty()) {
            const auto object = objects.find(words[0]);
            if (object != objects.end()) {
                cPollLockGuard lock;
                done = object->second->Command(std::vector<std::string>(words.begin() + 1, words.end()));
            }
        }
        Print((done ? "DONE " : "UNKNOWN ") + command);
    };
    const vntest::cStdinCommands commands(run);
    Print("PORT " + std::to_string(framework.Server()->serverPort()));

    app.exec();

    // Nothing dispatches once stopped, so the objects can go; then the rest of the shut-down.
    framework.Stop();
    objects.clear();
    framework.Shutdown();
    Print("BYE");
    return 0;
}
