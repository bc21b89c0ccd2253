#include "platform/usercontrol.h"

#include <QApplication>
#include <QAccessible>
#include <QBitmap>
#include <QKeyEvent>
#include <QPointer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPaintEngine>
#include <QRegion>
#include <QScopedValueRollback>

#include <algorithm>
#include <unordered_map>

#include "platform/error.h"
#include "platform/limits.h"
#include "platform/numeric.h"
#include "platform/picture.h"
#include "platform/qt/cursors.h"
#include "platform/qt/accessible_qt.h"
#include "platform/qt/gdi_p.h"
#include "platform/qt/palette_qt.h"
#include "platform/qt/picture_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"
#include "platform/stdfont.h"

namespace vm {

bool pointer::isValidShape(int32_t shape) { return (shape >= kDefault && shape <= kLastStandard) || shape == kCustom; }

namespace {

int16_t buttonsOf(Qt::MouseButtons b)
{
    int16_t v = 0;
    if (b & Qt::LeftButton)
        v |= 1;
    if (b & Qt::RightButton)
        v |= 2;
    if (b & Qt::MiddleButton)
        v |= 4;
    return v;
}

int16_t shiftOf(Qt::KeyboardModifiers m)
{
    int16_t v = 0;
    if (m & Qt::ShiftModifier)
        v |= 1;
    if (m & Qt::ControlModifier)
        v |= 2;
    if (m & Qt::AltModifier)
        v |= 4;
    return v;
}

// The focus frame: one pixel along the edge, dotted in two colours of the window's palette so
// that it shows on any background.
constexpr int kFocusFrameWidth = 1;
constexpr qreal kFocusDot = 1;

bool isActivationKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space; }

// The surface draws at the resolution of what it is painted on; a ratio below 1 is drawn at 1
// and one above the bound at the bound, scaled the rest of the way by the painter.
qreal deviceScaleOf(qreal ratio) { return std::clamp<qreal>(ratio, limits::kMinDeviceScale, limits::kMaxDeviceScale); }

// A mask picture's pixels as QImage::pixel() reads them, in rows of 32 bits each.
QImage maskPixels(const QImage& mask)
{
    const QImage::Format f = mask.format();
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ? mask : mask.convertToFormat(QImage::Format_ARGB32);
}

// Whether device pixel (x, y) of a mask picture of 32-bit rows (maskPixels) is not the
// see-through colour.
bool deviceHolds(const QImage& mask, int x, int y, QRgb see)
{
    return (reinterpret_cast<const QRgb*>(mask.constScanLine(y))[x] | 0xFF000000u) != see;
}

// The first device column (or row) of each logical one, and one past the last: logical pixel i
// covers [edges[i], edges[i + 1]) of the mask picture's device pixels, within its side.
std::vector<int> deviceEdges(int logical, int deviceSide, qreal ratio)
{
    std::vector<int> edges(static_cast<std::size_t>(logical) + 1);
    for (int i = 0; i <= logical; ++i)
        edges[static_cast<std::size_t>(i)] =
            std::min<int>(deviceSide, static_cast<int>(platform::devicePixel(i, ratio)));
    return edges;
}

// Whether logical pixel (x, y) of a mask picture of 32-bit rows (maskPixels) is not the
// see-through colour: at the picture's own device pixel ratio, whether any of its device
// pixels is not. The widget mask then holds every device pixel that belongs, and the paint
// makes the others see-through.
bool maskHolds(const QImage& mask, int x, int y, QRgb see)
{
    const qreal ratio = mask.devicePixelRatio();
    if (ratio == 1)
        return deviceHolds(mask, x, y, see);
    const int right = std::min<int>(mask.width(), static_cast<int>(platform::devicePixel(x + 1, ratio)));
    const int bottom = std::min<int>(mask.height(), static_cast<int>(platform::devicePixel(y + 1, ratio)));
    for (int my = static_cast<int>(platform::devicePixel(y, ratio)); my < bottom; ++my)
        for (int mx = static_cast<int>(platform::devicePixel(x, ratio)); mx < right; ++mx)
            if (deviceHolds(mask, mx, my, see))
                return true;
    return false;
}

// A picture's size in logical pixels.
QSize logicalSize(const QImage& image)
{
    const qreal ratio = image.devicePixelRatio();
    return ratio == 1 ? image.size() : (QSizeF(image.size()) / ratio).toSize();
}

// A w x h bitmap of the logical pixels of a mask picture (maskPixels) that are not the
// see-through colour, as maskHolds tells them: 1 (black) where a pixel belongs, 0 past the
// picture. One pass over the picture's rows.
QImage maskBitmap(const QImage& mask, int w, int h, QRgb see)
{
    QImage m = platform::makeImage(QSize(std::max(1, w), std::max(1, h)), QImage::Format_Mono);
    // A bitmap takes black as set: index 1 must be black for it to mean "belongs".
    m.setColorTable({qRgb(0xFF, 0xFF, 0xFF), qRgb(0, 0, 0)});
    m.fill(0);
    if (mask.isNull())
        return m;
    const qreal ratio = mask.devicePixelRatio();
    const QSize logical = logicalSize(mask);
    const int coveredW = std::min(logical.width(), w);
    const int coveredH = std::min(logical.height(), h);
    const std::vector<int> columns = deviceEdges(coveredW, mask.width(), ratio);
    const std::vector<int> rows = deviceEdges(coveredH, mask.height(), ratio);
    constexpr int kBitsPerByte = 8;
    constexpr uchar kFirstBit = 0x80;  // Format_Mono: the leftmost pixel in the high bit
    for (int y = 0; y < coveredH; ++y) {
        uchar* out = m.scanLine(y);
        for (int my = rows[static_cast<std::size_t>(y)]; my < rows[static_cast<std::size_t>(y) + 1]; ++my) {
            const QRgb* in = reinterpret_cast<const QRgb*>(mask.constScanLine(my));
            for (int x = 0; x < coveredW; ++x) {
                uchar& byte = out[x / kBitsPerByte];
                const uchar bit = static_cast<uchar>(kFirstBit >> (x % kBitsPerByte));
                if (byte & bit)
                    continue;
                for (int mx = columns[static_cast<std::size_t>(x)]; mx < columns[static_cast<std::size_t>(x) + 1]; ++mx)
                    if ((in[mx] | 0xFF000000u) != see) {
                        byte |= bit;
                        break;
                    }
            }
        }
    }
    return m;
}

// The surface a control makes for itself: a plain widget that hands its events on.
class SurfaceWidget final : public QWidget {
public:
    explicit SurfaceWidget(UserControl& owner) : m_owner(owner) {}

protected:
    bool event(QEvent* e) override
    {
        platform::surfaceEvent(m_owner, e);
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent* e) override { platform::surfacePaintEvent(m_owner, e); }
    void changeEvent(QEvent* e) override
    {
        QWidget::changeEvent(e);
        platform::surfaceChangeEvent(m_owner, e);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        QWidget::focusInEvent(e);
        platform::surfaceFocusEvent(m_owner, e);
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QWidget::focusOutEvent(e);
        platform::surfaceFocusEvent(m_owner, e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!platform::surfaceKeyPressEvent(m_owner, e))
            QWidget::keyPressEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override { platform::surfaceMouseEvent(m_owner, e); }
    void mouseMoveEvent(QMouseEvent* e) override { platform::surfaceMouseEvent(m_owner, e); }
    void mouseReleaseEvent(QMouseEvent* e) override { platform::surfaceMouseEvent(m_owner, e); }

private:
    UserControl& m_owner;
};

// Which widget is which control's surface.
std::unordered_map<const QObject*, UserControl*>& surfaceOwners()
{
    static std::unordered_map<const QObject*, UserControl*> owners;
    return owners;
}

float twipsX(QMouseEvent* e) { return static_cast<float>(e->position().x() * Screen::twipsPerPixelX()); }
float twipsY(QMouseEvent* e) { return static_cast<float>(e->position().y() * Screen::twipsPerPixelY()); }

}  // namespace

struct UserControl::Impl {
    explicit Impl(UserControl& control) : owner(control)
    {
        painter.impl().canvas = &canvas;
        canvas.clear(platform::toQRgb(backColor), nullptr);
        font = StdFont::create();
        recordMaskColor();
        platform::installAccessibility();
        take(new SurfaceWidget(control), true);
    }
    ~Impl() { leave(); }

