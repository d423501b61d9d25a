/*
 * Restarts the test program under unshare so that it runs in its own namespaces. A child process
 * first tries out whether they can be made; then this process replaces itself through exec. An
 * environment variable carries the outcome across the restart and to child processes, so the
 * attempt is made once.
 */
#include "tests/support/PrivateNetwork.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace vntest {
namespace {

constexpr const char* kInsideVariable = "VN_PRIVATE_NETWORK";
// A user namespace (the caller's user as root in it), with its own network, IPC and mounts.
constexpr const char* kUnshareOptions = "-rnim";
constexpr const char* kLoopbackUp = "ip link set lo up";

/// Whether the namespaces can be made here and the loopback brought up in them.
bool NamespacesAvailable()
{
    const char* const arguments[] = {"unshare", kUnshareOptions, "sh", "-c", kLoopbackUp, nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "unshare", nullptr, nullptr, const_cast<char* const*>(arguments), environ) != 0)
        return false;
    int status = 0;
    // A signal may interrupt the wait, which is then simply repeated.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// This process's arguments, as it was started.
std::vector<std::string> OwnArguments()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find('\0', start);
        // Empty arguments are kept: "prog\0\0-x\0" gives "prog", "" and "-x".
        arguments.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return arguments;
}

} // namespace

bool EnterPrivateNetwork()
{
    const char* inside = std::getenv(kInsideVariable);
    // Any value but "1", such as "host", means an earlier attempt settled on staying outside.
    if (inside)
        return std::strcmp(inside, "1") == 0;
    if (!NamespacesAvailable()) {
        std::fprintf(stderr, "No private network namespace here: the tests use the host's loopback.\n");
        setenv(kInsideVariable, "host", 1);
        return false;
    }
    char self[4096] = {};
    // readlink writes no terminator; the zeroed buffer and the byte held back supply it.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    const std::vector<std::string> own = OwnArguments();
    if (length <= 0 || own.empty()) {
        std::fprintf(stderr, "This test program cannot find itself to enter a private network.\n");
        setenv(kInsideVariable, "host", 1);
        return false;
    }
    // Set before exec, or the restarted program would restart itself again without end.
    setenv(kInsideVariable, "1", 1);
    // sh's "$0" is the program, "$@" its arguments; exec keeps this process.
    const std::string script = std::string(kLoopbackUp) + " && exec \"$0\" \"$@\"";
    std::vector<const char*> arguments = {"unshare", kUnshareOptions, "sh", "-c", script.c_str(), self};
    // Starts at 1 because self already takes the place of the program name.
    for (size_t i = 1; i < own.size(); ++i)
        arguments.push_back(own[i].c_str());
    arguments.push_back(nullptr);
    // exec discards unwritten stdio buffers, so they are flushed first.
    std::fflush(nullptr);
    execvp("unshare", const_cast<char* const*>(arguments.data()));
    // Reached only when execvp failed; the variable is then set back to "host".
    std::fprintf(stderr, "Cannot start again in a private network: %s\n", std::strerror(errno));
    setenv(kInsideVariable, "host", 1);
    return false;
}

} // namespace vntest
