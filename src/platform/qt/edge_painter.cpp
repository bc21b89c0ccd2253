/*
 * Paints a one- or two-ring 3-D border by filling one-pixel-wide strips of an image. paintEdge()
 * splits the edge bits into rings from the outside in, ringColors() picks a colour pair for each,
 * and paintRing() turns the chosen sides into strips. DeviceMap takes each strip from logical to
 * image pixels, and fill() clips it before writing.
 */
#include "platform/qt/edge_painter.h"

#include <QColor>
#include <array>
#include <optional>

#include "platform/color.h"
#include "platform/qt/canvas.h"

namespace vm::platform {

namespace {

// Holds system colour indexes, not colours; colorOf() looks them up when the ring is painted.
struct RingColors {
    int topLeft{0};
    int bottomRight{0};
};

QColor colorOf(int systemIndex)
{
    const OleColor c = resolveColor(systemColor(systemIndex));
    return QColor(redOf(c), greenOf(c), blueOf(c));
}

// The colours of one ring from its own bits; nothing for no bit or for both.
std::optional<RingColors> ringColors(unsigned bits, bool mono)
{
    // This test comes before the mono one, so a ring with both bits set stays unpainted in mono
    // too.
    if (bits == kBdrOuter || bits == kBdrInner)
        return std::nullopt;
    if (mono)
        return RingColors{syscolor::kWindowFrame, syscolor::kWindowFrame};
    switch (bits) {
    case kBdrRaisedOuter: return RingColors{syscolor::k3DLight, syscolor::k3DDarkShadow};
    case kBdrSunkenOuter: return RingColors{syscolor::kButtonShadow, syscolor::kButtonHighlight};
    case kBdrRaisedInner: return RingColors{syscolor::kButtonHighlight, syscolor::kButtonShadow};
    case kBdrSunkenInner: return RingColors{syscolor::k3DDarkShadow, syscolor::k3DLight};
    default: return std::nullopt;
    }
}

void fill(QImage& target, const QRect& area, const QColor& color)
{
    // Strips that miss the image give an empty rectangle, whose bottom lies above its top, so the
    // loops do not run.
    const QRect clipped = area.intersected(target.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            target.setPixelColor(x, y, color);
}

// A logical rectangle's device pixels in the image.
struct DeviceMap {
    qreal scale{1};
    QPoint origin;
    QRect operator()(const QRect& logical) const { return deviceRect(logical, scale).translated(-origin); }
};

void paintRing(QImage& target, const QRect& ring, const RingColors& colors, unsigned flags, const DeviceMap& device)
{
    const QColor topLeft = colorOf(colors.topLeft);
    const QColor bottomRight = colorOf(colors.bottomRight);
    if (flags & kBfTop)
        fill(target, device(QRect(ring.left(), ring.top(), ring.width(), 1)), topLeft);
    if (flags & kBfLeft)
        fill(target, device(QRect(ring.left(), ring.top(), 1, ring.height())), topLeft);
    if (flags & kBfBottom)
        fill(target, device(QRect(ring.left(), ring.bottom(), ring.width(), 1)), bottomRight);
    // QRect::right() is the last column inside the ring: left 0 and width 10 give 9.
    if (flags & kBfRight)
        fill(target, device(QRect(ring.right(), ring.top(), 1, ring.height())), bottomRight);
}

}  // namespace

void paintEdge(QImage& target, QRect rect, unsigned edge, unsigned flags, qreal scale, QPoint imageOrigin)
{
    const DeviceMap device{scale, imageOrigin};
    if (target.isNull() || !rect.isValid())
        return;
    const bool mono = (flags & kBfMono) != 0;

    std::array<unsigned, 2> rings{};
    int count = 0;
    // Absent rings are skipped, so a lone inner ring lands in slot 0 and is painted at depth 0.
    for (const unsigned bits : {edge & kBdrOuter, edge & kBdrInner})
        if (bits != 0)
            rings[static_cast<std::size_t>(count++)] = bits;

    for (int depth = 0; depth < count; ++depth) {
        // A 10 by 10 rectangle has its second ring at (1, 1), 8 by 8. A 2 by 2 one leaves nothing
        // at depth 1, and the loop ends.
        const QRect ring = rect.adjusted(depth, depth, -depth, -depth);
        if (!ring.isValid())
            break;  // the rectangle is too small for this ring
        if (const auto colors = ringColors(rings[static_cast<std::size_t>(depth)], mono))
            paintRing(target, ring, *colors, flags, device);
    }
}

}  // namespace vm::platform