    // Makes `w` the surface: the control draws on it and hears its input.
    void take(QWidget* w, bool own)
    {
        widget = w;
        owned = own;
        registered = w;
        surfaceOwners()[w] = &owner;
        // A widget that goes before the control leaves no answer behind for a later one.
        QObject::connect(w, &QObject::destroyed, [w] { surfaceOwners().erase(w); });
        w->setAttribute(Qt::WA_OpaquePaintEvent);
        w->setMouseTracking(true);
        colors = colorsNow();
    }
    // The surface is no longer the control's: its own goes, a host's stays with the host.
    void leave()
    {
        surfaceOwners().erase(registered);
        if (owned)
            delete widget.data();
    }
    platform::SystemColorTable colorsNow() const
    {
        const platform::PaletteScope scope(widget->palette());
        return platform::resolvedSystemColors();
    }
    // The host's event dispatch: a failure of a handler ends that handler, nothing more. The
    // handler runs as the surface's own work.
    template <class F>
    void dispatch(F&& f)
    {
        const platform::PaletteScope scope(widget->palette());
        attempt(std::forward<F>(f));
    }
    bool showsFocusFrame() const { return keyboardAction && widget->hasFocus(); }
    QRegion focusFrameRegion() const
    {
        const int w = kFocusFrameWidth;
        const QRect r = widget->rect();
        return QRegion(r) - QRegion(r.adjusted(w, w, -w, -w));
    }
    void paint(QPaintEvent* e);
    // The mask picture is tested against the mask colour as the pass that drew it resolved it:
    // a palette change between the pass and the test must not turn the picture inside out.
    void recordMaskColor() { maskSee = platform::toQRgb(maskColor) | 0xFF000000u; }
    void updateMask()
    {
        // A see-through surface drawn above 1x shows its parent through the see-through device
        // pixels at its mask's edges: the parent is painted beneath it then.
        widget->setAttribute(Qt::WA_OpaquePaintEvent, backStyle != 0 || canvas.scale() == 1);
        if (backStyle != 0) {
            widget->clearMask();
            return;
        }
        QRegion region = maskRegion() & QRect(0, 0, pxW, pxH);
        // The focus frame shows over see-through parts too.
        if (showsFocusFrame())
            region += focusFrameRegion();
        // An empty region would mean "no mask" (all of the window); nothing belongs to the
        // control then, so the mask keeps one pixel outside the window instead.
        widget->setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
    }
    void updateFocusPolicy()
    {
        const bool takes = keyboardAction && tabStop;
        widget->setFocusPolicy(takes ? Qt::TabFocus : Qt::NoFocus);
        if (!takes && widget->hasFocus())
            widget->clearFocus();
    }
    // Where the mask picture's pixels belong to the control, over all of the picture. Made
    // again only for another picture or mask colour: a resize or a change of focus cuts the
    // same region to the window.
    const QRegion& maskRegion() const
    {
        if (!mask) {
            maskRegionMade = {};
            return maskRegionMade.region;
        }
        const QImage& image = pictureImage(*mask);
        if (maskRegionMade.key != image.cacheKey() || maskRegionMade.see != maskSee) {
            const QSize logical = logicalSize(image);
            maskRegionMade.region = QRegion(
                QBitmap::fromImage(maskBitmap(maskPixels(image), logical.width(), logical.height(), maskSee),
                                   Qt::ThresholdDither));
            maskRegionMade.key = image.cacheKey();
            maskRegionMade.see = maskSee;
        }
        return maskRegionMade.region;
    }
    // Whether the canvas's device pixel (x, y) belongs to the control: where the mask picture
    // is of the canvas's resolution, its own pixel decides, so that see-through edges are
    // drawn at device resolution.
    bool belongsOnDevice(int x, int y) const
    {
        const qreal scale = canvas.scale();
        if (scale == 1)
            return belongs(x, y);
        if (backStyle != 0)
            return true;
        if (!mask)
            return false;
        const QImage src = maskPixels(pictureImage(*mask));
        if (src.devicePixelRatio() != scale)
            return belongs(static_cast<int>(x / scale), static_cast<int>(y / scale));
        if (x < 0 || y < 0 || x >= src.width() || y >= src.height())
            return false;
        return deviceHolds(src, x, y, maskSee);
    }
    // The resolution the surface draws at now.
    qreal scaleNow() const
    {
        if (!drawsAtDeviceScale)
            return limits::kMinDeviceScale;
        if (ratio > 0)
            return ratio;
        // Asking the widget walks to its screen; the answer stands until it may have moved.
        if (unpaintedRatio == 0)
            unpaintedRatio = deviceScaleOf(widget->devicePixelRatioF());
        return unpaintedRatio;
    }
    bool belongs(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= pxW || y >= pxH)
            return false;
        if (backStyle != 0)
            return true;
        if (!mask)
            return false;
        const QImage src = maskPixels(pictureImage(*mask));
        const QSize logical = logicalSize(src);
        if (x >= logical.width() || y >= logical.height())
            return false;
        return maskHolds(src, x, y, maskSee);
    }
    void resizeTo(int w, int h)
    {
        platform::checkSurfaceSize(w, h);
        pxW = w;
        pxH = h;
        // Pixels are held once drawn on or painted, not for the size alone: a label that its
        // pass refuses to draw holds none.
        canvas.resize(w, h);
        widget->resize(w, h);
        updateMask();
    }
    // The pixels are held when they are drawn on or painted, not here: a caption pass clears
    // the surface before it lays its new picture over all of it.
    void cls()
    {
        canvas.setScale(scaleNow());
        canvas.clear(platform::toQRgb(backColor), picture ? &pictureImage(*picture) : nullptr);
    }
    // The window is to show the canvas as it is now. A paint in progress shows it when it
    // ends: what the control draws while it paints asks for no paint after it.
    void requestPaint()
    {
        if (!painting)
            widget->update();
    }

