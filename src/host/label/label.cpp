#include "vellumark/label.h"

#include "host/label/labelcontrol.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QResizeEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/enums.h"
#include "control/vellumark.h"
#include "platform/color.h"
#include "platform/error.h"
#include "platform/keys.h"
#include "platform/numeric.h"
#include "platform/picture.h"
#include "platform/qt/canvas.h"
#include "platform/qt/cursors.h"
#include "platform/qt/palette_qt.h"
#include "platform/qt/picture_qt.h"
#include "platform/qt/stdfont_qt.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"
#include "platform/stdfont.h"
#include "platform/text.h"
#include "render/frame.h"

namespace vm {

// The public enumerations repeat the control's values.
constexpr bool same(int a, int b) { return a == b; }
static_assert(same(Label::TransparentText, vmTransparentText) && same(Label::Opaque, vmOpaque));
static_assert(same(Label::FitWidth, vmFitWidth) && same(Label::Center, vmCenter));
static_assert(same(Label::FitHeight, vmFitHeight) && same(Label::Middle, vmMiddle));
static_assert(same(Label::InvertColors, vmInvertColors) && same(Label::ToggleStrikethrough, vmToggleStrikethrough));
static_assert(same(Label::Custom, vmCustom) && same(Label::Email, vmEMAIL));
static_assert(same(Label::Bump, vmBump) && same(Label::ThinRaised, vmThinRaised));
static_assert(same(Label::ButtonFace, syscolor::kButtonFace) && same(Label::InfoBackground, syscolor::kInfoBackground));
static_assert(same(Label::InfoBackground + 1, syscolor::kCount));

namespace {

constexpr char16_t kDisplayName[] = u"Label";

// Raises for a name that a Dispatch object below does not know. Being noreturn, it can end a
// getProperty() that has no value to return.
[[noreturn]] void noSuchProperty(std::u16string_view name)
{
    raise(err::kNotSupported, "Object doesn't support this property or method: " + toUtf8(name));
}

// Whether `e` is the failure of the control's last rendering pass: the setter stored its value
// and only the drawing with it failed.
bool isDrawFailure(const Vellumark& control, const HostError& e)
{
    const auto& failure = control.renderFailure();
    return failure && failure->number() == e.number() && std::string_view(failure->what()) == e.what();
}

void warnNotSet(const char* property, const std::string& reason)
{
    qWarning("vm::Label: %s not set: %s", property, reason.c_str());
}

// A setter given a value the control refuses leaves the property as it was; one whose value is
// stored but cannot be drawn keeps it (drawError() says why). Qt's property system has no error
// channel, so both are reported as a warning. The setter runs as the surface's work: system
// colours resolve from the label's palette.
template <class F>
void apply(Vellumark& control, const char* property, F&& f)
{
    try {
        control.surface().runAsSurface(f);
    } catch (const HostError& e) {
        if (isDrawFailure(control, e))
            qWarning("vm::Label: %s stored, cannot be drawn: %s", property, e.what());
        else
            warnNotSet(property, e.what());
    }
}

// Why a value is one the label has no meaning for; nothing when it has one.
using Problem = std::optional<std::string>;

template <class E>
Problem problemOf(E value)
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    if (meta.valueToKey(static_cast<int>(value)))
        return std::nullopt;
    return std::to_string(static_cast<int>(value)) + " is not a " + meta.name();
}

std::string hex(quint32 value) { return QString::asprintf("0x%08X", value).toStdString(); }

// The high byte of an RGB OLE colour is 0; a system colour's is the flag, over an index of the table.
constexpr quint32 kRgbMask = 0x00FFFFFFu;

Problem oleColorProblem(quint32 c)
{
    if ((c & ~kRgbMask) == 0)
        return std::nullopt;
    if (isSystemColor(c) && (c & ~kSystemColorFlag) < static_cast<quint32>(syscolor::kCount))
        return std::nullopt;
    return hex(c) + " is neither an RGB colour (0x00BBGGRR) nor one of the " + std::to_string(syscolor::kCount) +
           " system colours (0x80000000 to " + hex(systemColor(syscolor::kCount - 1)) + ")";
}

constexpr int kOpaque = 255;

Problem colorProblem(const QColor& c)
{
    if (!c.isValid())
        return std::string("an invalid QColor is not a colour");
    if (c.alpha() != kOpaque)
        return c.name(QColor::HexArgb).toStdString() + " is translucent: the label draws opaque colours";
    return std::nullopt;
}

Problem roleProblem(Label::SystemColor role) { return problemOf(role); }

Problem angleProblem(float rounded, double degrees)
{
    if (std::isfinite(rounded))
        return std::nullopt;
    return QString::number(degrees).toStdString() + " is outside the range of a single-precision angle";
}

using platform::fromQString;
using platform::qFontOf;
using platform::stdFontOf;
using platform::toQString;

// Qt measures in pixels and the control in twips. At 15 twips per pixel, a width of 100 pixels
// becomes 1500. The factor is taken per axis, and the product is a double, so a fractional factor
// is not cut off.
double pxToTwipsX(int px) { return px * double(Screen::twipsPerPixelX()); }
double pxToTwipsY(int px) { return px * double(Screen::twipsPerPixelY()); }

OleColor oleColorOf(const QColor& c) { return platform::fromQRgb(c.rgb()); }

// Qt gives a font in pixels (setPixelSize, a style sheet's "px") without a point size; the
// control's font is in points at the screen's resolution.
constexpr double kPointsPerInch = 72;

std::shared_ptr<StdFont> controlFontOf(QFont font)
{
    if (font.pointSizeF() <= 0 && font.pixelSize() > 0) {
        const double pixelsPerInch = kTwipsPerInch / double(Screen::twipsPerPixelY());
        font.setPointSizeF(font.pixelSize() * kPointsPerInch / pixelsPerInch);
    }
    return stdFontOf(font);
}

// The control's button and shift bit sets as Qt's.
Qt::MouseButtons buttonsOf(int bits)
{
    Qt::MouseButtons b;
    b.setFlag(Qt::LeftButton, (bits & mousebutton::kLeft) != 0);
    b.setFlag(Qt::RightButton, (bits & mousebutton::kRight) != 0);
    b.setFlag(Qt::MiddleButton, (bits & mousebutton::kMiddle) != 0);
    return b;
}
Qt::KeyboardModifiers modifiersOf(int bits)
{
    Qt::KeyboardModifiers m;
    m.setFlag(Qt::ShiftModifier, (bits & shift::kShift) != 0);
    m.setFlag(Qt::ControlModifier, (bits & shift::kCtrl) != 0);
    m.setFlag(Qt::AltModifier, (bits & shift::kAlt) != 0);
    return m;
}

// Along an axis the caption is stretched to (FitWidth, FitHeight), a caption at this share of its
// block still reads.
constexpr double kFitReadableShare = 0.5;

// Whether two values of a property are the same: pixmaps (which have no ==) by their cache key.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.metaType() == QMetaType::fromType<QPixmap>() && b.metaType() == a.metaType())
        return a.value<QPixmap>().cacheKey() == b.value<QPixmap>().cacheKey();
    return a == b;
}

}  // namespace

