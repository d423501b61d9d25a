#pragma once

#include <QtCore/QObject>

class QSocketNotifier;

/// Turns the process's termination signals (hang-up, interrupt, quit, terminate) into an
/// orderly quit of the Qt event loop. The handler only writes the signal number into a
/// process-wide socket pair; this object reads it in the event loop of its thread (normally the
/// GUI thread) and quits the application. Owned by the application's start-up code.
class cUnixSignalManager : public QObject
{
    Q_OBJECT

public:
    explicit cUnixSignalManager(QObject* parent = nullptr);
    ~cUnixSignalManager() override;

    /// Installs UnixSignalHandler for SIGHUP, SIGINT, SIGQUIT, SIGTERM and SIGUSR1; returns 0,
    /// or 1 after reporting when one could not be installed (the rest are then not tried).
    static int SetUpUnixHandler();
    /// The signal handler: async-signal-safe, it only writes the number (SIGUSR1 is dropped).
    static void UnixSignalHandler(int signalNumber);

signals:
    /// Emitted in the event loop for each delivered signal, just before the application quits.
    void UnixSignalReceived(int signalNumber);

public slots:
    void HandleSigInt();

private:
    QSocketNotifier* mReadNotifier = nullptr;
};
