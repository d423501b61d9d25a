// The fake controller's stand-in "Unit Scene Manager": reports every embedded recall it receives,
// and gives the presets a test prepared, whole (261) or as headers (260), as a unit's would.
#include "tests/VNNet/QT/FakeControllerObjects.h"

#include "Common/Scenes/Scene.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace nFakeController {
namespace {

constexpr UWORD kEmbeddedRecall = 4098;
constexpr UWORD kSceneHeaderDownload = 260;
constexpr UWORD kSceneDownload = 261;
// Valid scene numbers run from 0 to 499; Command and both downloads refuse anything outside that
// range.
constexpr UWORD kNumberOfScenes = 500;

// Presets live in mScenes: Command fills them on a test's behalf, and EntrypointMessage reads them
// back out as replies. Both reach them through Scene, so a preset exists from its first use,
// whichever side comes first.
class cFakeSceneManager : public cHostedObject
{
public:
    cFakeSceneManager()
        : cHostedObject(kSceneManagerName, 16, false, false)
    {
    }
    // Unregister is called here, while mScenes and the overrides still exist; by the time the base
    // destructor runs, both are gone.
    ~cFakeSceneManager() override { Unregister(); }

    bool Command(const std::vector<std::string>& words) override
    {
        if (words.size() >= 4 && words[0] == "recall") {
            // A version-1 recall record appended to the preset's data; the unit may hold blanks.
            const int scene = std::atoi(words[1].c_str());
            const int target = std::atoi(words[2].c_str());
            std::string unit = words[3];
            for (size_t i = 4; i < words.size(); ++i)
                unit += " " + words[i];
            // Everything is checked before Scene is called, so a refused command neither creates
            // nor changes a preset. The target must fit the two bytes it is stored in.
            if (scene < 0 || scene >= kNumberOfScenes || target < 0 || target > 0xFFFF || unit.size() > 16)
                return false;
            // The target goes in high byte first: 300 becomes 1, 44. The unit follows the five
            // fixed bytes and ends in a zero, so "Hall" makes a status of 10 bytes.
            std::vector<UBYTE> status{1, UBYTE(target >> 8), UBYTE(target), 0, 0};
            status.insert(status.end(), unit.begin(), unit.end());
            status.push_back(0);
            const std::string name = kEmbeddedSceneRecallObjectName;
            // Counts the name, its terminating zero and the status, but not the two length bytes
            // written in front of them.
            const size_t length = name.size() + 1 + status.size();
            std::vector<UBYTE> record{UBYTE(length >> 8), UBYTE(length)};
            record.insert(record.end(), name.begin(), name.end());
            record.push_back(0);
            record.insert(record.end(), status.begin(), status.end());
            cUnitScene& preset = Scene(UWORD(scene));
            // The old length is where the new record starts, so repeated recall commands for one
            // scene add up instead of replacing each other.
            const unsigned int at = preset.mData.GetLength();
            if (!preset.mData.SetLength(at + unsigned(record.size())))
                return false;
            std::copy(record.begin(), record.end(), preset.mData.GetBuffer() + at);
            preset.mHeader.mHasData = true;
            preset.mHeader.mHasEmbeddedRecall = true;
            return true;
        }
        // Takes exactly three words, so unlike a recall's unit, a scene name given here cannot
        // contain blanks.
        if (words.size() == 3 && words[0] == "name") {
            const int scene = std::atoi(words[1].c_str());
            if (scene < 0 || scene >= kNumberOfScenes)
                return false;
            Scene(UWORD(scene)).mHeader.mName = words[2];
            return true;
        }
        return false;
    }

    void EntrypointMessage(cVNNetMessage& message) override
    {
        switch (message.GetMethod()) {
        // An embedded recall is only printed, for the test to read; no reply goes back to the
        // sender.
        case kEmbeddedRecall:
            if (message.GetLength() < 2)
                Print("RECALL SHORT " + std::to_string(message.GetLength()));
            else
                Print("RECALL " + std::to_string(message.GetDataBufferUWORD(0)));
            return;
        case kSceneHeaderDownload:
            // The length is tested first, so the scene number is read only from a message that
            // holds its two bytes. A scene no test prepared still gets an OK reply, with a default
            // header.
            if (message.GetLength() >= 2 && message.GetDataBufferUWORD(0) < kNumberOfScenes) {
                Reply(message,
                      [&](cVNNetMessage& m) { Scene(message.GetDataBufferUWORD(0)).mHeader.CreateVNNetMessage(m); });
                return;
            }
            Reply(message, nullptr);
            return;
        case kSceneDownload:
            if (message.GetLength() >= 2 && message.GetDataBufferUWORD(0) < kNumberOfScenes) {
                const UWORD scene = message.GetDataBufferUWORD(0);
                Print("FETCH " + std::to_string(scene));
                SendScene(message, Scene(scene));
                return;
            }
            Reply(message, nullptr);
            return;
        default: cNetObject::EntrypointMessage(message);
        }
    }

private:
    // Creates a default preset on first use. Entries are never erased, so the reference stays good
    // for the object's lifetime.
    cUnitScene& Scene(UWORD scene)
    {
        std::unique_ptr<cUnitScene>& preset = mScenes[scene];
        if (!preset)
            preset = std::make_unique<cUnitScene>();
        return *preset;
    }
    /// M_REPLY_OK filled by fill, or M_REPLY_FAIL without it.
    template <typename tFill>
    void Reply(const cVNNetMessage& request, tFill fill)
    {
        cVNNetMessage reply;
        // A null fill must be excluded at compile time, since calling nullptr would not compile.
        if constexpr (!std::is_same<tFill, std::nullptr_t>::value)
            fill(reply);
        // Addressed after fill has run, so these values stand whatever fill wrote there. The
        // request's source becomes the destination.
        reply.SetConnectionId(request.GetConnectionId());
        reply.SetDestination(request.GetSource());
        reply.SetSource(mHandle);
        reply.SetMethod(std::is_same<tFill, std::nullptr_t>::value ? M_REPLY_FAIL : M_REPLY_OK);
        SyscallSendMessage(reply);
    }
    // Answers one request with a series of OK replies in fixed order: header, safes or recall
    // filter, data length, then the data in pieces. A preset without data ends after the length.
    void SendScene(const cVNNetMessage& request, const cUnitScene& scene)
    {
        Reply(request, [&](cVNNetMessage& m) { scene.mHeader.CreateVNNetMessage(m); });
        Reply(request, [&](cVNNetMessage& m) {
            m.SetLength(cUnitSceneSafesOrRecallFilter::GetMessageLength());
            int position = 0;
            scene.mSafesOrRecallFilter.AddSceneSafesOrRecallFilterToVNNetMessage(m, position);
        });
        Reply(request, [&](cVNNetMessage& m) { scene.mData.CreateLengthVNNetMessage(m); });
        // Shared by all the pieces: the loop relies on CreateVNNetMessage moving position forward
        // by what it put in each message.
        unsigned int position = 0;
        while (position < scene.mData.GetLength())
            Reply(request, [&](cVNNetMessage& m) { scene.mData.CreateVNNetMessage(m, position); });
    }

    std::map<UWORD, std::unique_ptr<cUnitScene>> mScenes;
};

} // namespace

// The class is local to this file, so callers get it as a cHostedObject.
tNetObjectPtr<cHostedObject> MakeSceneManager()
{
    return MakeNetObject<cFakeSceneManager>();
}

} // namespace nFakeController
