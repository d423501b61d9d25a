/*
 * Backs the form that lists, adds and deletes the recalls of a host scene and searches for recall
 * loops before one is added. One network object fetches and edits the host scene on the connected
 * unit, while a header getter reads scene names from whichever target unit is chosen. Both report
 * on the Syscall thread, so their results cross to the GUI thread as signals before a model or
 * property changes. The unit list has two fixed entries, then the units found on the network, and
 * its index decides where the getter points. initialise makes the network objects;
 * DeleteNetObjects ends the search and drops them.
 */
#include "SystemManager/Scenes/EmbeddedRecallFormBackend.h"
#include "SystemManager/Core/SystemBuilderIdle.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/DottedIPv4Address.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/QT/MultiUnitFinder.h"

#include <QtCore/QTimer>

// Serves both as the text of list entry 0 and as the key checkForLoops compares a unit name with,
// so the two uses have to share this one string.
const QString& LOCAL_UNIT_ALIAS()
{
    static const QString alias = QStringLiteral("This VDX");
    return alias;
}

// Text of list entry 1. It stands for whatever address was typed in, so storeEmbeddedRecall and
// checkForLoops replace it with mCustomIpAddress before a unit is named.
const QString& CUSTOM_IP_ALIAS()
{
    static const QString alias = QStringLiteral("Custom");
    return alias;
}

namespace {

// Leaves mAddress at its default, because neither fixed entry stands for a unit that the finder
// reported.
sUnit FixedEntry(const QString& name, const QString& findString)
{
    sUnit unit;
    unit.mName = name;
    unit.mFindString = findString;
    return unit;
}

// All three fields must agree, so a unit that comes back under another name or address counts as a
// different entry.
bool SameUnit(const sUnit& a, const sUnit& b)
{
    return a.mAddress == b.mAddress && a.mName == b.mName && a.mFindString == b.mFindString;
}

} // namespace

// ---- list items ---------------------------------------------------------------------------------

cUnitInfo::cUnitInfo(const sUnit& unit, QObject* parent)
    : cQObjectCppOwned(parent)
    , mUnit(unit)
{
}

cEmbeddedRecallInfo::cEmbeddedRecallInfo(QObject* parent)
    : cQObjectCppOwned(parent)
{
}

QString cEmbeddedRecallInfo::delayText() const
{
    return cEmbeddedRecallDelayFormat::Text(mDelayTime);
}

// The row's setters share one changed signal and emit it on a real difference only, so assigning
// the same value again causes no update in the view.
void cEmbeddedRecallInfo::setUnitName(const QString& name)
{
    if (name != mUnitName) {
        mUnitName = name;
        emit changed();
    }
}

void cEmbeddedRecallInfo::setSceneName(const QString& name)
{
    if (name != mSceneName) {
        mSceneName = name;
        emit changed();
    }
}

void cEmbeddedRecallInfo::setDelayTime(int delay)
{
    if (delay != mDelayTime) {
        mDelayTime = delay;
        emit changed();
    }
}

cEmbeddedRecallDelayFormat::cEmbeddedRecallDelayFormat(QObject* parent)
    : cVNCCFormat(DERIVED_TYPE, ONE_DECIMAL_PLACE, true, parent)
{
}

// The delay counts 1/256 s, so a minute is 15360. For 16768 the division gives 1 minute and leaves
// 1408, which is 5.5 s; padded to four characters with a zero, that reads "1m 05.5s".
QString cEmbeddedRecallDelayFormat::Text(int delay)
{
    const int minutes = delay / (256 * 60);
    const double seconds = double(delay - minutes * 256 * 60) / 256.0;
    return QStringLiteral("%1m %2s").arg(minutes).arg(seconds, 4, 'f', 1, QLatin1Char('0'));
}

// The unit part is empty because the text already carries its own m and s.
cValueUnitStrings cEmbeddedRecallDelayFormat::InterpretValue(UWORD Value, double) const
{
    return cValueUnitStrings(Text(Value), QString());
}

// ---- the header getter --------------------------------------------------------------------------

