#pragma once

#include "Common/IPControllers/IPCtlrContinuousControllerSetting.h"
#include "Common/SoftControls/SoftControlSetting.h"
#include "VNNet/Core/VNTypes.h"

#include <mutex>
#include <unordered_map>
#include <vector>

class cVNNetMessage;

/// The settings of one control surface as the editor mirrors them: per layer every key's press and
/// release setting, every LED's and every rotary's, with the counts of the surface and the
/// parameter that addresses each entry. Owned by the unit manager (cIPCUnitManager). Shared by the
/// GUI thread (the page, the setting backends) and the Syscall thread (the unit's messages): every
/// operation takes the one mutex, which is the innermost lock (nothing else is taken under it, no
/// signal is emitted under it), so a reader only ever sees whole settings. Any thread.
class cIPCSettingTables
{
public:
    /// The four tables; the value is also the index into sShape::mBase.
    enum eTable
    {
        kPress = 0,
        kRelease = 1,
        kLED = 2,
        kRotary = 3,
    };
    static constexpr int kTables = 4;

    /// The counts of a surface and the first parameter of each table (0: the surface has none).
    struct sShape
    {
        int mLayers = 0;
        int mKeys = 0;
        int mLEDs = 0;
        int mRotaries = 0;
        UWORD mBase[kTables] = {};

        /// The entries a layer has in the table: keys for press and release, LEDs, rotaries.
        int Count(eTable table) const;
        bool Exists(eTable table, int layer, int number) const;
        /// The parameter of an entry: base + layer × count + number.
        UWORD Method(eTable table, int layer, int number) const;
        /// The table, layer and number a parameter addresses, tried in the order press, release,
        /// LED, rotary; false when it addresses none.
        bool Locate(int method, eTable& table, int& layer, int& number) const;
    };

    /// What a store did. The refusals name the check that failed first (the number, then the
    /// layer for the editor's writes; the layer, then the number for the unit's messages).
    enum eResult
    {
        kStored,
        kUnchanged,
        kNoSuchLayer,
        kNoSuchNumber,
        /// The record in the message is cut short or malformed; the entry keeps its setting.
        kUnreadable,
        /// A message the owner sent itself, already in the table and since replaced there by a
        /// later one of the same parameter that is still on its way: the table keeps the later.
        kSuperseded,
    };

    cIPCSettingTables() = default;
    cIPCSettingTables(const cIPCSettingTables&) = delete;
    cIPCSettingTables& operator=(const cIPCSettingTables&) = delete;

    /// Every table rebuilt for shape, each entry at its default: Unused for the soft controls,
    /// function 0 over the full range for the rotaries.
    void Reshape(const sShape& shape);
    sShape Shape() const;

    /// The editor's write (press, release or LED table): stores setting when it differs from the
    /// entry, packs it into packed for Shape().Method(...) and counts one message to the owner
    /// itself in flight, in one critical section (an earlier edit's message handled between the
    /// store and the count would put the older setting back). previous receives the setting the
    /// entry held (also when equal). The number is checked before the layer.
    eResult Replace(eTable table, int layer, int number, const cSoftControlSetting& setting, cVNNetMessage& packed,
                    cSoftControlSetting* previous = nullptr);
    eResult Replace(int layer, int rotary, const cIPCtlrContinuousControllerSetting& setting, cVNNetMessage& packed);

    /// The unit's (or the owner's own) message for an entry: the record at position 0 read into the
    /// entry. fromOwner: the owner sent it itself (see kSuperseded), which counts it as arrived.
    eResult StoreFromMessage(eTable table, int layer, int number, const cVNNetMessage& message, bool fromOwner);

    /// Copies an entry; false (and setting untouched) when it does not exist.
    bool Copy(eTable table, int layer, int number, cSoftControlSetting& setting) const;
    bool Copy(int layer, int rotary, cIPCtlrContinuousControllerSetting& setting) const;
    /// Overwrites an entry without a message; false when it does not exist.
    bool Overwrite(eTable table, int layer, int number, const cSoftControlSetting& setting);
    bool Overwrite(int layer, int rotary, const cIPCtlrContinuousControllerSetting& setting);

private:
    // Mutex held.
    std::vector<cSoftControlSetting>& SoftTable(eTable table);
    const std::vector<cSoftControlSetting>& SoftTable(eTable table) const;
    size_t Index(eTable table, int layer, int number) const;
    /// The check of StoreFromMessage: counts an owner's message as arrived and says whether a later
    /// one of the same parameter is still on its way.
    bool Superseded(UWORD method, bool fromOwner);

    mutable std::mutex mMutex;
    sShape mShape;
    std::vector<cSoftControlSetting> mPress;
    std::vector<cSoftControlSetting> mRelease;
    std::vector<cSoftControlSetting> mLED;
    std::vector<cIPCtlrContinuousControllerSetting> mRotary;
    /// Messages to the owner itself not yet handled, by parameter: the table holds the newest.
    std::unordered_map<UWORD, int> mInFlight;
};
