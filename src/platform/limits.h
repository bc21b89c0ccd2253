// What one input may cost: the bounds that every reader and drawing pass checks, in one place.
// docs/limits.md lists them for users; a value past a bound is refused with a message that
// names the file, the label and the property.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vm::limits {

// Every picture the control or the program makes (a caption's surfaces, an auto-sized label,
// a rendered form): at most this many pixels on a side and this many bytes. A larger one, or
// an allocation that fails, raises out of memory (error 7) in the pass that asked for it.
inline constexpr int kMaxSurfaceSide = 16384;
inline constexpr std::size_t kMaxSurfaceBytes = std::size_t{256} * 1024 * 1024;

// The drawing surfaces alive at once for the labels of one form (each label's picture, its
// mask, and the scratch surfaces of its pass while it runs): at most this many bytes
// together. The label whose pass would pass it fails with out of memory (error 7).
inline constexpr std::int64_t kMaxFormSurfaceBytes = std::int64_t{512} * 1024 * 1024;

// Device pixels per logical pixel a picture is drawn at: a HiDPI screen's ratio, `--scale` of
// render and page. The surface limits above count device pixels.
inline constexpr double kMinDeviceScale = 1;
inline constexpr double kMaxDeviceScale = 4;

// The sides of a form, and the position and size of a label on it, in pixels.
inline constexpr int kMaxFormSide = 8192;

// A form file, and a picture file given by path, larger than this is refused unread.
// Objects and lists in a form file nest at most this deep.
inline constexpr int kMaxJsonNesting = 1024;
inline constexpr std::size_t kMaxFormFileBytes = std::size_t{64} * 1024 * 1024;
inline constexpr std::size_t kMaxPictureFileBytes = std::size_t{64} * 1024 * 1024;
// A picture decodes to at most this many pixels on a side...
inline constexpr int kMaxPictureSide = 16384;
// ...and all the pictures of one form together to at most this many pixels (256 MiB of ARGB).
inline constexpr std::int64_t kMaxFormPicturePixels = std::int64_t{64} * 1024 * 1024;

// Lines kept shaped for the next pass: this many lines and this many UTF-16 units together.
inline constexpr std::size_t kMaxShapedLines = 16;
inline constexpr std::size_t kMaxShapedUnits = std::size_t{1} << 20;

// A caption block that Fit Width or Fit Height shrink into the picture is drawn in parts of at
// most this many bytes each (4 a pixel), so that a pass holds no more whatever the block's size.
inline constexpr std::size_t kMaxStripBytes = std::size_t{4} << 20;

// The glyph masks kept for drawing text, shared by every label: at most this many bytes, the
// least recently used going first.
inline constexpr std::size_t kMaxGlyphCacheBytes = std::size_t{8} << 20;

// Faces kept ready for shaping, each with its HarfBuzz font and its tables of glyphs, advances
// and inks: at most this many, the least recently used going first.
inline constexpr std::size_t kMaxShapingFaces = 32;

// Pictures kept after they were given away, so that the next picture of the same size and
// background takes their pixels once nothing shows them (clearing only what was drawn): at
// most this many, and this many bytes together.
inline constexpr std::size_t kMaxKeptPictures = 4;
inline constexpr std::size_t kMaxKeptPictureBytes = std::size_t{4} << 20;

// Values quoted in messages are cut to this many characters.
inline constexpr std::size_t kMaxQuotedChars = 60;

// A command that finds the update lock of a form held by another program waits at most this
// long for it, then fails naming the lock file.
inline constexpr int kMaxLockWaitMs = 10'000;

}  // namespace vm::limits