cEmbeddedPatchRecallSceneHeaderGetter::cEmbeddedPatchRecallSceneHeaderGetter(const char* name, const char* unitPrefix,
                                                                             cEmbeddedRecallFormBackend& owner)
    : cMainframeSceneHeaderGetter(name, unitPrefix, true)
    , mOwner(owner)
{
}

cEmbeddedPatchRecallSceneHeaderGetter::~cEmbeddedPatchRecallSceneHeaderGetter() = default;

// Runs on the Syscall thread. It passes on just the scene number, and the backend then reads the
// name back out of this getter.
void cEmbeddedPatchRecallSceneHeaderGetter::SceneHeaderRxed(UWORD scene)
{
    mOwner.NewSceneHeader(scene);
}

// ---- the backend --------------------------------------------------------------------------------

cEmbeddedRecallFormBackend::cEmbeddedRecallFormBackend(cConnectedUnit& unit, QObject* parent)
    : cQObjectCppOwned(parent)
    , mUnit(unit)
    , mRecalls(new cQmlObjectListModel<cEmbeddedRecallInfo>(this))
    , mUnits(new cQmlObjectListModel<cUnitInfo>(this))
    , mSceneFormat(new cVNCCFormat(cVNCCFormat::NO_UNITS, cVNCCFormat::NO_DECIMAL_PLACES, false))
{
    setObjectName(QString::fromLatin1(kObjectName));
    // Local at index 0 and custom at index 1 is a fixed order: UnitChanged chooses by these
    // numbers and UnitLost begins its search at 2.
    mUnits->append(new cUnitInfo(FixedEntry(LOCAL_UNIT_ALIAS(), QString::fromLatin1(kUnitFindString)), this));
    mUnits->append(new cUnitInfo(FixedEntry(CUSTOM_IP_ALIAS(), QString()), this));
    mDelayControl = new cQtSignalSlotContinuousControllerDriver(
        this, nullptr, 0, kMaxDelay, false, cQtSignalSlotContinuousControllerDriver::kQmlReadDivider);
    mDelayControl->SetFormat(&mDelayFormat);
    // 256 is one second in delay units, so each step moves the delay by a whole second.
    mDelayControl->SetStep(256);
    mDelayControl->SetNetworkValue(0);
    mSceneNumberControl = new cQtSignalSlotContinuousControllerDriver(
        this, nullptr, 1, NUMBER_OF_USER_SCENES, false, cQtSignalSlotContinuousControllerDriver::kQmlReadDivider);
    mSceneNumberControl->SetFormat(mSceneFormat.get());
    mSceneNumberControl->SetNetworkValue(1);
    // The control counts scenes from 1, as the user sees them. setTargetScene takes that number
    // and turns it into the zero-based one used on the network.
    connect(mSceneNumberControl, &cQtSignalSlotContinuousControllerDriver::ValuePropertyChanged, this,
            [this] { setTargetScene(mSceneNumberControl->GetNetworkValue()); });
    UpdateSceneNumberRange();
    ConnectSignals();
}

cEmbeddedRecallFormBackend::~cEmbeddedRecallFormBackend()
{
    StopSearch();
    delete mSearchAddressCheck;
    // Only reached without DeleteNetObjects where the owner never made them public; they go here
    // under the poll lock all the same.
    mGetter.reset();
    mIntermediate.reset();
}

void cEmbeddedRecallFormBackend::ConnectSignals()
{
    // A queued connection copies its arguments through the meta-type system, so the shared scene
    // pointer must be registered before the first emit from the Syscall thread. The static makes
    // this happen once per process.
    static const int registered = qRegisterMetaType<tSceneCopy>("tSceneCopy");
    Q_UNUSED(registered);
    // The connection type is left automatic: an emit from the Syscall thread is queued to the GUI
    // thread, while one from the GUI thread runs the slot at once.
    connect(this, &cEmbeddedRecallFormBackend::GotNewPatchSignal, this, &cEmbeddedRecallFormBackend::GotNewPatchSlot);
    connect(this, &cEmbeddedRecallFormBackend::SetAddPatchNameSignal, this,
            &cEmbeddedRecallFormBackend::SetAddPatchNameSlot);
    if (gMultiUnitFinder) {
        connect(gMultiUnitFinder, &cMultiUnitFinder::UnitFound, this, &cEmbeddedRecallFormBackend::UnitFound);
        connect(gMultiUnitFinder, &cMultiUnitFinder::UnitLost, this, &cEmbeddedRecallFormBackend::UnitLost);
    }
}

