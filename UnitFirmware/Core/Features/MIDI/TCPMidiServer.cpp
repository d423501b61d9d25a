/*
 * Serves MIDI to network clients over TCP, plain or TLS with a login, from a thread that owns the
 * sockets. An accepted client gets a slot and a connection object with its own relay manager.
 * Incoming bytes go from the socket into a locked buffer that the relay drains on the Syscall
 * thread; outgoing bytes go into a second buffer, and a posted event has the server thread write
 * them. Ending a connection only marks it: its object is deleted when a slot is next sought or the
 * server ends.
 */
#include "UnitFirmware/Core/Features/MIDI/TCPMidiServer.h"

#include "UnitFirmware/Core/Features/MIDI/MIDIManager.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"
#include "Common/Misc/Encryption.h"
#include "Common/Misc/FileLocations.h"
#include "Common/UserProfile.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtNetwork/QHostAddress>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtCore/QTimerEvent>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <cstring>

// Registered with Qt at start-up, so that customEvent can tell the wake from other custom events.
const QEvent::Type cSocketMIDISendReceiver::kWakeEvent = QEvent::Type(QEvent::registerEventType());

std::atomic<int> cTCPMidiServerThread::sPlainPort{-1};
std::atomic<int> cTCPMidiServerThread::sTLSPort{-1};

