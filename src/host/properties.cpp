/*
 * Keeps two constant tables of properties, one for a control placed on a form (a Site) and one for
 * the Form itself. A caller looks a row up by name or walks all rows, then calls the row's
 * functions with the Site or Form to read or write a value as a Variant. Those functions hold no
 * state: they forward to the control's surface, to fields of the Site or to the Form's own
 * methods. The setters that enforce a rule check the value before they store it, so a refused
 * value raises an error and leaves the object as it was.
 */
#include "host/properties.h"

#include "control/vellumark.h"
#include "host/form.h"
#include "host/formfile.h"
#include "host/formfile_p.h"
#include "platform/error.h"
#include "platform/limits.h"
#include "platform/picture.h"
#include "platform/screen.h"
#include "platform/numeric.h"
#include "platform/stdfont.h"
#include "platform/text.h"

namespace vm {

namespace {

// The error number arrayIndex raises when a control has no Index, both on reading and on writing
// it.
constexpr int kObjectNotAnArray = 343;

// The control's surface holds the placement and visibility, so those rows go through here, while
// rows such as Tag and TabIndex use fields of the Site.
UserControl& surfaceOf(Site& s) { return s.control().surface(); }

// A Variant holding a null picture pointer: the default of DragIcon, MouseIcon and Icon. It is a
// function because the tables store defaults as functions to call.
Variant noPicture() { return Variant(std::shared_ptr<Picture>()); }

// Converts a value to a form side in pixels, for both Width and Height. Both ends of the range are
// allowed: 1 passes, 0 and kMaxFormSide + 1 raise.
int32_t formSide(const Variant& v)
{
    const int32_t px = v.toLong();
    if (px < 1 || px > limits::kMaxFormSide)
        raise(err::kInvalidPropertyValue, "Invalid property value: a form's side must be from 1 to " +
                                              std::to_string(limits::kMaxFormSide) + " pixels, not " + std::to_string(px));
    return px;
}

// Returns a reference into the Site, so setIndex can write through it. A control outside a control
// array has no value there, and the check must come before the dereference.
int16_t& arrayIndex(Site& s)
{
    if (!s.index)
        raise(kObjectNotAnArray, "Object not an array: " + toUtf8(s.name()) + " has no Index");
    return *s.index;
}

// The four placements, each set within the bounds; a set value takes the place of one the
// file held and the form could not take.
template <const char16_t* Name>
void setPlacement(Site& s, const Variant& v)
{
    // Raises on a value out of range before the surface is touched.
    const double twips = extender::checkedPlacement(Name, v);
    UserControl& surface = surfaceOf(s);
    // Name is a bare pointer; wrapping it in a view makes the comparisons below compare text
    // rather than addresses.
    const std::u16string_view name = Name;
    // A move takes both coordinates, so the one not being set is passed back as it stands. The
    // last branch takes any name that is not Left, Top or Width, so the template must be used with
    // the four placement names only.
    if (name == extender::kLeft)
        surface.move(twips, surface.top());
    else if (name == extender::kTop)
        surface.move(surface.left(), twips);
    else if (name == extender::kWidth)
        surface.setWidth(twips);
    else
        surface.setHeight(twips);
    // Comes last, so that if the surface raises an error, the value still waiting from the file is
    // not lost.
    s.forgetUntaken(name);
}

// One body for both sides, chosen at compile time. On a form of 400 by 300 pixels, setting Width
// to 500 calls resize(500, 300), and setting Height to 500 calls resize(400, 500).
template <bool Width>
void setFormSide(Form& f, const Variant& v)
{
    const int32_t px = formSide(v);
    if (Width)
        f.resize(px, f.height());
    else
        f.resize(f.width(), px);
    f.forgetUntaken(Width ? u"Width" : u"Height");
}

}  // namespace

// The rows are filled by position, so the order of the values must match the fields of
// ExtenderProperty. Each row kept as WhenNotDefault supplies a default function; the others have
// null there. Parent has a null setter as well, so callers must test both pointers before calling
// them.
struct ExtenderRows {
    // Name and Index keep the form file's rules, so that no setter stores what the file cannot
    // hold: a name of the file's pattern, an index in its range, neither taken by another control.
    static void setName(Site& s, const Variant& v)
    {
        const std::u16string n = v.toString();
        if (!formfile::isControlName(n))
            raise(err::kInvalidPropertyValue,
                  "Invalid property value: a name is " + formfile::controlNameRule() + ", not " + quotedValue(n));
        // The lookup takes the index along with the name, because elements of a control array
        // share a name and differ by index. Passing the Site itself keeps a control from clashing
        // with its own current name.
        if (s.m_form.holderOf(n, s.index, &s))
            raise(err::kInvalidPropertyValue, "Invalid property value: the name " + toUtf8(n) + " is taken");
        s.setName(n);
    }

