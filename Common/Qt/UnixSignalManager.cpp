#include "Common/Qt/UnixSignalManager.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] is written by the handler, [1] read by the notifier. One pair for the whole process,
// made by the first manager and kept: a handler may still fire after a manager is gone, and a
// closed descriptor number could by then belong to another file.
int gSignalSockets[2] = {-1, -1};

bool EnsureSocketPair()
{
    if (gSignalSockets[0] >= 0)
        return true;
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0)
        return false;
    // Never block inside the handler: when nobody reads, further signals are dropped instead.
    ::fcntl(sockets[0], F_SETFL, ::fcntl(sockets[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(sockets[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(sockets[1], F_SETFD, FD_CLOEXEC);
    gSignalSockets[1] = sockets[1];
    gSignalSockets[0] = sockets[0];
    return true;
}

} // namespace

cUnixSignalManager::cUnixSignalManager(QObject* parent)
    : QObject(parent)
{
    if (!EnsureSocketPair()) {
        DEBUG_ERR_TRACE("Couldn't create signal socketpair");
        return;
    }
    mReadNotifier = new QSocketNotifier(gSignalSockets[1], QSocketNotifier::Read, this);
    connect(mReadNotifier, &QSocketNotifier::activated, this, &cUnixSignalManager::HandleSigInt);
}

cUnixSignalManager::~cUnixSignalManager()
{
    delete mReadNotifier;
}

int cUnixSignalManager::SetUpUnixHandler()
{
    static const int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1};
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &cUnixSignalManager::UnixSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int signalNumber : kSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            DEBUG_ERR_TRACE("Error setting up unix signal handler");
            return 1;
        }
    }
    return 0;
}

void cUnixSignalManager::UnixSignalHandler(int signalNumber)
{
    if (signalNumber == SIGUSR1)
        return;
    const int savedErrno = errno;
    if (gSignalSockets[0] >= 0) {
        const ssize_t written = ::write(gSignalSockets[0], &signalNumber, sizeof signalNumber);
        (void)written;
    }
    errno = savedErrno;
}

void cUnixSignalManager::HandleSigInt()
{
    mReadNotifier->setEnabled(false);
    int signalNumber = 0;
    const ssize_t got = ::read(gSignalSockets[1], &signalNumber, sizeof signalNumber);
    if (got == static_cast<ssize_t>(sizeof signalNumber)) {
        emit UnixSignalReceived(signalNumber);
        QCoreApplication::quit();
    }
    mReadNotifier->setEnabled(true);
}
