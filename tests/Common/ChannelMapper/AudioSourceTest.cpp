/*
 * Pins down how an audio source is laid out in a message, and which labels and parameter numbers
 * belong to the source and patch types. The wire tests build a message with AppendAudioSource or
 * WriteAudioSource, then read it back with ReadAudioSource and CountAudioSources, whose position
 * argument is a byte offset and not an entry index. The label tests compare against literal
 * strings and numbers, so a change to either has to be made here too.
 */
#include "Common/ChannelMapper/AudioSource.h"
#include "Common/ChannelMapper/ChannelMapperDiscovery.h"

#include "VNNet/Core/VNNetMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct sWireCase
{
    sAudioSource source;
    std::vector<UBYTE> bytes;
};

// Three bytes: the type's low byte, then the number big-endian.
const sWireCase kWireCases[] = {
    {{AUDIO_SOURCE_NONE, 0}, {0x01, 0x00, 0x00}},
    {{AUDIO_SOURCE_LOCAL_INPUT, 11}, {0x00, 0x00, 0x0B}},
    {{AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT, 255}, {0x06, 0x00, 0xFF}},
    {{AUDIO_SOURCE_ZONE_XOVER_OUTPUT, 0x0302}, {0x0A, 0x03, 0x02}}, // zone 3, way 2
    {{AUDIO_SOURCE_TETHER_INPUT, 0xABCD}, {0x08, 0xAB, 0xCD}},
    {{eAudioSourceType(200), 7}, {0xC8, 0x00, 0x07}},
};

class AudioSourceWire : public ::testing::TestWithParam<sWireCase>
{
};

TEST_P(AudioSourceWire, WritesAndReadsThreeBytes)
{
    const sWireCase& c = GetParam();
    cVNNetMessage message;
    AppendAudioSource(message, c.source);
    // Stops on a wrong length, because the next check reads three bytes straight from the buffer.
    ASSERT_EQ(message.GetLength(), sAudioSource::kWireSize);
    EXPECT_EQ(std::vector<UBYTE>(message.GetDataBuffer(), message.GetDataBuffer() + 3), c.bytes);
    EXPECT_EQ(ReadAudioSource(message, 0), c.source);

    // Overwriting in place leaves the neighbours alone.
    cVNNetMessage list;
    // Three empty sources fill nine bytes, so offset 3 is the middle entry, with a neighbour on
    // each side.
    for (int i = 0; i < 3; ++i)
        AppendAudioSource(list, kNoAudioSource);
    WriteAudioSource(list, c.source, 3);
    EXPECT_EQ(ReadAudioSource(list, 0), kNoAudioSource);
    EXPECT_EQ(ReadAudioSource(list, 3), c.source);
    EXPECT_EQ(ReadAudioSource(list, 6), kNoAudioSource);
    EXPECT_EQ(CountAudioSources(list, 0), 3);
    // From offset 4 five bytes are left: one whole source and two bytes over.
    EXPECT_EQ(CountAudioSources(list, 4), 1) << "whole sources only";
}

// The instantiated suite is called Sources/AudioSourceWire, so the plain TEST below can share the
// fixture's name.
INSTANTIATE_TEST_SUITE_P(Sources, AudioSourceWire, ::testing::ValuesIn(kWireCases));

TEST(AudioSourceWire, EveryTypeByteAndNumberRoundTrips)
{
    for (int type = 0; type < 256; ++type) {
        // The numbers straddle the byte and sign boundaries: 0x100 shows a lost high byte, 0x80 a
        // low byte widened with its sign.
        for (int number : {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0xFFFF}) {
            const sAudioSource source{eAudioSourceType(type), UWORD(number)};
            cVNNetMessage message;
            AppendAudioSource(message, source);
            ASSERT_EQ(ReadAudioSource(message, 0), source) << type << " " << number;
        }
    }
}

