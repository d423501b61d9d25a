#include "UnitFirmware/Core/Audio/AudioStartUpConstants.h"

#include "UnitFirmware/Core/Audio/Blocks/GraphicEQConsts.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Audio/Metering/MeterTodBLookup.h"

namespace nAudioStartUpConstants {

const sMicPreLookupEntry kMicPreLookupTableA[kMicPreLookupEntries] = {
    {0, 0},      {0, 0},      {0, 0},      {0, 0},      {0, 0},     {0, -512},  {0, -256},   {0x1240, 0}, {0x40, 0},
    {0x800, 0},  {0x840, 0},  {0x1020, 0}, {0x1020, 0}, {0x20, 0},  {0x820, 0}, {0x4C0, 0},  {0x440, 0},  {0x1260, 0},
    {0x60, 0},   {0x860, 0},  {0xC80, 0},  {0xC40, 0},  {0xC20, 0}, {0x6C0, 0}, {0x640, 0},  {0x620, 0},  {0x1A10, 0},
    {0x810, 0},  {0x410, 0},  {0xC10, 0},  {0x610, 0},  {0x610, 0}, {0x850, 0}, {0x260, 0},  {0xC50, 0},  {0x210, 0},
    {0xA10, 0},  {0xA10, 0},  {0x250, 0},  {0x830, 0},  {0x630, 0}, {0x230, 0}, {0x230, 0},  {0xA30, 0},  {0xEB0, 0},
    {0xC70, 0},  {0x270, 0},  {0xA70, 0},  {0xE30, 0},  {0xE30, 0}, {0xE70, 0}, {0x9080, 0}, {0x8450, 0}, {0x8C30, 0},
    {0x8A30, 0}, {0x8A70, 0}, {0x1228, 0}, {0x1238, 0}, {0x478, 0}, {0xE38, 0}, {0x82A8, 0},
};

const sMicPreLookupEntry kMicPreLookupTableB[kMicPreLookupEntries] = {
    {136, -256}, {136, 0},   {136, 256},  {136, 512},  {136, 768},  {72, -691},  {72, -435},  {72, -179}, {72, 76},
    {64, -128},  {64, 102},  {68, -76},   {40, -153},  {32, -179},  {36, -230},  {130, 0},    {2, -25},   {66, 0},
    {104, 0},    {34, -25},  {100, 153},  {134, 0},    {70, 0},     {38, -25},   {131, 0},    {35, -128}, {24, -153},
    {20, -25},   {18, -128}, {18, 128},   {22, 0},     {19, -25},   {129, -25},  {33, 51},    {97, 128},  {69, 25},
    {17, 76},    {88, -25},  {86, -76},   {48, -51},   {54, 0},     {81, 0},     {49, -51},   {53, -51},  {53, 204},
    {112, 0},    {23, 0},    {113, 51},   {87, 0},     {55, 102},   {55, 358},   {119, -25},  {119, 230}, {119, 486},
    {119, 742},  {119, 998}, {119, 1254}, {119, 1510}, {119, 1766}, {119, 2022}, {119, 2278},
};

void Build()
{
    // In start-up order. The expander-link threshold and the two mic-pre tables come first and
    // are constant data.
    (void)GetProgramCoeffLookup();
    // The identity service's network-script texts are built here once that service exists.
    // The monitor processor's constant is constant data.
    (void)GetMeterTodBLookup();
    // Then, as their owners arrive: the compressor's 10 dB step; the graphic-EQ constants.
    (void)Get28BandGraphicEQBiquadCalculationConsts();
    (void)GetGraphicEQBandErrorApproximationConsts();
}

namespace {
// Builds the computed entries as the program starts, before main runs any unit code.
[[maybe_unused]] const bool kBuiltAtStart = (Build(), true);
} // namespace

} // namespace nAudioStartUpConstants
