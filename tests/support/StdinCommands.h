#pragma once

// The command channel of a helper process that a test drives: one command per line of standard input.

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>

#include <unistd.h>

#include <functional>
#include <string>
#include <utility>

namespace vntest {

/// Runs each whole line of standard input as a command, on the event loop; the end of the input
/// (the test closed it or went away) quits the application.
class cStdinCommands
{
public:
    explicit cStdinCommands(std::function<void(const std::string&)> run)
        : mInput(STDIN_FILENO, QSocketNotifier::Read)
        , mRun(std::move(run))
    {
        QObject::connect(&mInput, &QSocketNotifier::activated, [this] { ReadAvailable(); });
    }
    cStdinCommands(const cStdinCommands&) = delete;
    cStdinCommands& operator=(const cStdinCommands&) = delete;

private:
    void ReadAvailable()
    {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            mInput.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        mPending.append(buffer, size_t(got));
        size_t end;
        while ((end = mPending.find('\n')) != std::string::npos) {
            const std::string command = mPending.substr(0, end);
            mPending.erase(0, end + 1);
            mRun(command);
        }
    }

    QSocketNotifier mInput;
    std::function<void(const std::string&)> mRun;
    std::string mPending;
};

} // namespace vntest
