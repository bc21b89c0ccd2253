/*
 * Builds a form window, sites Vellumark controls on it and answers their calls back to the
 * container. A Form owns its sites in back-to-front order, and each Site owns one control. Two
 * lookup maps, by case-folded name and by control, hold plain pointers to the same sites, so
 * siting, renaming and removing must keep all three in step. Properties reach the form and the
 * extender through table rows, and calls from a control arrive at its Site, which answers from the
 * form or writes to its records. Painting, tab order and snapshots read the current state when
 * they run, so setters mostly just store.
 */
#include "host/form.h"
#include "host/formfile.h"

#include "host/properties.h"
#include "host/refusals.h"

#include <algorithm>
#include <utility>

#include <QPainter>
#include <QScreen>
#include <QWidget>

#include "control/dispatch.h"
#include "control/vellumark.h"
#include "platform/error.h"
#include "platform/limits.h"
#include "platform/numeric.h"
#include "platform/picture.h"
#include "platform/qt/canvas.h"
#include "platform/qt/cursors.h"
#include "platform/surfacebudget.h"
#include "platform/qt/picture_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/stdfont.h"
#include "platform/text.h"

namespace vm {

namespace {

[[noreturn]] void noSuchProperty(std::u16string_view name)
{
    raise(err::kNotSupported, "Object doesn't support this property or method: " + toUtf8(name));
}

// One entry for each property: a later note of the same property takes the earlier one's place.
void note(std::vector<UntakenValue>& values, UntakenValue value)
{
    // The lambda reads value.property, so this must run before the move below. A replaced property
    // ends up last in the list, not in its old position.
    std::erase_if(values, [&](const UntakenValue& v) { return equalsIgnoreCase(v.property, value.property); });
    values.push_back(std::move(value));
}

// Does nothing when the property has no entry, so setters can call it unconditionally.
void forget(std::vector<UntakenValue>& values, std::u16string_view property)
{
    std::erase_if(values, [&](const UntakenValue& v) { return equalsIgnoreCase(v.property, property); });
}

// Appends to the list it is given, which lets untakenValues gather the form's values and then each
// label's into one result.
void describe(std::vector<std::string>& into, const std::u16string& owner, const std::vector<UntakenValue>& values)
{
    for (const UntakenValue& v : values)
        into.push_back(toUtf8(owner) + "." + toUtf8(v.property) + " " + v.value + " (" + v.reason + ")");
}

constexpr char16_t kFormOwner[] = u"Form";

constexpr int kDefaultFormWidth = 320;
constexpr int kDefaultFormHeight = 240;

// The form as the controls' Parent: the rows of the form's table marked for it.
class FormObject final : public Dispatch {
public:
    explicit FormObject(Form& form) : m_form(form) {}
    Variant getProperty(std::u16string_view name) override { return row(name, false).get(m_form); }
    void setProperty(std::u16string_view name, const Variant& v) override { row(name, true).set(m_form, v); }

private:
    // An unknown name, a row not offered on the parent and a write to a read-only row all end in
    // the same error, so the reference returned is to a row fit for the access.
    static const FormProperty& row(std::u16string_view name, bool writing)
    {
        const FormProperty* p = FormProperties::find(name);
        if (!p || !p->onParent || (writing && !p->writableOnParent))
            noSuchProperty(name);
        return *p;
    }
    Form& m_form;
};

// The container-side properties of one control. A value a setter refuses is remembered for
// the property dialog (one entry a property, so the record stays as small as the table).
class ExtenderObject final : public Dispatch, public RefusalRecord {
public:
    explicit ExtenderObject(Site& site) : m_site(site) {}
    Variant getProperty(std::u16string_view name) override { return row(name, false).get(m_site); }
    void setProperty(std::u16string_view name, const Variant& v) override
    {
        const ExtenderProperty& p = row(name, true);
        try {
            p.set(m_site, v);
        } catch (const HostError& e) {
            // Keyed by the table's name, not by the caller's spelling, so repeated refusals of one
            // property leave only the latest.
            std::erase_if(m_refused, [&](const RefusedValue& r) { return r.property == p.name; });
            m_refused.push_back(RefusedValue{std::u16string(p.name), givenText(v), e.what()});
            // The caller still gets the error; the record is an addition to it, not a replacement.
            throw;
        }
    }
    std::vector<RefusedValue> takeRefused() override { return std::exchange(m_refused, {}); }

private:
    // The placeholder stands until a conversion succeeds and overwrites it, so a value without a
    // text form still gives the record something to show.
    static std::string givenText(const Variant& v)
    {
        std::string text = "(an object)";
        attempt([&] { text = quotedValue(dispatch::valueToText(v)); });
        return text;
    }

