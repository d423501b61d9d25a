#pragma once

#include "VNNet/Core/VNTypes.h"

#include <vector>

class cSPIMasterBase;

/// Configures the 64-channel unit's mix FPGA, then its expander-port FPGA, in its constructor;
/// the owner reads mResult right after. Made by the unit root for that one step, on the thread
/// that builds the unit.
class cMainframeFPGAProgramming
{
public:
    static constexpr ULONG kMainframeFPGAImageLength = 6692572;
    static constexpr ULONG kVKFPGAImageLength = 464476;
    static constexpr UBYTE MAINFRAME_PROG_MASK = 0x01;
    static constexpr UBYTE MAINFRAME_INIT_MASK = 0x01;
    static constexpr UBYTE MAINFRAME_DONE_MASK = 0x02;
    static constexpr UBYTE VK_PROG_MASK = 0x02;
    static constexpr UBYTE VK_INIT_MASK = 0x04;
    static constexpr UBYTE VK_DONE_MASK = 0x08;

    /// 0 both configured, 2 the mix FPGA failed (the expander FPGA is then left alone), 3 the
    /// expander FPGA failed.
    enum eResult : SLONG
    {
        RESULT_OK = 0,
        RESULT_MIX_FPGA_FAILED = 2,
        RESULT_VK_FPGA_FAILED = 3
    };

    explicit cMainframeFPGAProgramming(cSPIMasterBase* spiMaster);

    /// The bit-streams the unit carries. The hardware's own images are not part of this build:
    /// blank images of the boards' sizes stand in for them, made when first asked for.
    static const std::vector<UBYTE>& mMainframeFPGAImage();
    static const std::vector<UBYTE>& mVKFPGAImage();

    SLONG mResult = RESULT_OK;
};