// The label's container: its site, its extender and the Parent object the control swaps its
// pointer on.
struct Label::Private final : ControlSite {
    Private(Label& owner, Mode mode) : q(owner), control(std::make_unique<Vellumark>()), m_designTime(mode == Mode::Design)
    {
        control->surface().setSite(this);
    }
    ~Private() override
    {
        attempt([&] { control->surface().UserControl_Terminate(); });
    }

    class Extender;
    class ParentObject;

    UserControl& surface() { return control->surface(); }
    // The size the control gives its surface, in pixels.
    QSize controlSize() const
    {
        const UserControl& s = control->surface();
        return QSize(static_cast<int>(std::lround(s.width() / Screen::twipsPerPixelX())),
                     static_cast<int>(std::lround(s.height() / Screen::twipsPerPixelY())));
    }

    // ControlSite
    bool ambientUserMode() override { return !m_designTime; }
    std::u16string ambientDisplayName() override
    {
        return q.objectName().isEmpty() ? std::u16string(kDisplayName) : fromQString(q.objectName());
    }
    std::shared_ptr<StdFont> ambientFont() override
    {
        return controlFontOf(q.parentWidget() ? q.parentWidget()->font() : QApplication::font());
    }
    std::shared_ptr<Dispatch> extender() override;
    void propertyChanged(std::u16string_view name) override;
    bool canPropertyChange(std::u16string_view) override { return true; }
    void raiseEvent(std::u16string_view name, int32_t dispid, std::span<Variant> args) override;
    // The label's parent widget: the control hears the pointer moves over it.
    WindowHandle containerWindow() override { return platform::handleOf(q.parentWidget()); }

