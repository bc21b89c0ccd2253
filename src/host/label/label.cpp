#include "vellumark/label.h"

#include "host/label/label_p.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QResizeEvent>

#include <string_view>

#include "control/enums.h"
#include "control/vellumark.h"
#include "platform/error.h"
#include "platform/numeric.h"
#include "platform/picture.h"
#include "platform/qt/canvas.h"
#include "platform/qt/cursors.h"
#include "platform/qt/picture_qt.h"
#include "platform/qt/stdfont_qt.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"
#include "platform/stdfont.h"
#include "platform/text.h"

namespace vm {

// The public enumerations repeat the control's values.
constexpr bool same(int a, int b) { return a == b; }
static_assert(same(Label::TransparentText, vmTransparentText) && same(Label::Opaque, vmOpaque));
static_assert(same(Label::FitWidth, vmFitWidth) && same(Label::Center, vmCenter));
static_assert(same(Label::FitHeight, vmFitHeight) && same(Label::Middle, vmMiddle));
static_assert(same(Label::InvertColors, vmInvertColors) && same(Label::ToggleStrikethrough, vmToggleStrikethrough));
static_assert(same(Label::Custom, vmCustom) && same(Label::Email, vmEMAIL));
static_assert(same(Label::Bump, vmBump) && same(Label::ThinRaised, vmThinRaised));

namespace {

constexpr char16_t kDisplayName[] = u"Label";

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
            qWarning("vm::Label: %s not set: %s", property, e.what());
    }
}

using platform::fromQString;
using platform::qFontOf;
using platform::stdFontOf;
using platform::toQString;

double pxToTwipsX(int px) { return px * double(Screen::twipsPerPixelX()); }
double pxToTwipsY(int px) { return px * double(Screen::twipsPerPixelY()); }

QColor qColorOf(OleColor c) { return QColor::fromRgb(platform::toQRgb(c)); }
OleColor oleColorOf(const QColor& c) { return platform::fromQRgb(c.rgb()); }

// Set while LabelAccess::createAtDesignTime builds a label: the control reads the mode while it
// initialises, inside the constructor.
thread_local bool t_constructingAtDesignTime{false};

}  // namespace

// The label's container: its site, its extender and the Parent object the control swaps its
// pointer on.
struct Label::Private final : ControlSite {
    explicit Private(Label& owner)
        : q(owner), control(std::make_unique<Vellumark>()), m_designTime(t_constructingAtDesignTime)
    {
        control->surface().setSite(this);
    }
    ~Private() override
    {
        continueOnError([&] { control->surface().UserControl_Terminate(); });
    }

    class Extender;
    class ParentObject;

    UserControl& surface() { return control->surface(); }
    QWidget* surfaceWidget() { return platform::surfaceWidget(surface()); }

    // ControlSite
    bool ambientUserMode() override { return !m_designTime; }
    std::u16string ambientDisplayName() override
    {
        return q.objectName().isEmpty() ? std::u16string(kDisplayName) : fromQString(q.objectName());
    }
    std::shared_ptr<StdFont> ambientFont() override
    {
        return stdFontOf(q.parentWidget() ? q.parentWidget()->font() : QApplication::font());
    }
    std::shared_ptr<Dispatch> extender() override;
    void propertyChanged(std::u16string_view name) override;
    bool canPropertyChange(std::u16string_view) override { return true; }
    void raiseEvent(std::u16string_view name, int32_t dispid, std::span<Variant> args) override;
    WindowHandle containerWindow() override { return platform::handleOf(&q); }

    // The control's font, on the widget; and the widget's font, on the control.
    void fontToWidget();
    void followSurfaceSize();

    Label& q;
    std::unique_ptr<Vellumark> control;
    std::shared_ptr<Dispatch> m_extender;
    std::shared_ptr<ParentObject> m_parent;
    // Set while the widget takes a value from the control, so that the change is not handed back.
    bool m_syncing{false};
    // A label in a form designer: the control neither tracks the mouse nor follows links.
    bool const m_designTime{false};
};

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
            if (!pointer::isValidShape(shape))
                vm::raise(err::kInvalidPropertyValue, "Invalid property value: " + std::to_string(shape) + " is not a mouse pointer shape");
            m_pointer = shape;
        } else if (name == u"MouseIcon") {
            m_icon = v.toPicture();
        } else {
            noSuchProperty(name);
        }
        show();
    }

private:
    void show()
    {
        QWidget* parent = m_label.parentWidget();
        if (!parent)
            return;
        const bool own = m_pointer == pointer::kDefault && !m_icon;
        if (own) {
            if (m_overriding) {
                if (m_parentHadCursor)
                    parent->setCursor(m_parentCursor);
                else
                    parent->unsetCursor();
                m_overriding = false;
            }
            return;
        }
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
}