QStringList cEmbeddedRecallFormBackend::unitNames() const
{
    QStringList names;
    for (const cUnitInfo* unit : mUnits->toList())
        names.append(unit->name());
    return names;
}

QObject* cEmbeddedRecallFormBackend::delayControlDriver() const
{
    return mDelayControl;
}

QObject* cEmbeddedRecallFormBackend::sceneNumberDriver() const
{
    return mSceneNumberControl;
}

// Only stores the text. The getter keeps its present unit until UnitChanged runs for index 1 and
// tests the address.
void cEmbeddedRecallFormBackend::setCustomIpAddress(const QString& address)
{
    mCustomIpAddress = address.trimmed();
    emit customIpAddressChanged();
}

std::string cEmbeddedRecallFormBackend::ConnectedPrefix() const
{
    // The path of an empty name is the unit's prefix: "host/", or nothing in this process.
    return mUnit.ConnectedUnitPath("");
}

void cEmbeddedRecallFormBackend::initialise()
{
    // A missing getter alone is no reason to make both again, since ReplaceGetter leaves none
    // while the custom address is invalid. The unit list is rebuilt on every call.
    if (!mIntermediate && !mGetter)
        CreateIntermediates(ConnectedPrefix());
    PopulateUnitsCombo();
}

// Both objects start on the connected unit, which is what list index 0 stands for; later choices
// replace the getter alone, as recalls are always edited on the connected unit.
void cEmbeddedRecallFormBackend::CreateIntermediates(const std::string& unitPrefix)
{
    {
        cPollLockGuard lock;
        mIntermediate.reset(new cEmbeddedPatchRecallInt(cEmbeddedPatchRecallInt::kName, *this, unitPrefix));
        mGetter.reset(new cEmbeddedPatchRecallSceneHeaderGetter(cEmbeddedPatchRecallSceneHeaderGetter::kName,
                                                                unitPrefix.c_str(), *this));
        mGetterPrefix = unitPrefix;
    }
    mIntermediate->ClearCurrentPatch(mTargetScene.load());
}

bool cEmbeddedRecallFormBackend::customAddressIsThisUnit() const
{
    return !mCustomIpAddress.isEmpty() && mCustomIpAddress == mUnit.ConnectedUnitIPAddressActual();
}

// Besides the canonical dotted form, the last byte must not be 255: an address whose value ends in
// 0xFF is refused.
bool cEmbeddedRecallFormBackend::isAddressValid(const QString& address)
{
    quint32 value = 0;
    return nAddressCheck::ParseCanonicalDottedIPv4(address, value) && (value & 0xFFu) != 0xFFu;
}

// LS_NO_LOOP and any unknown number give an empty text, so the caller can treat empty as nothing
// to show.
QString cEmbeddedRecallFormBackend::loopStatusText(int status)
{
    switch (status) {
    case nEmbeddedRecall::LS_WARNING:
        return QStringLiteral("Embedded Recall Loop Warning\n- Not All Units Could Be Reached");
    case nEmbeddedRecall::LS_LOOP_DETECTED: return QStringLiteral("Embedded Recall - Loop Detected");
    case nEmbeddedRecall::LS_ERROR: return QStringLiteral("Embedded Recall - Error searching for recall loops");
    default: return QString();
    }
}

void cEmbeddedRecallFormBackend::DeleteNetObjects()
{
    // Must come before the lock. Deleting the search joins its thread, and that thread takes the
    // poll lock itself, so joining with the lock held could wait forever.
    StopSearch();
    cPollLockGuard lock;
    mIntermediate.reset();
    mGetter.reset();
    mGetterPrefix.clear();
}

void cEmbeddedRecallFormBackend::GotNewPatch(const cScene& scene)
{
    // A copy the GUI thread owns: the shared pointer frees it even when the backend went first
    // and the queued call is dropped.
    emit GotNewPatchSignal(std::make_shared<const cScene>(scene));
}

