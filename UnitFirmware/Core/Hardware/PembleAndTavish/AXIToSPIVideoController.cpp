/*
 * Copies changed parts of a picture into a mapped frame buffer and tells the screen controller
 * which rectangle changed. UpdateScreen checks the image, clips the rectangle and writes the
 * pixels, then PostRectangle hands the edges over through one of two request slots. The
 * constructor prepares the buffer before enabling the controller, and the destructor disables it
 * before unmapping.
 */
#include "UnitFirmware/Core/Hardware/PembleAndTavish/AXIToSPIVideoController.h"

#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/QT/SyscallThread.h"

cAXIToSPIVideoController::cAXIToSPIVideoController(cLinuxMemoryMapper& mapper)
    : mMapper(mapper)
{
    mRegisterMapping = mMapper.MapMemory(kRegisterBase, kRegisterLength);
    mFrameBufferMapping = mMapper.MapMemory(kFrameBufferBlock, kFrameBufferBlockLength);
    mRegisters = mMapper.Locate<volatile ULONGLONG>(mRegisterMapping, kRegisterBase);
    // The frame buffer starts 0x200 bytes into its block.
    if (volatile UBYTE* block = mMapper.Locate<volatile UBYTE>(mFrameBufferMapping, kFrameBufferBlock))
        mFrameBuffer = reinterpret_cast<volatile ULONG*>(block + (kFrameBufferAddress - kFrameBufferBlock));
    if (mFrameBuffer != nullptr) {
        // Rows are 256 words apart but only 160 are visible, so pixel (0, 1) is word 256 and the
        // rest of each row is left untouched.
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                mFrameBuffer[y * kWordsPerRow + x] = 0;
    }
    if (mRegisters != nullptr) {
        mRegisters[SLOT_FRAME_BUFFER_ADDRESS] = kFrameBufferAddress;
        mRegisters[SLOT_FRAME_BUFFER_ADDRESS_2] = kFrameBufferAddress;
        mRegisters[SLOT_ENABLE] = 1;
    }
}

cAXIToSPIVideoController::~cAXIToSPIVideoController()
{
    if (mRegisters != nullptr)
        mRegisters[SLOT_ENABLE] = 0;
    if (mRegisterMapping != nullptr)
        mMapper.UnMapMemory(mRegisterMapping, kRegisterBase, kRegisterLength);
    if (mFrameBufferMapping != nullptr)
        mMapper.UnMapMemory(mFrameBufferMapping, kFrameBufferBlock, kFrameBufferBlockLength);
}

void cAXIToSPIVideoController::UpdateScreen(const sARGBImageView& image, QRect rect)
{
    if (mRegisters == nullptr || mFrameBuffer == nullptr)
        return;
    // A line may be longer than the screen's width but not shorter, or the copy would read into
    // the next line.
    if (image.mWidth != kScreenWidth || image.mHeight != kScreenHeight || image.mPixels == nullptr ||
        image.mWordsPerLine < kScreenWidth) {
        DEBUG_ERR_TRACE("Image is the wrong size (%d, %d)", image.mWidth, image.mHeight);
        return;
    }
    // A rectangle reaching past the screen would read past the image and write past the rows.
    rect = rect.intersected(QRect(0, 0, kScreenWidth, kScreenHeight));
    if (rect.isEmpty())
        return;
    // QRect's right and bottom are inclusive, hence <=. Pixel (10, 20) lands in word 20 * 256 + 10
    // = 5130.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            mFrameBuffer[y * kWordsPerRow + x] = image.mPixels[y * image.mWordsPerLine + x];
    // Posted after the copy, so that the request refers to pixels already written.
    PostRectangle(rect);
}

void cAXIToSPIVideoController::PostRectangle(const QRect& rect)
{
    int slot = SLOT_REQUEST_A_RECT;
    int pending = SLOT_REQUEST_A_PENDING;
    // Slot B is taken only when A is pending and B is free. With both pending, the wait is for A;
    // with A free, the loop below ends at once.
    if (mRegisters[SLOT_REQUEST_A_PENDING] != 0 && mRegisters[SLOT_REQUEST_B_PENDING] == 0) {
        slot = SLOT_REQUEST_B_RECT;
        pending = SLOT_REQUEST_B_PENDING;
    } else {
        while (mRegisters[SLOT_REQUEST_A_PENDING] != 0)
            Wait(1);
    }
    mRegisters[slot + 0] = ULONGLONG(rect.left());
    mRegisters[slot + 1] = ULONGLONG(rect.right());
    mRegisters[slot + 2] = ULONGLONG(rect.top());
    mRegisters[slot + 3] = ULONGLONG(rect.bottom());
    // Set last, since it marks the four edges as ready to be read.
    mRegisters[pending] = 1;
}