    UserControl& owner;
    QPointer<QWidget> widget;
    // Whether the surface is the control's own widget, or one its host made it with.
    bool owned{true};
    const QObject* registered{nullptr};
    // The button of the press a release may complete as a click.
    int16_t pressed{0};
    platform::SystemColorTable colors{};
    platform::Canvas canvas;
    Painter painter{std::make_unique<Painter::Impl>()};
    OleColor backColor{systemColor(syscolor::kButtonFace)};
    bool enabled{true};
    std::shared_ptr<StdFont> font;
    int16_t mousePointer{pointer::kDefault};
    std::shared_ptr<Picture> mouseIcon;
    std::shared_ptr<Picture> picture;
    std::shared_ptr<Picture> mask;
    OleColor maskColor{systemColor(syscolor::kButtonFace)};
    QRgb maskSee{0};
    // The region of the mask picture last made (maskRegion), with the picture and the colour
    // it was made of; none is 0.
    struct MaskRegion {
        qint64 key{0};
        QRgb see{0};
        QRegion region;
    };
    mutable MaskRegion maskRegionMade;
    int16_t backStyle{1};
    bool keyboardAction{false};
    bool tabStop{true};
    int pxW{0};
    int pxH{0};
    int pxLeft{0};
    int pxTop{0};
    // The device pixel ratio of the last paint; 0 before the first one (the widget's own
    // ratio stands for it then).
    qreal ratio{0};
    // The widget's own ratio, while it has not painted; 0 when it is to be asked again.
    mutable qreal unpaintedRatio{0};
    bool drawsAtDeviceScale{false};
    // Inside the surface's paint event.
    bool painting{false};
};

