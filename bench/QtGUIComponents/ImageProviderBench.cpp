// Image requests per second that the provider answers from its cache, next to drawing the same
// id afresh (what every request would cost without the cache), measured in the same run.
#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"
#include "QtGUIComponents/Common/FontManager.h"
#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"

#include "bench/support/BenchMain.h"

#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

// A meter with its numbered scale: a typical image of the pages.
const char* const kId = "METER_STYLE_DEFAULT Min:**-8000** Max:**2560**_ACTIVE NUMERICAL_SCALE";
const QSize kSize(14, 200);

void BM_CachedRequest(benchmark::State& state)
{
    cQMLFactoryImageProvider provider;
    const QString id = QString::fromLatin1(kId);
    QSize reported;
    provider.requestImage(id, &reported, kSize); // the first request draws and keeps it
    for (auto _ : state) {
        QImage image = provider.requestImage(id, &reported, kSize);
        benchmark::DoNotOptimize(image);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedRequest);

void BM_FreshDraw(benchmark::State& state)
{
    const QString id = QString::fromLatin1(kId);
    for (auto _ : state) {
        QImage image = cBasicGraphicsFactory::ScaledMeter::GetPixmap(kSize, id);
        benchmark::DoNotOptimize(image);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreshDraw);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    cFontManager::Init(1.0f);
    return vnbench::RunWithRatios(
        argc, argv, {{"Cached image request vs drawing the same id afresh", "BM_CachedRequest", "BM_FreshDraw", 20.0}});
}