    static const ExtenderProperty& row(std::u16string_view name, bool writing)
    {
        // A row without a setter is read-only: reading it works, writing it raises the same error
        // as an unknown name.
        const ExtenderProperty* p = ExtenderProperties::find(name);
        if (!p || (writing && !p->set))
            noSuchProperty(name);
        return *p;
    }
    Site& m_site;
    std::vector<RefusedValue> m_refused;
};

class FormWidget final : public QWidget {
public:
    // The attribute tells Qt not to clear the background first, so paintEvent has to cover the
    // whole rectangle with an opaque colour on each paint.
    explicit FormWidget(Form& form) : m_form(form) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    // The extender's tab settings may have changed since the last time; they are the form's
    // (scripts and the property page set them), so the window reads them when it needs them.
    void showEvent(QShowEvent* e) override
    {
        m_form.applyTabOrder();
        QWidget::showEvent(e);
    }
    bool focusNextPrevChild(bool next) override
    {
        m_form.applyTabOrder();
        return QWidget::focusNextPrevChild(next);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgb(platform::toQRgb(m_form.backColor())));
    }

private:
    Form& m_form;
};

}  // namespace

// Owns the form's top-level widget, which has no Qt parent to delete it. The header only declares
// this type, so it needs no widget definition.
struct Form::Window {
    explicit Window(Form& form) : widget(new FormWidget(form)) {}
    ~Window() { delete widget; }
    QWidget* widget;
};

// The parent object and the window receive *this while the form is still being built. That works
// because their constructors only store the reference and call nothing on it.
Form::Form(Mode mode)
    : m_mode(mode), m_font(StdFont::create()), m_parentObject(std::make_shared<FormObject>(*this)),
      m_surfaceBudget(std::make_shared<platform::SurfaceBudget>(limits::kMaxFormSurfaceBytes)),
      m_window(std::make_unique<Window>(*this))
{
    m_window->widget->resize(kDefaultFormWidth, kDefaultFormHeight);
    m_window->widget->setWindowTitle(QString::fromStdU16String(m_caption));
}

// Takes the sites down while the form's other members still exist: the window, which is the Qt
// parent of the controls' widgets, and the surface budget. Each call to remove shortens m_sites by
// one, which ends the loop.
Form::~Form()
{
    while (!m_sites.empty())
        remove(m_sites.back()->control());
}

