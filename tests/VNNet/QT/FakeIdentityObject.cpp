// The fake controller's "IP Controller Identity": answers as a remote controller would, from the
// settings a test gives it, and reports every request it receives.
#include "tests/VNNet/QT/FakeControllerObjects.h"

#include "VNNet/Core/DottedIPv4Address.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <QtCore/QString>

#include <cstdlib>
#include <map>
#include <algorithm>

namespace nFakeController {
namespace {

// EntrypointMessage treats kUnitType and kRestart as the lowest and highest of these values and
// passes everything outside them to the base class, so a method added here must stay within that
// range or move its bounds.
enum : UWORD
{
    kUnitType = 4096,
    kVersion = 4097,
    kFirmwareHeader = 4098,
    kFirmwareData = 4099,
    kUnitName = 4100,
    kSetUnitName = 4101,
    kNetworkSettings = 4102,
    kSetNetworkSettings = 4103,
    kRestart = 4104,
};

std::string Dotted(ULONG address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Accepts only text that is a decimal number from end to end and fits a UWORD: "4097" passes,
// while "4097x", "" and "65536" fail and leave method untouched.
bool ParseMethod(const std::string& text, UWORD& method)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end || value > 0xFFFF)
        return false;
    method = UWORD(value);
    return true;
}

// Command stores what a test wants answered and EntrypointMessage reads it for each request. A
// setting stays in force until another one replaces it, so the order of commands matters.
class cFakeIdentity : public cHostedObject
{
public:
    cFakeIdentity()
        : cHostedObject(kIdentityName, 16, false, false)
    {
    }
    // Unregisters while the object is still a cFakeIdentity; once this body ends, virtual calls no
    // longer reach the overrides below.
    ~cFakeIdentity() override { Unregister(); }

    // The first word picks the setting and the word count must match exactly. False means that the
    // command was not understood or had a bad value, and then no setting has changed.
    bool Command(const std::vector<std::string>& words) override
    {
        if (words.empty())
            return false;
        const std::string& what = words[0];
        if (what == "type" && words.size() == 2) {
            mType = UBYTE(std::atoi(words[1].c_str()));
            return true;
        }
        // "-" stands for an empty string, as an empty value could not be given as a word. A name
        // of two words makes three words here, fails to parse as a method below and is turned
        // down.
        if ((what == "version" || what == "name") && words.size() == 2) {
            (what == "version" ? mVersion : mName) = words[1] == "-" ? std::string() : words[1];
            return true;
        }
        // All three addresses are parsed before mSettings is touched, so a bad one leaves the
        // earlier settings whole.
        if (what == "settings" && words.size() == 6) {
            quint32 addresses[3];
            for (int i = 0; i < 3; ++i)
                if (!nAddressCheck::ParseDottedIPv4(QString::fromStdString(words[size_t(2 + i)]), addresses[i]))
                    return false;
            mSettings.clear();
            mSettings.push_back(UBYTE(std::atoi(words[1].c_str())));
            for (const quint32 address : addresses)
                for (int shift = 24; shift >= 0; shift -= 8)
                    mSettings.push_back(UBYTE(address >> shift));
            mSettings.push_back(UBYTE(std::atoi(words[5].c_str())));
            return true;
        }
        // The remaining settings all name a method as their second word.
        UWORD method = 0;
        if (words.size() < 2 || !ParseMethod(words[1], method))
            return false;
        if (what == "refuse" && words.size() == 2) {
            mModes[method] = eRefuse;
            return true;
        }
        if (what == "ignore" && words.size() == 2) {
            mModes[method] = eIgnore;
            return true;
        }
        if (what == "answer" && words.size() == 2) {
            // With no mode and no raw bytes left, the method gets its usual answer again, built
            // from mType, mVersion, mName or mSettings.
            mModes.erase(method);
            mRaw.erase(method);
            return true;
        }
        if (what == "raw" && words.size() == 3) {
            std::vector<UBYTE> bytes;
            // "-" asks for an OK reply with no payload. Bad hex returns before the mode changes.
            if (words[2] != "-" && !FromHex(words[2], bytes))
                return false;
            mModes[method] = eRaw;
            mRaw[method] = bytes;
            return true;
        }
        return false;
    }

