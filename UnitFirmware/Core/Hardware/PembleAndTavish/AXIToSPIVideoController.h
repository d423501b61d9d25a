#pragma once

#include "UnitFirmware/Core/Hardware/HardwareTypes.h"

#include <QtCore/QRect>

class cLinuxMemoryMapper;

/// A read-only view of a 32-bit ARGB picture (the scan lines of a QImage in ARGB32 or RGB32),
/// so that the screen driver needs no Qt GUI module.
struct sARGBImageView
{
    const ULONG* mPixels = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    int mWordsPerLine = 0;
};

/// The front-panel screen's frame-buffer controller of the 32- and 16-channel units: pixels go
/// into a mapped frame buffer and changed rectangles are posted to two request slots. Owned by
/// the unit root; called by the front-panel screens on the unit thread. Without a mapping every
/// update is dropped.
class cAXIToSPIVideoController
{
public:
    static constexpr int kScreenWidth = 160;
    static constexpr int kScreenHeight = 128;
    static constexpr int kWordsPerRow = 256;
    static constexpr ULONG kRegisterBase = 0x80140000;
    static constexpr ULONG kRegisterLength = 104;
    static constexpr ULONG kFrameBufferBlock = 0x20400000;
    static constexpr ULONG kFrameBufferAddress = 0x20400200;
    /// Covers the frame buffer's last row: the block's 0x20000 bytes end inside it.
    static constexpr ULONG kFrameBufferBlockLength =
        (kFrameBufferAddress - kFrameBufferBlock) + ULONG(kScreenHeight) * kWordsPerRow * 4;

    // 64-bit register slots.
    enum eSlot
    {
        SLOT_ENABLE = 0,
        SLOT_REQUEST_A_PENDING = 1,
        SLOT_REQUEST_B_PENDING = 2,
        SLOT_FRAME_BUFFER_ADDRESS = 3,
        SLOT_REQUEST_A_RECT = 4, // left, right, top, bottom
        SLOT_REQUEST_B_RECT = 8, // left, right, top, bottom
        SLOT_FRAME_BUFFER_ADDRESS_2 = 12
    };

    /// Clears the visible frame buffer, gives the controller its address and enables it.
    explicit cAXIToSPIVideoController(cLinuxMemoryMapper& mapper);
    /// Disables the controller.
    ~cAXIToSPIVideoController();
    cAXIToSPIVideoController(const cAXIToSPIVideoController&) = delete;
    cAXIToSPIVideoController& operator=(const cAXIToSPIVideoController&) = delete;

    /// Copies rect (inclusive edges, clipped to the screen) of a 160 x 128 image into the frame
    /// buffer and posts it; reports and drops an image of another size. May wait for a free slot.
    void UpdateScreen(const sARGBImageView& image, QRect rect);

private:
    void PostRectangle(const QRect& rect);

    cLinuxMemoryMapper& mMapper;
    void* mRegisterMapping = nullptr;
    void* mFrameBufferMapping = nullptr;
    volatile ULONGLONG* mRegisters = nullptr;
    volatile ULONG* mFrameBuffer = nullptr;
};