TEST(AudioSourceWire, AShortPayloadReadsNoWholeSource)
{
    cVNNetMessage message;
    message.AppendDataBufferUBYTE(0x02);
    message.AppendDataBufferUBYTE(0x00);
    EXPECT_EQ(CountAudioSources(message, 0), 0);
    // Offset 5 lies past the two bytes held. The count must still be 0, where an unsigned 2 - 5
    // would wrap to a huge length.
    EXPECT_EQ(CountAudioSources(message, 5), 0);
}

TEST(AudioSourceLabels, EveryOfferedTypeHasItsLabel)
{
    const char* const expected[] = {"Local Input %1",
                                    "No Source",
                                    "Mixer Output %1",
                                    "I/P Direct Out %1",
                                    "Playback %1",
                                    "SigGen %1",
                                    "AEC %1",
                                    "I/O Port Input %1",
                                    "Tether Input %1",
                                    "Zone %1",
                                    "X%1",
                                    "Monitor Out L",
                                    "Input %1 Insert A Send",
                                    "Input %1 Insert B Send",
                                    "Zone %1 Insert Send"};
    // The array is indexed by type value, so its order must be the enum's. The assertion catches a
    // missing string, the loop a swapped one.
    static_assert(sizeof expected / sizeof expected[0] == AUDIO_SOURCE_LAST_OFFERED + 1, "one per offered type");
    for (ULONG type = 0; type <= AUDIO_SOURCE_LAST_OFFERED; ++type)
        EXPECT_STREQ(GetAudioSourceLabelFormat(eAudioSourceType(type)), expected[type]) << type;
    // Fifteen labels cover types 0 to 14, so 15 is the first without one and 255 the largest a
    // type byte holds. They give a null pointer, which a caller must test for before formatting.
    for (ULONG type : {15u, 16u, 17u, 255u})
        EXPECT_EQ(GetAudioSourceLabelFormat(eAudioSourceType(type)), nullptr) << type;
    EXPECT_STREQ(GetMonitorOutputLabel(false), "Monitor Out L");
    EXPECT_STREQ(GetMonitorOutputLabel(true), "Monitor Out R");
}

TEST(PatchTypes, LabelsAndParametersOfEveryDestination)
{
    using D = cChannelMapperDiscovery;
    struct sPatchCase
    {
        D::ePatchType type;
        const char* label;
        UWORD method;
    };
    // The I/O port and Tether outputs are the two whose parameter order and type order differ.
    const sPatchCase cases[] = {
        {D::PATCH_TYPE_INPUT_CHANNEL, "I/P %1", 4096},
        {D::PATCH_TYPE_INSERT_RETURN_A, "I/P %1 InsA Ret", 4097},
        {D::PATCH_TYPE_INSERT_RETURN_B, "I/P %1 InsB Ret", 4098},
        {D::PATCH_TYPE_ZONE_INSERT_RETURN, "Zone %1 Ins Ret", 4099},
        {D::PATCH_TYPE_LOCAL_OUTPUT, "Local Output %1", 4100},
        {D::PATCH_TYPE_IMX6_INPUT, "iMX6 I/P %1", 4101},
        {D::PATCH_TYPE_TETHER_OUTPUT, "Tether Output %1", 4103},
        {D::PATCH_TYPE_IO_PORT_OUTPUT, "I/O Port Output %1", 4102},
        {D::PATCH_TYPE_AEC_INPUT, "AEC %1", 4104},
    };
    for (const sPatchCase& c : cases) {
        EXPECT_STREQ(D::GetPatchLabelFormat(c.type), c.label);
        // Checked besides the round trip below, which would still pass if two tables were swapped
        // in both directions.
        EXPECT_EQ(D::PatchTableMethod(D::PatchTableOfType(c.type)), c.method) << c.label;
        EXPECT_EQ(D::PatchTypeOfTable(D::PatchTableOfType(c.type)), c.type) << c.label;
    }
    EXPECT_EQ(D::GetPatchLabelFormat(D::PATCH_TYPE_NONE), nullptr);
}

} // namespace