// Replaces the whole list for each scene that arrives; a null scene just leaves it empty. Old rows
// go through deleteLater because the view may still be using them in the current event.
void cEmbeddedRecallFormBackend::GotNewPatchSlot(tSceneCopy Patch)
{
    for (cEmbeddedRecallInfo* row : mRecalls->toList())
        row->deleteLater();
    mRecalls->clear();
    if (!Patch)
        return;
    QList<cEmbeddedRecallInfo*> rows;
    for (const nEmbeddedRecall::sRecall& recall : nEmbeddedRecall::ReadRecalls(Patch->mData)) {
        if (!recall.mKnownVersion) {
            DEBUG_ERR_TRACE("Unknown Embedded Patch Recall Version");
            continue;
        }
        auto* row = new cEmbeddedRecallInfo(this);
        // The stored text is 8-bit, and Latin-1 maps each byte to one character, so no byte value
        // can fail to decode.
        row->setUnitName(QString::fromLatin1(recall.mUnit));
        // Records count scenes from zero: a stored 11 shows as "Preset 12".
        row->setSceneName(QStringLiteral("Preset %1").arg(int(recall.mTargetScene) + 1));
        row->setDelayTime(recall.mDelay);
        rows.append(row);
    }
    mRecalls->append(rows);
}

void cEmbeddedRecallFormBackend::NewSceneHeader(unsigned short scene)
{
    // Syscall thread, with the poll lock: the getter's header may be read here.
    if (scene == mTargetScene.load())
        SetAddPatchName(GetPatchNameForScene(scene));
}

// Takes a zero-based scene. Without a getter the name is made from the number, so 11 gives "Preset
// 12"; with a getter that has no header for the scene it is empty, and NewSceneHeader fills it in
// once the header arrives.
QString cEmbeddedRecallFormBackend::GetPatchNameForScene(int scene) const
{
    if (!mGetter)
        return QStringLiteral("Preset %1").arg(scene + 1);
    cPollLockGuard lock;
    const cSceneHeader* header = mGetter->GetSceneHeader(UWORD(scene));
    return header ? QString::fromUtf8(header->mName.c_str()) : QString();
}

// Called from both threads. Going through the signal keeps mSelectedSceneName a GUI thread matter.
void cEmbeddedRecallFormBackend::SetAddPatchName(const QString& name)
{
    emit SetAddPatchNameSignal(name);
}

void cEmbeddedRecallFormBackend::SetAddPatchNameSlot(QString PatchName)
{
    setSelectedSceneName(PatchName.trimmed());
}

void cEmbeddedRecallFormBackend::setSelectedSceneName(QString selectedSceneName)
{
    if (selectedSceneName == mSelectedSceneName)
        return;
    mSelectedSceneName = selectedSceneName;
    emit selectedSceneNameChanged(mSelectedSceneName);
}

void cEmbeddedRecallFormBackend::setSceneRange(unsigned short minimum, unsigned short maximum)
{
    mSceneNumberControl->setRange(minimum, maximum, false);
}

// Acts for index 0 only; other entries keep the range that was set last.
void cEmbeddedRecallFormBackend::UpdateSceneNumberRange()
{
    if (mCurrentIndex == 0)
        setSceneRange(1, NUMBER_OF_USER_SCENES);
}

// Takes a zero-based scene, unlike setTargetScene, and ignores one out of range. The list of
// recalls changes later, when the fetched scene reaches GotNewPatchSlot.
void cEmbeddedRecallFormBackend::setHostScene(int SceneNumberAsInt)
{
    if (mIntermediate && SceneNumberAsInt >= 0 && SceneNumberAsInt < NUMBER_OF_USER_SCENES)
        mIntermediate->ClearCurrentPatch(UWORD(SceneNumberAsInt));
}

// Takes the number from 1 upwards and stores it from 0, so 12 becomes 11. Numbers outside the
// range leave the target as it was. The name is refreshed at once from what the getter already
// holds.
void cEmbeddedRecallFormBackend::setTargetScene(int SceneNumberAsInt)
{
    if (SceneNumberAsInt < 1 || SceneNumberAsInt > NUMBER_OF_USER_SCENES)
        return;
    mTargetScene = UWORD(SceneNumberAsInt - 1);
    SetAddPatchName(GetPatchNameForScene(mTargetScene.load()));
}