namespace {

// A value set in code wins, 0 included, since only a negative one means unset. Otherwise the
// variable counts if it is a number from 0 to 65535: "70000" or no variable at all gives the
// fallback.
quint16 PortSetting(int set, const char* variable, quint16 fallback)
{
    if (set >= 0)
        return quint16(set);
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue(variable, &ok);
    return ok && fromEnvironment >= 0 && fromEnvironment <= 65535 ? quint16(fromEnvironment) : fallback;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// cSocketMIDISendReceiver

cSocketMIDISendReceiver::cSocketMIDISendReceiver(UBYTE slot, QTcpSocket* socket)
    : mSlot(slot)
    , mSocket(socket)
{
    // The connection now owns the socket, which is deleted as its child; a TLS socket was the
    // server's child until here.
    mSocket->setParent(this);
    mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // For a TLS socket this bounds the decrypted bytes and the encrypted ones beneath them.
    mSocket->setReadBufferSize(kSocketReadAheadBytes);
    // Kept for the trace in Disconnect, because Qt clears the socket's peer address once it is
    // disconnected.
    mPeerAddress = mSocket->peerAddress().toString();
    connect(mSocket, &QTcpSocket::readyRead, this, &cSocketMIDISendReceiver::TCPReadReady);
    connect(mSocket, &QTcpSocket::stateChanged, this, &cSocketMIDISendReceiver::SocketStateChanged);
    // Queued, so the write runs in a later pass of the event loop and not inside customEvent,
    // which emits the signal.
    connect(this, &cSocketMIDISendReceiver::MIDIDataToSend, this, &cSocketMIDISendReceiver::TCPSendReady,
            Qt::QueuedConnection);
    CreateMIDIManager();
    // Bytes that arrived before the connection object existed.
    if (mSocket->bytesAvailable() > 0)
        TCPReadReady();
}

cSocketMIDISendReceiver::~cSocketMIDISendReceiver()
{
    // The relay's base destructor unregisters it: the Syscall thread must not tick it meanwhile.
    cPollLockGuard lock;
    // The relay must go before the members, because its port calls use the buffers and locks of
    // this object.
    delete mMIDIManager;
    mMIDIManager = nullptr;
}

void cSocketMIDISendReceiver::CreateMIDIManager()
{
    // Slots count from 0 and names from 1: slot 0 becomes "TCP MIDI Manager 01". A reused slot
    // gives the same name again.
    std::snprintf(mRelayName, sizeof mRelayName, kRelayNameFormat, mSlot + 1);
    {
        cPollLockGuard lock;
        mMIDIManager = new cMIDIManager(mRelayName, this, 2);
    }
    // A relay may go before the builder comes to its links: they are then dropped, not sought.
    QueueSoftControlLink(kUnitMIDIManagerName, cMIDIManager::kOffNodeOut, mRelayName, cMIDIManager::kOffNodeOut, false,
                         true);
    QueueSoftControlLink(kUnitMIDIManagerName, cMIDIManager::kOffNodeIn, mRelayName, cMIDIManager::kOffNodeIn, false,
                         true);
}

void cSocketMIDISendReceiver::TCPReadReady()
{
    if (mSocket->bytesAvailable() < 0) {
        Disconnect();
        return;
    }
    std::lock_guard<std::mutex> lock(mReceiveLock);
    // With 65000 bytes held there is room for 536. If the socket has 2000, 536 are taken, 1464
    // stay in it and mReadPaused is set below.
    const qint64 room = kMaxReceiveBytes - mReceiveBuffer.size();
    if (room <= 0) {
        // The relay fetches 1024 bytes a tick: the rest waits in the socket, up to its bound, and
        // then in the peer's TCP window. The socket reads on, and raises readyRead again, only
        // once a read has emptied it: so every wake reads what room allows until it is empty.
        mReadPaused.store(true);
        return;
    }
    const QByteArray bytes = mSocket->read(room);
    mReceiveBuffer.append(bytes);
    mDataAvailable.store(!mReceiveBuffer.isEmpty());
    mReadPaused.store(mSocket->bytesAvailable() > 0);
}

// Takes the oldest bytes, at most kMaxBytes, for which the caller's buffer must have room. The
// flag is tested without the lock, so an idle tick costs one atomic read; bytes that arrive just
// after the test are found on the next tick.
UWORD cSocketMIDISendReceiver::GetData(UBYTE* buffer)
{
    if (!mDataAvailable.load())
        return 0;
    UWORD count = 0;
    {
        std::lock_guard<std::mutex> lock(mReceiveLock);
        count = UWORD(std::min<int>(mReceiveBuffer.size(), kMaxBytes));
        std::memcpy(buffer, mReceiveBuffer.constData(), count);
        mReceiveBuffer.remove(0, count);
        mDataAvailable.store(!mReceiveBuffer.isEmpty());
    }
    // Room has just been made, but the socket may only be read on the server thread, so
    // customEvent resumes the reading there.
    if (mReadPaused.load())
        PostWake();
    return count;
}

// Runs off the server thread and so never touches the socket: it only fills the buffer and posts a
// wake for TCPSendReady.
void cSocketMIDISendReceiver::SendData(UBYTE* data, UWORD length)
{
    if (mFinished.load() || length == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(mSendLock);
        // The limit covers both the bytes here and those the socket still holds. With 1000000 here
        // and 40000 in the socket, 10000 more make 1050000, above 1048576, so the whole piece is
        // refused; a sum equal to the limit still fits.
        if (mSendBuffer.size() + mSocketPending.load() + length > kMaxPendingSendBytes) {
            // A client that stops reading: the bytes are dropped and it is disconnected.
            mSendOverflow.store(true);
        } else {
            mSendBuffer.append(reinterpret_cast<const char*>(data), length);
        }
    }
    // Needed after an overflow too, since TCPSendReady is what then disconnects the client.
    PostWake();
}

void cSocketMIDISendReceiver::PostWake()
{
    // A plain event, one at a time: the server thread takes every waiting byte per wake.
    std::lock_guard<std::mutex> lock(mWakeLock);
    if (!mWakePosted) {
        mWakePosted = true;
        QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
    }
}

void cSocketMIDISendReceiver::customEvent(QEvent* event)
{
    {
        std::lock_guard<std::mutex> lock(mWakeLock);
        if (event->type() != kWakeEvent)
            return;
        // Cleared before any bytes are taken: data added from now on posts a new wake, so none is
        // left waiting without one.
        mWakePosted = false;
    }
    emit MIDIDataToSend();
    if (mReadPaused.load())
        TCPReadReady();
}

void cSocketMIDISendReceiver::TCPSendReady()
{
    if (mFinished.load())
        return;
    if (mSendOverflow.load()) {
        Disconnect();
        return;
    }
    std::unique_lock<std::mutex> lock(mSendLock);
    if (mSendBuffer.isEmpty())
        return;
    // The socket copies the bytes into its own buffer and does not block. The lock is held until
    // mSocketPending is updated, so that SendData never adds up a total in which these bytes are
    // missing from both places.
    const qint64 written = mSocket->write(mSendBuffer);
    const qint64 held = mSendBuffer.size();
    mSendBuffer.clear();
    mSocketPending.store(mSocket->bytesToWrite());
    lock.unlock();
    // A closed socket returns -1, which also counts as less than what was held.
    if (written < held)
        Disconnect();
}

void cSocketMIDISendReceiver::SocketStateChanged(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::UnconnectedState)
        Disconnect();
}

// The empty write sends nothing: it gives 0 on an open socket and -1 on a closed one. The call
// also refreshes the pending count that SendData checks.
bool cSocketMIDISendReceiver::GetFinished()
{
    if (mFinished.load())
        return true;
    mSocketPending.store(mSocket->bytesToWrite());
    return mSocket->write("", 0) < 0;
}

// Can be entered again from within itself: abort() changes the socket's state, and
// SocketStateChanged calls back here. mDisconnectReported is therefore set before the abort, and
// the inner call returns early. The object is not deleted here, as its own methods may still be
// running.
void cSocketMIDISendReceiver::Disconnect()
{
    if (mMIDIManager)
        mMIDIManager->SetClosed(true);
    mFinished.store(true);
    if (mDisconnectReported)
        return;
    mDisconnectReported = true;
    DEBUG_DIAGNOSTIC_TRACE("%s Disconnected (Ext-Control)", qPrintable(mPeerAddress));
    if (mSocket->state() != QAbstractSocket::UnconnectedState)
        mSocket->abort();
}

// ---------------------------------------------------------------------------------------------
// cTCPMidiServer

cTCPMidiServer::cTCPMidiServer(bool useTLS, cUserProfileManager* profiles, quint16 port)
    : mUseTLS(useTLS)
    , mProfiles(profiles)
{
    if (mUseTLS) {
        if (!QSslSocket::supportsSsl())
            DEBUG_DIAGNOSTIC_TRACE("MIDI Port set to use TLS security but library support not included");
        // Without a usable key and certificate the server never listens, and the thread reports
        // port 0.
        if (!SetupSSLConfiguration())
            return;
    }
    if (!listen(QHostAddress::AnyIPv4, port)) {
        DEBUG_ERR_TRACE("MIDI could not listen on TCP %d", int(port));
        return;
    }
    if (mUseTLS)
        DEBUG_TRACE("MIDI Listening via TLS on TCP %d", int(serverPort()));
    else
        DEBUG_TRACE("MIDI Listening on TCP %d", int(serverPort()));
}

cTCPMidiServer::~cTCPMidiServer()
{
    // No new client may come in while the slots are emptied. The connections have no Qt parent and
    // must be deleted by hand; sockets still waiting for their login are children and go with the
    // server.
    close();
    for (cSocketMIDISendReceiver*& connection : mConnections) {
        delete connection;
        connection = nullptr;
    }
}

// Ended connections are removed first, so their slots count as free. With slots 0 to 2 in use and
// 1 finished, the object in 1 is deleted and 1 is returned. A result of kMaxConnections is no
// valid index, so callers must test for it.
UBYTE cTCPMidiServer::GetNextSpareConnection()
{
    for (cSocketMIDISendReceiver*& connection : mConnections)
        if (connection && connection->GetFinished()) {
            delete connection;
            connection = nullptr;
        }
    for (UBYTE slot = 0; slot < kMaxConnections; ++slot)
        if (!mConnections[slot])
            return slot;
    return kMaxConnections;
}

// Tries both files even if the first fails, so that one start reports both problems. The
// configuration object exists even when the result is false; the constructor goes by the result.
bool cTCPMidiServer::SetupSSLConfiguration()
{
    mSSLConfiguration = std::make_unique<QSslConfiguration>(QSslConfiguration::defaultConfiguration());
    mSSLConfiguration->setPeerVerifyMode(QSslSocket::VerifyNone);
    bool keyOpened = false;
    bool certificateOpened = false;
    QFile keyFile(cFileLocations::TLSKeyFilePath());
    if (keyFile.open(QIODevice::ReadOnly)) {
        keyOpened = true;
        const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, QByteArray());
        if (key.isNull()) {
            // Never the key's bytes: only that it could not be read.
            DEBUG_NOTIF_TRACE("TLS Key File is not an RSA private key in PEM form");
            keyOpened = false;
        }
        mSSLConfiguration->setPrivateKey(key);
    } else {
        DEBUG_NOTIF_TRACE("Failed to Open TLS Key File");
    }
    QFile certificateFile(cFileLocations::TLSCertificateFilePath());
    if (certificateFile.open(QIODevice::ReadOnly)) {
        certificateOpened = true;
        const QSslCertificate certificate(certificateFile.readAll(), QSsl::Pem);
        if (certificate.isNull()) {
            DEBUG_NOTIF_TRACE("TLS Cert File is not a certificate in PEM form");
            certificateOpened = false;
        }
        mSSLConfiguration->setLocalCertificate(certificate);
    } else {
        DEBUG_NOTIF_TRACE("Failed to Open TLS Cert File");
    }
    return keyOpened && certificateOpened;
}