void Form::setCaption(std::u16string caption)
{
    m_caption = std::move(caption);
    m_window->widget->setWindowTitle(QString::fromStdU16String(m_caption));
}
int Form::width() const { return m_window->widget->width(); }
int Form::height() const { return m_window->widget->height(); }
// Clamps each side to at least one pixel, so resize(0, -5) gives a 1 by 1 form.
void Form::resize(int w, int h) { m_window->widget->resize(std::max(1, w), std::max(1, h)); }
void Form::setBackColor(OleColor c)
{
    m_backColor = c;
    m_window->widget->update();
}
// A null font is refused before anything changes, so m_font is never null through this setter and
// ambientFont has one to hand out.
void Form::setFont(std::shared_ptr<StdFont> font)
{
    if (!font)
        raise(err::kObjectNotSet, "Object variable not set: a form needs a font");
    m_font = std::move(font);
}
void Form::setMousePointer(int16_t shape)
{
    // Checked before the store, so a refused shape leaves both the property and the cursor as they
    // were.
    if (!pointer::isValidShape(shape))
        raise(err::kInvalidPropertyValue, "Invalid property value: " + std::to_string(shape) + " is not a mouse pointer shape");
    m_mousePointer = shape;
    platform::applyCursor(m_window->widget, m_mousePointer, m_mouseIcon);
}
void Form::setMouseIcon(std::shared_ptr<Picture> icon)
{
    m_mouseIcon = std::move(icon);
    // The cursor depends on shape and icon together, so both setters apply the pair and may be
    // called in either order.
    platform::applyCursor(m_window->widget, m_mousePointer, m_mouseIcon);
}

// Only proposes a name and reserves nothing: two calls with no siting between them return the same
// one. With Vellumark1 and vellumark2 on the form it tries 1 and 2, returns Vellumark3 and keeps 3
// as the next starting point. A name held by an array member of whatever index counts as taken.
std::u16string Form::nextName() const
{
    for (int i = m_firstFreeNumber;; ++i) {
        std::u16string candidate = std::u16string(kControlType) + fromUtf8(std::to_string(i));
        if (!m_byName.contains(foldCase(candidate))) {
            m_firstFreeNumber = i;
            return candidate;
        }
    }
}

// Only sites under the same folded name are compared. Label(0) and Label(1) can share a name, but
// a Label without an index clashes with either of them. Pass the site itself as self when checking
// a change to it, or it would be found as its own rival.
Site* Form::holderOf(std::u16string_view name, const std::optional<int16_t>& index, const Site* self)
{
    if (const auto named = m_byName.find(foldCase(name)); named != m_byName.end())
        for (Site* other : named->second)
            if (other != self && identitiesClash(index, other->index))
                return other;
    return nullptr;
}

void Form::noteUntaken(UntakenValue value) { note(m_untaken, std::move(value)); }
void Form::forgetUntaken(std::u16string_view property) { forget(m_untaken, property); }

std::vector<std::string> Form::untakenValues() const
{
    std::vector<std::string> all;
    describe(all, kFormOwner, m_untaken);
    for (const auto& s : m_sites)
        describe(all, s->displayName(), s->untaken());
    return all;
}

Site& Form::siteNew(std::u16string name, std::optional<int16_t> index)
{
    if (name.empty())
        name = nextName();
    // Refused before the site is built, so a clash leaves the form unchanged.
    if (holderOf(name, index))
        raise(err::kInvalidPropertyValue, "Invalid property value: the name " + toUtf8(name) + " is taken");
    auto site = std::make_unique<Site>(*this, std::move(name));
    site->index = index;
    Site& s = *site;
    // The maps keep the site's address. It stays valid when m_sites grows, because the vector
    // moves the owning pointers and not the sites.
    m_byName[foldCase(s.name())].push_back(&s);
    m_byControl.emplace(&s.control(), &s);
    QWidget* w = platform::surfaceWidget(s.control().surface());
    w->setParent(m_window->widget);
    w->show();
    s.control().surface().UserControl_Initialize();
    m_sites.push_back(std::move(site));
    return s;
}

// The control is positioned before UserControl_InitProperties runs, so that step already sees its
// place on the form.
Vellumark& Form::addNew(std::u16string name, double leftTwips, double topTwips)
{
    Site& s = siteNew(std::move(name));
    s.control().surface().move(leftTwips, topTwips);
    s.control().surface().UserControl_InitProperties();
    return s.control();
}

// Stops after UserControl_Initialize: the new-instance defaults of UserControl_InitProperties are
// not set, since the caller loads the values.
Vellumark& Form::create(std::u16string name, std::optional<int16_t> index)
{
    return siteNew(std::move(name), index).control();
}