void cEmbeddedRecallFormBackend::setCurrentIndex(int currentIndex)
{
    if (currentIndex == mCurrentIndex)
        return;
    mCurrentIndex = currentIndex;
    emit currentIndexChanged(mCurrentIndex);
}

// The index has to be set first, because UnitChanged calls UpdateSceneNumberRange, which reads
// mCurrentIndex rather than the argument.
void cEmbeddedRecallFormBackend::newUnitSelected(int Index)
{
    setCurrentIndex(Index);
    UnitChanged(Index);
}

// Points the getter at the unit of the given entry. That may finish later, after the builder falls
// idle or an address test ends, so every call takes a new generation number and a late callback
// does nothing if its own number is no longer current.
void cEmbeddedRecallFormBackend::UnitChanged(int Index)
{
    UpdateSceneNumberRange();
    const int generation = ++mUnitChangeGeneration;
    // Drops an address test still running for the earlier choice; deleting null is harmless when
    // there is none.
    delete mUnitAddressCheck.data();
    if (Index < 0 || Index >= mUnits->count())
        return;
    // The builder may still be making the connection's links; the change goes on once it is idle
    // rather than holding the GUI thread.
    if (gSystemBuilder && gSystemBuilder->IsBusy()) {
        // The deferred call enters from the top and takes a fresh generation. If the user picks
        // entry 3 and then 4 while the builder is busy, the callback for 3 finds its number
        // outdated and only the one for 4 goes on.
        nSystemBuilderIdle::WhenIdle(this, [this, Index, generation] {
            if (generation == mUnitChangeGeneration)
                UnitChanged(Index);
        });
        return;
    }
    if (Index == 0) {
        ReplaceGetter(true, ConnectedPrefix());
    } else if (Index == 1) {
        if (!isAddressValid(mCustomIpAddress)) {
            ReplaceGetter(false, std::string());
            return;
        }
        // The prefix is captured by value, so editing the address during the test cannot send the
        // getter to a unit that was not tested.
        const std::string prefix = mCustomIpAddress.toStdString() + "/";
        auto* check = new cDottedIPAddressConnectionCheck(mCustomIpAddress.toLatin1().constData(), this, mTestSettings);
        mUnitAddressCheck = check;
        connect(check, &cDottedIPAddressConnectionCheck::ConnectedSuccessSignal, this,
                [this, check, prefix, generation] {
                    // The check is still emitting its signal here, so it must be deleted later and
                    // not on the spot.
                    check->deleteLater();
                    if (generation == mUnitChangeGeneration)
                        ReplaceGetter(true, prefix);
                });
        connect(check, &cDottedIPAddressConnectionCheck::ConnectionFailureSignal, this, [this, check, generation] {
            check->deleteLater();
            // The getter of the unit chosen before stays.
            if (generation == mUnitChangeGeneration)
                mUnit.ShowMainDialog(QStringLiteral("Unable to contact unit"), false);
        });
        check->RunTest();
    } else {
        // Found units are reached by name, not by address: the path prefix is the name and a
        // slash.
        ReplaceGetter(true, mUnits->at(Index)->name().toStdString() + "/");
    }
}

// Swaps the getter under the poll lock, or just removes it when make is false. The target's name
// is then asked for again, since the same scene number means another scene on another unit.
void cEmbeddedRecallFormBackend::ReplaceGetter(bool make, const std::string& prefix)
{
    {
        cPollLockGuard lock;
        // The old getter goes before the new one is built, so that two objects with the same name
        // never exist together.
        mGetter.reset();
        mGetterPrefix.clear();
        if (make) {
            mGetter.reset(new cEmbeddedPatchRecallSceneHeaderGetter(cEmbeddedPatchRecallSceneHeaderGetter::kName,
                                                                    prefix.c_str(), *this));
            mGetterPrefix = prefix;
        }
    }
    SetAddPatchName(GetPatchNameForScene(mTargetScene.load()));
}