    // Reports the request first, then builds the usual answer, and last lets the method's mode
    // override it. A refused or ignored request is therefore still reported.
    void EntrypointMessage(cVNNetMessage& message) override
    {
        const UWORD method = message.GetMethod();
        if (method < kUnitType || method > kRestart) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        const UBYTE* data = message.GetDataBuffer();
        const UWORD length = message.GetLength();
        std::vector<UBYTE> answer;
        switch (method) {
        case kUnitType:
            Print("ASKED " + std::to_string(method));
            answer.push_back(mType);
            break;
        case kVersion:
            Print("ASKED " + std::to_string(method));
            answer.assign(mVersion.begin(), mVersion.end());
            answer.push_back(0);
            break;
        case kUnitName:
            Print("ASKED " + std::to_string(method));
            answer.assign(mName.begin(), mName.end());
            answer.push_back(0);
            break;
        case kNetworkSettings:
            Print("ASKED " + std::to_string(method));
            answer = mSettings;
            break;
        // Two big-endian ULONGs: the bytes 0 0 1 2 0 0 4 1 are reported as "HEADER 258 1025". The
        // length is added only when it is not 8. The answer stays empty, so the reply is a bare OK
        // by default.
        case kFirmwareHeader:
            Print("HEADER " + std::to_string(message.GetDataBufferULONG(0)) + " " +
                  std::to_string(message.GetDataBufferULONG(4)) +
                  (length == 8 ? "" : " LENGTH " + std::to_string(length)));
            break;
        case kFirmwareData: Print("CHUNK " + std::to_string(length) + " " + Hex(data, length)); break;
        case kSetUnitName:
            // The name ends at the first zero byte or, when there is none, at the end of the
            // payload, so the search does not run past the data.
            Print("SETNAME " +
                  std::string(reinterpret_cast<const char*>(data), std::find(data, data + length, UBYTE(0)) - data));
            return; // no answer awaited
        case kSetNetworkSettings:
            // The fields lie at byte 0, at 1, 5 and 9 for the addresses, and at 13, so 14 bytes
            // are needed before any is read. A payload of 3 bytes gives "SETSETTINGS SHORT 3".
            if (length < 14)
                Print("SETSETTINGS SHORT " + std::to_string(length));
            else
                Print("SETSETTINGS " + std::to_string(data[0]) + " " + Dotted(message.GetDataBufferULONG(1)) + " " +
                      Dotted(message.GetDataBufferULONG(5)) + " " + Dotted(message.GetDataBufferULONG(9)) + " " +
                      std::to_string(data[13]));
            return;
        case kRestart: Print("RESTART"); return;
        default: return;
        }
        // Only methods that left the switch by break get here, so a mode has no effect on
        // kSetUnitName, kSetNetworkSettings or kRestart.
        const auto mode = mModes.find(method);
        if (mode != mModes.end() && mode->second == eIgnore)
            return;
        const bool refuse = mode != mModes.end() && mode->second == eRefuse;
        if (mode != mModes.end() && mode->second == eRaw)
            answer = mRaw[method];
        AddressReplyTo(message, refuse ? UWORD(M_REPLY_FAIL) : UWORD(M_REPLY_OK));
        // mReplyMessage is reused for each reply, so its payload is emptied before the new one is
        // appended. A refusal goes out with no payload.
        mReplyMessage.SetLength(0);
        if (!refuse)
            mReplyMessage.AppendDataBufferUBYTES(answer.data(), UWORD(answer.size()));
        SyscallSendMessage(mReplyMessage);
    }

    void ConnectionTerminated(UWORD connectionId, bool lostComms) override
    {
        cNetObject::ConnectionTerminated(connectionId, lostComms);
        Print("TERMINATED " + std::to_string(connectionId));
    }

private:
    // A method without an entry in mModes has no mode and gets its usual answer.
    enum eMode
    {
        eRefuse,
        eIgnore,
        eRaw
    };

    UBYTE mType = 1;
    std::string mVersion = "V1.00";
    std::string mName = "Fake Panel";
    // Same 14-byte layout as the "settings" command builds: one byte, three addresses, one byte.
    std::vector<UBYTE> mSettings = {0, 192, 168, 1, 20, 255, 255, 255, 0, 192, 168, 1, 1, 1};
    std::map<UWORD, eMode> mModes;
    // Read only while the method's mode is eRaw; bytes left over from before a "refuse" or
    // "ignore" do no harm.
    std::map<UWORD, std::vector<UBYTE>> mRaw;
};

} // namespace

tNetObjectPtr<cHostedObject> MakeIdentity()
{
    return MakeNetObject<cFakeIdentity>();
}

} // namespace nFakeController
