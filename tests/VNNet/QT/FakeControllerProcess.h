#pragma once

// The fake controller program (vn_fake_controller) as a test drives it. A test target that uses
// it depends on the program and defines VN_FAKE_CONTROLLER as its path.

#include "tests/VNNet/QT/FakeControllerObjects.h"
#include "tests/VNNet/QT/PeerProcessSupport.h"

#include <string>

namespace vntest {

class cFakeControllerProcess : public cHelperProcess
{
public:
    /// Hosts the kinds named by keys (all when none is).
    explicit cFakeControllerProcess(const QStringList& keys = {})
        : cHelperProcess(VN_FAKE_CONTROLLER, keys)
    {
    }

    /// Sends command and waits until the program carried it out; false when it did not
    /// understand it or did not answer.
    bool Set(const std::string& command)
    {
        const std::string done = "DONE " + command;
        const std::string unknown = "UNKNOWN " + command;
        const int doneBefore = Count(done);
        const int unknownBefore = Count(unknown);
        Command(command.c_str());
        bool carriedOut = false;
        WaitUntil(
            [&] {
                carriedOut = Count(done) > doneBefore;
                return carriedOut || Count(unknown) > unknownBefore;
            },
            20000);
        return carriedOut;
    }
};

} // namespace vntest