// The return value tells whether there is a getter. The prefix cannot, because it is also empty
// for the unit in this process.
bool cEmbeddedRecallFormBackend::GetterPrefix(std::string& prefix) const
{
    prefix = mGetterPrefix;
    return mGetter != nullptr;
}

// Matches on the unit's name or on the host part of the connected prefix, compared with both
// address and name. Empty values are skipped, so a unit in this process, which has no host, can
// match by name only.
bool cEmbeddedRecallFormBackend::IsThisUnit(const sUnit& Unit) const
{
    const QString prefix = QString::fromStdString(ConnectedPrefix());
    const QString host = prefix.endsWith(QLatin1Char('/')) ? prefix.left(prefix.size() - 1) : prefix;
    const QString name = mUnit.ConnectedUnitName();
    return (!name.isEmpty() && Unit.mName == name) ||
           (!host.isEmpty() && (host == Unit.mAddress.toString() || host == Unit.mName));
}

bool cEmbeddedRecallFormBackend::Listed(const sUnit& unit) const
{
    for (const cUnitInfo* entry : mUnits->toList())
        if (SameUnit(entry->Unit(), unit))
            return true;
    return false;
}

void cEmbeddedRecallFormBackend::AddUnit(const sUnit& unit)
{
    mUnits->append(new cUnitInfo(unit, this));
}

// Rebuilds the list from what the finder knows now. The connected unit is left out because entry 0
// already stands for it.
void cEmbeddedRecallFormBackend::PopulateUnitsCombo()
{
    for (cUnitInfo* entry : mUnits->toList())
        entry->deleteLater();
    mUnits->clear();
    AddUnit(FixedEntry(LOCAL_UNIT_ALIAS(), QString::fromLatin1(kUnitFindString)));
    AddUnit(FixedEntry(CUSTOM_IP_ALIAS(), QString()));
    if (gMultiUnitFinder)
        for (const sUnit& unit : gMultiUnitFinder->GetFoundUnitsOfFindString(QString::fromLatin1(kUnitFindString)))
            if (!Listed(unit) && !IsThisUnit(unit))
                AddUnit(unit);
    emit unitNamesChanged();
}

void cEmbeddedRecallFormBackend::UnitFound(sUnit FoundUnit)
{
    // The finder reports units of other kinds as well, so the find string must match. The Listed
    // test keeps a unit announced twice from appearing twice.
    if (Listed(FoundUnit) || IsThisUnit(FoundUnit) || FoundUnit.mFindString != QLatin1String(kUnitFindString))
        return;
    AddUnit(FoundUnit);
    emit unitNamesChanged();
}

void cEmbeddedRecallFormBackend::UnitLost(sUnit LostUnit)
{
    int lost = -1;
    const QList<cUnitInfo*> entries = mUnits->toList();
    // Starts at 2 so that the two fixed entries can never be removed.
    for (int i = 2; i < entries.size(); ++i)
        if (SameUnit(entries[i]->Unit(), LostUnit))
            lost = i;
    if (lost < 0)
        return;
    // When the chosen unit is the one lost, the choice falls back to entry 0 and the getter moves
    // to the connected unit before the entry disappears.
    if (lost == mCurrentIndex) {
        setCurrentIndex(0);
        UnitChanged(0);
    }
    QList<cUnitInfo*> kept = entries;
    kept.removeAt(lost);
    mUnits->clear();
    mUnits->append(kept);
    entries[lost]->deleteLater();
    // Entries after the removed one move up: with 5 chosen and 3 lost, the same unit is now at 4.
    // Only the index changes, so UnitChanged is not called and the getter stays.
    if (mCurrentIndex > lost)
        setCurrentIndex(mCurrentIndex - 1);
    emit unitNamesChanged();
}

bool cEmbeddedRecallFormBackend::unitNameConflict(QString UnitName) const
{
    return UnitName == mUnit.ConnectedUnitName();
}