    // The control's font, on the widget; and the widget's font, on the control.
    void fontToWidget();

    // The one way a property is set from Qt: a value the label has no meaning for changes
    // nothing and is reported; a value the property holds does nothing; any other goes to the
    // control, and what changed is told.
    template <class T, class F>
    void set(const char* property, const Problem& problem, const T& value, const T& current, F&& f)
    {
        if (problem)
            return warnNotSet(property, *problem);
        if (value == current)
            return;
        ++m_applying;
        apply(*control, property, f);
        --m_applying;
        notifyChanges();
    }
    // Emits the change signal of each property whose value differs from the one last told, and
    // asks the layout again when the size hints changed. Before the label is built, it only
    // takes the values.
    void notifyChanges();
    // An auto-sized control sizes the label itself, also from its deferred pass: the layout is
    // asked again when that changed the hints.
    void askLayoutIfHintsChanged();
    void takeValues();

    QColor resolved(OleColor c) const;
    OleColor defaultColor(int index) const { return m_defaultColors[static_cast<std::size_t>(index)]; }

    Label& q;
    std::unique_ptr<Vellumark> control;
    std::shared_ptr<Dispatch> m_extender;
    std::shared_ptr<ParentObject> m_parent;
    // Set while the widget takes a value from the control, so that the change is not handed back.
    bool m_syncing{false};
    // A label in a form designer: the control neither tracks the mouse nor follows links.
    bool const m_designTime{false};
    // Inside a Qt setter: the setter tells the changes once the control is done.
    int m_applying{0};
    // The values last told, by property index from the class's offset; empty while building.
    std::vector<QVariant> m_told;
    QSize m_toldHint;
    QSize m_toldMinimumHint;
    // The colours of a new label (back, fore, shadow), which the reset functions put back.
    std::array<OleColor, 3> m_defaultColors{};
    // mouseIcon as a pixmap, made again only when the control's picture changes.
    mutable std::shared_ptr<Picture> m_iconSource;
    mutable QPixmap m_icon;
};

namespace {
enum ColorSlot { kBackSlot = 0, kForeSlot = 1, kShadowSlot = 2 };
}

// What the control reads of the parent widget: the pointer it shows while the mouse is over the
// label. A plain QWidget has no pointer property of its own, so the shape is kept here and the
// parent's own cursor put back when the control restores the shape it read.
class Label::Private::ParentObject final : public Dispatch {
public:
    explicit ParentObject(Label& label) : m_label(label) {}
    Variant getProperty(std::u16string_view name) override
    {
        if (name == u"MousePointer")
            return Variant(m_pointer);
        if (name == u"MouseIcon")
            return Variant(m_icon);
        noSuchProperty(name);
    }
    void setProperty(std::u16string_view name, const Variant& v) override
    {
        if (name == u"MousePointer") {
            const int16_t shape = v.toInteger();
            // The check comes before the assignment, so a refused shape leaves both the stored
            // pointer and the parent's cursor as they were.
            if (!pointer::isValidShape(shape))
                vm::raise(err::kInvalidPropertyValue, "Invalid property value: " + std::to_string(shape) + " is not a mouse pointer shape");
            m_pointer = shape;
        } else if (name == u"MouseIcon") {
            m_icon = v.toPicture();
        } else {
            noSuchProperty(name);
        }
        // Shape and icon arrive in separate calls, in either order, so the cursor is worked out
        // again from both after each accepted one.
        show();
    }

private:
    // Makes the parent's cursor match the stored shape and icon. Starting from the default shape
    // with no icon, setting another shape saves the parent's cursor and applies the new one; a
    // further shape replaces it without saving again; going back to the default with no icon
    // restores what was saved and clears m_overriding.
    void show()
    {
        QWidget* parent = m_label.parentWidget();
        if (!parent)
            return;
        const bool own = m_pointer == pointer::kDefault && !m_icon;
        if (own) {
            if (m_overriding) {
                // A parent with no cursor of its own shows an inherited one. Setting the saved
                // cursor on it would fix that shape in place, so unsetCursor() lets it inherit
                // again.
                if (m_parentHadCursor)
                    parent->setCursor(m_parentCursor);
                else
                    parent->unsetCursor();
                m_overriding = false;
            }
            return;
        }
        // Saves the parent's cursor on the first override only. A second save would record the
        // label's override as if it were the parent's own cursor. The attribute is read as well
        // because cursor() also returns an inherited shape.
        if (!m_overriding) {
            m_parentHadCursor = parent->testAttribute(Qt::WA_SetCursor);
            m_parentCursor = parent->cursor();
            m_overriding = true;
        }
        platform::applyCursor(parent, m_pointer, m_icon);
    }