void UserControl::Impl::paint(QPaintEvent* e)
{
    const QScopedValueRollback paintingNow(painting, true);
    QPainter p(widget.data());
    // The resolution of what is painted on (the window's backing store, or the image of a grab
    // or a render), so that every picture of the surface is drawn at it.
    const QPaintDevice* device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    const qreal deviceRatio = deviceScaleOf(device ? device->devicePixelRatioF() : widget->devicePixelRatioF());
    const qreal before = scaleNow();
    ratio = deviceRatio;
    const bool changed = scaleNow() != before;
    if (changed) {
        dispatch([&] { owner.UserControl_DeviceScaleChanged(); });
        // The control drew all of itself again at the new resolution; what this paint does
        // not cover is shown by one more.
        const QRegion rest = QRegion(widget->rect()) - e->region();
        if (!rest.isEmpty())
            widget->update(rest);
    }
    dispatch([&] { owner.UserControl_Paint(); });
    dispatch([&] { canvas.materialiseAll(); });
    const platform::Canvas& c = canvas;
    const qreal scale = c.scale();
    if (scale == 1) {
        p.drawImage(c.origin(), c.data());
    } else {
        // Device pixels one to one; a transparent surface's see-through ones with alpha 0.
        QImage shown = c.data();
        if (backStyle == 0) {
            // Without the memory for it, the picture shows opaque.
            dispatch([&] {
                QImage cut = platform::checkedImage(shown.convertToFormat(QImage::Format_ARGB32), shown.size());
                for (int y = 0; y < cut.height(); ++y) {
                    QRgb* row = reinterpret_cast<QRgb*>(cut.scanLine(y));
                    for (int x = 0; x < cut.width(); ++x)
                        if (!belongsOnDevice(x + c.origin().x(), y + c.origin().y()))
                            row[x] = 0;
                }
                shown = std::move(cut);
            });
        }
        const QRectF target(QPointF(c.origin()) / scale, QSizeF(shown.size()) / scale);
        p.drawImage(target, shown, QRectF(shown.rect()));
    }
    // On top of the picture, never in it: the canvas, the mask picture and snapshots stay free of it.
    if (showsFocusFrame()) {
        const QRect edge = widget->rect().adjusted(0, 0, -1, -1);
        p.setPen(QPen(widget->palette().color(QPalette::Window), kFocusDot));
        p.drawRect(edge);
        QPen dots(widget->palette().color(QPalette::WindowText), kFocusDot);
        dots.setDashPattern({kFocusDot, kFocusDot});
        p.setPen(dots);
        p.drawRect(edge);
    }
}

