/*
 * Builds two tables of font descriptions once, at fixed and at scaled sizes, and turns an entry
 * into a new QFont whenever one is asked for. Init publishes the filled object through an atomic
 * pointer, and Instance reads that pointer from any thread. The tables do not change afterwards;
 * only the metrics slots do, each filled once by an atomic exchange.
 */
#include "QtGUIComponents/Common/FontManager.h"

#include "Common/Misc/ProgramGlobals.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>

#include <cmath>

namespace {

// The release store in Init pairs with the acquire load in Instance: a thread that sees the
// pointer also sees the filled tables.
std::atomic<cFontManager*> gFontManager{nullptr};

constexpr int kDemiBold = 63;
constexpr int kBold = 75;
constexpr int kBlack = 87;

struct sBaseFont
{
    int pointSize;
    int weight;
};

// Indexed by cFontManager::eFontIndex.
const sBaseFont kBaseFonts[cFontManager::kNumberOfFonts] = {
    {6, QFont::Normal},  {6, kBold},          {7, QFont::Normal},  {7, kBold},          {8, QFont::Normal},
    {8, kBold},          {8, kDemiBold},      {8, kBold},          {9, QFont::Normal},  {9, kBold},
    {10, QFont::Normal}, {10, kBold},         {10, kBold},         {10, kBlack},        {11, QFont::Normal},
    {12, QFont::Normal}, {12, kBold},         {12, kBlack},        {13, QFont::Normal}, {14, QFont::Normal},
    {14, kBold},         {15, QFont::Normal}, {16, QFont::Normal}, {16, kBold},         {18, QFont::Normal},
    {20, QFont::Normal}, {20, kBold},         {24, kBold},         {24, QFont::Normal},
};

// The top bit lies above the 48 bits of the three values, so a stored entry differs from an empty
// slot even if all its metrics are zero.
constexpr std::uint64_t kMetricsStored = std::uint64_t(1) << 63;

std::uint64_t PackMetrics(const cFontManager::sFontMetrics& m)
{
    // Clamping to 0 to 65535 keeps a value from wrapping or spilling into its neighbour. Ascent
    // 15, descent 4 and height 19 pack to 0x8000000F00040013.
    auto field = [](int v) { return std::uint64_t(std::uint16_t(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v))); };
    return kMetricsStored | (field(m.mAscent) << 32) | (field(m.mDescent) << 16) | field(m.mHeight);
}

cFontManager::sFontMetrics UnpackMetrics(std::uint64_t packed)
{
    cFontManager::sFontMetrics m;
    if (packed & kMetricsStored) {
        m.mAscent = int((packed >> 32) & 0xFFFF);
        m.mDescent = int((packed >> 16) & 0xFFFF);
        m.mHeight = int(packed & 0xFFFF);
    }
    return m;
}

QFont MakeFont(const cFontManager::sFontEntry& entry)
{
    return QFont(entry.mFamily, entry.mPointSize, entry.mWeight, entry.mItalic);
}

int ScaledPointSize(int base, float scale)
{
    // Truncated; the bounds also catch a scale that is not a number.
    const float size = static_cast<float>(base) * scale + 2.0f;
    // The test is negated because a comparison with NaN is false, which sends NaN to the minimum.
    // With two points added, base 12 gives 14 at scale 1 and 20 at scale 1.5; base 6 at 0.25 gives
    // 3.5 and is raised to 4.
    if (!(size >= float(cFontManager::kMinimumPointSize)))
        return cFontManager::kMinimumPointSize;
    // This has to come before the cast, since converting a float too large for int is undefined.
    if (size > float(cFontManager::kMaximumPointSize))
        return cFontManager::kMaximumPointSize;
    return static_cast<int>(size);
}

} // namespace