void Label::Private::fontToWidget()
{
    m_syncing = true;
    q.QWidget::setFont(qFontOf(*control->Font()));
    m_syncing = false;
}

void Label::Private::raiseEvent(std::u16string_view name, int32_t, std::span<Variant> args)
{
    const auto mouse = [&](auto signal) {
        if (args.size() >= 4)
            (q.*signal)(args[0].toInteger(), args[1].toInteger(), args[2].toSingle(), args[3].toSingle());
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

// An auto-sized control sizes its surface itself; the widget follows, through its layout when
// it has one.
void Label::Private::followSurfaceSize()
{
    const QSize size = surfaceWidget()->size();
    if (size == q.size())
        return;
    q.updateGeometry();
    if (!q.parentWidget() || !q.parentWidget()->layout())
        q.resize(size);
}

Label::Label(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(*this))
{
    QWidget* surface = d->surfaceWidget();
    surface->setParent(this);
    surface->move(0, 0);
    surface->show();
    surface->installEventFilter(this);
    // Tab and setTabOrder() reach the surface, which takes the focus when the label has a link.
    setFocusProxy(surface);
    d->surface().runAsSurface([&] {
        d->surface().UserControl_Initialize();
        d->surface().setSizeBeforeLoading(Vellumark::kStandardWidthTwips, Vellumark::kStandardHeightTwips);
        d->surface().UserControl_InitProperties();
    });
    resize(surface->size());
    d->fontToWidget();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

Label::Label(const QString& caption, QWidget* parent) : Label(parent) { setCaption(caption); }

Label::~Label() { d->surfaceWidget()->removeEventFilter(this); }

bool Label::event(QEvent* e)
{
    // The control shows the tooltip text in its own window.
    if (e->type() == QEvent::ToolTip)
        return true;
    return QWidget::event(e);
}

void Label::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (d->m_syncing)
        return;
    if (e->type() == QEvent::FontChange) {
        d->m_syncing = true;
        apply(*d->control, "font", [&] { d->control->setFont(stdFontOf(font())); });
        d->m_syncing = false;
    } else if (e->type() == QEvent::EnabledChange) {
        const bool on = !testAttribute(Qt::WA_Disabled);
        if (on != d->control->Enabled()) {
            d->m_syncing = true;
            apply(*d->control, "enabled", [&] { d->control->setEnabled(on); });
            d->m_syncing = false;
        }
    }
}

void Label::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    apply(*d->control, "size", [&] {
        d->surface().setWidth(pxToTwipsX(e->size().width()));
        d->surface().setHeight(pxToTwipsY(e->size().height()));
    });
}

bool Label::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == d->surfaceWidget() && e->type() == QEvent::Resize)
        d->followSurfaceSize();
    return QWidget::eventFilter(watched, e);
}

QSize Label::sizeHint() const
{
    const Vellumark& c = *d->control;
    if (c.AutoSize())
        return d->surfaceWidget()->size();
    // The box AutoSize would give the caption's block.
    return QSize(c.captionBlockWidth(), c.captionBlockHeight());
}

QSize Label::minimumSizeHint() const { return sizeHint(); }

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

quint32 Label::backColor() const { return d->control->BackColor(); }
void Label::setBackColor(quint32 c) { apply(*d->control, "backColor", [&] { d->control->setBackColor(c); }); }
void Label::setBackColor(const QColor& c) { setBackColor(oleColorOf(c)); }
QColor Label::backQColor() const { return qColorOf(backColor()); }
quint32 Label::foreColor() const { return d->control->ForeColor(); }
void Label::setForeColor(quint32 c) { apply(*d->control, "foreColor", [&] { d->control->setForeColor(c); }); }
void Label::setForeColor(const QColor& c) { setForeColor(oleColorOf(c)); }
QColor Label::foreQColor() const { return qColorOf(foreColor()); }
quint32 Label::shadowColor() const { return d->control->ShadowColor(); }
void Label::setShadowColor(quint32 c) { apply(*d->control, "shadowColor", [&] { d->control->setShadowColor(c); }); }
void Label::setShadowColor(const QColor& c) { setShadowColor(oleColorOf(c)); }
QColor Label::shadowQColor() const { return qColorOf(shadowColor()); }