namespace platform {

void surfaceEvent(UserControl& control, QEvent* e)
{
    switch (e->type()) {
    case QEvent::ParentChange:
        control.impl().unpaintedRatio = 0;
        control.impl().dispatch([&] { control.UserControl_ContainerChanged(); });
        break;
    case QEvent::ScreenChangeInternal:
    case QEvent::Show: control.impl().unpaintedRatio = 0; break;
    case QEvent::Leave: control.impl().dispatch([&] { control.UserControl_PointerLeft(); }); break;
    default: break;
    }
}

void surfacePaintEvent(UserControl& control, QPaintEvent* e) { control.impl().paint(e); }

void surfaceChangeEvent(UserControl& control, QEvent* e)
{
    if (e->type() != QEvent::PaletteChange && e->type() != QEvent::ApplicationPaletteChange)
        return;
    // Both events come for one change of the application's palette; the control draws
    // again once, and only when a system colour resolves differently.
    UserControl::Impl& impl = control.impl();
    const SystemColorTable now = impl.colorsNow();
    if (now == impl.colors)
        return;
    impl.colors = now;
    impl.dispatch([&] { control.UserControl_SystemColorsChanged(); });
    impl.widget->update();
}

void surfaceFocusEvent(UserControl& control, QFocusEvent*)
{
    control.impl().updateMask();
    control.impl().widget->update();
}

bool surfaceKeyPressEvent(UserControl& control, QKeyEvent* e)
{
    if (!control.impl().keyboardAction || !isActivationKey(e->key()))
        return false;
    e->accept();
    // A held key acts once.
    if (!e->isAutoRepeat())
        control.impl().dispatch([&] { control.UserControl_KeyAction(); });
    return true;
}

void surfaceMouseEvent(UserControl& control, QMouseEvent* e)
{
    UserControl::Impl& impl = control.impl();
    const int16_t shift = shiftOf(e->modifiers());
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        impl.pressed = buttonsOf(e->button());
        impl.dispatch([&] { control.UserControl_MouseDown(buttonsOf(e->button()), shift, twipsX(e), twipsY(e)); });
        break;
    case QEvent::MouseMove:
        impl.dispatch([&] { control.UserControl_MouseMove(buttonsOf(e->buttons()), shift, twipsX(e), twipsY(e)); });
        break;
    case QEvent::MouseButtonRelease:
        impl.dispatch([&] { control.UserControl_MouseUp(buttonsOf(e->button()), shift, twipsX(e), twipsY(e)); });
        if (impl.pressed && impl.widget->rect().contains(e->position().toPoint()))
            impl.dispatch([&] { control.UserControl_Click(); });
        impl.pressed = 0;
        break;
    default: break;
    }
}

void useAsSurface(UserControl& control, QWidget& widget)
{
    UserControl::Impl& impl = control.impl();
    if (impl.widget == &widget)
        return;
    impl.leave();
    impl.take(&widget, false);
}

}  // namespace platform

