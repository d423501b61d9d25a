// One band's curve as the PEQ graph draws it on each change: its level at each of the 650 columns
// of the default 649-pixel graph, the simplification of those points and the two painter paths.
// Baseline measured in the same run: a plain loop of the same complex evaluations and levels.
// Target: the band's curve takes at most 3 times the plain loop, a rate of at least 0.33 of it.
#include "SystemManager/Processing/EQ/PEQQmlBackEnd.h"
#include "SystemManager/Processing/EQ/PEQQmlBand.h"
#include "bench/support/BenchMain.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

void BM_BandCurve(benchmark::State& state)
{
    cPEQQmlBackEnd2 backEnd;
    auto* band = new cPEQQmlBand2(&backEnd);
    QQmlListProperty<cPEQQmlBandBase2> list = backEnd.bandList();
    list.append(&list, band);
    band->SetType(0);
    band->SetFrequency(40000);
    band->SetQualityFactor(512);
    SWORD gain = 6 * 256;
    for (auto _ : state) {
        // A new gain each time, as a drag brings.
        gain = SWORD(gain == 6 * 256 ? 5 * 256 : 6 * 256);
        band->SetGain(UWORD(gain));
        band->UpdateSPlaneCalculation();
        benchmark::DoNotOptimize(band->Levels().data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BandCurve);

void BM_PlainComplexLoop(benchmark::State& state)
{
    const int columns = 650;
    std::vector<double> omega(columns);
    std::vector<double> omegaSquared(columns);
    for (int x = 0; x < columns; ++x) {
        const int code = 10699 + (45922 * x) / 649;
        omega[size_t(x)] = kTwoPi * 4.0 * std::pow(2.0, code / 4608.0);
        omegaSquared[size_t(x)] = omega[size_t(x)] * omega[size_t(x)];
    }
    std::vector<double> levels(columns);
    const double w0 = kTwoPi * 4.0 * std::pow(2.0, 40000 / 4608.0);
    double A = std::pow(10.0, 6.0 / 20.0);
    for (auto _ : state) {
        A = A > 1.9 ? std::pow(10.0, 5.0 / 20.0) : std::pow(10.0, 6.0 / 20.0);
        const double B = 3.141592653589793 / 2.0;
        const double m = B * (A - 1) / (A + 1);
        for (int x = 0; x < columns; ++x) {
            const double w = omega[size_t(x)];
            const double w2 = omegaSquared[size_t(x)];
            const std::complex<double> H = std::complex<double>(w0 * w0 - w2, (B + m) * w0 * w) /
                                           std::complex<double>(w0 * w0 - w2, (B - m) * w0 * w);
            levels[size_t(x)] = 20.0 * std::log10(std::abs(H));
        }
        benchmark::DoNotOptimize(levels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainComplexLoop);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return vnbench::RunWithRatios(argc, argv,
                                  {{"One band's curve with simplification and paths vs the plain loop (rate)",
                                    "BM_BandCurve", "BM_PlainComplexLoop", 0.33}});
}