void cEmbeddedRecallFormBackend::storeEmbeddedRecall(int HostSceneNumberAsInt, QString UnitName)
{
    // The record needs an address that can be reached, not the list's label. The local alias is
    // passed on as it is, and the intermediate translates it.
    if (UnitName == CUSTOM_IP_ALIAS())
        UnitName = mCustomIpAddress;
    if (!mIntermediate)
        return;
    cPollLockGuard lock;
    mIntermediate->storeEmbeddedRecall(HostSceneNumberAsInt, UnitName,
                                       UWORD(mSceneNumberControl->GetNetworkValue() - 1),
                                       mDelayControl->GetNetworkValue());
}

// Queues the removal and leaves the list alone. The row goes when the fetch that follows the
// removal delivers the scene again.
void cEmbeddedRecallFormBackend::deleteEmbeddedRecall(int HostSceneNumberAsInt, int Index)
{
    if (Index < 0 || !mIntermediate)
        return;
    cPollLockGuard lock;
    mIntermediate->DeleteEmbeddedPatchRecall(HostSceneNumberAsInt, Index);
}

// Returns false, starting nothing, while a search is running. Otherwise it returns true and the
// outcome comes through loopSearchFinished, for a custom address only after a connection test.
bool cEmbeddedRecallFormBackend::checkForLoops(int HostSceneNumberAsInt, QString UnitName)
{
    if (loopSearchRunning())
        return false;
    // Kept in a member because StartSearch may run much later, when the address test has
    // succeeded.
    mSearchHostScene = HostSceneNumberAsInt;
    if (UnitName == LOCAL_UNIT_ALIAS()) {
        StartSearch(ConnectedPrefix());
    } else if (UnitName == CUSTOM_IP_ALIAS()) {
        const std::string prefix = mCustomIpAddress.toStdString() + "/";
        mSearchAddressCheck =
            new cDottedIPAddressConnectionCheck(mCustomIpAddress.toLatin1().constData(), this, mTestSettings);
        connect(mSearchAddressCheck, &cDottedIPAddressConnectionCheck::ConnectedSuccessSignal, this, [this, prefix] {
            mSearchAddressCheck->deleteLater();
            mSearchAddressCheck = nullptr;
            StartSearch(prefix);
        });
        connect(mSearchAddressCheck, &cDottedIPAddressConnectionCheck::ConnectionFailureSignal, this, [this] {
            mSearchAddressCheck->deleteLater();
            mSearchAddressCheck = nullptr;
            // An address that does not answer counts as a unit that could not be reached. No
            // search exists yet at this point, and deleting the null pointer does nothing.
            SearchFinished(nEmbeddedRecall::LS_WARNING);
        });
        emit loopSearchRunningChanged();
        mSearchAddressCheck->RunTest();
    } else {
        StartSearch(UnitName.toStdString() + "/");
    }
    return true;
}

void cEmbeddedRecallFormBackend::StartSearch(const std::string& targetPrefix)
{
    const UWORD target = UWORD(mSceneNumberControl->GetNetworkValue() - 1);
    mSearch = new nEmbeddedRecall::cLoopSearch(ConnectedPrefix(), UWORD(mSearchHostScene), targetPrefix, target);
    // Finished is emitted on the search's own thread, and SearchFinished deletes the search, which
    // joins that thread. The queued connection moves this to the GUI thread; a direct call would
    // make the thread wait for itself. Connecting before Start means even a very short search is
    // heard.
    connect(mSearch, &nEmbeddedRecall::cLoopSearch::Finished, this, &cEmbeddedRecallFormBackend::SearchFinished,
            Qt::QueuedConnection);
    emit loopSearchRunningChanged();
    mSearch->Start();
}

void cEmbeddedRecallFormBackend::SearchFinished(int status)
{
    // The search's thread has ended or is ending: its destructor joins it.
    delete mSearch;
    // Cleared before the signals go out, so a listener that starts another search at once does not
    // find the old one.
    mSearch = nullptr;
    emit loopSearchRunningChanged();
    emit loopSearchFinished(status);
}

// Ends the search without a result: neither loopSearchRunningChanged nor loopSearchFinished is
// emitted here. The delete blocks until the thread has stopped, so the caller must not hold the
// poll lock.
void cEmbeddedRecallFormBackend::StopSearch()
{
    if (mSearch) {
        delete mSearch;
        mSearch = nullptr;
    }
}
