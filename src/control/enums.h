// The enumerations of the control's public interface. Their member names (with spaces)
// are published by the type library.
#pragma once

#include <cstdint>

namespace vm {

enum BackStyles : int32_t {
    vmTransparentBackground = 0,
    vmOpaque = 1,
    vmTransparentText = 2,
};

enum AlignHorizConstants : int32_t {
    vmLeftJustify = 0,
    vmRightJustify = 1,
    vmCenter = 2,
    vmFitWidth = 3,
};

enum AlignVertConstants : int32_t {
    vmTopJustify = 0,
    vmBottomJustify = 1,
    vmMiddle = 2,
    vmFitHeight = 3,
};

enum MouseOverEffects : int32_t {
    vmEffectNone = 0,
    vmToggleBold = 1,
    vmToggleItalic = 2,
    vmToggleUnderline = 3,
    vmToggleStrikethrough = 4,
    vmInvertColors = 5,
};

enum HyperlinkTypes : int32_t {
    vmLinkNone = 0,
    vmHTTP = 1,
    vmHTTPS = 2,
    vmFILE = 3,
    vmEMAIL = 4,
    vmCustom = 5,
};

enum BorderStyles : int32_t {
    vmNoBorder = 0,
    vmSingle = 1,
    vmThinRaised = 2,
    vmThickRaised = 3,
    vmThinInset = 4,
    vmThickInset = 5,
    vmEtched = 6,
    vmBump = 7,
};

}  // namespace vm