// A control that is not on this form is ignored. Otherwise the reference is dead on return,
// because erasing the site destroys its control.
void Form::remove(Vellumark& control)
{
    const auto known = m_byControl.find(&control);
    if (known == m_byControl.end())
        return;
    Site* site = known->second;
    // Runs while the site is still in the maps and in m_sites, so the control can still reach its
    // host as it ends.
    control.surface().UserControl_Terminate();
    m_byControl.erase(known);
    auto& named = m_byName[foldCase(site->name())];
    std::erase(named, site);
    // An empty list must not stay behind: nextName treats the mere presence of a key as a taken
    // name.
    if (named.empty())
        m_byName.erase(foldCase(site->name()));
    // The freed name may carry a lower number than the hint, so the search has to start over.
    m_firstFreeNumber = 1;
    // From the back: a form is taken down last control first.
    for (auto it = m_sites.end(); it != m_sites.begin();) {
        --it;
        if (it->get() == site) {
            m_sites.erase(it);
            return;
        }
    }
}

void Form::bringToFront(Vellumark& control)
{
    Site& s = siteOf(control);
    const auto it = std::find_if(m_sites.begin(), m_sites.end(), [&](const auto& p) { return p.get() == &s; });
    // Moves one site to the end and keeps the order of the rest: with A, B, C, bringing A to the
    // front gives B, C, A. The raise below makes Qt's stacking agree.
    std::rotate(it, it + 1, m_sites.end());
    platform::surfaceWidget(control.surface())->raise();
}

void Form::sendToBack(Vellumark& control)
{
    Site& s = siteOf(control);
    const auto it = std::find_if(m_sites.begin(), m_sites.end(), [&](const auto& p) { return p.get() == &s; });
    // The mirror case: with A, B, C, sending C to the back gives C, A, B.
    std::rotate(m_sites.begin(), it, it + 1);
    platform::surfaceWidget(control.surface())->lower();
}

// Moves the site between name lists without looking for a clash; holderOf, with this site as self,
// answers whether the name is free.
void Form::rename(Site& site, std::u16string name)
{
    // Taken before m_name changes, since the site is still filed under the old key.
    const std::u16string oldKey = foldCase(site.name());
    auto& named = m_byName[oldKey];
    std::erase(named, &site);
    if (named.empty())
        m_byName.erase(oldKey);
    site.m_name = std::move(name);
    m_byName[foldCase(site.m_name)].push_back(&site);
    m_firstFreeNumber = 1;
}

void Form::checkDrawn()
{
    for (const auto& s : m_sites)
        s->checkDrawn();
}

std::vector<Site*> Form::undrawable()
{
    std::vector<Site*> failed;
    for (const auto& s : m_sites)
        if (s->control().renderFailure())
            failed.push_back(s.get());
    return failed;
}

// Dropping half at once keeps the cost of shifting entries rare. At 4096 entries the oldest 2048
// go, and the new one makes 2049.
template <class T>
void Form::record(std::vector<T>& records, T entry)
{
    if (records.size() >= kMaxRecords)
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(kMaxRecords / 2));
    records.push_back(std::move(entry));
}

// Checks before each tick, so a form with nothing armed returns without advancing time. Running
// out of ticks raises no error, and a render may then still be armed.
void Form::settle(int maxTicks)
{
    for (int tick = 0; tick < maxTicks; ++tick) {
        bool armed = false;
        for (const auto& s : m_sites)
            armed = armed || s->control().delayDrawArmed();
        if (!armed)
            return;
        platform::advanceTime(Vellumark::kDelayDrawIntervalMs);
    }
}

// An index past the end throws std::out_of_range from at(), not a HostError.
Vellumark& Form::control(std::size_t i) { return m_sites.at(i)->control(); }
Site& Form::site(std::size_t i) { return *m_sites.at(i); }
Site& Form::siteOf(const Vellumark& control)
{
    if (const auto known = m_byControl.find(&control); known != m_byControl.end())
        return *known->second;
    raise(err::kInvalidCall, "The control is not on this form");
}

