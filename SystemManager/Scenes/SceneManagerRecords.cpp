// The scene records of one preset that the Presets screen edits (control string, IP string, track
// playback), its recall scope, and the scene and track pickers of cSceneManagerBackend.
#include "SystemManager/Scenes/SceneManagerBackend.h"

#include "Common/CustomIPMessageSender/CustomIPMessageLong.h"
#include "Common/Misc/VDXUnitType.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/MessageText.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/DottedIPv4Address.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>
#include <cstring>

namespace {

// High byte first: scene 300 is 0x012C and becomes the bytes 01 2C.
QByteArray Word(UWORD value)
{
    QByteArray bytes;
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
    return bytes;
}

/// The object's name with a length byte and no NUL (request 262).
QByteArray CountedName(const char* name)
{
    // One byte holds the length, so a name may have at most 255 characters.
    return QByteArray(1, char(std::strlen(name))) + QByteArray(name);
}

/// The object's name with its NUL.
QByteArray TerminatedName(const char* name)
{
    // QByteArray(name) stops before the NUL and does not count it, so it is appended as a byte of
    // its own.
    return QByteArray(name) + QByteArray(1, '\0');
}

/// The numbers as bytes; false when one is outside 0 to 255.
bool ToBytes(const QList<int>& numbers, QByteArray& bytes)
{
    // On false, bytes still holds the numbers before the bad one: {1, 300} leaves one byte. A
    // caller must not use it then.
    bytes.clear();
    bytes.reserve(numbers.size());
    for (int number : numbers) {
        if (number < 0 || number > 255)
            return false;
        bytes.append(char(number));
    }
    return true;
}

QList<int> ToNumbers(const UBYTE* data, int count)
{
    // The way back from ToBytes, for values shown on the screens. The caller has already checked
    // that count bytes are there.
    QList<int> numbers;
    numbers.reserve(count);
    for (int i = 0; i < count; ++i)
        numbers.append(data[i]);
    return numbers;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Invokables (GUI thread)

void cSceneManagerBackend::ReportRecordError(const QString& text)
{
    // Called on the GUI thread and also by TakeRecordReply on the Syscall thread. That is why the
    // text travels by signal and mLastRecordError is written only in RecordErrorInternalSlot.
    DEBUG_ERR_TRACE("%s", text.toUtf8().constData());
    emit RecordErrorInternalSignal(text);
}

// The text is not compared with the last one, so the same error twice in a row notifies twice.
void cSceneManagerBackend::RecordErrorInternalSlot(QString Text)
{
    mLastRecordError = Text;
    emit lastRecordErrorChanged();
}

// Each kind of read has one slot, not a list: asking for scene 3 and then scene 7 before the first
// has gone out reads only scene 7. The poll lock is taken before mMutex, here and in the other
// methods that take both; the reverse order in one place could deadlock.
void cSceneManagerBackend::QueueSceneRead(sPendingScene& slot, int sceneNumber)
{
    if (sceneNumber < 0 || sceneNumber >= kNumberOfScenes)
        return;
    cPollLockGuard lock;
    std::unique_lock<std::mutex> locker(mMutex);
    slot.mPending = true;
    slot.mScene = sceneNumber;
    UpdateActiveRequest();
}

// Both slots are filled under one lock before UpdateActiveRequest runs. StartRecordRequest serves
// the control string before the IP string, so the IP reply is the later one, and
// customIPReceivedSlot can announce that both are there.
void cSceneManagerBackend::requestCustomMIDIAndIPForScene(int SceneIndex)
{
    if (SceneIndex < 0 || SceneIndex >= kNumberOfScenes)
        return;
    cPollLockGuard lock;
    std::unique_lock<std::mutex> locker(mMutex);
    mControlStringRead = {true, SceneIndex};
    mIPStringRead = {true, SceneIndex};
    UpdateActiveRequest();
}

// Everything is checked before anything is stored or queued, so the two strings are queued
// together or not at all. True means queued only; a refusal by the unit comes later, through
// TakeRecordReply. Empty strings are valid and take the record out of the scene.
bool cSceneManagerBackend::setCustomMIDIAndIPForScene(int SceneIndex, QList<int> MIDIString, QString IPAddress,
                                                      bool IPIsTCP, int IPPort, QList<int> IPString)
{
    if (SceneIndex < 0 || SceneIndex >= kNumberOfScenes)
        return false;
    // The unit's control-string object takes at most 49 bytes; a longer one would be refused by
    // the unit while the scene keeps its old string, so nothing is sent.
    QByteArray midi;
    if (MIDIString.size() > kMaxControlStringBytes) {
        ReportRecordError(
            QStringLiteral("External Control String exceeded maximum byte length of %1").arg(kMaxControlStringBytes));
        return false;
    }
    if (!ToBytes(MIDIString, midi)) {
        ReportRecordError(QStringLiteral("External Control String holds a number outside 0 to 255"));
        return false;
    }
    QByteArray ip;
    if (IPString.size() > kMaxIPStringBytes) {
        ReportRecordError(
            QStringLiteral("External Control String exceeded maximum byte length of %1").arg(kMaxIPStringBytes));
        return false;
    }
    if (!ToBytes(IPString, ip)) {
        ReportRecordError(QStringLiteral("IP Control String holds a number outside 0 to 255"));
        return false;
    }
    if (IPPort < 0 || IPPort > 0xFFFF) {
        ReportRecordError(QStringLiteral("Port must be from 0 to 65535"));
        return false;
    }
    // The address goes into 16 bytes that the unit reads up to a NUL and dials: only a dotted IPv4
    // address of at most 15 characters is sent. Without an IP string an empty address is fine.
    quint32 parsed = 0;
    // The size test comes first, so an overlong text is never parsed. Only the verdict counts;
    // parsed is not used further. An empty address passes with an empty IP string but not with one
    // of 3 bytes, and a malformed address is refused even when the IP string is empty.
    const bool addressValid = IPAddress.size() <= 15 && nAddressCheck::ParseCanonicalDottedIPv4(IPAddress, parsed);
    if (!addressValid && (!IPString.isEmpty() || !IPAddress.isEmpty())) {
        ReportRecordError(QStringLiteral("Invalid IP address \"%1\": nothing sent").arg(IPAddress.left(40)));
        return false;
    }

    // The properties take the new values at once, ahead of the unit's answer.
    mCustomMIDI = MIDIString;
    mCustomIPAddress = IPAddress;
    mCustomIPIsTCP = IPIsTCP;
    mCustomIPPort = IPPort;
    mCustomIPMessage = IPString;
    emit customMIDIForSceneChanged();
    emit customIPForSceneChanged();

    cPollLockGuard lock;
    std::unique_lock<std::mutex> locker(mMutex);
    mControlStringWrite = {true, SceneIndex, midi};
    // The checks above make these conversions lossless: a dotted address is plain ASCII and the
    // port fits 16 bits.
    mIPStringWrite = {true, SceneIndex, IPAddress.toLatin1(), IPIsTCP, UWORD(IPPort), ip};
    UpdateActiveRequest();
    return true;
}

void cSceneManagerBackend::requestPlaybackInfoForScene(int SceneIndex)
{
    QueueSceneRead(mPlaybackRead, SceneIndex);
}

// Track 0 stands for no track: StartRecordRequest then removes the playback record from the scene
// instead of adding it. As with the strings, true means queued, not accepted.
bool cSceneManagerBackend::setPlaybackInfoForScene(int SceneIndex, int Track, int Mode)
{
    if (SceneIndex < 0 || SceneIndex >= kNumberOfScenes)
        return false;
    // The limits follow the message, which carries the track in two bytes and the mode in one.
    // Modes 0 and 1 pass although the dialog offers only 2, 3 and 4.
    if (Track < 0 || Track > 0xFFFF || Mode < 0 || Mode > 4) {
        ReportRecordError(
            QStringLiteral("Invalid track playback (track %1, mode %2): nothing sent").arg(Track).arg(Mode));
        return false;
    }
    mPlaybackTrack = Track;
    mPlaybackChannel = Mode;
    emit playbackInfoForSceneChanged();
    cPollLockGuard lock;
    std::unique_lock<std::mutex> locker(mMutex);
    mPlaybackWrite = {true, SceneIndex, UWORD(Track), UBYTE(Mode)};
    UpdateActiveRequest();
    return true;
}

// Drops the screens, and any edits in them, before the read. Until the reply reaches
// gotRecallFilterSlot there are none, so applySafesFiltersToScene and gridItemsChosen do nothing
// in between.
void cSceneManagerBackend::setSafesFiltersFromScene(int ChosenScene)
{
    ReleaseCombinedSafesFiltersBackend();
    QueueSceneRead(mFilterRead, ChosenScene);
}

// The same read, but the present screens stay until the reply replaces them.
void cSceneManagerBackend::GetRecallFilter(UWORD sceneNumber)
{
    QueueSceneRead(mFilterRead, sceneNumber);
}

// Sends at once instead of filling a pending slot, so several scenes can be written in a row
// without one replacing another. True means the message was sent, not that the unit took it.
bool cSceneManagerBackend::SetUnitSceneSafesOrRecallFilter(UWORD sceneNumber,
                                                           const cUnitSceneSafesOrRecallFilter& filter)
{
    if (sceneNumber >= kNumberOfScenes)
        return false;
    cVNNetMessage message;
    // The scene number fills bytes 0 and 1, and the filter block follows from position 2.
    message.SetLength(UWORD(2 + cUnitSceneSafesOrRecallFilter::GetMessageLength()));
    message.SetDataBufferUWORD(sceneNumber, 0);
    int position = 2;
    if (!filter.AddSceneSafesOrRecallFilterToVNNetMessage(message, position))
        return false;
    cPollLockGuard lock;
    std::unique_lock<std::mutex> locker(mMutex);
    if (!SceneEngineReachable()) {
        locker.unlock();
        ReportRecordError(QStringLiteral("The unit's scene engine is not reachable: the recall scope is not sent"));
        return false;
    }
    const sTarget& engine = mTargets[UNIT_SCENE_MANAGER];
    message.SetConnectionId(engine.mConnection);
    message.SetDestination(engine.mHandle);
    message.SetSource(mHandle);
    message.SetMethod(CMD_SET_RECALL_FILTERS);
    SyscallSendMessage(message);
    return true;
}

// Writes the edited scope to one preset and closes the screens. When ApplyAllFilters refuses, they
// stay open and nothing is sent.
void cSceneManagerBackend::applySafesFiltersToScene(int ChosenScene)
{
    if (!combinedSafesFiltersBackend() || ChosenScene < 0 || ChosenScene >= kNumberOfScenes)
        return;
    cUnitSceneSafesOrRecallFilter filter;
    if (!ApplyAllFilters(filter)) {
        // The screens no longer match the unit's counts or pairs: what they would write is not
        // what the user saw, so nothing goes out.
        ReportRecordError(QStringLiteral("The recall scope changed while it was edited: nothing written to preset %1")
                              .arg(ChosenScene + 1));
        return;
    }
    SetUnitSceneSafesOrRecallFilter(UWORD(ChosenScene), filter);
    ReleaseCombinedSafesFiltersBackend();
}

// The shared maker of the preset pickers. The gridType given here comes back with the choice,
// where gridItemChosen uses it to pick the action.
cGridSelectionTabsBackend* cSceneManagerBackend::SceneGrid(const QString& title, int gridType, int currentScene,
                                                           bool withNone, bool noneChosen, bool allScenes, bool several)
{
    // The pickers change nothing of the unit; its interface only declares them non-const.
    return const_cast<cConnectedUnit&>(mUnit).createSceneGridSelection(title, this, gridType, currentScene, withNone,
                                                                       noneChosen, allScenes, several);
}

// A power-up scene of -1 means none, so the picker offers a None entry and marks it as chosen in
// that case.
cGridSelectionTabsBackend* cSceneManagerBackend::createUnitStartupSceneGridSelection()
{
    return SceneGrid(QStringLiteral("Select Preset"), GRID_STARTUP_SCENE, mPowerUpScene, true, mPowerUpScene == -1,
                     false, false);
}

// A single choice, which ends in setSafesFiltersFromScene and so replaces the scope being edited.
cGridSelectionTabsBackend* cSceneManagerBackend::createFilterCopyFromGridSelection()
{
    return SceneGrid(QStringLiteral("Select Preset to copy Recall Scope from"), GRID_FILTER_COPY, -1, false, false,
                     true, false);
}

// Shares GRID_FILTER_COPY with the copy-from picker. What separates them is the last argument:
// several choices arrive in gridItemsChosen, a single one in gridItemChosen.
cGridSelectionTabsBackend* cSceneManagerBackend::createFilterCopyToGridSelection()
{
    return SceneGrid(QStringLiteral("Select Presets to apply current Recall Scope to"), GRID_FILTER_COPY, -1, false,
                     false, true, true);
}

// Spreads the tracks over pages of kTracksPerPage and opens on the page with the current track.
// Without tracks there are no pages, and the tabs get an empty list.
cGridSelectionTabsBackend* cSceneManagerBackend::createTrackGridSelection()
{
    const QList<QPair<int, QString>> tracks = mUnit.PlaybackTracks();
    const int n = tracks.size();
    int initialTab = 0;
    for (int i = 0; i < n; ++i) {
        if (tracks[i].first == mPlaybackTrack) {
            // The tab follows from the place in the list, not from the track number: index
            // kTracksPerPage is the first entry of the second tab. If the track is not in the
            // list, the first tab opens.
            initialTab = i / kTracksPerPage;
            break;
        }
    }
    auto* tabs = new cGridSelectionTabsBackend(nullptr, GRID_TRACK, nGridSelectionMode::eSingleSelection,
                                               QStringLiteral("Select track"), this, initialTab,
                                               QStringLiteral("Select None"), true, 0, 0, 200, 100);
    QList<cGridSelectionBackend*> pages;
    for (int first = 0; first < n; first += kTracksPerPage) {
        auto* page = new cGridSelectionBackend(tabs, QStringLiteral("Page %1").arg(first / kTracksPerPage + 1), 4, 200,
                                               30, QString(), true);
        QList<cGridSelectionBackendItem*> items;
        // The last page may be shorter, so the end is the smaller of the track count and the
        // page's end.
        for (int i = first; i < std::min(n, first + kTracksPerPage); ++i) {
            const int unique = tracks[i].first;
            auto* item = new cGridSelectionBackendItem(page, QStringLiteral("%1: %2").arg(unique).arg(tracks[i].second),
                                                       unique, 0);
            // Track 0 means none is set, so no entry is highlighted then.
            item->SetHighlighted(mPlaybackTrack != 0 && unique == mPlaybackTrack);
            item->SetMinimumPixelSize(10);
            items.append(item);
        }
        page->SetItems(items);
        pages.append(page);
    }
    tabs->SetGrids(pages);
    return tabs;
}

// param1 is a scene number or a track number, depending on the grid. Any negative startup choice
// becomes -1, the value for none. A track choice is only announced here; setPlaybackInfoForScene
// is what stores and queues it.
void cSceneManagerBackend::gridItemChosen(int gridType, int param1, int)
{
    switch (gridType) {
    case GRID_STARTUP_SCENE: setPowerUpSceneNumber(param1 < 0 ? -1 : param1); return;
    case GRID_TRACK: emit trackPopupSelectedItem(param1); return;
    case GRID_FILTER_COPY: setSafesFiltersFromScene(param1); return;
    default: return;
    }
}

// The scope is gathered once and the same block goes to each chosen preset, so all of them get
// equal settings. Unlike applySafesFiltersToScene, this leaves the screens open. Numbers outside
// the scene range are skipped.
void cSceneManagerBackend::gridItemsChosen(int, QList<int> params)
{
    if (!combinedSafesFiltersBackend())
        return;
    cUnitSceneSafesOrRecallFilter filter;
    if (!ApplyAllFilters(filter)) {
        ReportRecordError(QStringLiteral("The recall scope changed while it was edited: it is not copied"));
        return;
    }
    for (int scene : params) {
        if (scene >= 0 && scene < kNumberOfScenes)
            SetUnitSceneSafesOrRecallFilter(UWORD(scene), filter);
    }
}

// ---------------------------------------------------------------------------------------------
// The dialogs' checks

QString cSceneManagerBackend::controlStringError(QString Text, int Base)
{
    // Verify packs three outcomes into one number: -1 for a valid text, minus the limit for one
    // that is too long, and otherwise the position of the bad character. The limit must therefore
    // never be 1. An empty return value tells the dialog that there is no error.
    const int verified = nMessageText::Verify(Text, Base, kMaxControlStringBytes);
    if (verified == -1)
        return QString();
    if (verified == -kMaxControlStringBytes)
        return QStringLiteral("External Control String exceeded maximum byte length of %1").arg(kMaxControlStringBytes);
    return QStringLiteral("Invalid External Control String (near character %1)").arg(verified);
}

// Base 0 stands for plain text, where length is the only thing that can be wrong. The other bases
// go through Verify, whose results read as in controlStringError.
QString cSceneManagerBackend::ipStringError(QString Text, int Base)
{
    const QString tooLong =
        QStringLiteral("External Control String exceeded maximum byte length of %1").arg(kMaxIPStringBytes);
    if (Base == 0)
        return nMessageText::VerifyPlain(Text, kMaxIPStringBytes) ? QString() : tooLong;
    const int verified = nMessageText::Verify(Text, Base, kMaxIPStringBytes);
    if (verified == -1)
        return QString();
    if (verified == -kMaxIPStringBytes)
        return tooLong;
    return QStringLiteral("Invalid External Control String (near character %1)").arg(verified);
}

// Spaces around the number are allowed: " 80 " passes. An empty text or "80a" fails in toInt, and
// 70000 fails the range test.
QString cSceneManagerBackend::portError(QString Text)
{
    bool ok = false;
    const int port = Text.trimmed().toInt(&ok);
    return ok && port >= 0 && port <= 0xFFFF ? QString() : QStringLiteral("Port must be from 0 to 65535");
}

namespace {
// The channel modes of the dialog's choices (the unit's playback channel modes).
constexpr int kModeMonoLeft = 2;
constexpr int kModeMonoRight = 3;
constexpr int kModeStereo = 4;
} // namespace

// The order is a contract with playbackModeIndex and playbackModeForIndex: entries 0, 1 and 2
// stand for modes 2, 3 and 4. Change all three together.
QStringList cSceneManagerBackend::playbackModeNames()
{
    return {QStringLiteral("Mono1"), QStringLiteral("Mono2"), QStringLiteral("Stereo")};
}

// Modes other than the two mono ones, 0 and 1 included, show as Stereo. Going there and back
// through playbackModeForIndex therefore turns mode 0 into 4.
int cSceneManagerBackend::playbackModeIndex(int Mode)
{
    return Mode == kModeMonoLeft ? 0 : Mode == kModeMonoRight ? 1 : 2;
}

// An index outside the list, such as -1 for no selection, gives stereo.
int cSceneManagerBackend::playbackModeForIndex(int Index)
{
    return Index == 0 ? kModeMonoLeft : Index == 1 ? kModeMonoRight : kModeStereo;
}

// Only VDX_L_ORVEL ties the playback mode to Split Mono; for other units the text is empty. Mode 2
// with Split Mono off gives the mono warning, and mode 4 with it on gives the stereo one.
QString cSceneManagerBackend::playbackModeWarning(int Mode, bool SplitMono) const
{
    if (mUnit.ConnectedUnitType() != nVDXUnitType::VDX_L_ORVEL)
        return QString();
    // Going through the index makes modes 0 and 1 count as stereo, just as the dialog shows them.
    const bool mono = playbackModeIndex(Mode) != 2;
    if (SplitMono && !mono)
        return QStringLiteral(
            "(Warning: stereo playback mode not available with Split Mono active - playback disabled)");
    if (!SplitMono && mono)
        return QStringLiteral(
            "(Warning: mono playback mode not available with Split Mono inactive - will play as stereo)");
    return QString();
}

// ---------------------------------------------------------------------------------------------
// The queue's record requests (mMutex and the poll lock held)

bool cSceneManagerBackend::SendToTarget(eTarget target, UWORD method, const QByteArray& payload)
{
    // A target can be used only when the lookup found it and gave both a connection and a handle.
    // On false nothing was sent, and the caller decides what becomes of its request.
    const sTarget& to = mTargets[size_t(target)];
    if (!to.mFound || to.mConnection == kNotFound || to.mHandle == kNotFound)
        return false;
    cVNNetMessage message;
    message.SetConnectionId(to.mConnection);
    message.SetDestination(to.mHandle);
    message.SetSource(mHandle);
    message.SetMethod(method);
    if (!payload.isEmpty())
        message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
    SyscallSendMessage(message);
    return true;
}

// Starts at most one request and returns true when mActiveRequest and mActiveScene describe it.
// The order is fixed: the recall scope, the other reads, then the writes, so a read queued
// together with a write goes out first.
bool cSceneManagerBackend::StartRecordRequest()
{
    // The slot is freed before sending, so a new request of the same kind can queue up while this
    // one waits for its reply. The payload is the scene number in two bytes, then the counted
    // object name, or nothing more for the recall scope.
    const auto startRead = [this](sPendingScene& slot, eRequest code, UWORD method, const QByteArray& tail) {
        slot.mPending = false;
        mActiveRequest = code;
        mActiveScene = slot.mScene;
        SendToSceneEngine(method, Word(UWORD(slot.mScene)) + tail);
    };
    // A write needs the live object first; when it was not found the write is dropped, reported.
    const auto startWrite = [this](eRequest code, int scene, eTarget target, const QByteArray& value, bool keep) {
        // A write takes two messages: the value goes to the live object, then the scene engine is
        // told to add that object to the scene, or to remove it when keep is false. The value has
        // to go first, because the second message carries only the object's name.
        const char* name = kTargetNames[target];
        // The playback object takes its value by method 4100, the two string objects by
        // CMD_ADD_OBJECT. The scene engine gets CMD_ADD_OBJECT as well, but with a scene number
        // and a name.
        if (!SendToTarget(target, code == PLAYBACK_WRITE ? UWORD(4100) : UWORD(CMD_ADD_OBJECT), value)) {
            DEBUG_ERR_TRACE("The unit has no \"%s\": preset %d keeps its record", name, scene + 1);
            return false;
        }
        mActiveRequest = code;
        mActiveScene = scene;
        if (keep)
            SendToSceneEngine(CMD_ADD_OBJECT, Word(UWORD(scene)) + TerminatedName(name) + QByteArray(2, '\0'));
        else
            SendToSceneEngine(CMD_REMOVE_OBJECT, Word(UWORD(scene)) + TerminatedName(name));
        return true;
    };
    if (mFilterRead.mPending) {
        startRead(mFilterRead, RECALL_FILTER_READ, CMD_GET_RECALL_FILTERS, QByteArray());
        return true;
    }
    if (mControlStringRead.mPending) {
        startRead(mControlStringRead, CONTROL_STRING_READ, CMD_DOWNLOAD_OBJECT,
                  CountedName(kTargetNames[SCENE_CUSTOM_MIDI]));
        return true;
    }
    if (mIPStringRead.mPending) {
        startRead(mIPStringRead, IP_STRING_READ, CMD_DOWNLOAD_OBJECT, CountedName(kTargetNames[CUSTOM_IP_SEND]));
        return true;
    }
    if (mPlaybackRead.mPending) {
        startRead(mPlaybackRead, PLAYBACK_READ, CMD_DOWNLOAD_OBJECT, CountedName(kTargetNames[PLAYBACK_MANAGER]));
        return true;
    }
    if (mControlStringWrite.mPending) {
        // Cleared before the attempt: if the unit lacks the object, the write is dropped rather
        // than tried forever, and control falls through to the next pending write.
        mControlStringWrite.mPending = false;
        const QByteArray& bytes = mControlStringWrite.mBytes;
        // The value starts with its count: the bytes 41 42 go out as 02 41 42. An empty string
        // goes out as a single 00, and the object is then removed from the scene.
        if (startWrite(CONTROL_STRING_WRITE, mControlStringWrite.mScene, SCENE_CUSTOM_MIDI,
                       QByteArray(1, char(bytes.size())) + bytes, !bytes.isEmpty()))
            return true;
    }
    if (mIPStringWrite.mPending) {
        mIPStringWrite.mPending = false;
        sCustomIPMessageLong ip;
        // 0 means TCP; TakeRecordReply reads the field the same way.
        ip.mSendType = mIPStringWrite.mTCP ? 0 : 1;
        // At most kAddressSize - 1 characters are copied, which leaves the last byte of the field
        // for the NUL.
        std::memcpy(ip.mAddress, mIPStringWrite.mAddress.constData(),
                    size_t(std::min(mIPStringWrite.mAddress.size(), sCustomIPMessageLong::kAddressSize - 1)));
        ip.mPort = mIPStringWrite.mPort;
        int count = mIPStringWrite.mBytes.size();
        // setCustomMIDIAndIPForScene has its own limit, kMaxIPStringBytes. This one belongs to the
        // struct and keeps the memcpy below inside mData even if the two constants drift apart.
        if (count > sCustomIPMessageLong::kMaxLength) {
            DEBUG_ERR_TRACE("CustomIP string too long (%d), truncating", count);
            count = sCustomIPMessageLong::kMaxLength;
        }
        ip.mLength = UWORD(count);
        std::memcpy(ip.mData, mIPStringWrite.mBytes.constData(), size_t(count));
        // The message is only a scratch buffer that lends its byte layout. PackMessage moves
        // position to the end of what it wrote, which gives the length of the value, and the bytes
        // are copied out before the buffer goes away.
        cVNNetMessage packed;
        int position = 0;
        ip.PackMessage(packed, position);
        const QByteArray value(reinterpret_cast<const char*>(packed.GetDataBuffer()), position);
        if (startWrite(IP_STRING_WRITE, mIPStringWrite.mScene, CUSTOM_IP_SEND, value, count > 0))
            return true;
    }
    if (mPlaybackWrite.mPending) {
        mPlaybackWrite.mPending = false;
        // Three bytes: track 5 in mode 4 is 00 05 04. The record read back has one more byte in
        // front, so PLAYBACK_READ finds the track at 1 and the mode at 3.
        const QByteArray value = Word(mPlaybackWrite.mTrack) + QByteArray(1, char(mPlaybackWrite.mMode));
        if (startWrite(PLAYBACK_WRITE, mPlaybackWrite.mScene, PLAYBACK_MANAGER, value, mPlaybackWrite.mTrack != 0))
            return true;
    }
    // Nothing was pending, or each pending write lacked its live object and was dropped.
    return false;
}

// ---------------------------------------------------------------------------------------------
// Replies (Syscall thread, mMutex held)

void cSceneManagerBackend::TakeRecordReply(const cVNNetMessage* reply)
{
    // A null reply means that the unit gave no record or refused. The string and playback reads
    // then deliver empty values, while a write reports the refusal. The received signals go out
    // only after FinishActiveRequest has ended the request.
    const int length = reply ? reply->GetLength() : 0;
    const UBYTE* data = reply ? reply->GetDataBuffer() : nullptr;
    // Presets are counted from 1 for the user: scene 0 is "Preset 1".
    const int scene = mActiveScene + 1;
    switch (mActiveRequest) {
    // The record is a version byte, a count and then the bytes: 01 03 41 42 43 is complete with
    // length 5, since 2 + 3 = 5, and cut short with length 4. The length is tested against 2
    // first, so that data[1] exists when it is read.
    case CONTROL_STRING_READ: {
        // A record shorter than its own count is damaged: it counts as none (an empty string).
        if (reply && (length < 2 || length < 2 + data[1])) {
            ReportRecordError(
                QStringLiteral("Preset %1: control string record of %2 bytes is cut short").arg(scene).arg(length));
            reply = nullptr;
        }
        if (!reply) {
            FinishActiveRequest();
            emit customMIDIReceivedSignal(QList<int>());
            return;
        }
        // With an unknown version the request ends without a signal, so the screen keeps its
        // values instead of showing an empty string.
        if (data[0] != 1) {
            DEBUG_ERR_TRACE("GotCustomMIDIString - Mismatched version numbers: %d", data[0]);
            FinishActiveRequest();
            return;
        }
        // What may be read has its own limit, separate from kMaxControlStringBytes, which bounds
        // what may be sent.
        if (data[1] > kMaxStoredControlStringBytes) {
            DEBUG_ERR_TRACE("Length %d greater max allowed MIDI string length", data[1]);
            FinishActiveRequest();
            return;
        }
        const QList<int> bytes = ToNumbers(data + 2, data[1]);
        FinishActiveRequest();
        emit customMIDIReceivedSignal(bytes);
        return;
    }
    case IP_STRING_READ: {
        if (reply && length < 1) {
            ReportRecordError(QStringLiteral("Preset %1: empty IP string record").arg(scene));
            reply = nullptr;
        }
        // Both versions are accepted; FromMessage is told which one it has. It starts at position
        // 1, behind the version byte.
        if (reply && data[0] != 1 && data[0] != 2) {
            DEBUG_ERR_TRACE("GotCustomIPMessage - Mismatched version numbers: %d", data[0]);
            FinishActiveRequest();
            return;
        }
        sCustomIPMessageLong ip;
        int position = 1;
        if (reply && !ip.FromMessage(*reply, position, data[0])) {
            // The reader reported what is wrong; a record it refuses counts as none.
            ReportRecordError(QStringLiteral("Preset %1: damaged IP string record").arg(scene));
            reply = nullptr;
        }
        FinishActiveRequest();
        if (!reply) {
            emit customIPReceivedSignal(QString(), false, 0, QList<int>());
            return;
        }
        // The address field may lack a NUL, so the scan stops after 15 characters.
        const QString address = QString::fromLatin1(ip.mAddress, int(strnlen(ip.mAddress, 15)));
        emit customIPReceivedSignal(address, ip.mSendType == 0, ip.mPort, ToNumbers(ip.mData, ip.mLength));
        return;
    }
    case PLAYBACK_READ:
        // Byte 0 is not examined. The track is in bytes 1 and 2 and the mode in byte 3, hence the
        // minimum of 4. No record is delivered as track 0, mode 0.
        if (reply && length < 4) {
            ReportRecordError(
                QStringLiteral("Preset %1: track playback record of %2 bytes is cut short").arg(scene).arg(length));
            reply = nullptr;
        }
        FinishActiveRequest();
        if (!reply)
            emit playbackInfoReceivedSignal(0, 0);
        else
            emit playbackInfoReceivedSignal(reply->GetDataBufferUWORD(1), reply->GetDataBufferUBYTE(3));
        return;
    case RECALL_FILTER_READ: {
        if (reply && length < int(cUnitSceneSafesOrRecallFilter::GetMessageLength())) {
            ReportRecordError(
                QStringLiteral("Preset %1: recall scope of %2 bytes is cut short").arg(scene).arg(length));
            reply = nullptr;
        }
        // The block is read into mRecallFilter under mMutex, and gotRecallFilterSlot copies it
        // under the same mutex. If none was taken there is no signal, and so no new screens.
        int position = 0;
        const bool taken = reply && mRecallFilter.GetSceneSafesOrRecallFilterFromVNNetMessage(*reply, position);
        FinishActiveRequest();
        if (taken)
            emit gotRecallFilterSignal();
        return;
    }
    case CONTROL_STRING_WRITE:
    case IP_STRING_WRITE:
    case PLAYBACK_WRITE: {
        // Has to be worked out before FinishActiveRequest, while mActiveRequest still names the
        // write.
        const char* what = mActiveRequest == CONTROL_STRING_WRITE ? "control string"
                           : mActiveRequest == IP_STRING_WRITE    ? "IP string"
                                                                  : "track playback";
        if (!reply)
            ReportRecordError(
                QStringLiteral("Preset %1 refused its %2 (is it locked?)").arg(scene).arg(QLatin1String(what)));
        FinishActiveRequest();
        return;
    }
    default: FinishActiveRequest(); return;
    }
}

// ---------------------------------------------------------------------------------------------
// Values on the GUI thread

void cSceneManagerBackend::customMIDIReceivedSlot(QList<int> MIDIString)
{
    // No ready signal here: the IP string of the same request is still to come.
    mCustomMIDI = MIDIString;
    emit customMIDIForSceneChanged();
}

// The IP string is the second half of requestCustomMIDIAndIPForScene, so its arrival is the moment
// to announce both.
void cSceneManagerBackend::customIPReceivedSlot(QString Address, bool IsTCP, int Port, QList<int> Bytes)
{
    mCustomIPAddress = Address;
    mCustomIPIsTCP = IsTCP;
    mCustomIPPort = Port;
    mCustomIPMessage = Bytes;
    emit customIPForSceneChanged();
    emit customMIDIAndIPReady();
}

// playbackInfoReady marks an answer from the unit; a local change in setPlaybackInfoForScene emits
// only the changed signal.
void cSceneManagerBackend::playbackInfoReceivedSlot(int Track, int Mode)
{
    mPlaybackTrack = Track;
    mPlaybackChannel = Mode;
    emit playbackInfoForSceneChanged();
    emit playbackInfoReady();
}

void cSceneManagerBackend::gotRecallFilterSlot()
{
    {
        // The Syscall thread may already be writing the next block.
        std::unique_lock<std::mutex> locker(mMutex);
        mShownRecallFilter = mRecallFilter;
    }
    // Built after the lock is released, from the GUI thread's own copy, so the next reply can
    // neither change the block under the screens nor wait for them to be made.
    CreateCombinedSafesFiltersBackend(mShownRecallFilter);
}
