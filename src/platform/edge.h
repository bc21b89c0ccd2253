// Edge and side values of the classic 3-D edge (Painter::edge).
#pragma once

namespace vm {

// Edges: one bit per ring. The outer ring is the outermost pixel ring of the rectangle,
// the inner ring the one just inside it.
inline constexpr unsigned kBdrRaisedOuter = 0x0001;
inline constexpr unsigned kBdrSunkenOuter = 0x0002;
inline constexpr unsigned kBdrRaisedInner = 0x0004;
inline constexpr unsigned kBdrSunkenInner = 0x0008;
inline constexpr unsigned kBdrOuter = kBdrRaisedOuter | kBdrSunkenOuter;
inline constexpr unsigned kBdrInner = kBdrRaisedInner | kBdrSunkenInner;

inline constexpr unsigned kEdgeRaised = kBdrRaisedOuter | kBdrRaisedInner;  // 5
inline constexpr unsigned kEdgeSunken = kBdrSunkenOuter | kBdrSunkenInner;  // 10
inline constexpr unsigned kEdgeEtched = kBdrSunkenOuter | kBdrRaisedInner;  // 6
inline constexpr unsigned kEdgeBump = kBdrRaisedOuter | kBdrSunkenInner;    // 9

// Sides and style flags.
inline constexpr unsigned kBfLeft = 0x0001;
inline constexpr unsigned kBfTop = 0x0002;
inline constexpr unsigned kBfRight = 0x0004;
inline constexpr unsigned kBfBottom = 0x0008;
inline constexpr unsigned kBfTopLeft = kBfTop | kBfLeft;              // 3
inline constexpr unsigned kBfBottomRight = kBfBottom | kBfRight;      // 12
inline constexpr unsigned kBfRect = kBfTopLeft | kBfBottomRight;      // 15
inline constexpr unsigned kBfMono = 0x8000;

}  // namespace vm
