/*
 * Holds a surface's settings in flat arrays, one row per layer, and keeps them consistent while
 * edits and incoming messages cross. An edit goes through Replace, which stores it, packs it and
 * counts the message for its parameter; when that message comes back, StoreFromMessage counts it
 * off and ignores it if a later edit is still on its way. Entries exist only once Reshape has set
 * the counts. The public operations take the mutex themselves, while the private helpers expect it
 * to be held already.
 */
#include "SystemManager/IPController/IPCSettingTables.h"

#include "VNNet/Core/VNNetMessage.h"

int cIPCSettingTables::sShape::Count(eTable table) const
{
    switch (table) {
    case kPress:
    case kRelease: return mKeys;
    case kLED: return mLEDs;
    case kRotary: return mRotaries;
    }
    return 0;
}

bool cIPCSettingTables::sShape::Exists(eTable table, int layer, int number) const
{
    return layer >= 0 && layer < mLayers && number >= 0 && number < Count(table);
}

UWORD cIPCSettingTables::sShape::Method(eTable table, int layer, int number) const
{
    // No range check here: a number past the count would give a parameter of the next layer. With
    // base 100 and 5 keys, layer 1 key 2 gives 100 + 1 * 5 + 2 = 107.
    return UWORD(mBase[table] + layer * Count(table) + number);
}

bool cIPCSettingTables::sShape::Locate(int method, eTable& table, int& layer, int& number) const
{
    for (eTable candidate : {kPress, kRelease, kLED, kRotary}) {
        const int count = Count(candidate);
        const int base = mBase[candidate];
        // A table without a base or entries matches nothing, and skipping it also keeps a zero
        // count out of the division below. With base 100, 2 layers and 5 keys the table spans 100
        // to 109, so 107 gives layer 1, number 2, and 110 is left to the next table.
        if (base == 0 || count <= 0 || method < base || method >= base + mLayers * count)
            continue;
        table = candidate;
        layer = (method - base) / count;
        number = (method - base) % count;
        return true;
    }
    return false;
}

void cIPCSettingTables::Reshape(const sShape& shape)
{
    // A rotary nobody has set: function 0 over the full range.
    const cIPCtlrContinuousControllerSetting blank(cIPCtlrContinuousControllerSetting::UNUSED, 0, 0, 0, 0xFFFF, false,
                                                   0, false, false);
    // Shape and tables change under one lock, since Index works from mShape and would reach
    // outside arrays sized for another shape.
    std::lock_guard<std::mutex> lock(mMutex);
    mShape = shape;
    mPress.assign(size_t(shape.mLayers * shape.mKeys), cSoftControlSetting());
    mRelease.assign(size_t(shape.mLayers * shape.mKeys), cSoftControlSetting());
    mLED.assign(size_t(shape.mLayers * shape.mLEDs), cSoftControlSetting());
    mRotary.assign(size_t(shape.mLayers * shape.mRotaries), blank);
    // The count of messages in flight stays: they still arrive, each counted off as it lands.
}

cIPCSettingTables::sShape cIPCSettingTables::Shape() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mShape;
}

std::vector<cSoftControlSetting>& cIPCSettingTables::SoftTable(eTable table)
{
    // kRotary would fall through to the LED table here, so callers turn it away or handle it
    // first.
    return table == kPress ? mPress : table == kRelease ? mRelease : mLED;
}

const std::vector<cSoftControlSetting>& cIPCSettingTables::SoftTable(eTable table) const
{
    return table == kPress ? mPress : table == kRelease ? mRelease : mLED;
}

size_t cIPCSettingTables::Index(eTable table, int layer, int number) const
{
    return size_t(layer * mShape.Count(table) + number);
}

bool cIPCSettingTables::Superseded(UWORD method, bool fromOwner)
{
    // Messages from the unit are not counted, so they neither use up a count nor are held back by
    // one.
    if (!fromOwner)
        return false;
    const auto inFlight = mInFlight.find(method);
    if (inFlight == mInFlight.end())
        return false;
    // Two quick edits of one key leave a count of 2: the first message brings it to 1 and is
    // ignored, the second brings it to 0, drops the entry and is stored.
    if (--inFlight->second > 0)
        return true;
    mInFlight.erase(inFlight);
    return false;
}

