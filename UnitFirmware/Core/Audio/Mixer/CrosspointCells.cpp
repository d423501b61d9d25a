/*
 * Holds a crosspoint mixer's gains, mutes and on flags as one array per row in battery-backed
 * memory, and converts single crosspoints to status and message bytes. Allocate must run before
 * anything touches a crosspoint, because the row pointers are null until then. Rows and columns
 * are not range-checked, so callers keep them within the allocated size.
 */
#include "UnitFirmware/Core/Audio/Mixer/CrosspointCells.h"

#include "Common/Qt/NonVolatileStorageManager.h"
#include "AES-Standards/Convert.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNNetMessage.h"

void cCrosspointCells::Allocate(cNonVolatileStorageManager& storage, int rows, int columns, UWORD startSentinel,
                                UWORD endSentinel, const char* name)
{
    mStartSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // The order of these requests is the stored layout, and rows may not exceed kMaxRows, the
    // length of the pointer arrays.
    for (int r = 0; r < rows; ++r) {
        mGains[r] = static_cast<sGainXFade*>(storage.AllocateBBSRAM(sizeof(sGainXFade) * columns));
        mMutes[r] = static_cast<UBYTE*>(storage.AllocateBBSRAM(columns));
        mOns[r] = static_cast<UBYTE*>(storage.AllocateBBSRAM(columns));
    }
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mStartSentinel, startSentinel, mEndSentinel, endSentinel, name)) {
        // The cells are cleared before the sentinels are written, so an interrupted reset is
        // repeated at the next start.
        Reset(rows, columns);
        if (mStartSentinel && mEndSentinel) {
            *mStartSentinel = startSentinel;
            *mEndSentinel = endSentinel;
        }
    }
}

void cCrosspointCells::Reset(int rows, int columns)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            mGains[r][c] = sGainXFade{kOff, kOff, 0, 0};
            mMutes[r][c] = 0;
            mOns[r][c] = 0;
        }
}

void cCrosspointCells::Copy(int fromRow, int fromColumn, int toRow, int toColumn)
{
    // The whole record is copied, step and target included, so a running fade carries on alike in
    // both.
    mGains[toRow][toColumn] = mGains[fromRow][fromColumn];
    mMutes[toRow][toColumn] = mMutes[fromRow][fromColumn];
    mOns[toRow][toColumn] = mOns[fromRow][fromColumn];
}

bool cCrosspointCells::Follow(int row, int column, int partnerRow, int partnerColumn, bool fade)
{
    const sGainXFade& record = mGains[row][column];
    sGainXFade& partner = mGains[partnerRow][partnerColumn];
    // The time goes first, because SetGain uses the partner's own time to choose between a jump
    // and a fade.
    partner.mXFadeTime = record.mXFadeTime;
    const bool fades = partner.mTargetGain != record.mTargetGain && partner.SetGain(record.mTargetGain, fade);
    mMutes[partnerRow][partnerColumn] = mMutes[row][column];
    mOns[partnerRow][partnerColumn] = mOns[row][column];
    return fades;
}

UBYTE* cCrosspointCells::WriteRecord(UBYTE* out, int row, int column) const
{
    const sGainXFade& record = mGains[row][column];
    // The current gain is written, not the target, so a status taken during a fade holds the gain
    // reached so far. A gain of -256 becomes the bytes FF 00.
    const UWORD gain = UWORD(record.mCurrentGain);
    *out++ = UBYTE(gain >> 8);
    *out++ = UBYTE(gain);
    *out++ = UBYTE(record.mXFadeTime >> 8);
    *out++ = UBYTE(record.mXFadeTime);
    *out++ = mMutes[row][column] ? 1 : 0;
    *out++ = mOns[row][column] ? 1 : 0;
    return out;
}

void cCrosspointCells::AppendField(cVNNetMessage& message, int field, int row, int column) const
{
    switch (field) {
    case 1: message.AppendDataBufferUWORD(GainToUWORD(mGains[row][column].mCurrentGain)); break;
    case 2: message.AppendDataBufferUWORD(mGains[row][column].mXFadeTime); break;
    case 3: message.AppendDataBufferUBYTE(mMutes[row][column] ? 1 : 0); break;
    default: message.AppendDataBufferUBYTE(mOns[row][column] ? 1 : 0); break;
    }
}

bool cCrosspointCells::PassDue()
{
    // The divider starts at 4, so three calls return false and the fourth returns true.
    if (--mTickDivider != 0)
        return false;
    mTickDivider = kTicksPerPass;
    return true;
}

bool cCrosspointCells::ReadStatusHeader(const cVNNetMessage& status, int versionOneCount, int& count, int& offset)
{
    const int length = status.GetLength();
    // An empty status counts as version 0 and is refused below.
    const UBYTE version = length > 0 ? status.GetDataBufferUBYTE(0) : 0;
    count = versionOneCount;
    offset = 1;
    if (version == 2) {
        count = status.GetDataBufferUBYTE(1);
        offset = 2;
    } else if (version != 1) {
        DEBUG_ERR_TRACE("Mismatch version numbers");
        return false;
    }
    return true;
}
