/*
 * Runs two FPGA loaders one after the other over the same SPI master and turns their outcome into
 * mResult. Each loader has its own image, chip select and status masks, and the second is built
 * only if the first succeeded.
 */
#include "UnitFirmware/Core/Hardware/Orvel/MainframeFPGAProgramming.h"

#include "UnitFirmware/Core/Hardware/FPGALoader.h"
#include "VNNet/Core/DebugTrace.h"

namespace {
constexpr UBYTE kCommand = 0;
constexpr UBYTE kIdle = 0xFF;
constexpr UWORD kPortClockKHz = 3000;
} // namespace

const std::vector<UBYTE>& cMainframeFPGAProgramming::mMainframeFPGAImage()
{
    // Built on the first call and kept until the program ends, so the data pointer handed to the
    // loader stays valid.
    static const std::vector<UBYTE> image(kMainframeFPGAImageLength, 0xFF);
    return image;
}

const std::vector<UBYTE>& cMainframeFPGAProgramming::mVKFPGAImage()
{
    static const std::vector<UBYTE> image(kVKFPGAImageLength, 0xFF);
    return image;
}

cMainframeFPGAProgramming::cMainframeFPGAProgramming(cSPIMasterBase* spiMaster)
{
    mResult = RESULT_OK;
    const std::vector<UBYTE>& mix = mMainframeFPGAImage();
    cFPGALoader mixLoader(spiMaster, SPI_CS_3, mix.data(), ULONG(mix.size()), SPI_CS_1, SPI_CS_2, 1, 2,
                          MAINFRAME_PROG_MASK, MAINFRAME_INIT_MASK, MAINFRAME_DONE_MASK, kCommand, 32000, kPortClockKHz,
                          kIdle);
    // The loader has finished its work once constructed, so success can be read at once. Returning
    // here leaves the second FPGA untouched.
    if (!mixLoader.GetSuccess()) {
        DEBUG_ERR_TRACE("Mix FPGA Programming failed");
        mResult = RESULT_MIX_FPGA_FAILED;
        return;
    }
    const std::vector<UBYTE>& vk = mVKFPGAImage();
    cFPGALoader vkLoader(spiMaster, SPI_CS_4, vk.data(), ULONG(vk.size()), SPI_CS_1, SPI_CS_2, 1, 2, VK_PROG_MASK,
                         VK_INIT_MASK, VK_DONE_MASK, kCommand, 16000, kPortClockKHz, kIdle);
    if (!vkLoader.GetSuccess()) {
        DEBUG_ERR_TRACE("VK FPGA Programming failed");
        mResult = RESULT_VK_FPGA_FAILED;
    }
}
