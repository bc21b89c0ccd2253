#include "render/frame.h"

#include <algorithm>
#include <array>

#include "platform/edge.h"

namespace vm {

namespace {
struct EdgeCall {
    unsigned edge{0};
    unsigned flags{0};
};
struct BorderCalls {
    EdgeCall first;
    EdgeCall second;
};
// By border style: the two edge calls, first then second; a zero edge is no call.
constexpr std::array<BorderCalls, 8> kBorders{{
    {{0, 0}, {0, 0}},                                           // NoBorder
    {{kBdrRaisedOuter, kBfRect | kBfMono}, {0, 0}},             // Single
    {{kBdrRaisedInner, kBfTopLeft}, {kBdrRaisedOuter, kBfBottomRight}},  // ThinRaised
    {{kEdgeRaised, kBfTopLeft}, {kEdgeRaised, kBfBottomRight}},          // ThickRaised
    {{kBdrSunkenInner, kBfTopLeft}, {kBdrSunkenOuter, kBfBottomRight}},  // ThinInset
    {{kEdgeSunken, kBfTopLeft}, {kEdgeSunken, kBfBottomRight}},          // ThickInset
    {{kEdgeEtched, kBfTopLeft}, {kEdgeEtched, kBfBottomRight}},          // Etched
    {{kEdgeBump, kBfTopLeft}, {kEdgeBump, kBfBottomRight}},              // Bump
}};

// An edge is a pixel wide for each of its outer and inner parts.
int32_t edgeThickness(unsigned edge) { return ((edge & kBdrOuter) ? 1 : 0) + ((edge & kBdrInner) ? 1 : 0); }

bool isStyle(int32_t borderStyle) { return borderStyle >= 0 && borderStyle < static_cast<int32_t>(kBorders.size()); }
}  // namespace

int32_t frameThickness(int32_t borderStyle)
{
    if (!isStyle(borderStyle))
        return 0;
    const BorderCalls& calls = kBorders[static_cast<std::size_t>(borderStyle)];
    return std::max(edgeThickness(calls.first.edge), edgeThickness(calls.second.edge));
}

void PaintFrame(Painter& painter, const Rect& rect, int32_t borderStyle)
{
    if (!isStyle(borderStyle))
        return;
    const BorderCalls& calls = kBorders[static_cast<std::size_t>(borderStyle)];
    for (const EdgeCall& call : {calls.first, calls.second})
        if (call.edge != 0)
            painter.edge(rect, call.edge, call.flags);
}

}  // namespace vm
