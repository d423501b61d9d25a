#pragma once

// A peer of a unit's TCP port written from the plain socket calls and the wire format (net frame:
// F0, connection id, destination, source, method, payload length, payload, F7; utility frame:
// E0, length, payload, E7; words big-endian): it connects from the loopback address it is given,
// says hello, sends as fast as the socket takes its bytes and reads what comes back when asked.
// It runs on the test's thread; the unit it talks to runs in the process's other threads (or in
// another process).

#include "tests/support/TestSupport.h"

#include <QtCore/QByteArray>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vntest {

/// The big-endian word at a byte offset.
inline uint16_t Word(const QByteArray& bytes, int at)
{
    return uint16_t(uchar(bytes[at]) << 8 | uchar(bytes[at + 1]));
}

/// One frame of the unit port's wire format: a net frame (a message) or a utility frame (hello,
/// bye).
struct sWireFrame
{
    bool mNet = false;
    uint16_t mDestination = 0;
    uint16_t mSource = 0;
    uint16_t mMethod = 0;
    QByteArray mPayload;
};

/// Cuts the first whole frame off the front of a byte stream; false while none is whole. Bytes
/// outside frames are dropped.
inline bool TakeWireFrame(QByteArray& buffer, sWireFrame& frame)
{
    while (!buffer.isEmpty()) {
        const uchar start = uchar(buffer[0]);
        if (start == 0xE0) {
            if (buffer.size() < 3 || buffer.size() < 4 + Word(buffer, 1))
                return false;
            frame = sWireFrame{};
            frame.mPayload = buffer.mid(3, Word(buffer, 1));
            buffer.remove(0, 4 + Word(buffer, 1));
            return true;
        }
        if (start != 0xF0) {
            buffer.remove(0, 1);
            continue;
        }
        if (buffer.size() < 11 || buffer.size() < 12 + Word(buffer, 9))
            return false;
        const int length = Word(buffer, 9);
        frame.mNet = true;
        frame.mDestination = Word(buffer, 3);
        frame.mSource = Word(buffer, 5);
        frame.mMethod = Word(buffer, 7);
        frame.mPayload = buffer.mid(11, length);
        buffer.remove(0, 12 + length);
        return true;
    }
    return false;
}

/// One net frame the unit sent.
struct sPeerFrame
{
    uint16_t mDestination = 0;
    uint16_t mSource = 0;
    uint16_t mMethod = 0;
    QByteArray mPayload;
};

class cRawUnitPeer
{
public:
    /// Connects to port on 127.0.0.1 from localAddress (any address of 127.0.0.0/8 is this
    /// machine's), then makes the socket non-blocking.
    explicit cRawUnitPeer(quint16 port, const char* localAddress = "127.0.0.1")
    {
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (mFd < 0)
            return;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, localAddress, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(mFd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(mFd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
            Close();
            return;
        }
        ::fcntl(mFd, F_SETFL, ::fcntl(mFd, F_GETFL) | O_NONBLOCK);
    }
    ~cRawUnitPeer() { Close(); }
    cRawUnitPeer(const cRawUnitPeer&) = delete;
    cRawUnitPeer& operator=(const cRawUnitPeer&) = delete;

    bool IsConnected() const { return mFd >= 0; }
    /// Closes the socket without a bye: the peer simply goes.
    void Close()
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
    }

    /// The hello of protocol version 3; true once the unit's hello-ack came.
    bool Hello(int timeoutMs = 60000)
    {
        if (!Send(QByteArray("\xE0\x00\x04\x01\x03\xBE\xEF\xE7", 8)))
            return false;
        return WaitUntil(
            [&] {
                Read();
                return mHelloAcked;
            },
            timeoutMs);
    }

    /// The net frame of a message from source to destination.
    static QByteArray Frame(uint16_t destination, uint16_t source, uint16_t method, const QByteArray& payload)
    {
        QByteArray frame;
        frame.append(char(0xF0));
        for (uint16_t word : {uint16_t(0), destination, source, method, uint16_t(payload.size())}) {
            frame.append(char(word >> 8));
            frame.append(char(word & 0xFF));
        }
        frame.append(payload);
        frame.append(char(0xF7));
        return frame;
    }

    /// Sends all of bytes, waiting only while the socket is full; false when the link fails.
    bool Send(const QByteArray& bytes)
    {
        for (int sent = 0; sent < bytes.size();) {
            const ssize_t put = ::send(mFd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (put > 0) {
                sent += int(put);
                continue;
            }
            if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            Read(); // the unit may wait for room to answer before it reads on
            pollfd writable{mFd, POLLOUT, 0};
            ::poll(&writable, 1, 10);
        }
        return true;
    }

    /// Takes what has come and cuts it into frames.
    void Read()
    {
        char chunk[65536];
        ssize_t got = 0;
        while (mFd >= 0 && (got = ::recv(mFd, chunk, sizeof chunk, 0)) > 0)
            mBuffer.append(chunk, int(got));
        if (got == 0)
            mClosedByUnit = true;
        Cut();
    }

    const std::vector<sPeerFrame>& Frames() const { return mFrames; }
    bool ClosedByUnit() const { return mClosedByUnit; }

    /// Frames of method addressed to handle that came so far.
    std::vector<sPeerFrame> Received(uint16_t method, uint16_t handle) const
    {
        std::vector<sPeerFrame> found;
        for (const sPeerFrame& frame : mFrames)
            if (frame.mMethod == method && frame.mDestination == handle)
                found.push_back(frame);
        return found;
    }

    /// The handle of the unit's object of that name (find object, from source); 0 when the unit
    /// has none or does not answer in time.
    uint16_t Find(const char* name, uint16_t source = 1, int timeoutMs = 60000)
    {
        const size_t before = mFrames.size();
        if (!Send(Frame(0, source, 4 /* find object */, QByteArray(name, int(strlen(name)) + 1))))
            return 0;
        uint16_t handle = 0;
        WaitUntil(
            [&] {
                Read();
                for (size_t i = before; i < mFrames.size(); ++i)
                    if (mFrames[i].mDestination == source && (mFrames[i].mMethod == 2 || mFrames[i].mMethod == 3)) {
                        const QByteArray& p = mFrames[i].mPayload;
                        if (mFrames[i].mMethod == 2 && p.size() >= 2)
                            handle = uint16_t(uchar(p[0]) << 8 | uchar(p[1]));
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return handle;
    }

private:
    void Cut()
    {
        sWireFrame frame;
        while (TakeWireFrame(mBuffer, frame)) {
            if (frame.mNet)
                mFrames.push_back(sPeerFrame{frame.mDestination, frame.mSource, frame.mMethod, frame.mPayload});
            else if (frame.mPayload.size() >= 2 && frame.mPayload.at(0) == 0x02)
                mHelloAcked = true;
        }
    }

    int mFd = -1;
    QByteArray mBuffer;
    std::vector<sPeerFrame> mFrames;
    bool mHelloAcked = false;
    bool mClosedByUnit = false;
};

} // namespace vntest
