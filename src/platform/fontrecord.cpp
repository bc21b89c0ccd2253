#include <algorithm>
#include <cstring>

#include "platform/gdi.h"
#include "platform/numeric.h"
#include "platform/stdfont.h"
#include "platform/text.h"

namespace vm {

namespace {
constexpr int kPointsPerInch = 72;
constexpr int kTenthsPerDegree = 10;
constexpr int kFullTurn = 360;
constexpr int64_t kCurrencyScale = 10000;

// The face name in its 8-bit field with a terminating NUL, never cut inside a character.
void copyFaceName(std::u16string_view name, std::array<char, LogFont::kFaceSize>& field)
{
    const std::string bytes = toUtf8(name);
    std::size_t n = std::min(bytes.size(), LogFont::kFaceSize - 1);
    while (n > 0 && n < bytes.size() && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(field.data(), bytes.data(), n);
}
}  // namespace

LogFont LogFontFor(const StdFont& font, float rotation, int pixelsPerInchY)
{
    LogFont r;
    // Size as fixed point times the resolution, before the one rounding division. The product
    // is formed in a double: exact for every height that fits 32 bits (it stays below 2^53), and
    // it cannot wrap the way a 64-bit integer product of a huge size would.
    const double scaledProduct = static_cast<double>(font.size().scaled) * pixelsPerInchY;
    r.height = -roundToLong(scaledProduct / (kPointsPerInch * kCurrencyScale));
    r.width = 0;
    r.escapement = roundToLong(static_cast<double>(rotation) * kTenthsPerDegree);
    r.orientation = r.escapement;
    r.weight = font.weight();
    r.italic = font.italic() ? gdi::kFlagOn : 0;
    r.underline = font.underline() ? gdi::kFlagOn : 0;
    r.strikeOut = font.strikethrough() ? gdi::kFlagOn : 0;
    const bool turned = roundToLong(rotation) % kFullTurn != 0;
    const auto charset = static_cast<uint8_t>(font.charset());
    r.charSet = (charset == gdi::kCharsetOem && turned) ? gdi::kCharsetAnsi : charset;
    r.outPrecision = turned ? gdi::kOutPrecisionTrueTypeOnly : gdi::kOutPrecisionDefault;
    r.clipPrecision = gdi::kClipPrecisionDefault;
    r.quality = gdi::kQualityProof;
    r.pitchAndFamily = gdi::kDefaultPitchAnyFamily;
    copyFaceName(font.name(), r.faceName);
    r.fullName = font.name();
    return r;
}

}  // namespace vm
