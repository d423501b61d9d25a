#pragma once

// The objects the fake controller program hosts, and what a test and the program agree on.
//
// The program (vn_fake_controller) runs a framework of its own: registry, connection table with
// its heartbeat, a TCP server on a free 127.0.0.1 port, the Syscall thread, and one object of
// each hosted kind. Once it serves it prints "PORT <n>". Standard input takes one command a line:
//   "<key> <words...>"  handed to the hosted object of that key, under the poll lock;
//   "drop"              ends every connection with a bye;
//   "quit"              (or the end of input) shuts down in order, then prints "BYE".
// Every command is answered "DONE <command>" once carried out, or "UNKNOWN <command>", so that a
// test knows its setting holds before it lets the unit side go on. Hosted objects report what
// they receive one line each.
//
// A new kind: derive from cHostedObject, give it a key and a maker, add its row to HostedKinds()
// in FakeController.cpp and its source to vn_fake_controller in CMakeLists.txt.

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"

#include <functional>
#include <string>
#include <vector>

namespace nFakeController {

/// One line on standard output, whole; any thread.
void Print(const std::string& line);

/// The words of a line, split at blanks.
std::vector<std::string> Words(const std::string& line);

/// Bytes as lower-case hex, two digits each; and back (false on anything else).
std::string Hex(const UBYTE* data, size_t length);
bool FromHex(const std::string& text, std::vector<UBYTE>& bytes);

/// An object the program hosts. Made under the poll lock and used on the Syscall thread;
/// Command runs on the main thread under the poll lock.
class cHostedObject : public cNetObject
{
public:
    using cNetObject::cNetObject;
    /// The words of a command after its key; false when the command is not understood.
    virtual bool Command(const std::vector<std::string>& words) = 0;
};

struct sHostedKind
{
    const char* mKey;
    std::function<tNetObjectPtr<cHostedObject>()> mMake;
    /// Hosted only when named (the panels share their objects' names).
    bool mOnlyWhenNamed = false;
};

// ---- "IP Controller Identity" (key "identity") -------------------------------------------
// Answers a remote controller's identity methods from settings the test gives:
//   identity type <n>               unit-type byte of 4096 (default 1)
//   identity version <text>         answer of 4097 (default V1.00; "-" for empty)
//   identity name <text>            answer of 4100 (default "Fake Panel"; "-" for empty)
//   identity settings <dhcp> <ip> <mask> <gateway> <http>   answer of 4102, dotted addresses
//   identity refuse <method>        answers the method with M_REPLY_FAIL
//   identity ignore <method>        answers the method not at all
//   identity raw <method> <hex>     answers the method M_REPLY_OK with exactly these bytes ("-": none)
//   identity answer <method>        back to the ordinary answer
// Reports, one line per message received:
//   "ASKED <method>"                 for 4096, 4097, 4100, 4102
//   "HEADER <sum> <size>"            4098
//   "CHUNK <length> <hex>"           4099
//   "SETNAME <text>"                 4101
//   "SETSETTINGS <dhcp> <ip> <mask> <gateway> <http>"   4103 (or "SETSETTINGS SHORT <length>")
//   "RESTART"                        4104
//   "TERMINATED <connection id>"     a connection to it ended
constexpr const char* kIdentityName = "IP Controller Identity";
tNetObjectPtr<cHostedObject> MakeIdentity();

// ---- "Unit Scene Manager" (key "scenes") --------------------------------------------------
// A stand-in for a unit's scene manager, the target of another unit's embedded recalls, which
// gives its presets as a unit's does: whole (261: header, filter block, length, data chunks) and
// as headers (260); a preset never prepared is empty. Commands:
//   scenes recall <scene> <target> <unit>   appends a version-1 recall record (delay 0) to a preset;
//                                           the unit is the rest of the line (blanks kept as one)
//   scenes name <scene> <text>              the preset's name
// Reports, one line per message received:
//   "RECALL <scene>"                 4098 (embedded recall) with its scene number
//   "RECALL SHORT <length>"          4098 without a whole scene number
//   "FETCH <scene>"                  261 for one of the 500 presets
constexpr const char* kSceneManagerName = "Unit Scene Manager";
tNetObjectPtr<cHostedObject> MakeSceneManager();

// ---- A wall panel (keys "rqc", "rqd", "rqa", "rqb", and "rqe" for the GPIO remote's 8 inputs and
// outputs; one at a time, only when named) ----------------------------------------------------
// The controller objects of the model, numbered from 01 as a unit's manager links to them:
// "IP Controller Soft Switch %02d" and "IP Controller Soft LED %02d" per key, "IP Controller
// Multi CC Switch %02d" and "IP Controller Latching Switch Control %02d" per multi switch,
// "IP Controller Continuous Ctlr %02d" per rotary (4096 value, 4098 range), "IP Controller LCD
// Screen %02d" per screen (the shared screen object over a recording driver), "IP Controller
// Brightness Object" and, on RQC and RQD, "IP Controller Brightness Switch". Commands:
//   <key> press <n> <0|1>          key n sends its state
//   <key> multi <n> <0|1>          multi switch n sends its state
//   <key> rotary <n> <value>       rotary n sends its value
//   <key> brightness <0|1>         the brightness switch sends its state
// Reports, one line per message received:
//   "LED <n> <byte>", "MULTI <n> <byte>", "LATCH <n> <byte>", "ROTARY <n> <value>",
//   "ROTARY <n> RANGE <min> <max> <flag>", "BRIGHTNESS <w> <w> <w>" (a short one "... SHORT <length>");
//   "LCD <n> <part> <value>" per call of the screen's driver: BORDER, MIXSEND, NORTHTYPE,
//   NORTHIMAGES <off> <on>, NORTHBUTTON <text>, NORTHSTATE, NORTHTEXT <text>, MID1, MID2, EASTTYPE,
//   EASTFADER, EASTMETER, SOUTHTYPE, SOUTHIMAGES, SOUTHBUTTON, SOUTHSTATE, SOUTHGAIN, SOUTHPAN,
//   SOUTHALIGN, SOUTHTEXT.
constexpr const char* kPanelName = "IP Controller Panel";
tNetObjectPtr<cHostedObject> MakePanelRQC();
tNetObjectPtr<cHostedObject> MakePanelRQD();
tNetObjectPtr<cHostedObject> MakePanelRQA();
tNetObjectPtr<cHostedObject> MakePanelRQB();
tNetObjectPtr<cHostedObject> MakePanelRQE();

} // namespace nFakeController