// Ignores case and returns null for an unknown name. For a control array it gives the member filed
// first under the name, which need not be the one with the lowest index.
Vellumark* Form::find(std::u16string_view name)
{
    const auto named = m_byName.find(foldCase(name));
    return named == m_byName.end() || named->second.empty() ? nullptr : &named->second.front()->control();
}

void Form::applyTabOrder()
{
    // Qt orders only widgets that take the focus.
    std::vector<Site*> order;
    order.reserve(m_sites.size());
    for (const auto& s : m_sites) {
        UserControl& surface = s->control().surface();
        // Done for every site, including those left out of the order below, so that a cleared
        // TabStop reaches the control too.
        surface.setTabStop(s->tabStop);
        if (surface.keyboardAction() && surface.tabStop())
            order.push_back(s.get());
    }
    // The sort must be stable: sites with equal TabIndex then stay in m_sites order. Back to
    // front, A(2), B(0), C(0) becomes B, C, A.
    std::stable_sort(order.begin(), order.end(),
                     [](const Site* a, const Site* b) { return a->tabIndex < b->tabIndex; });
    // Qt takes the order as a chain of pairs, here B to C and then C to A. With fewer than two
    // entries there is nothing to link.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(platform::surfaceWidget(order[i - 1]->control().surface()),
                             platform::surfaceWidget(order[i]->control().surface()));
}

WindowHandle Form::window() const { return platform::handleOf(m_window->widget); }
QWidget* Form::widget() const { return m_window->widget; }

void Form::showWindow()
{
    QWidget* w = widget();
    if (QScreen* screen = w->screen()) {
        const QRect free = screen->availableGeometry();
        // A 320 by 240 form counts as 384 by 304. On a free area of 1920 by 1040 its frame then
        // starts 768 pixels from the left and 368 from the top.
        const QSize outer = w->size() + QSize(kFrameAllowance, kFrameAllowance);
        // A window's position is its frame's: the frame starts at the area's edge at the latest.
        w->move(free.left() + std::max(0, (free.width() - outer.width()) / 2),
                free.top() + std::max(0, (free.height() - outer.height()) / 2));
    }
    w->show();
}

std::shared_ptr<Picture> Form::snapshot()
{
    // At the device pixel ratio the labels draw at: positions and sizes stay logical.
    const qreal scale =
        std::clamp<qreal>(widget()->devicePixelRatioF(), limits::kMinDeviceScale, limits::kMaxDeviceScale);
    // Sized in device pixels: 320 by 240 at a scale of 1.5 gives an image of 480 by 360.
    QImage img = platform::makeImage(QSize(platform::devicePixel(std::max(1, width()), scale),
                                           platform::devicePixel(std::max(1, height()), scale)),
                                     QImage::Format_ARGB32);
    img.fill(platform::toQRgb(m_backColor));
    QPainter p(&img);
    // Walks from back to front, so later sites paint over earlier ones as they do on screen.
    for (auto& s : m_sites) {
        UserControl& surface = s->control().surface();
        if (!surface.visible() || surface.width() <= 0 || surface.height() <= 0)
            continue;  // nothing of it shows
        const QImage part = pictureImage(*surface.snapshot());
        // Twips become logical pixels here: at 15 twips a pixel, a Left of 1500 gives 100.
        const QPoint at(roundToLong(surface.left() / Screen::twipsPerPixelX()),
                        roundToLong(surface.top() / Screen::twipsPerPixelY()));
        // With both ratios at 1 the pixels match one to one and are copied without resampling.
        if (scale == 1 && part.devicePixelRatio() == 1) {
            p.drawImage(at, part);
            continue;
        }
        // Converts the part's own pixels to the form's. At a form scale of 1.5, a part 100 pixels
        // wide with ratio 1 covers 150, while one of 150 pixels with ratio 1.5 keeps its 150.
        const qreal toForm = scale / part.devicePixelRatio();
        const QRectF target(platform::devicePixel(at.x(), scale), platform::devicePixel(at.y(), scale),
                            part.width() * toForm, part.height() * toForm);
        p.drawImage(target, part, QRectF(part.rect()));
    }
    // The painter has to let go of the image before the image is changed and moved out.
    p.end();
    // Set only after drawing: with the ratio already on the image, the painter would scale the
    // device-pixel coordinates above a second time.
    if (scale != 1)
        img.setDevicePixelRatio(scale);
    return pictureFromImage(std::move(img), PictureType::Bitmap);
}

