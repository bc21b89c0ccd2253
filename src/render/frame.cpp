#include "render/frame.h"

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
}  // namespace

void PaintFrame(DeviceContext& dc, const Rect& rect, int32_t borderStyle)
{
    if (borderStyle < 0 || borderStyle >= static_cast<int32_t>(kBorders.size()))
        return;
    const BorderCalls& calls = kBorders[static_cast<std::size_t>(borderStyle)];
    for (const EdgeCall& call : {calls.first, calls.second})
        if (call.edge != 0)
            dc.DrawEdge(rect, call.edge, call.flags);
}

}  // namespace vm