void cTCPMidiServer::incomingConnection(qintptr descriptor)
{
    if (mUseTLS)
        IncomingTLSConnection(descriptor);
    else
        IncomingPlainConnection(descriptor);
}

void cTCPMidiServer::IncomingTLSConnection(qintptr descriptor)
{
    // Listening for TLS needs a configuration made; anything else is refused as it comes.
    if (!mSSLConfiguration) {
        // A socket has to adopt the descriptor before it can close it; otherwise the connection
        // would stay open.
        QTcpSocket refused;
        if (refused.setSocketDescriptor(descriptor))
            refused.abort();
        return;
    }
    // A child of the server until it becomes a connection: the server's end takes it along.
    auto* socket = new QSslSocket(this);
    socket->installEventFilter(this);
    // Runs from the moment of connection, so it covers handshake and login together: a client that
    // finishes the handshake after 5 s and then stays silent is dropped at 90 s.
    const int timerId = socket->startTimer(kLoginTimeoutMs);
    socket->setObjectName(QStringLiteral("Socket_%1_%2").arg(descriptor).arg(timerId));
    socket->setProperty("timerId", timerId);
    // A QSslSocket raises this only for decrypted data, so the login cannot be read before the
    // handshake is done.
    connect(socket, &QSslSocket::readyRead, this, &cTCPMidiServer::SSLHandShake);
    connect(socket, &QSslSocket::disconnected, this, &cTCPMidiServer::SslSocketDisconnected);
    if (!socket->setSocketDescriptor(descriptor)) {
        DEBUG_ERR_TRACE("Failed set socket descriptor");
        socket->close();
        socket->deleteLater();
        return;
    }
    // Bounded from the start: a client that floods before its login is held back too.
    socket->setReadBufferSize(cSocketMIDISendReceiver::kSocketReadAheadBytes);
    // Must come before the encryption starts, which needs the key and certificate from it.
    socket->setSslConfiguration(*mSSLConfiguration);
    socket->startServerEncryption();
    // The handshake runs on the socket's signals, so a silent client holds nobody else up; one
    // that has not finished it in 30 s is dropped.
    QPointer<QSslSocket> guarded(socket);
    // The guarded pointer turns null if the socket is deleted within the 30 s, and the timer ends
    // with the server, its context object.
    QTimer::singleShot(kHandshakeTimeoutMs, this, [guarded] {
        if (guarded && !guarded->isEncrypted()) {
            guarded->abort();
            guarded->deleteLater();
        }
    });
}