cIPCSettingTables::eResult cIPCSettingTables::Replace(eTable table, int layer, int number,
                                                      const cSoftControlSetting& setting, cVNNetMessage& packed,
                                                      cSoftControlSetting* previous)
{
    if (table == kRotary)
        return kNoSuchNumber;
    std::lock_guard<std::mutex> lock(mMutex);
    if (number < 0 || number >= mShape.Count(table))
        return kNoSuchNumber;
    if (layer < 0 || layer >= mShape.mLayers)
        return kNoSuchLayer;
    cSoftControlSetting& stored = SoftTable(table)[Index(table, layer, number)];
    if (previous)
        *previous = stored;
    // An equal setting leaves packed as it was and adds no count, so nothing waits for a message
    // that is not sent.
    if (stored == setting)
        return kUnchanged;
    stored = setting;
    stored.SetLengthAndPackMessage(packed);
    ++mInFlight[mShape.Method(table, layer, number)];
    return kStored;
}

cIPCSettingTables::eResult cIPCSettingTables::Replace(int layer, int rotary,
                                                      const cIPCtlrContinuousControllerSetting& setting,
                                                      cVNNetMessage& packed)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (rotary < 0 || rotary >= mShape.mRotaries)
        return kNoSuchNumber;
    if (layer < 0 || layer >= mShape.mLayers)
        return kNoSuchLayer;
    cIPCtlrContinuousControllerSetting& stored = mRotary[Index(kRotary, layer, rotary)];
    if (stored == setting)
        return kUnchanged;
    stored = setting;
    stored.SetLengthAndPackMessage(packed);
    ++mInFlight[mShape.Method(kRotary, layer, rotary)];
    return kStored;
}

cIPCSettingTables::eResult cIPCSettingTables::StoreFromMessage(eTable table, int layer, int number,
                                                               const cVNNetMessage& message, bool fromOwner)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Runs ahead of the range checks: a message for an entry that a Reshape has removed must still
    // be counted off, or the leftover count would hold back a later message of the same parameter.
    if (Superseded(message.GetMethod(), fromOwner))
        return kSuperseded;
    if (layer < 0 || layer >= mShape.mLayers)
        return kNoSuchLayer;
    if (number < 0 || number >= mShape.Count(table))
        return kNoSuchNumber;
    // Read into a copy: a record cut short leaves the stored setting as it was.
    int position = 0;
    if (table == kRotary) {
        cIPCtlrContinuousControllerSetting setting;
        if (!setting.FromMessage(message, position))
            return kUnreadable;
        mRotary[Index(table, layer, number)] = setting;
        return kStored;
    }
    cSoftControlSetting setting;
    if (!setting.FromMessage(message, position, true))
        return kUnreadable;
    SoftTable(table)[Index(table, layer, number)] = setting;
    return kStored;
}

bool cIPCSettingTables::Copy(eTable table, int layer, int number, cSoftControlSetting& setting) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (table == kRotary || !mShape.Exists(table, layer, number))
        return false;
    setting = SoftTable(table)[Index(table, layer, number)];
    return true;
}

bool cIPCSettingTables::Copy(int layer, int rotary, cIPCtlrContinuousControllerSetting& setting) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mShape.Exists(kRotary, layer, rotary))
        return false;
    setting = mRotary[Index(kRotary, layer, rotary)];
    return true;
}

bool cIPCSettingTables::Overwrite(eTable table, int layer, int number, const cSoftControlSetting& setting)
{
    // Nothing is packed or counted here, so the last own message still in flight for this entry
    // replaces the setting when it arrives.
    std::lock_guard<std::mutex> lock(mMutex);
    if (table == kRotary || !mShape.Exists(table, layer, number))
        return false;
    SoftTable(table)[Index(table, layer, number)] = setting;
    return true;
}

bool cIPCSettingTables::Overwrite(int layer, int rotary, const cIPCtlrContinuousControllerSetting& setting)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mShape.Exists(kRotary, layer, rotary))
        return false;
    mRotary[Index(kRotary, layer, rotary)] = setting;
    return true;
}