UserControl::UserControl() : d(std::make_unique<Impl>(*this)) {}
UserControl::~UserControl() = default;

OleColor UserControl::backColor() const { return d->backColor; }
void UserControl::setBackColor(OleColor c)
{
    d->backColor = c;
    d->requestPaint();
}
bool UserControl::enabled() const { return d->enabled; }
void UserControl::setEnabled(bool on)
{
    d->enabled = on;
    // A host's widget that is disabled with its parent keeps following the parent.
    if (d->owned || d->widget->isEnabled() != on)
        d->widget->setEnabled(on);
}
std::shared_ptr<StdFont> UserControl::font() const { return d->font; }
void UserControl::setFont(std::shared_ptr<StdFont> font)
{
    if (!font)
        raise(err::kObjectNotSet, "Object variable not set: no font given");
    d->font = std::move(font);
}
int16_t UserControl::mousePointer() const { return d->mousePointer; }
void UserControl::setMousePointer(int16_t shape)
{
    if (!pointer::isValidShape(shape))
        raise(err::kInvalidPropertyValue, "Invalid property value: " + std::to_string(shape) + " is not a mouse pointer shape");
    d->mousePointer = shape;
    platform::applyCursor(d->widget, shape, d->mouseIcon);
}
std::shared_ptr<Picture> UserControl::mouseIcon() const { return d->mouseIcon; }
void UserControl::setMouseIcon(std::shared_ptr<Picture> icon)
{
    d->mouseIcon = std::move(icon);
    platform::applyCursor(d->widget, d->mousePointer, d->mouseIcon);
}
std::shared_ptr<Picture> UserControl::picture() const { return d->picture; }
void UserControl::setPicture(std::shared_ptr<Picture> picture)
{
    d->picture = std::move(picture);
    d->cls();
    d->requestPaint();
}
std::shared_ptr<Picture> UserControl::maskPicture() const { return d->mask; }
void UserControl::setMaskPicture(std::shared_ptr<Picture> mask)
{
    d->mask = std::move(mask);
    d->recordMaskColor();
    d->updateMask();
}
OleColor UserControl::maskColor() const { return d->maskColor; }
void UserControl::setMaskColor(OleColor c)
{
    d->maskColor = c;
    d->recordMaskColor();
    d->updateMask();
}
int16_t UserControl::backStyle() const { return d->backStyle; }
void UserControl::setBackStyle(int16_t style)
{
    d->backStyle = style == 0 ? 0 : 1;
    d->updateMask();
    d->requestPaint();
}

double UserControl::width() const { return d->pxW * double(Screen::twipsPerPixelX()); }
double UserControl::height() const { return d->pxH * double(Screen::twipsPerPixelY()); }
void UserControl::setWidth(double twips)
{
    const int px = roundToLong(twips / Screen::twipsPerPixelX());
    if (px < 0)
        raise(err::kInvalidPropertyValue, "Invalid property value: a width must not be negative");
    if (px == d->pxW)
        return;
    d->resizeTo(px, d->pxH);
    UserControl_Resize();
}
void UserControl::setHeight(double twips)
{
    const int px = roundToLong(twips / Screen::twipsPerPixelY());
    if (px < 0)
        raise(err::kInvalidPropertyValue, "Invalid property value: a height must not be negative");
    if (px == d->pxH)
        return;
    d->resizeTo(d->pxW, px);
    UserControl_Resize();
}
void UserControl::setSizeBeforeLoading(double widthTwips, double heightTwips)
{
    const int w = roundToLong(widthTwips / Screen::twipsPerPixelX());
    const int h = roundToLong(heightTwips / Screen::twipsPerPixelY());
    if (w < 0 || h < 0)
        raise(err::kInvalidPropertyValue, "Invalid property value: a size must not be negative");
    d->resizeTo(w, h);
}
double UserControl::scaleWidth() const { return width(); }
double UserControl::scaleHeight() const { return height(); }
double UserControl::left() const { return d->pxLeft * double(Screen::twipsPerPixelX()); }
double UserControl::top() const { return d->pxTop * double(Screen::twipsPerPixelY()); }
void UserControl::move(double leftTwips, double topTwips)
{
    d->pxLeft = roundToLong(leftTwips / Screen::twipsPerPixelX());
    d->pxTop = roundToLong(topTwips / Screen::twipsPerPixelY());
    d->widget->move(d->pxLeft, d->pxTop);
}
bool UserControl::visible() const { return !d->widget->isHidden(); }
void UserControl::setVisible(bool on) { d->widget->setVisible(on); }

