// The fake controller's stand-in "Unit Scene Manager": reports every embedded recall it receives.
#include "tests/VNNet/QT/FakeControllerObjects.h"

#include "VNNet/Core/VNNetMessage.h"

#include <string>

namespace nFakeController {
namespace {

constexpr UWORD kEmbeddedRecall = 4098;

class cFakeSceneManager : public cHostedObject
{
public:
    cFakeSceneManager() : cHostedObject(kSceneManagerName, 16, false, false) {}
    ~cFakeSceneManager() override { Unregister(); }

    bool Command(const std::vector<std::string>&) override { return false; }

    void EntrypointMessage(cVNNetMessage& message) override
    {
        if (message.GetMethod() != kEmbeddedRecall) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        if (message.GetLength() < 2)
            Print("RECALL SHORT " + std::to_string(message.GetLength()));
        else
            Print("RECALL " + std::to_string(message.GetDataBufferUWORD(0)));
    }
};

} // namespace

tNetObjectPtr<cHostedObject> MakeSceneManager()
{
    return MakeNetObject<cFakeSceneManager>();
}

} // namespace nFakeController
