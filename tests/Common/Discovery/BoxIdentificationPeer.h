#pragma once

#include "Common/Discovery/DiscoveryObjectBase.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNTypes.h"

#include "tests/support/FrameworkSupport.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vntest {

/// A unit's identification object for tests: answers the identity requests with the reply
/// layouts a unit uses, or as a test script says (fail, stay silent, answer short). Records
/// every request. Syscall thread; the readers are safe from any thread.
class cBoxIdentificationPeer : public cNetObject
{
public:
    enum eAnswer
    {
        eAnswerOk,
        eAnswerFail,
        eSilent,
        eAnswerShort // the first ShortLength bytes of the right answer
    };
    struct sScripted
    {
        eAnswer mAnswer;
        UWORD mShortLength;
    };

    // What it answers; set before the enquiry starts.
    std::string mUnitTypeText = "VDX-L-Unit V1.41 - Rev. 78129";
    std::string mUnitName = "Studio A";
    std::vector<UBYTE> mNetworkBlock;
    std::string mLPCVersion = "Unknown";
    std::vector<UBYTE> mDIPSwitches = {1, 0, 1, 0, 0, 1};
    UBYTE mExpansionModuleType = 5;
    std::vector<UBYTE> mIPAndMAC;
    UBYTE mBootStatus = 0;

    explicit cBoxIdentificationPeer(const char* name = "Box Identification")
        : cNetObject(name, 8, false, false)
    {
        mNetworkBlock = NetworkBlock(0, {"192.168.1.20", "255.255.255.0", "192.168.1.1", "8.8.8.8", "8.8.4.4"});
        mIPAndMAC = IPAndMAC("192.168.1.20", "00:11:22:33:44:55");
    }
    ~cBoxIdentificationPeer() override { Unregister(); }

    /// The 81-byte settings block: flag, then five texts each blank-padded to 16 bytes.
    static std::vector<UBYTE> NetworkBlock(UBYTE dhcp, const std::vector<std::string>& texts)
    {
        std::vector<UBYTE> block(81, ' ');
        block[0] = dhcp;
        for (size_t i = 0; i < texts.size() && i < 5; ++i)
            for (size_t c = 0; c < texts[i].size() && c < 16; ++c)
                block[1 + i * 16 + c] = UBYTE(texts[i][c]);
        return block;
    }
    /// The 34-byte address answer: IP text NUL-padded to 16 bytes, MAC text NUL-padded to 18.
    static std::vector<UBYTE> IPAndMAC(const std::string& ip, const std::string& mac)
    {
        std::vector<UBYTE> bytes(34, 0);
        for (size_t c = 0; c < ip.size() && c < 16; ++c)
            bytes[c] = UBYTE(ip[c]);
        for (size_t c = 0; c < mac.size() && c < 18; ++c)
            bytes[16 + c] = UBYTE(mac[c]);
        return bytes;
    }

    /// The next answers to method, in order; once used up the method is answered normally.
    void Script(UWORD method, std::vector<sScripted> answers)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const sScripted& answer : answers)
            mScript[method].push_back(answer);
    }
    /// Every later request of method goes unanswered (or is failed).
    void AlwaysAnswer(UWORD method, eAnswer answer)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mAlways[method] = answer;
    }

    std::vector<UWORD> RequestMethods() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<UWORD> methods;
        for (const sSeenMessage& request : mRequests)
            methods.push_back(request.method);
        return methods;
    }
    std::vector<sSeenMessage> Requests() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRequests;
    }
    int CountRequests(UWORD method) const
    {
        int count = 0;
        for (UWORD m : RequestMethods())
            count += m == method;
        return count;
    }

    void EntrypointMessage(cVNNetMessage& message) override
    {
        const UWORD method = message.GetMethod();
        if (method < 256 || method > 268) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        sScripted what{eAnswerOk, 0};
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mRequests.push_back(SeeMessage(message));
            auto always = mAlways.find(method);
            auto scripted = mScript.find(method);
            if (scripted != mScript.end() && !scripted->second.empty()) {
                what = scripted->second.front();
                scripted->second.pop_front();
            } else if (always != mAlways.end()) {
                what.mAnswer = always->second;
            }
        }
        std::vector<UBYTE> answer;
        switch (method) {
        case 256:
            answer.assign(mUnitTypeText.begin(), mUnitTypeText.end());
            answer.push_back(0);
            break;
        case 257: answer = {mBootStatus}; break;
        case 259:
            answer.assign(17, 0);
            for (size_t c = 0; c < mUnitName.size() && c < 16; ++c)
                answer[c] = UBYTE(mUnitName[c]);
            break;
        case 261: answer = mNetworkBlock; break;
        case 263:
            answer.assign(13, 0);
            for (size_t c = 0; c < mLPCVersion.size() && c < 12; ++c)
                answer[c] = UBYTE(mLPCVersion[c]);
            break;
        case 265: answer = mDIPSwitches; break;
        case 267: answer = {mExpansionModuleType}; break;
        case 268: answer = mIPAndMAC; break;
        default: return; // the set requests, sync and reboot have no answer
        }
        if (what.mAnswer == eSilent)
            return;
        if (what.mAnswer == eAnswerShort)
            answer.resize(std::min<size_t>(answer.size(), what.mShortLength));
        mOutgoingMessage.SetLength(0);
        mOutgoingMessage.SetConnectionId(message.GetConnectionId());
        mOutgoingMessage.SetDestination(message.GetSource());
        mOutgoingMessage.SetSource(mHandle);
        mOutgoingMessage.SetMethod(what.mAnswer == eAnswerFail ? M_REPLY_FAIL : M_REPLY_OK);
        if (what.mAnswer != eAnswerFail && !answer.empty())
            mOutgoingMessage.AppendDataBufferUBYTES(answer.data(), UWORD(answer.size()));
        SyscallSendMessage(mOutgoingMessage);
    }

private:
    mutable std::mutex mMutex;
    std::map<UWORD, std::deque<sScripted>> mScript;
    std::map<UWORD, eAnswer> mAlways;
    std::vector<sSeenMessage> mRequests;
};

/// The enquiry as the connect sequence uses it, counting its end.
class cCountingDiscovery : public cDiscoveryObjectBase
{
public:
    cCountingDiscovery(const char* host, UBYTE maximumAttempts)
        : cDiscoveryObjectBase("SM Discovery Object", host, "Box Identification", 0, maximumAttempts)
    {
    }
    /// Off the tick list before the object stops being a cCountingDiscovery: a tick dispatched
    /// meanwhile would call into a half-destroyed object.
    ~cCountingDiscovery() override { Unregister(); }
    void InitialEnquiryComplete() override { mCompletions.fetch_add(1); }
    int Completions() const { return mCompletions.load(); }

private:
    std::atomic<int> mCompletions{0};
};

} // namespace vntest