WindowHandle UserControl::window() const { return platform::handleOf(d->widget.data()); }
Rect UserControl::screenRect() const { return platform::screenRectOf(*d->widget); }
Painter& UserControl::painter() { return d->painter; }
double UserControl::deviceScale() const { return d->scaleNow(); }
void UserControl::setDrawsAtDeviceScale(bool on) { d->drawsAtDeviceScale = on; }
WindowHandle UserControl::containerWindow() const { return m_site ? m_site->containerWindow() : 0; }

void UserControl::Cls()
{
    d->cls();
    d->requestPaint();
}
void UserControl::Refresh()
{
    UserControl_Paint();
    d->requestPaint();
}

namespace {
[[noreturn]] void noSite() { raise(err::kObjectNotSet, "The control is not sited on a container"); }
}  // namespace

bool UserControl::ambientUserMode() const { return m_site ? m_site->ambientUserMode() : true; }
std::u16string UserControl::ambientDisplayName() const { return m_site ? m_site->ambientDisplayName() : std::u16string(); }
std::shared_ptr<StdFont> UserControl::ambientFont() const
{
    if (!m_site)
        noSite();
    return m_site->ambientFont();
}
std::shared_ptr<Dispatch> UserControl::extender() const
{
    if (!m_site)
        noSite();
    return m_site->extender();
}
void UserControl::PropertyChanged(std::u16string_view name)
{
    if (m_site)
        m_site->propertyChanged(name);
}
bool UserControl::CanPropertyChange(std::u16string_view name) { return m_site ? m_site->canPropertyChange(name) : true; }
void UserControl::RaiseEvent(std::u16string_view name, int32_t dispid, std::span<Variant> args)
{
    if (m_site)
        m_site->raiseEvent(name, dispid, args);
}

std::shared_ptr<Picture> UserControl::snapshot()
{
    runAsSurface([this] { UserControl_Paint(); });
    const QSize size(d->canvas.deviceWidth(), d->canvas.deviceHeight());
    QImage img = platform::checkedImage(d->canvas.toImage().convertToFormat(QImage::Format_ARGB32), size);
    if (d->backStyle == 0) {
        for (int y = 0; y < img.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if (!d->belongsOnDevice(x, y))
                    row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), 0);
        }
    }
    return pictureFromImage(std::move(img), PictureType::Bitmap);
}

bool UserControl::hitTest(int32_t x, int32_t y) const { return d->belongs(x, y); }

void UserControl::setKeyboardAction(bool on)
{
    d->keyboardAction = on;
    d->updateFocusPolicy();
}
bool UserControl::keyboardAction() const { return d->keyboardAction; }
void UserControl::setTabStop(bool on)
{
    d->tabStop = on;
    d->updateFocusPolicy();
}
bool UserControl::tabStop() const { return d->tabStop; }
bool UserControl::hasFocus() const { return d->widget->hasFocus(); }

void UserControl::AccessibleNameChanged()
{
    platform::announce(d->widget.data(), QAccessible::NameChanged);
}

void UserControl::runAsSurface(const std::function<void()>& f)
{
    const platform::PaletteScope scope(d->widget->palette());
    f();
}

namespace platform {
QWidget* surfaceWidget(UserControl& control) { return control.impl().widget.data(); }
UserControl* surfaceOwner(QObject* object)
{
    const auto it = surfaceOwners().find(object);
    return it == surfaceOwners().end() ? nullptr : it->second;
}
WindowHandle handleOf(QWidget* widget) { return reinterpret_cast<WindowHandle>(widget); }
QWidget* liveParent(WindowHandle parent, const char* what)
{
    QWidget* p = parent ? widgetOf(parent) : nullptr;
    if (!p)
        raise(err::kObjectRequired, std::string("Object required: ") + what + " needs a live parent window");
    return p;
}
QWidget* widgetOf(WindowHandle handle)
{
    // Only windows that exist are answered; a stale handle gives nothing.
    for (QWidget* w : QApplication::allWidgets())
        if (reinterpret_cast<WindowHandle>(w) == handle)
            return w;
    return nullptr;
}
}  // namespace platform

}  // namespace vm