// ---- Site ------------------------------------------------------------------------------

Site::Site(Form& form, std::u16string name)
    : m_form(form), m_name(std::move(name)), m_control(std::make_unique<Vellumark>()),
      m_extender(std::make_shared<ExtenderObject>(*this))
{
    // Comes after the name and the extender are in place, so a control that calls back through its
    // site finds both.
    m_control->surface().setSite(this);
}

// Defined here because the header only forward-declares Vellumark, and destroying the owned
// control needs the full type.
Site::~Site() = default;

// Every site of a form returns the same object, so its controls draw on one common allowance.
std::shared_ptr<platform::SurfaceBudget> Site::surfaceBudget() { return m_form.m_surfaceBudget; }
std::int64_t Site::picturePixelsLeft(const std::shared_ptr<Picture>& replaced)
{
    return formfile::picturePixelsLeft(m_form, Variant(replaced));
}

bool Site::ambientUserMode() { return m_form.userMode(); }
std::u16string Site::ambientDisplayName() { return m_name; }
std::shared_ptr<StdFont> Site::ambientFont()
{
    // The font is offered unless the flag is cleared; then the control gets an error instead of a
    // null font.
    if (!m_form.m_ambientFontAvailable)
        raise(err::kNotSupported, "The container offers no ambient font");
    return m_form.font();
}
std::shared_ptr<Dispatch> Site::extender() { return m_extender; }
void Site::setName(std::u16string name) { m_form.rename(*this, std::move(name)); }
std::optional<HostError> Site::drawFailure() const
{
    const auto& failure = m_control->renderFailure();
    if (!failure)
        return std::nullopt;
    const std::string name = toUtf8(m_name) + (index ? "(" + std::to_string(*index) + ")" : std::string());
    // Keeps the number of the original failure and only puts the label's name in front of the
    // message.
    return HostError(failure->number(), "The label " + name + " cannot be drawn: " + failure->what());
}
void Site::checkDrawn()
{
    if (const auto failure = drawFailure())
        throw *failure;
}
std::u16string Site::displayName() const
{
    return index ? m_name + u"(" + fromUtf8(std::to_string(*index)) + u")" : m_name;
}
void Site::noteUntaken(UntakenValue value) { note(m_untaken, std::move(value)); }
void Site::forgetUntaken(std::u16string_view property) { forget(m_untaken, property); }
void Site::propertyChanged(std::u16string_view name) { Form::record(m_form.m_changes, std::u16string(name)); }
bool Site::canPropertyChange(std::u16string_view) { return !m_form.m_refuseChanges; }
void Site::raiseEvent(std::u16string_view name, int32_t, std::span<Variant> args)
{
    if (m_form.m_onEvent)
        m_form.m_onEvent(m_name, name, args);
    // Recorded with or without a handler, and after it, so the entry holds the arguments as the
    // handler left them. They are copied because the span only refers to the caller's storage.
    Form::record(m_form.m_events, EventRecord{m_name, std::u16string(name), std::vector<Variant>(args.begin(), args.end())});
}
WindowHandle Site::containerWindow() { return m_form.window(); }

}  // namespace vm