Label::BackStyle Label::backStyle() const { return static_cast<BackStyle>(d->control->BackStyle()); }
void Label::setBackStyle(BackStyle s) { apply(*d->control, "backStyle", [&] { d->control->setBackStyle(s); }); }
Label::BorderStyle Label::borderStyle() const { return static_cast<BorderStyle>(d->control->BorderStyle()); }
void Label::setBorderStyle(BorderStyle s) { apply(*d->control, "borderStyle", [&] { d->control->setBorderStyle(s); }); }
QString Label::caption() const { return toQString(d->control->Caption()); }
void Label::setCaption(const QString& s) { apply(*d->control, "caption", [&] { d->control->setCaption(fromQString(s)); }); }
float Label::labelAngle() const { return d->control->LabelAngle(); }
void Label::setLabelAngle(float a) { apply(*d->control, "labelAngle", [&] { d->control->setLabelAngle(a); }); }
int Label::mousePointer() const { return d->control->MousePointer(); }
void Label::setMousePointer(int shape) { apply(*d->control, "mousePointer", [&] { d->control->setMousePointer(shape); }); }
QPixmap Label::mouseIcon() const
{
    const auto icon = d->control->MouseIcon();
    return icon ? QPixmap::fromImage(pictureImage(*icon)) : QPixmap();
}
void Label::setMouseIcon(const QPixmap& icon)
{
    apply(*d->control, "mouseIcon", [&] {
        d->control->setMouseIcon(icon.isNull() ? nullptr : pictureFromImage(icon.toImage(), PictureType::Icon));
    });
}
Label::AlignHoriz Label::alignment() const { return static_cast<AlignHoriz>(d->control->Alignment()); }
void Label::setAlignment(AlignHoriz a) { apply(*d->control, "alignment", [&] { d->control->setAlignment(a); }); }
Label::AlignHoriz Label::alignHoriz() const { return static_cast<AlignHoriz>(d->control->AlignHoriz()); }
void Label::setAlignHoriz(AlignHoriz a) { apply(*d->control, "alignHoriz", [&] { d->control->setAlignHoriz(a); }); }
bool Label::autoSize() const { return d->control->AutoSize(); }
void Label::setAutoSize(bool on)
{
    apply(*d->control, "autoSize", [&] { d->control->setAutoSize(on); });
    // An auto-sized label has the size its caption gives it, and no other.
    const QSizePolicy::Policy policy = autoSize() ? QSizePolicy::Fixed : QSizePolicy::Preferred;
    setSizePolicy(policy, policy);
    updateGeometry();
}
Label::AlignVert Label::alignVert() const { return static_cast<AlignVert>(d->control->AlignVert()); }
void Label::setAlignVert(AlignVert a) { apply(*d->control, "alignVert", [&] { d->control->setAlignVert(a); }); }
int Label::shadowX() const { return d->control->ShadowX(); }
void Label::setShadowX(int px) { apply(*d->control, "shadowX", [&] { d->control->setShadowX(px); }); }
int Label::shadowY() const { return d->control->ShadowY(); }
void Label::setShadowY(int px) { apply(*d->control, "shadowY", [&] { d->control->setShadowY(px); }); }
Label::MouseOverEffect Label::mouseOverEffect() const { return static_cast<MouseOverEffect>(d->control->MouseOverEffect()); }
void Label::setMouseOverEffect(MouseOverEffect e) { apply(*d->control, "mouseOverEffect", [&] { d->control->setMouseOverEffect(e); }); }
Label::HyperlinkType Label::hyperlink() const { return static_cast<HyperlinkType>(d->control->Hyperlink()); }
void Label::setHyperlink(HyperlinkType t) { apply(*d->control, "hyperlink", [&] { d->control->setHyperlink(t); }); }
QString Label::hyperUrl() const { return toQString(d->control->HyperUrl()); }
void Label::setHyperUrl(const QString& s) { apply(*d->control, "hyperUrl", [&] { d->control->setHyperUrl(fromQString(s)); }); }
QString Label::hyperCc() const { return toQString(d->control->HyperCc()); }
void Label::setHyperCc(const QString& s) { apply(*d->control, "hyperCc", [&] { d->control->setHyperCc(fromQString(s)); }); }
QString Label::hyperBcc() const { return toQString(d->control->HyperBcc()); }
void Label::setHyperBcc(const QString& s) { apply(*d->control, "hyperBcc", [&] { d->control->setHyperBcc(fromQString(s)); }); }
QString Label::hyperSubject() const { return toQString(d->control->HyperSubject()); }
void Label::setHyperSubject(const QString& s) { apply(*d->control, "hyperSubject", [&] { d->control->setHyperSubject(fromQString(s)); }); }
QString Label::hyperBody() const { return toQString(d->control->HyperBody()); }
void Label::setHyperBody(const QString& s) { apply(*d->control, "hyperBody", [&] { d->control->setHyperBody(fromQString(s)); }); }

Vellumark& LabelAccess::control(Label& label) { return *label.d->control; }
QWidget* LabelAccess::surface(Label& label) { return label.d->surfaceWidget(); }
bool LabelAccess::designTime(const Label& label) { return label.d->m_designTime; }

Label* LabelAccess::createAtDesignTime(QWidget* parent)
{
    t_constructingAtDesignTime = true;
    struct Reset {
        ~Reset() { t_constructingAtDesignTime = false; }
    } reset;
    return new Label(parent);
}

}  // namespace vm