bool cTCPMidiServer::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::Timer && qobject_cast<QSslSocket*>(object)) {
        // Deleted later because the socket is still in the middle of receiving this event.
        object->deleteLater();
        return true;
    }
    return QTcpServer::eventFilter(object, event);
}

void cTCPMidiServer::SslSocketDisconnected()
{
    if (QObject* socket = sender())
        socket->deleteLater();
}

// The login is one user byte, 0 to 31, and a Latin-1 password that ends at a zero byte or with the
// data. The bytes 5, a, b, c, 0 mean user 5 with the password "abc".
void cTCPMidiServer::SSLHandShake()
{
    auto* socket = qobject_cast<QSslSocket*>(sender());
    if (!socket)
        return;
    // The timer and the filter served only the wait for the login; left running, the timer would
    // delete a socket that is in use.
    socket->killTimer(socket->property("timerId").toInt());
    socket->removeEventFilter(this);
    disconnect(socket, &QSslSocket::readyRead, this, &cTCPMidiServer::SSLHandShake);
    // The whole piece: bytes after the login in it are not MIDI.
    QByteArray login = socket->readAll();
    if (login.size() < 2 || UBYTE(login.at(0)) > kMaxUser) {
        DEBUG_DIAGNOSTIC_TRACE("TCP/MIDI Malformed Authentication Attempt");
        socket->abort();
        socket->deleteLater();
        return;
    }
    const UWORD user = UBYTE(login.at(0));
    login.remove(0, 1);
    const int end = login.indexOf('\0');
    const QString password = QString::fromLatin1(end < 0 ? login : login.left(end));
    const cEncryption::tPasswordBytes bytes = cEncryption::PasswordBytes(password);
    const ULONG hash = cEncryption::EncryptPassword(bytes.data());
    login.fill('\0');
    bool accepted = false;
    // Without a profile manager every login is refused, and an inactive profile is refused even if
    // its password matches.
    if (mProfiles) {
        const cUserProfile profile = mProfiles->GetUserProfile(user);
        accepted = profile.IsActive() && profile.GetPasswordHash() == hash;
    }
    if (!accepted) {
        // No reply: a refused client learns nothing but the closed connection.
        DEBUG_DIAGNOSTIC_TRACE("TCP/MIDI Authentication Failed");
        // The abort may already have led SslSocketDisconnected to schedule the deletion; Qt allows
        // deleteLater to be called twice.
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->write("AuthOK", 6);
    socket->flush();
    // Cuts the socket's remaining signals to the server. Otherwise SslSocketDisconnected would
    // delete a socket that by then belongs to a connection.
    disconnect(socket, nullptr, this, nullptr);
    // Sought only after the login, so waiting clients take up no slot. When all are in use, the
    // client gets "AuthOK" followed by "NoSpace".
    const UBYTE slot = GetNextSpareConnection();
    if (slot >= kMaxConnections) {
        DEBUG_DIAGNOSTIC_TRACE("No space for new TCP/MIDI Connection");
        socket->write("NoSpace", 7);
        socket->flush();
        // The server's own handler was just disconnected, so the socket must arrange its own
        // deletion. disconnectFromHost, unlike abort, first lets the written bytes go out.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        return;
    }
    mConnections[slot] = new cSocketMIDISendReceiver(slot, socket);
    DEBUG_DIAGNOSTIC_TRACE("Connection made from %s (Ext-Control)", qPrintable(socket->peerAddress().toString()));
}

// There is no login here: the client's first byte is already MIDI. The socket has no parent until
// a connection takes it, so each early return has to delete it.
void cTCPMidiServer::IncomingPlainConnection(qintptr descriptor)
{
    auto* socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        DEBUG_ERR_TRACE("Failed set socket descriptor");
        delete socket;
        return;
    }
    const UBYTE slot = GetNextSpareConnection();
    if (slot >= kMaxConnections) {
        DEBUG_NOTIF_TRACE("No available TCP-MIDI connections");
        // Closed at once: the client learns it is not served.
        socket->abort();
        delete socket;
        return;
    }
    mConnections[slot] = new cSocketMIDISendReceiver(slot, socket);
    DEBUG_DIAGNOSTIC_TRACE("Connection made from %s (Ext-Control)", qPrintable(socket->peerAddress().toString()));
}