    Label& m_label;
    int16_t m_pointer{pointer::kDefault};
    std::shared_ptr<Picture> m_icon;
    bool m_overriding{false};
    bool m_parentHadCursor{false};
    QCursor m_parentCursor;
};

// The container-side properties of the label, from the widget.
class Label::Private::Extender final : public Dispatch {
public:
    explicit Extender(Label& label, std::shared_ptr<Dispatch> parent) : m_label(label), m_parent(std::move(parent)) {}
    Variant getProperty(std::u16string_view name) override
    {
        if (name == u"Name")
            return Variant(fromQString(m_label.objectName()));
        if (name == u"ToolTipText")
            return Variant(fromQString(m_label.toolTip()));
        if (name == u"Parent")
            return Variant(m_parent);
        // isHidden() tells whether the label itself was hidden, so a label in a window that is not
        // yet on screen still reads as visible once it has been shown. isVisible() would depend on
        // its ancestors too.
        if (name == u"Visible")
            return Variant::boolean(!m_label.isHidden());
        if (name == u"Left")
            return Variant(pxToTwipsX(m_label.x()));
        if (name == u"Top")
            return Variant(pxToTwipsY(m_label.y()));
        if (name == u"Width")
            return Variant(pxToTwipsX(m_label.width()));
        if (name == u"Height")
            return Variant(pxToTwipsY(m_label.height()));
        noSuchProperty(name);
    }
    void setProperty(std::u16string_view name, const Variant& v) override
    {
        // Just the tooltip text and visibility can be written here. Name, Parent, position and
        // size can be read, but writing them raises the same error as an unknown name.
        if (name == u"ToolTipText")
            m_label.setToolTip(toQString(v.toString()));
        else if (name == u"Visible")
            m_label.setVisible(v.toBool());
        else
            noSuchProperty(name);
    }

private:
    Label& m_label;
    std::shared_ptr<Dispatch> m_parent;
};

std::shared_ptr<Dispatch> Label::Private::extender()
{
    // Both objects are made on the first request and then reused, so the cursor saved in
    // ParentObject survives between calls. They hold plain references to the label and must not be
    // used after it is gone.
    if (!m_extender) {
        m_parent = std::make_shared<ParentObject>(q);
        m_extender = std::make_shared<Extender>(q, m_parent);
    }
    return m_extender;
}

void Label::Private::propertyChanged(std::u16string_view name)
{
    if (m_syncing)
        return;
    if (name == u"Font")
        fontToWidget();
    else if (name == u"Enabled")
        q.setEnabled(control->Enabled());
    // A change made on the control itself (its property page, a script): told now.
    if (m_applying == 0)
        notifyChanges();
}

void Label::Private::takeValues()
{
    const QMetaObject& meta = Label::staticMetaObject;
    m_told.clear();
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        m_told.push_back(meta.property(i).read(&q));
    m_toldHint = q.sizeHint();
    m_toldMinimumHint = q.minimumSizeHint();
}

void Label::Private::notifyChanges()
{
    if (m_told.empty())
        return;
    const QMetaObject& meta = Label::staticMetaObject;
    std::vector<int> emitted;  // an older name shares its property's signal: it comes once
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty p = meta.property(i);
        const QVariant now = p.read(&q);
        QVariant& told = m_told[static_cast<std::size_t>(i - meta.propertyOffset())];
        if (sameValue(told, now))
            continue;
        told = now;
        const QMetaMethod signal = p.notifySignal();
        if (std::find(emitted.begin(), emitted.end(), signal.methodIndex()) != emitted.end())
            continue;
        emitted.push_back(signal.methodIndex());
        signal.invoke(&q, Qt::DirectConnection, QGenericArgument(p.typeName(), now.constData()));
    }
    askLayoutIfHintsChanged();
}

