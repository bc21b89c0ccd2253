// The designer's edits of a form's labels: placing, moving and sizing on a grid, the clipboard's
// form-file JSON, the front-to-back order and alignment. Each edit is one undo step of the
// document (Document::edit).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/variant.h"

namespace vm {
class Site;
}

namespace vm::designer {

class Document;

// The grid that moving and sizing snap to, in twips.
struct Grid {
    static constexpr int kDefaultTwips = 120;
    static constexpr int kMinTwips = 15;
    static constexpr int kMaxTwips = 1200;
    int twips{kDefaultTwips};
    bool snap{true};
    bool visible{true};
};

// The nearest grid line to a position or an edge (twips); `grid.snap` off: the value as it is.
double snapTwips(double twips, const Grid& grid);

// A label's rectangle in twips, as its extender holds it.
struct TwipsRect {
    double left{0};
    double top{0};
    double width{0};
    double height{0};
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};
TwipsRect rectOf(Site& site);
// The smallest rectangle holding both.
TwipsRect united(const TwipsRect& a, const TwipsRect& b);

// Places a new label (named by the form's rule, Vellumark1, Vellumark2, ...) with its top left
// corner at the given point, and the given size when it is not empty (else the standard size),
// snapped to the grid; selects it.
Site& addLabel(Document& doc, const TwipsRect& at, const Grid& grid);

// Moves every selected label by the same offset (twips), so that the first one's top left
// corner lands on the grid (when `snapToGrid`); a keyboard nudge moves by an exact offset.
void moveSelection(Document& doc, double dxTwips, double dyTwips, const Grid& grid, bool snapToGrid);
// The offset moveSelection gives every label when the first one is at `first`.
struct Offset {
    double dx{0};
    double dy{0};
};
Offset moveOffset(const TwipsRect& first, double dxTwips, double dyTwips, const Grid& grid, bool snapToGrid);

// Which edges a sizing handle drags.
struct Edges {
    bool left{false};
    bool top{false};
    bool right{false};
    bool bottom{false};
};
// Moves the given edges of every selected label by the offset (twips), each edge onto the grid
// (when `snapToGrid`). An edge dragged past the opposite one turns the rectangle over, that edge
// staying where it was; a side never gets smaller than one grid step (when `snapToGrid`) or one
// pixel.
// A nudge by the keyboard (`Past::Stop`) stops at the smallest side instead of turning over.
enum class Past { TurnOver, Stop };
void resizeSelection(Document& doc, Edges edges, double dxTwips, double dyTwips, const Grid& grid, bool snapToGrid,
                     Past past = Past::TurnOver);
// The rectangle resizeSelection gives a label at `r`.
TwipsRect resized(const TwipsRect& r, Edges edges, double dxTwips, double dyTwips, const Grid& grid, bool snapToGrid,
                  Past past = Past::TurnOver);

// Gives the form a new size in pixels, as its Width and Height in the form file: one undo step.
void resizeForm(Document& doc, int widthPx, int heightPx);

// The selected labels as a form file holding only them (the clipboard's text).
std::string copySelection(Document& doc);
// Places the labels of a form file's text, each under its own name while it is free and under
// the next free VellumarkN otherwise, offset by the given twips; selects them. A text that is not
// a form file raises the form file's error ("the clipboard" as its file).
std::vector<Site*> paste(Document& doc, std::string_view json, double dxTwips = 0, double dyTwips = 0);
// Paste as Edit > Paste does it: one grid step down and to the right of where the labels were
// copied from, one more step for as long as a label of the form already has its top left
// corner where the first pasted one would, so that each paste shows as a new label.
std::vector<Site*> pasteShifted(Document& doc, std::string_view json, const Grid& grid);
// Paste as the form's context menu does it: the pasted labels keep their places among
// themselves, with the top left corner of the rectangle around them at the given point (twips),
// snapped to the grid.
std::vector<Site*> pasteAt(Document& doc, std::string_view json, double leftTwips, double topTwips, const Grid& grid);
void deleteSelection(Document& doc);
// Copies the selection and pastes it one grid step down and to the right.
void duplicateSelection(Document& doc, const Grid& grid);

// A label's values of the properties a properties window lists for it (a font as a copy, so
// that a later change of the label's font does not show in it).
using PropertyValues = std::vector<std::pair<std::u16string, Variant>>;
PropertyValues propertyValues(Site& site);
// Gives each of `to` the properties whose value `from` has now that differs from `before`
// (a font by the attributes that changed), all but Name, Index, Left and Top: how the property
// dialog, which edits one label, edits several. Every label gets every value, also when one
// refuses one; the first refusal is raised afterwards.
void copyChangedProperties(Site& from, const PropertyValues& before, const std::vector<Site*>& to);

void bringSelectionToFront(Document& doc);
void sendSelectionToBack(Document& doc);

enum class Align {
    Lefts,
    Centres,  // the middles across
    Rights,
    Tops,
    Middles,  // the middles down
    Bottoms,
    ToGrid,
    SameWidth,
    SameHeight,
    SameSize,
    SpaceAcross,  // equal gaps from the leftmost label to the rightmost
    SpaceDown,
    CentreAcrossForm,  // the rectangle around the selection, in the middle of the form
    CentreDownForm,
};
// Lines up the selection with the first selected label (ToGrid: each corner onto the grid;
// the spacing and the centring in the form take the selection as a whole). Every new position
// and size lands on a whole pixel.
void alignSelection(Document& doc, Align how, const Grid& grid);

}  // namespace vm::designer
