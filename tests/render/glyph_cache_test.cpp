// The glyph masks text is drawn from: the same pixels whether the cache is cold, warm or has
// evicted, its memory under its limit however many glyphs pass through it, and colour glyphs
// drawn as silhouettes in the text colour.
#include <QImage>
#include <QRawFont>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/limits.h"
#include "platform/qt/glyphcache_p.h"
#include "platform/qt/shaping_p.h"
#include "render/text_fixture.h"

namespace vm {
namespace {

using namespace text_test;

const char* const kMixed = "Wolf office مرحبا שלום 汉字 क्षत्रिय 👍🏽";

// Restores the cache's limit whatever a test did to it.
struct CacheLimit {
    ~CacheLimit() { platform::GlyphCache::instance().setLimit(limits::kMaxGlyphCacheBytes); }
};

class CacheStates : public ::testing::TestWithParam<float> {};

TEST_P(CacheStates, ColdWarmAndEvictedDrawTheSamePixels)
{
    const CacheLimit restore;
    platform::GlyphCache& cache = platform::GlyphCache::instance();
    const std::u16string text = u16(kMixed);

    cache.clear();
    const auto coldBefore = cache.counters();
    Line cold(u"Liberation Sans", GetParam());
    const QImage first = cold.draw(text);
    EXPECT_GT(cache.counters().misses, coldBefore.misses) << "a cold cache rasterizes";

    const auto warmBefore = cache.counters();
    Line warm(u"Liberation Sans", GetParam());
    const QImage second = warm.draw(text);
    EXPECT_EQ(cache.counters().misses, warmBefore.misses) << "a warm cache rasterizes nothing";
    EXPECT_GT(cache.counters().hits, warmBefore.hits);

    // Room for one glyph: every glyph of the line evicts the one before it.
    cache.setLimit(1);
    const auto evictedBefore = cache.counters();
    Line evicted(u"Liberation Sans", GetParam());
    const QImage third = evicted.draw(text);
    EXPECT_GT(cache.counters().evictions, evictedBefore.evictions);
    EXPECT_LE(cache.size(), 1u);

    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
    // And what the painter draws itself, colour glyphs as their silhouettes.
    EXPECT_EQ(silhouette(first), silhouette(qtDrawing(cold.entry(), text, GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Angles, CacheStates, ::testing::Values(0.0f, 37.5f, -20.0f, 90.0f),
                         [](const auto& tc) { return "Angle" + std::to_string(tc.index); });

// Ten thousand distinct glyphs of a large CJK face pass through the cache: its memory never
// passes its limit, the real one and one small enough that most of them must go again.
TEST(GlyphCacheMemory, StaysUnderItsLimitOverTenThousandGlyphs)
{
    const CacheLimit restore;
    constexpr int64_t k36Points = 360000;
    constexpr quint32 kGlyphs = 10000;
    constexpr std::size_t kSmallLimit = std::size_t{1} << 20;
    Line line(u"WenQuanYi Micro Hei", 0, k36Points);
    platform::GlyphCache& cache = platform::GlyphCache::instance();
    const QRawFont face = line.entry().raw;
    ASSERT_TRUE(platform::GlyphCache::cacheable(face));
    for (const std::size_t limit : {limits::kMaxGlyphCacheBytes, kSmallLimit}) {
        cache.clear();
        cache.setLimit(limit);
        const auto before = cache.counters();
        std::size_t peak = 0;
        for (quint32 g = 1; g <= kGlyphs; ++g) {
            cache.mask(face, g, 0);
            peak = std::max(peak, cache.bytes());
        }
        EXPECT_EQ(cache.counters().misses - before.misses, kGlyphs);
        EXPECT_LE(peak, limit);
        if (limit == kSmallLimit) {
            EXPECT_GT(cache.counters().evictions, before.evictions) << "the glyphs do not fit: some went";
        }
    }
}

// Masks come and go through the cache's table while it evicts: each mask it still keeps (the
// most recently made) is found again without being made anew, however many were removed
// around it, and one it let go is made again.
struct Churn {
    const char* name;
    std::size_t limit;
    int32_t tenths;  // each glyph at this many angles, a tenth of a degree apart
};

class CacheChurn : public ::testing::TestWithParam<Churn> {};

TEST_P(CacheChurn, KeepsFindingWhatItKeeps)
{
    const CacheLimit restore;
    constexpr quint32 kGlyphs = 1500;  // of the face's more than 2,000
    Line line(u"Liberation Sans", 0);
    platform::GlyphCache& cache = platform::GlyphCache::instance();
    const QRawFont face = line.entry().raw;
    cache.clear();
    cache.setLimit(GetParam().limit);
    std::vector<std::pair<quint32, int32_t>> asked;  // glyph and tenths, each pair once
    for (quint32 g = 1; g <= kGlyphs; ++g)
        for (int32_t t = 0; t < GetParam().tenths; ++t)
            asked.emplace_back(g, t);
    for (const auto& [glyph, tenths] : asked)
        cache.mask(face, glyph, tenths);
    const std::size_t kept = cache.size();
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, asked.size()) << "the limit lets some go";
    const auto before = cache.counters();
    // The last ones made, newest first: asking for them moves none of the others out.
    for (std::size_t i = 0; i < kept; ++i)
        cache.mask(face, asked[asked.size() - 1 - i].first, asked[asked.size() - 1 - i].second);
    EXPECT_EQ(cache.counters().misses, before.misses) << "every kept mask is found";
    EXPECT_EQ(cache.counters().hits - before.hits, kept);
    // The first one made went long ago.
    cache.mask(face, asked.front().first, asked.front().second);
    EXPECT_EQ(cache.counters().misses, before.misses + 1);
}

INSTANTIATE_TEST_SUITE_P(Limits, CacheChurn,
                         ::testing::Values(Churn{"SmallUpright", std::size_t{64} << 10, 1},
                                           Churn{"SmallTurned", std::size_t{64} << 10, 3},
                                           Churn{"LargerTurned", std::size_t{512} << 10, 5}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// A colour glyph is drawn in the text colour only, like every other glyph.
TEST(ColourGlyphs, AreSilhouettesInTheTextColour)
{
    Line line(u"Liberation Sans", 30);
    const OleColor red = rgb(0xC0, 0x10, 0x20);
    const QImage drawn = line.draw(u16("👍🏽👍"), red);
    std::set<QRgb> colours;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            colours.insert(drawn.pixel(x, y) | 0xFF000000u);
    EXPECT_EQ(colours, (std::set<QRgb>{kPaper, qRgb(0xC0, 0x10, 0x20)}));
}

// Turned glyphs of outline faces are rendered here from their hinted outlines; each mask is
// the one the painter draws for the glyph at that angle, over the scripts of the pinned faces,
// plain, bold and italic, at sizes and angles of every kind (a tenth of a degree, a quarter turn,
// upside down). Every pinned face of outlines that has the style asked of it is found for this
// (its font file, or its face of a collection, proven), the fallback faces of a plain caption too.
TEST(OutlineMasks, AreThePaintersAtEveryAngle)
{
    platform::GlyphCache& cache = platform::GlyphCache::instance();
    struct Face {
        const char16_t* name;
        int64_t points;
        bool bold;
        bool italic;
        // The faces the caption is drawn with whose turned glyphs come from outlines.
        std::set<std::string> fromOutlines;
    };
    const Face faces[] = {
        {u"Liberation Sans", 120000, false, false,
         {"Liberation Sans Regular", "DejaVu Sans Book", "WenQuanYi Micro Hei Regular",
          "Noto Sans Devanagari Regular"}},
        {u"Liberation Serif", 200000, true, false, {"Liberation Serif Bold"}},
        {u"DejaVu Sans", 90000, false, true, {"DejaVu Sans Oblique"}},
        {u"Liberation Mono", 360000, false, false, {"Liberation Mono Regular"}}};
    const float angles[] = {0.1f, 7.3f, 30.0f, 37.5f, 45.0f, 90.0f, 133.3f, 180.0f, 270.0f, -0.1f, -61.7f};
    const std::u16string text = u16("AVWgjy@&%fi مرحبا 汉字 क्षत्रिय");
    std::size_t compared = 0;
    for (const Face& face : faces) {
        std::set<std::string> outlined;
        for (const float degrees : angles) {
            Line line(face.name, degrees, face.points);
            line.font->setBold(face.bold);
            line.font->setItalic(face.italic);
            Line styled(face.name, degrees, face.points);
            styled.font->setBold(face.bold);
            styled.font->setItalic(face.italic);
            const TextFont made = TextFont::turned(*styled.font, degrees);
            ASSERT_TRUE(made);
            platform::FontEntry& entry = *made.entry();
            const auto shaped = platform::shapeLine(entry, text);
            const int32_t tenths = entry.record.escapement;
            for (const QGlyphRun& run : shaped->runs)
                for (const quint32 glyph : run.glyphIndexes()) {
                    cache.setOutlinesUsed(false);
                    const platform::GlyphMask painted = cache.mask(run.rawFont(), glyph, tenths);
                    const auto before = cache.counters().fromOutlines;
                    cache.setOutlinesUsed(true);
                    const platform::GlyphMask& rendered = cache.mask(run.rawFont(), glyph, tenths);
                    const bool fromOutline = cache.counters().fromOutlines > before;
                    ASSERT_EQ(rendered.spans.size(), painted.spans.size())
                        << run.rawFont().familyName().toStdString() << " glyph " << glyph << " at " << degrees;
                    for (std::size_t i = 0; i < painted.spans.size(); ++i) {
                        ASSERT_EQ(rendered.spans[i].y, painted.spans[i].y) << glyph << " at " << degrees;
                        ASSERT_EQ(rendered.spans[i].x0, painted.spans[i].x0) << glyph << " at " << degrees;
                        ASSERT_EQ(rendered.spans[i].x1, painted.spans[i].x1) << glyph << " at " << degrees;
                    }
                    compared += fromOutline ? 1 : 0;
                    if (fromOutline)
                        outlined.insert((run.rawFont().familyName() + u' ' + run.rawFont().styleName()).toStdString());
                }
        }
        for (const std::string& expected : face.fromOutlines)
            EXPECT_TRUE(outlined.count(expected)) << expected << " was painted, not rendered from its outlines";
    }
    EXPECT_GT(compared, 500u) << "masks rendered from outlines";
}

}  // namespace
}  // namespace vm
