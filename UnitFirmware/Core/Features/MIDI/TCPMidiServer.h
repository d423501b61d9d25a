#pragma once

#include "UnitFirmware/Core/Features/MIDI/AbstractMIDISendReceiver.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QThread>
#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslError>
#include <QtNetwork/QTcpServer>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class QTcpSocket;
class cMIDIManager;
class cUserProfileManager;

/// One external-control client: owns the socket and a relay MIDI manager ("TCP MIDI Manager
/// %02d") linked both ways to the unit's "MIDI Manager". The socket side runs on the server
/// thread; GetData and SendData are the relay's port and run on the Syscall thread.
class cSocketMIDISendReceiver : public QObject, public cAbstractMIDISendReceiver
{
    Q_OBJECT
public:
    static constexpr const char* kRelayNameFormat = "TCP MIDI Manager %02d";
    static constexpr const char* kUnitMIDIManagerName = "MIDI Manager";
    /// Unread bytes held at most; reading pauses while they wait.
    static constexpr int kMaxReceiveBytes = 64 * 1024;
    /// Bytes the socket itself reads ahead of us at most (Qt's default is no limit): beyond them
    /// the kernel's window holds a fast client back, not our memory.
    static constexpr qint64 kSocketReadAheadBytes = 64 * 1024;
    /// Bytes waiting for a client that does not read: above this it is disconnected.
    static constexpr qint64 kMaxPendingSendBytes = 1024 * 1024;

    cSocketMIDISendReceiver(UBYTE slot, QTcpSocket* socket);
    ~cSocketMIDISendReceiver() override;

    UWORD GetData(UBYTE* buffer) override;
    void SendData(UBYTE* data, UWORD length) override;

    /// The finished flag, or true when the socket no longer takes a write. Server thread.
    bool GetFinished();
    /// Ends the connection's life: the relay closes, the object is finished. Server thread.
    void Disconnect();

    UBYTE Slot() const { return mSlot; }
    cMIDIManager* MIDIManager() const { return mMIDIManager; }
    const char* RelayName() const { return mRelayName; }

signals:
    void MIDIDataToSend();

public slots:
    void TCPReadReady();
    void TCPSendReady();
    void SocketStateChanged(QAbstractSocket::SocketState state);

protected:
    void customEvent(QEvent* event) override;

private:
    /// The Syscall thread's wake-up for the server thread: send, or read again after a pause.
    static const QEvent::Type kWakeEvent;
    void CreateMIDIManager();
    void PostWake();

    UBYTE mSlot;
    QTcpSocket* mSocket;
    cMIDIManager* mMIDIManager = nullptr;
    char mRelayName[24] = {};
    QString mPeerAddress;
    std::atomic<bool> mFinished{false};
    bool mDisconnectReported = false;

    // std::mutex rather than QMutex: ThreadSanitizer sees it.
    std::mutex mReceiveLock;
    QByteArray mReceiveBuffer;
    std::atomic<bool> mDataAvailable{false};
    /// Reading stopped at kMaxReceiveBytes; GetData wakes the server thread when room is made.
    std::atomic<bool> mReadPaused{false};

    std::mutex mSendLock;
    QByteArray mSendBuffer;
    /// Bytes the socket still holds, as last seen on the server thread.
    std::atomic<qint64> mSocketPending{0};
    /// Held while a wake is posted and while the server thread takes one, so that the event's
    /// hand-over is ordered for ThreadSanitizer too (Qt's queue lock is not instrumented).
    std::mutex mWakeLock;
    bool mWakePosted = false;
    std::atomic<bool> mSendOverflow{false};
};

/// The external-control server: 20 connection slots, plain on the plain port or TLS with a login
/// on the TLS port. Lives on the server thread.
class cTCPMidiServer : public QTcpServer
{
    Q_OBJECT
public:
    static constexpr UBYTE kMaxConnections = 20;
    static constexpr quint16 kDefaultPlainPort = 51325;
    static constexpr quint16 kDefaultTLSPort = 51327;

    /// port 0 takes a free port (tests); serverPort() then says which.
    cTCPMidiServer(bool useTLS, cUserProfileManager* profiles, quint16 port);
    ~cTCPMidiServer() override;

    /// The lowest free slot after the finished connections are removed; kMaxConnections when none.
    UBYTE GetNextSpareConnection();
    /// The connection in a slot, or null. Server thread.
    cSocketMIDISendReceiver* Connection(UBYTE slot) const { return mConnections[slot]; }
    /// Loads "key.key" and "key.pem" from the network-settings folder; true when both were
    /// opened and read.
    bool SetupSSLConfiguration();

    static constexpr int kHandshakeTimeoutMs = 30000;
    static constexpr int kLoginTimeoutMs = 90000;
    static constexpr UBYTE kMaxUser = 31;

protected:
    void incomingConnection(qintptr descriptor) override;
    /// A TLS socket's login timer: the socket is deleted (later).
    bool eventFilter(QObject* object, QEvent* event) override;

private slots:
    /// The first data on a TLS socket: the login.
    void SSLHandShake();
    void SslSocketDisconnected();

private:
    void IncomingPlainConnection(qintptr descriptor);
    void IncomingTLSConnection(qintptr descriptor);

    /// Made only for TLS: a TLS configuration loads and seeds the TLS library, which takes about
    /// a tenth of a second and holds up the unit's start-up for a plain port.
    std::unique_ptr<QSslConfiguration> mSSLConfiguration;
    bool mUseTLS;
    cUserProfileManager* mProfiles;
    std::array<cSocketMIDISendReceiver*, kMaxConnections> mConnections{};
};

/// The server's thread: makes the server on itself, runs its event loop, deletes it at the end.
class cTCPMidiServerThread : public QThread
{
    Q_OBJECT
public:
    cTCPMidiServerThread(bool useTLS, cUserProfileManager* profiles);
    ~cTCPMidiServerThread() override;

    /// The ports servers made from now on listen on; 0 takes a free one. Any thread. Until set,
    /// the environment's VN_TCP_MIDI_PORT and VN_TCP_MIDI_TLS_PORT give them (the test mains
    /// set both to 0, so that parallel runs never meet), else 51325 and 51327.
    static void SetPorts(quint16 plainPort, quint16 tlsPort);
    /// Back to the environment's or the default ports.
    static void ResetPorts();
    static quint16 PlainPort();
    static quint16 TLSPort();

    /// The port the server listens on, 0 until it does (or when it could not). Any thread.
    quint16 ListeningPort() const { return mListeningPort.load(); }
    /// True once run() has made its server (listening or not). Any thread.
    bool IsStarted() const { return mStarted.load(); }
    /// Ends the event loop and waits for the thread (and so the server and its relays) to end.
    void Stop();

protected:
    void run() override;

private:
    bool mUseTLS;
    cUserProfileManager* mProfiles;
    std::atomic<quint16> mListeningPort{0};
    std::atomic<bool> mStarted{false};
    /// Held by run() to its end and taken by Stop() after wait(): QThread::wait syncs through
    /// Qt's own (uninstrumented) locks; this orders the thread's work before its deletion for
    /// ThreadSanitizer too.
    std::mutex mRunEnd;
    /// -1: not set (environment or default).
    static std::atomic<int> sPlainPort;
    static std::atomic<int> sTLSPort;
};