void Label::Private::askLayoutIfHintsChanged()
{
    if (m_told.empty())
        return;
    const QSize hint = q.sizeHint();
    const QSize minimumHint = q.minimumSizeHint();
    if (hint != m_toldHint || minimumHint != m_toldMinimumHint) {
        m_toldHint = hint;
        m_toldMinimumHint = minimumHint;
        q.updateGeometry();
    }
}

// A system colour as the label draws it: from the label's palette, or the classic table.
QColor Label::Private::resolved(OleColor c) const
{
    const platform::PaletteScope scope(q.palette());
    return QColor::fromRgb(platform::toQRgb(c));
}

void Label::Private::fontToWidget()
{
    // QWidget::setFont() sends FontChange before it returns, so the flag has to be set around the
    // call. Without it, changeEvent() would give the control back a font converted from its own.
    m_syncing = true;
    q.QWidget::setFont(qFontOf(*control->Font()));
    m_syncing = false;
}

void Label::Private::raiseEvent(std::u16string_view name, int32_t, std::span<Variant> args)
{
    // The control's position is in twips of the surface, which covers the label from its corner.
    const auto mouse = [&](auto signal) {
        if (args.size() >= 4)
            (q.*signal)(buttonsOf(args[0].toInteger()), modifiersOf(args[1].toInteger()),
                        QPoint(static_cast<int>(std::lround(args[2].toSingle() / Screen::twipsPerPixelX())),
                               static_cast<int>(std::lround(args[3].toSingle() / Screen::twipsPerPixelY()))));
    };
    if (name == u"Click") {
        // The control opened its link just before raising Click.
        if (const auto address = control->HyperlinkAddress())
            Q_EMIT q.linkActivated(toQString(*address));
        Q_EMIT q.clicked();
    } else if (name == u"Change") {
        Q_EMIT q.changed();
    } else if (name == u"MouseDown") {
        mouse(&Label::mouseDown);
    } else if (name == u"MouseMove") {
        mouse(&Label::mouseMove);
    } else if (name == u"MouseUp") {
        mouse(&Label::mouseUp);
    } else if (name == u"MouseEnter") {
        Q_EMIT q.mouseEntered();
    } else if (name == u"MouseExit") {
        Q_EMIT q.mouseExited();
    }
}

Label::Label(QWidget* parent) : Label(Mode::Run, parent) {}

Label::Label(const QString& caption, QWidget* parent) : Label(Mode::Run, parent) { setCaption(caption); }

Label::Label(Mode mode, QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(*this, mode))
{
    // The label is the control's surface.
    platform::useAsSurface(d->surface(), *this);
    d->surface().runAsSurface([&] {
        d->surface().UserControl_Initialize();
        d->surface().setSizeBeforeLoading(Vellumark::kStandardWidthTwips, Vellumark::kStandardHeightTwips);
        d->surface().UserControl_InitProperties();
    });
    d->fontToWidget();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    d->m_defaultColors = {d->control->BackColor(), d->control->ForeColor(), d->control->ShadowColor()};
    d->takeValues();
}

Label::~Label() = default;

Label::Mode Label::mode() const { return d->m_designTime ? Mode::Design : Mode::Run; }

bool Label::event(QEvent* e)
{
    // The control shows the tooltip text in its own window.
    if (e->type() == QEvent::ToolTip)
        return true;
    platform::surfaceEvent(d->surface(), e);
    return QWidget::event(e);
}

void Label::paintEvent(QPaintEvent* e) { platform::surfacePaintEvent(d->surface(), e); }
void Label::mousePressEvent(QMouseEvent* e) { platform::surfaceMouseEvent(d->surface(), e); }
void Label::mouseMoveEvent(QMouseEvent* e) { platform::surfaceMouseEvent(d->surface(), e); }
void Label::mouseReleaseEvent(QMouseEvent* e) { platform::surfaceMouseEvent(d->surface(), e); }

void Label::keyPressEvent(QKeyEvent* e)
{
    if (!platform::surfaceKeyPressEvent(d->surface(), e))
        QWidget::keyPressEvent(e);
}

void Label::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    platform::surfaceFocusEvent(d->surface(), e);
}

void Label::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    platform::surfaceFocusEvent(d->surface(), e);
}