    static void setIndex(Site& s, const Variant& v)
    {
        // Taken first, so a control without an Index reports that error whatever value was given.
        int16_t& index = arrayIndex(s);
        // Read as a Double so that a number too large for an int16_t reaches the range check and
        // its message intact.
        const double n = v.toDouble();
        if (!formfile::isControlIndex(n))
            raise(err::kInvalidPropertyValue, "Invalid property value: an Index is " + formfile::controlIndexRule() +
                                                  ", not " + formfile::detail::numberText(n));
        // Converting a double that does not fit an int16_t is undefined, so this cast relies on
        // isControlIndex having passed only values that fit.
        const auto wanted = static_cast<int16_t>(n);
        if (s.m_form.holderOf(s.name(), wanted, &s))
            raise(err::kInvalidPropertyValue, "Invalid property value: " + toUtf8(s.name()) + "(" +
                                                  std::to_string(wanted) + ") is taken");
        index = wanted;
    }

    // clang-format off
    static constexpr ExtenderProperty kRows[] = {
        {extender::kName, Kept::Identity, [](Site& s) { return Variant(s.name()); }, setName,
         nullptr, false, typelib::VarType::String,
         u"Returns the name used in code to identify an object."},
        {extender::kIndex, Kept::Identity, [](Site& s) { return Variant(arrayIndex(s)); }, setIndex,
         nullptr, false, typelib::VarType::Integer,
         u"Returns the number that identifies an object in a control array."},
        {extender::kLeft, Kept::Placement, [](Site& s) { return Variant(surfaceOf(s).left()); },
         setPlacement<extender::kLeft>, nullptr, false, typelib::VarType::Single,
         u"Returns/sets the distance between the internal left edge of an object and the left edge of its container."},
        {extender::kTop, Kept::Placement, [](Site& s) { return Variant(surfaceOf(s).top()); },
         setPlacement<extender::kTop>, nullptr, false, typelib::VarType::Single,
         u"Returns/sets the distance between the internal top edge of an object and the top edge of its container."},
        {extender::kWidth, Kept::Placement, [](Site& s) { return Variant(surfaceOf(s).width()); },
         setPlacement<extender::kWidth>, nullptr, false, typelib::VarType::Single,
         u"Returns/sets the width of an object."},
        {extender::kHeight, Kept::Placement, [](Site& s) { return Variant(surfaceOf(s).height()); },
         setPlacement<extender::kHeight>, nullptr, false, typelib::VarType::Single,
         u"Returns/sets the height of an object."},
        {u"Visible", Kept::WhenNotDefault, [](Site& s) { return Variant::boolean(surfaceOf(s).visible()); },
         [](Site& s, const Variant& v) { surfaceOf(s).setVisible(v.toBool()); }, [] { return Variant::boolean(true); }, false, typelib::VarType::Boolean,
         u"Returns/sets a value that determines whether an object is visible or hidden."},
        {u"Tag", Kept::WhenNotDefault, [](Site& s) { return Variant(s.tag); },
         [](Site& s, const Variant& v) { s.tag = v.toString(); }, [] { return Variant(u""); }, false, typelib::VarType::String,
         u"Stores any extra data needed for your program."},
        {u"ToolTipText", Kept::WhenNotDefault, [](Site& s) { return Variant(s.toolTipText); },
         [](Site& s, const Variant& v) { s.toolTipText = v.toString(); }, [] { return Variant(u""); }, false, typelib::VarType::String,
         u"Returns/sets the text displayed when the mouse is paused over the control."},
        {u"TabIndex", Kept::WhenNotDefault, [](Site& s) { return Variant(s.tabIndex); },
         [](Site& s, const Variant& v) { s.tabIndex = v.toInteger(); }, [] { return Variant(int16_t{0}); }, false, typelib::VarType::Integer,
         u"Returns/sets the tab order of an object within its parent form."},
        {u"TabStop", Kept::WhenNotDefault, [](Site& s) { return Variant::boolean(s.tabStop); },
         [](Site& s, const Variant& v) { s.tabStop = v.toBool(); }, [] { return Variant::boolean(false); }, false, typelib::VarType::Boolean,
         u"Returns/sets a value indicating whether a user can use the TAB key to give the focus to an object."},
        {u"CausesValidation", Kept::WhenNotDefault, [](Site& s) { return Variant::boolean(s.causesValidation); },
         [](Site& s, const Variant& v) { s.causesValidation = v.toBool(); }, [] { return Variant::boolean(true); }, false, typelib::VarType::Boolean,
         u"Returns/sets whether validation occurs on the control which lost focus."},
        {u"DragMode", Kept::WhenNotDefault, [](Site& s) { return Variant(s.dragMode); },
         [](Site& s, const Variant& v) { s.dragMode = v.toInteger(); }, [] { return Variant(int16_t{0}); }, false, typelib::VarType::Enum,
         u"Returns/sets a value that determines whether manual or automatic drag mode is used."},
        {u"DragIcon", Kept::WhenNotDefault, [](Site& s) { return Variant(s.dragIcon); },
         [](Site& s, const Variant& v) { s.dragIcon = v.toPicture(); }, noPicture, true, typelib::VarType::Picture,
         u"Returns/sets the icon to be displayed as the pointer in a drag-and-drop operation."},
        {u"HelpContextID", Kept::WhenNotDefault, [](Site& s) { return Variant(s.helpContextID); },
         [](Site& s, const Variant& v) { s.helpContextID = v.toLong(); }, [] { return Variant(int32_t{0}); }, false, typelib::VarType::Long,
         u"Specifies the default Help file context ID for an object."},
        {u"WhatsThisHelpID", Kept::WhenNotDefault, [](Site& s) { return Variant(s.whatsThisHelpID); },
         [](Site& s, const Variant& v) { s.whatsThisHelpID = v.toLong(); }, [] { return Variant(int32_t{0}); }, false, typelib::VarType::Long,
         u"Returns/sets an associated context number for an object."},
        {u"Parent", Kept::NotKept, [](Site& s) { return Variant(s.m_form.parentObject()); }, nullptr, nullptr, false, typelib::VarType::Object,
         u"Returns the object on which this object is located."},
    };
    // clang-format on
};

// Left and Top may be negative, Width and Height may not. If kMaxFormSide were 1000 and a pixel
// were 15 twips both ways, the limit would be 15000: Left could run from -15000 to 15000 and Width
// from 0 to 15000.
double extender::checkedPlacement(std::u16string_view name, const Variant& value)
{
    using formfile::detail::numberText;
    const bool size = equalsIgnoreCase(name, kWidth) || equalsIgnoreCase(name, kHeight);
    // Must come before the range test: comparisons with NaN are false, so a NaN would pass it.
    const double twips = checkFinite(value.toDouble());
    // The larger of the two scales serves both directions, so one limit covers horizontal and
    // vertical values even where the scales differ.
    const double limit = double(limits::kMaxFormSide) * std::max(Screen::twipsPerPixelX(), Screen::twipsPerPixelY());
    if (twips > limit || twips < (size ? 0.0 : -limit))
        raise(err::kInvalidPropertyValue, "Invalid property value: " + toUtf8(name) + " must be " +
                                              (size ? "from 0" : "from " + numberText(-limit)) + " to " +
                                              numberText(limit) + " twips, not " + numberText(twips));
    return twips;
}

std::span<const ExtenderProperty> ExtenderProperties::rows() { return ExtenderRows::kRows; }

// Searches without regard to case, so "tabindex" finds the TabIndex row. The pointer leads into
// the constant table and stays valid for the whole run; an unknown name gives null.
const ExtenderProperty* ExtenderProperties::find(std::u16string_view name)
{
    for (const ExtenderProperty& p : ExtenderRows::kRows)
        if (equalsIgnoreCase(p.name, name))
            return &p;
    return nullptr;
}

namespace {

// clang-format off
constexpr FormProperty kFormRows[] = {
    {.name = u"Caption", .kept = Kept::Always, .get = [](Form& f) { return Variant(f.caption()); },
     .set = [](Form& f, const Variant& v) { f.setCaption(v.toString()); }, .onParent = true, .writableOnParent = true,
     .type = typelib::VarType::String, .help = u"Returns/sets the text displayed in the form's title bar."},
    {.name = u"Width", .kept = Kept::Always, .get = [](Form& f) { return Variant(int32_t{f.width()}); },
     .set = setFormSide<true>,
     .type = typelib::VarType::Long, .help = u"Returns/sets the width of the form's client area in pixels."},
    {.name = u"Height", .kept = Kept::Always, .get = [](Form& f) { return Variant(int32_t{f.height()}); },
     .set = setFormSide<false>,
     .type = typelib::VarType::Long, .help = u"Returns/sets the height of the form's client area in pixels."},
    {.name = u"BackColor", .kept = Kept::Always, .get = [](Form& f) { return Variant(static_cast<int32_t>(f.backColor())); },
     .set = [](Form& f, const Variant& v) { f.setBackColor(static_cast<OleColor>(v.toLong())); },
     .onParent = true, .writableOnParent = true, .type = typelib::VarType::OleColor,
     .help = u"Returns/sets the background color of the form."},
    // The ambient font of the form's controls: a copy of the given font takes its place.
    {.name = u"Font", .kept = Kept::Always, .get = [](Form& f) { return Variant(f.font()); },
     .set = [](Form& f, const Variant& v) {
         const auto font = v.toFont();
         // A null font is refused here, since the next step calls clone through the pointer.
         if (!font)
             raise(err::kObjectNotSet, "Object variable not set: a form needs a font");
         // Because the form gets its own copy, later changes to the caller's font object do not
         // reach it.
         f.setFont(font->clone());
     }, .onParent = true, .type = typelib::VarType::Font,
     .help = u"Returns/sets the form's font: the font its labels take when they are placed."},
    {.name = u"MousePointer", .kept = Kept::WhenNotDefault, .get = [](Form& f) { return Variant(f.mousePointer()); },
     .set = [](Form& f, const Variant& v) { f.setMousePointer(v.toInteger()); },
     .defaultValue = [] { return Variant(int16_t{0}); }, .onParent = true, .writableOnParent = true,
     .type = typelib::VarType::Enum, .help = u"Returns/sets the type of mouse pointer displayed over the form."},
    {.name = u"MouseIcon", .kept = Kept::WhenNotDefault, .get = [](Form& f) { return Variant(f.mouseIcon()); },
     .set = [](Form& f, const Variant& v) { f.setMouseIcon(v.toPicture()); }, .defaultValue = noPicture,
     .picture = true, .onParent = true, .writableOnParent = true, .type = typelib::VarType::Picture,
     .help = u"Sets the custom mouse pointer of the form."},
    {.name = u"Icon", .kept = Kept::WhenNotDefault, .get = [](Form& f) { return Variant(f.icon()); },
     .set = [](Form& f, const Variant& v) { f.setIcon(v.toPicture()); }, .defaultValue = noPicture, .picture = true,
     .type = typelib::VarType::Picture, .help = u"Returns/sets the icon displayed when the form is minimized."},
    // Handles are addresses here, wider than a Long; a Double holds every one exactly.
    {.name = u"hWnd", .kept = Kept::NotKept, .get = [](Form& f) { return Variant(static_cast<double>(f.window())); },
     .onParent = true, .type = typelib::VarType::Double, .help = u"Returns a handle to the form's window."},
};
// clang-format on

constexpr std::u16string_view kFormApplyOrder[] = {u"Font",      u"Caption",   u"Width",        u"Height",
                                                     u"BackColor", u"MouseIcon", u"MousePointer", u"Icon"};

}  // namespace

// These rows name their fields, so a field left out takes its default. hWnd has no setter, and
// Font can be read through the parent object but is not marked writable there.
std::span<const FormProperty> FormProperties::rows() { return kFormRows; }

// Works as the lookup for controls does, but over the form's rows: case is ignored and null means
// no such property.
const FormProperty* FormProperties::find(std::u16string_view name)
{
    for (const FormProperty& p : kFormRows)
        if (equalsIgnoreCase(p.name, name))
            return &p;
    return nullptr;
}

// Lists the eight form properties that have a setter, so hWnd is absent. The order differs from
// the table's: Font leads, and MouseIcon comes before MousePointer. A new settable row does not
// join this list by itself; its name must be added there too.
std::span<const std::u16string_view> FormProperties::applyOrder() { return kFormApplyOrder; }

}  // namespace vm
