#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QGradient>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace vntest {

/// What instance() gives each of several threads that call it at once, as on first use.
template <typename tInstance>
std::vector<tInstance*> InstancesFromRacingThreads(tInstance* (*instance)())
{
    constexpr int kThreads = 8;
    std::atomic<bool> go{false};
    std::vector<tInstance*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            seen[size_t(t)] = instance();
        });
    }
    go = true;
    for (auto& thread : threads)
        thread.join();
    return seen;
}

/// A meter id in the form the system writes: name, " Min:**", bottom, "** Max:**", top, "**", rest.
inline QString MeterId(const char* name, int bottom, int top, const char* rest = "")
{
    return QStringLiteral("%1 Min:**%2** Max:**%3**%4")
        .arg(QLatin1String(name))
        .arg(bottom)
        .arg(top)
        .arg(QLatin1String(rest));
}

inline QColor Pixel(const QImage& image, int x, int y)
{
    return QColor::fromRgba(image.pixel(x, y));
}

/// The colour of a linear gradient at t, padded beyond its ends.
inline QColor GradientAt(const QGradientStops& stops, double t)
{
    if (t <= stops.front().first)
        return stops.front().second;
    for (int i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].first) {
            const double span = stops[i].first - stops[i - 1].first;
            const double f = span > 0 ? (t - stops[i - 1].first) / span : 1.0;
            const QColor a = stops[i - 1].second;
            const QColor b = stops[i].second;
            auto mix = [f](int p, int q) { return int(p + (q - p) * f + 0.5); };
            return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                          mix(a.alpha(), b.alpha()));
        }
    }
    return stops.back().second;
}

/// A translucent colour laid over opaque black.
inline QColor OverBlack(const QColor& c)
{
    auto scale = [&c](int v) { return int(v * c.alpha() / 255.0 + 0.5); };
    return QColor(scale(c.red()), scale(c.green()), scale(c.blue()));
}

/// top laid over bottom (source-over, colours not premultiplied).
inline QColor Over(const QColor& bottom, const QColor& top)
{
    const double at = top.alphaF();
    const double ab = bottom.alphaF() * (1.0 - at);
    const double a = at + ab;
    if (a <= 0.0)
        return QColor(0, 0, 0, 0);
    auto mix = [&](int t, int b) { return int((t * at + b * ab) / a + 0.5); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()),
                  int(a * 255 + 0.5));
}

inline bool Near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline std::string Describe(const QColor& c)
{
    return c.name(QColor::HexArgb).toStdString();
}

} // namespace vntest