void Label::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    platform::surfaceChangeEvent(d->surface(), e);
    if (d->m_syncing)
        return;
    if (e->type() == QEvent::FontChange) {
        d->m_syncing = true;
        apply(*d->control, "font", [&] { d->control->setFont(controlFontOf(font())); });
        d->m_syncing = false;
        d->notifyChanges();
    } else if (e->type() == QEvent::EnabledChange) {
        const bool on = !testAttribute(Qt::WA_Disabled);
        if (on != d->control->Enabled()) {
            d->m_syncing = true;
            apply(*d->control, "enabled", [&] { d->control->setEnabled(on); });
            d->m_syncing = false;
        }
    } else if (e->type() == QEvent::PaletteChange) {
        // The system colours resolve anew.
        d->notifyChanges();
    }
}

void Label::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    apply(*d->control, "size", [&] {
        d->surface().setWidth(pxToTwipsX(e->size().width()));
        d->surface().setHeight(pxToTwipsY(e->size().height()));
    });
    d->askLayoutIfHintsChanged();
}

QSize Label::sizeHint() const
{
    const Vellumark& c = *d->control;
    if (c.AutoSize())
        return d->controlSize();
    const int frame = 2 * frameThickness(c.BorderStyle());
    return QSize(c.captionBlockWidth() + frame, c.captionBlockHeight() + frame);
}

QSize Label::minimumSizeHint() const
{
    const Vellumark& c = *d->control;
    if (c.AutoSize())
        return sizeHint();
    const int frame = 2 * frameThickness(c.BorderStyle());
    const auto side = [&](int block, bool stretched) {
        return (stretched ? static_cast<int>(std::ceil(block * kFitReadableShare)) : block) + frame;
    };
    return QSize(side(c.captionBlockWidth(), c.AlignHoriz() == vmFitWidth),
                 side(c.captionBlockHeight(), c.AlignVert() == vmFitHeight));
}

QString Label::drawError() const
{
    const auto& failure = d->control->renderFailure();
    return failure ? QString::fromUtf8(failure->what()) : QString();
}

void Label::refresh()
{
    d->surface().runAsSurface([&] { d->control->Refresh(); });
}

// ---- Properties ------------------------------------------------------------------------

