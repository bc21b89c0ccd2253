// The screen object: its size and its twips-per-pixel factors.
#pragma once

#include <cstdint>

namespace vm {

inline constexpr int kTwipsPerInch = 1440;

struct Screen {
    static int twipsPerPixelX();
    static int twipsPerPixelY();
    static double width();   // twips
    static double height();  // twips
};

}  // namespace vm
