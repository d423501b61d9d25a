#pragma once

#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "UnitFirmware/Core/Hardware/FPGAAudioProc.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"
#include "tests/support/unit/RecordingFDSPDriver.h"
#include "tests/support/FrameworkSupport.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace vntest {

/// The mix processor's shared operations, over the recording DSP driver.
class cEqMixProc : public cFPGAAudioProc
{
public:
    explicit cEqMixProc(cFDSPDriver* driver)
        : cFPGAAudioProc(driver, FDSP_MIX_PROCESSOR)
    {
    }
};

/// One biquad as the processor holds it: coefficients with 24 fractional bits.
struct sSection
{
    double b0 = 1, b1 = 0, b2 = 0, na1 = 0, na2 = 0;

    /// Whether both poles lie inside the unit circle (the stability triangle of 1 + a1 z^-1 + a2 z^-2).
    bool IsStable() const
    {
        const double a1 = -na1;
        const double a2 = -na2;
        return std::fabs(a2) < 1.0 && std::fabs(a1) < 1.0 + a2;
    }

    /// The section's response at f Hz and 96 kHz.
    std::complex<double> Response(double f) const
    {
        const std::complex<double> z1 = std::polar(1.0, -6.283185307179586 * f / 96000.0);
        const std::complex<double> z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (1.0 - na1 * z1 - na2 * z2);
    }
};

inline double Fixed(ULONG word)
{
    return double(SLONG(word & cFPGAAudioProc::kCoefficientMask)) / 268435456.0;
}

/// The section of five words in the processor's order b2, b1, b0, -a2, -a1.
inline sSection SectionAt(const cRecordingFDSPDriver& dsp, UWORD address)
{
    sSection s;
    s.b2 = Fixed(dsp.Word(FDSP_MIX_PROCESSOR, address));
    s.b1 = Fixed(dsp.Word(FDSP_MIX_PROCESSOR, UWORD(address + 1)));
    s.b0 = Fixed(dsp.Word(FDSP_MIX_PROCESSOR, UWORD(address + 2)));
    s.na2 = Fixed(dsp.Word(FDSP_MIX_PROCESSOR, UWORD(address + 3)));
    s.na1 = Fixed(dsp.Word(FDSP_MIX_PROCESSOR, UWORD(address + 4)));
    return s;
}

/// The section of stored or sent words b0, b1, b2, -a1, -a2 (the processor's 24 bits kept).
inline sSection SectionOf(const SLONG words[5])
{
    sSection s;
    s.b0 = Fixed(ULONG(words[0]));
    s.b1 = Fixed(ULONG(words[1]));
    s.b2 = Fixed(ULONG(words[2]));
    s.na1 = Fixed(ULONG(words[3]));
    s.na2 = Fixed(ULONG(words[4]));
    return s;
}

/// The section of sent words at their full 28 fractional bits: c = (word - 8) / 2^28.
inline sSection SectionSent(const SLONG words[5])
{
    double c[5];
    for (int i = 0; i < 5; ++i)
        c[i] = (double(words[i]) - 8.0) / 268435456.0;
    sSection s;
    s.b0 = c[0];
    s.b1 = c[1];
    s.b2 = c[2];
    s.na1 = c[3];
    s.na2 = c[4];
    return s;
}

/// The messages subscriber received from index from on.
inline std::vector<sSeenMessage> After(const cRecordingNetObject& subscriber, size_t from)
{
    const std::vector<sSeenMessage> all = subscriber.Received();
    return std::vector<sSeenMessage>(all.begin() + std::min(from, all.size()), all.end());
}
inline std::vector<UWORD> MethodsAfter(const cRecordingNetObject& subscriber, size_t from)
{
    std::vector<UWORD> methods;
    for (const sSeenMessage& seen : After(subscriber, from))
        methods.push_back(seen.method);
    return methods;
}
inline std::vector<tBytes> ValuesAfter(const cRecordingNetObject& subscriber, size_t from, UWORD method)
{
    std::vector<tBytes> values;
    for (const sSeenMessage& seen : After(subscriber, from))
        if (seen.method == method)
            values.push_back(seen.payload);
    return values;
}

/// The response in dB of a chain of sections at f.
inline double ChainDb(const std::vector<sSection>& chain, double f)
{
    std::complex<double> h = 1.0;
    for (const sSection& s : chain)
        h *= s.Response(f);
    return 20.0 * std::log10(std::abs(h));
}

inline std::complex<double> ChainResponse(const std::vector<sSection>& chain, double f)
{
    std::complex<double> h = 1.0;
    for (const sSection& s : chain)
        h *= s.Response(f);
    return h;
}

/// The eight sections an EQ at base holds in the processor.
inline std::vector<sSection> ChainAt(const cRecordingFDSPDriver& dsp, UWORD base, int bands = 8)
{
    std::vector<sSection> chain;
    for (int band = 0; band < bands; ++band)
        chain.push_back(SectionAt(dsp, UWORD(base + 5 * band)));
    return chain;
}

/// A 28-byte band record.
inline tBytes Record(const sEqBand& band)
{
    tBytes bytes;
    for (SLONG word : band.mWords)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(UBYTE(ULONG(word) >> shift));
    for (UWORD value : {UWORD(band.mGain), band.mFrequency, band.mQ})
        for (UBYTE byte : Word(value))
            bytes.push_back(byte);
    bytes.push_back(band.mType);
    bytes.push_back(band.mBandBypass);
    return bytes;
}

inline tBytes BandSet(UBYTE number, const sEqBand& band)
{
    tBytes bytes{number};
    const tBytes record = Record(band);
    bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

inline sEqBand MakeBand(std::initializer_list<SLONG> words, SWORD gain, UWORD frequency, UWORD q, UBYTE type,
                        UBYTE bandBypass)
{
    sEqBand band;
    int i = 0;
    for (SLONG word : words)
        band.mWords[i++] = word;
    band.mGain = gain;
    band.mFrequency = frequency;
    band.mQ = q;
    band.mType = type;
    band.mBandBypass = bandBypass;
    return band;
}

/// The band set's band number and record read back from a payload.
inline sEqBand ReadBandSet(const tBytes& payload, UBYTE* number = nullptr)
{
    cVNNetMessage message;
    vntest::AppendPayload(message, payload);
    if (number)
        *number = message.GetDataBufferUBYTE(0);
    return nEqBandLayout::ReadRecord(message, 1);
}

inline bool SameBand(const sEqBand& a, const sEqBand& b)
{
    return a.SameWords(b) && a.mGain == b.mGain && a.mFrequency == b.mFrequency && a.mQ == b.mQ && a.mType == b.mType &&
           a.mBandBypass == b.mBandBypass;
}

/// The words of five coefficients as the intermediates make them.
inline void Words(const double c[5], SLONG words[5])
{
    for (int i = 0; i < 5; ++i)
        words[i] = SLONG(std::trunc(c[i] * 268435456.0) + 8);
}

} // namespace vntest