// The colour properties: the OLE value is the control's; the QColor, the role and the
// checks are the label's.
#define VM_COLOR_PROPERTY(name, Name, slot)                                                                  \
    quint32 Label::name##OleColor() const { return d->control->Name##Color(); }                              \
    void Label::set##Name##OleColor(quint32 c)                                                               \
    {                                                                                                        \
        d->set(#name "OleColor", oleColorProblem(c), c, name##OleColor(),                                    \
               [&] { d->control->set##Name##Color(c); });                                                    \
    }                                                                                                        \
    QColor Label::name##Color() const { return d->resolved(name##OleColor()); }                              \
    void Label::set##Name##Color(const QColor& c)                                                            \
    {                                                                                                        \
        /* The colour it shows already is no change: a system colour stays one. */                           \
        const Problem problem = colorProblem(c);                                                             \
        const OleColor ole = problem ? 0 : oleColorOf(c);                                                    \
        d->set(#name "Color", problem, c, name##Color(), [&] { d->control->set##Name##Color(ole); });        \
    }                                                                                                        \
    void Label::reset##Name##Color() { set##Name##OleColor(d->defaultColor(slot)); }                         \
    Label::SystemColor Label::name##ColorRole() const                                                        \
    {                                                                                                        \
        const OleColor c = name##OleColor();                                                                 \
        return isSystemColor(c) ? static_cast<SystemColor>(c & ~kSystemColorFlag) : FixedColor;             \
    }                                                                                                        \
    void Label::set##Name##ColorRole(SystemColor role)                                                       \
    {                                                                                                        \
        const Problem problem = roleProblem(role);                                                           \
        /* FixedColor keeps the colour drawn now as a colour of its own. */                                  \
        const OleColor ole = problem                ? 0                                                      \
                             : role == FixedColor ? oleColorOf(name##Color())                                \
                                                  : systemColor(role);                                       \
        d->set(#name "ColorRole", problem, role, name##ColorRole(),                                          \
               [&] { d->control->set##Name##Color(ole); });                                                  \
    }

VM_COLOR_PROPERTY(back, Back, kBackSlot)
VM_COLOR_PROPERTY(fore, Fore, kForeSlot)
VM_COLOR_PROPERTY(shadow, Shadow, kShadowSlot)
#undef VM_COLOR_PROPERTY

// The enumerations and the plain values: the control's value, through Private::set.
#define VM_ENUM_PROPERTY(name, Name, Type)                                                                   \
    Label::Type Label::name() const { return static_cast<Type>(d->control->Name()); }                        \
    void Label::set##Name(Type v)                                                                            \
    {                                                                                                        \
        d->set(#name, problemOf(v), v, name(), [&] { d->control->set##Name(v); });                           \
    }
#define VM_TEXT_PROPERTY(name, Name)                                                                         \
    QString Label::name() const { return toQString(d->control->Name()); }                                    \
    void Label::set##Name(const QString& s)                                                                  \
    {                                                                                                        \
        d->set(#name, std::nullopt, s, name(), [&] { d->control->set##Name(fromQString(s)); });              \
    }
#define VM_INT_PROPERTY(name, Name)                                                                          \
    int Label::name() const { return d->control->Name(); }                                                   \
    void Label::set##Name(int v) { d->set(#name, std::nullopt, v, name(), [&] { d->control->set##Name(v); }); }

VM_ENUM_PROPERTY(backStyle, BackStyle, BackStyle)
VM_ENUM_PROPERTY(borderStyle, BorderStyle, BorderStyle)
VM_ENUM_PROPERTY(mousePointer, MousePointer, MousePointer)
VM_ENUM_PROPERTY(alignment, Alignment, AlignHoriz)
VM_ENUM_PROPERTY(alignHoriz, AlignHoriz, AlignHoriz)
VM_ENUM_PROPERTY(alignVert, AlignVert, AlignVert)
VM_ENUM_PROPERTY(mouseOverEffect, MouseOverEffect, MouseOverEffect)
VM_ENUM_PROPERTY(hyperlink, Hyperlink, HyperlinkType)
VM_TEXT_PROPERTY(caption, Caption)
VM_TEXT_PROPERTY(hyperUrl, HyperUrl)
VM_TEXT_PROPERTY(hyperCc, HyperCc)
VM_TEXT_PROPERTY(hyperBcc, HyperBcc)
VM_TEXT_PROPERTY(hyperSubject, HyperSubject)
VM_TEXT_PROPERTY(hyperBody, HyperBody)
VM_INT_PROPERTY(shadowX, ShadowX)
VM_INT_PROPERTY(shadowY, ShadowY)
#undef VM_ENUM_PROPERTY
#undef VM_TEXT_PROPERTY
#undef VM_INT_PROPERTY

double Label::labelAngle() const { return d->control->LabelAngle(); }
void Label::setLabelAngle(double degrees)
{
    const auto rounded = static_cast<float>(degrees);
    d->set("labelAngle", angleProblem(rounded, degrees), rounded, d->control->LabelAngle(),
           [&] { d->control->setLabelAngle(rounded); });
}

QPixmap Label::mouseIcon() const
{
    const auto icon = d->control->MouseIcon();
    if (icon != d->m_iconSource) {
        d->m_iconSource = icon;
        d->m_icon = icon ? QPixmap::fromImage(pictureImage(*icon)) : QPixmap();
    }
    return d->m_icon;
}
void Label::setMouseIcon(const QPixmap& icon)
{
    // Pixmaps have no ==: the same one is the one the label gives.
    const QPixmap current = mouseIcon();
    if (icon.cacheKey() == current.cacheKey() || (icon.isNull() && current.isNull()))
        return;
    ++d->m_applying;
    apply(*d->control, "mouseIcon", [&] {
        d->control->setMouseIcon(icon.isNull() ? nullptr : pictureFromImage(icon.toImage(), PictureType::Icon));
    });
    --d->m_applying;
    d->notifyChanges();
}

bool Label::autoSize() const { return d->control->AutoSize(); }
void Label::setAutoSize(bool on)
{
    d->set("autoSize", std::nullopt, on, autoSize(), [&] { d->control->setAutoSize(on); });
    // An auto-sized label has the size its caption gives it, and no other.
    const QSizePolicy::Policy policy = autoSize() ? QSizePolicy::Fixed : QSizePolicy::Preferred;
    setSizePolicy(policy, policy);
}

Vellumark& labelControl(Label& label) { return *label.d->control; }

}  // namespace vm