cFontManager::cFontManager(float scale)
    : mScale(scale)
    , mTextStyleColours{QColor(0xFF, 0xFF, 0xFF), QColor(0x82, 0x82, 0x82), QColor(0x00, 0x00, 0x00)}
{
    // The family start-up gave the application ("Arial"); the fonts name it even where it is
    // not installed, and the font engine then substitutes.
    QString family = QGuiApplication::font().family();
    if (family.isEmpty())
        family = QString::fromLatin1(nProgramGlobals::DEFAULT_FONT_FAMILY);
    for (int i = 0; i < kNumberOfFonts; ++i) {
        mBaseFonts[i] = sFontEntry{family, kBaseFonts[i].pointSize, kBaseFonts[i].weight, false};
        mScaledFonts[i] = mBaseFonts[i];
        mScaledFonts[i].mPointSize = ScaledPointSize(kBaseFonts[i].pointSize, scale);
        // The slots need an explicit zero as the "not measured" mark. Relaxed order is enough
        // while no other thread can reach the object.
        mMetrics[i].store(0, std::memory_order_relaxed);
    }
}

void cFontManager::Init(float scale)
{
    // Check and store are separate steps, so two threads calling at once could each build a
    // manager; calls must stay on one thread.
    if (gFontManager.load(std::memory_order_acquire))
        return;
    gFontManager.store(new cFontManager(scale), std::memory_order_release);
}

cFontManager* cFontManager::Instance()
{
    cFontManager* manager = gFontManager.load(std::memory_order_acquire);
    if (!manager)
        qFatal("%s: Cannot use fonts before Init in main e.g. globals", __FILE__);
    return manager;
}

void cFontManager::Cleanup()
{
    // The pointer is cleared before the delete, so a later Instance stops the program instead of
    // returning a dead object. Pointers fetched earlier become invalid.
    delete gFontManager.exchange(nullptr, std::memory_order_acq_rel);
}

int cFontManager::CheckedIndex(int index, int count, const char* what)
{
    if (index >= 0 && index < count)
        return index;
    DEBUG_ERR_TRACE("No %s %d in the font manager; using 0", what, index);
    return 0;
}

const cFontManager::sFontEntry& cFontManager::BaseFontEntry(int index) const
{
    return mBaseFonts[CheckedIndex(index, kNumberOfFonts, "font")];
}

const cFontManager::sFontEntry& cFontManager::ScaledFontEntry(int index) const
{
    return mScaledFonts[CheckedIndex(index, kNumberOfFonts, "font")];
}

QFont cFontManager::BaseFont(int index) const
{
    return MakeFont(BaseFontEntry(index));
}

QFont cFontManager::ScaledFont(int index) const
{
    return MakeFont(ScaledFontEntry(index));
}

QFont cFontManager::TextStyleFont(int style) const
{
    // Called only for its report: the styles share one font and differ in colour alone.
    CheckedIndex(style, kNumberOfTextStyles, "text style");
    return ScaledFont(FONT_12);
}

QColor cFontManager::TextStyleColour(int style) const
{
    return mTextStyleColours[CheckedIndex(style, kNumberOfTextStyles, "text style")];
}

cFontManager::sFontMetrics cFontManager::StoredMetrics(int index) const
{
    return UnpackMetrics(mMetrics[CheckedIndex(index, kNumberOfFonts, "font")].load(std::memory_order_acquire));
}

cFontManager::sFontMetrics cFontManager::StoreMetrics(int index)
{
    // The index is corrected first, so a bad one measures entry 0 and stores into slot 0, keeping
    // font and slot matched.
    index = CheckedIndex(index, kNumberOfFonts, "font");
    const std::uint64_t stored = mMetrics[index].load(std::memory_order_acquire);
    if (stored & kMetricsStored)
        return UnpackMetrics(stored);
    const QFontMetrics metrics(ScaledFont(index));
    const sFontMetrics measured{metrics.ascent(), metrics.descent(), metrics.height()};
    // Two threads measuring at once measure the same font; the first store wins.
    std::uint64_t expected = 0;
    // The exchange succeeds only on an empty slot. Reading the slot again gives the winner and the
    // loser the same stored, clamped values.
    mMetrics[index].compare_exchange_strong(expected, PackMetrics(measured), std::memory_order_acq_rel);
    return UnpackMetrics(mMetrics[index].load(std::memory_order_acquire));
}
