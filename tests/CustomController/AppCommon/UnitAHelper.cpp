// "Unit A" for the configuration client's tests over TCP: a process of its own, with its own
// registry, connection table and TCP server, hosting the configuration service. The service
// resolves "Mixer/Gain" to Mixer 28672 and every other path to nothing; Admin's password is the
// text "940653622".
// Reports on standard output, one a line: "PORT <n>" once it serves, "NAMEPARAM <id> <path>" for
// each request path and "FORGET <path>" for each forget it receives.
// Commands on standard input: "update <path>" sends the path's subscribers Mixer 28673, "quit".
#include "CustomController/Global/ConfigManager.h"
#include "CustomController/Global/CustomControllerProtocol.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/QT/FrameworkLifecycle.h"
#include "VNNet/QT/VNNetTCPServer.h"
#include "tests/support/StdinCommands.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex gPrintMutex;

void Print(const std::string& line)
{
    std::lock_guard<std::mutex> lock(gPrintMutex);
    // Traces print without an end of line: start on a line of our own.
    std::fprintf(stdout, "\n%s\n", line.c_str());
    std::fflush(stdout);
}

std::string TextAt(const cVNNetMessage& message, int offset)
{
    const int length = message.GetLength();
    if (offset >= length)
        return std::string();
    const char* start = reinterpret_cast<const char*>(message.GetDataBuffer()) + offset;
    const void* end = std::memchr(start, '\0', size_t(length - offset));
    return end ? std::string(start, static_cast<const char*>(end)) : std::string();
}

class cUnitAService : public CustomController::cConfigManager
{
public:
    cUnitAService(const QString& path, std::mutex* lock)
        : cConfigManager(CustomController::kNoScene, 500, path, lock)
    {
    }
    ~cUnitAService() override { Unregister(); }

    void EntrypointMessage(cVNNetMessage& message) override
    {
        if (message.GetMethod() == CustomController::M_REQUEST_NAME_PARAM && message.GetLength() > 4)
            Print("NAMEPARAM " + std::to_string(message.GetDataBufferULONG(0)) + " " + TextAt(message, 4));
        else if (message.GetMethod() == CustomController::M_FORGET_NAME_PARAM)
            Print("FORGET " + TextAt(message, 0));
        cConfigManager::EntrypointMessage(message);
    }
    void GetNetObjectNameAndParameter(const std::string& path, UWORD& status,
                                      std::list<std::pair<std::string, UWORD>>& entries) override
    {
        status = path == "Mixer/Gain" ? 0 : 1;
        if (status == 0)
            entries.emplace_back("Mixer", 28672);
    }
    std::string UserName(UWORD user) override { return user == 0 ? "Admin" : std::string(); }
    std::string UserPassword(UWORD user) override { return user == 0 ? "940653622" : std::string(); }
    bool UserHasPassword(UWORD user) override { return user == 0; }
    bool UserIsActive(UWORD user) override { return user == 0; }
    UWORD NumberOfUserProfiles() const override { return 1; }
    std::string GetSceneName(UWORD scene) const override { return "Scene " + std::to_string(scene); }

    /// Under the poll lock: the path's subscribers hear Mixer 28673; how many there were.
    int Update(const std::string& path)
    {
        int sent = 0;
        for (const CustomController::sParamChangeInformItem& item : ParameterChangeInformList()) {
            if (item.mPath != path)
                continue;
            SendNameParamChangeMessage(item, 0, {{"Mixer", 28673}});
            ++sent;
        }
        return sent;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    std::mutex fileLock;
    sFrameworkSettings settings;
    settings.mTicks = true;
    settings.mTCPServer = true;
    settings.mTCPServerPort = 0;
    cFrameworkLifecycle framework(settings);
    if (!folder.isValid() || !framework.Start() || !framework.Server()->isListening())
        return 2;
    tNetObjectPtr<cUnitAService> service;
    {
        cPollLockGuard lock;
        service = MakeNetObject<cUnitAService>(folder.path() + "/CustomControllerConfig.xml", &fileLock);
    }

    auto run = [&](const std::string& command) {
        if (command == "quit") {
            app.quit();
            return;
        }
        const std::string update = "update ";
        if (command.compare(0, update.size(), update) == 0) {
            int sent = 0;
            {
                cPollLockGuard lock;
                sent = service->Update(command.substr(update.size()));
            }
            Print("UPDATED " + std::to_string(sent));
            Print("DONE " + command);
            return;
        }
        Print("UNKNOWN " + command);
    };
    const vntest::cStdinCommands commands(run);
    Print("PORT " + std::to_string(framework.Server()->serverPort()));
    app.exec();
    // Nothing dispatches once stopped, so the service can go; then the rest of the shut-down.
    framework.Stop();
    service.reset();
    framework.Shutdown();
    Print("BYE");
    return 0;
}