// ---------------------------------------------------------------------------------------------
// cTCPMidiServerThread

cTCPMidiServerThread::cTCPMidiServerThread(bool useTLS, cUserProfileManager* profiles)
    : mUseTLS(useTLS)
    , mProfiles(profiles)
{
}

// A QThread must not be destroyed while it runs, and run() uses this object's members to its end.
cTCPMidiServerThread::~cTCPMidiServerThread()
{
    Stop();
}

// Read when run() makes its server, so a running server keeps its port.
void cTCPMidiServerThread::SetPorts(quint16 plainPort, quint16 tlsPort)
{
    sPlainPort.store(plainPort);
    sTLSPort.store(tlsPort);
}

void cTCPMidiServerThread::ResetPorts()
{
    sPlainPort.store(-1);
    sTLSPort.store(-1);
}

quint16 cTCPMidiServerThread::PlainPort()
{
    return PortSetting(sPlainPort.load(), "VN_TCP_MIDI_PORT", cTCPMidiServer::kDefaultPlainPort);
}

quint16 cTCPMidiServerThread::TLSPort()
{
    return PortSetting(sTLSPort.load(), "VN_TCP_MIDI_TLS_PORT", cTCPMidiServer::kDefaultTLSPort);
}

// Must be called from another thread: a thread cannot wait for itself, and the loop would never
// end. For a thread that was never started, wait() returns true at once.
void cTCPMidiServerThread::Stop()
{
    // A quit before run() reaches its event loop is lost: ask again until the thread ends.
    quit();
    while (!wait(10))
        quit();
    std::lock_guard<std::mutex> ordered(mRunEnd);
}

void cTCPMidiServerThread::run()
{
    std::lock_guard<std::mutex> ordered(mRunEnd);
    setPriority(QThread::NormalPriority);
    {
        // Made here and not in the constructor, so that the server and its sockets belong to this
        // thread and get their events from its loop.
        std::unique_ptr<cTCPMidiServer> server =
            std::make_unique<cTCPMidiServer>(mUseTLS, mProfiles, mUseTLS ? TLSPort() : PlainPort());
        // Stored before mStarted, so whoever sees IsStarted() true also reads the final port, or 0
        // if listening failed.
        mListeningPort.store(server->isListening() ? server->serverPort() : 0);
        mStarted.store(true);
        // Runs until Stop() asks it to quit, even when the server could not listen.
        exec();
        mListeningPort.store(0);
    }
}
