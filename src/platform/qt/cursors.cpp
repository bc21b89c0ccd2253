#include "platform/qt/cursors.h"

#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/picture.h"
#include "platform/qt/picture_qt.h"
#include "platform/usercontrol.h"

namespace vm::platform {

namespace {

struct CursorImage {
    int width{0};
    int height{0};
    int hotSpotX{0};
    int hotSpotY{0};
};

// The picture itself up to kMaxCursorSide, else scaled down to it keeping its proportions, the
// hot spot scaled with it; the hot spot stays on the picture.
CursorImage fitCursorImage(int width, int height, int hotSpotX, int hotSpotY)
{
    if (width < 1 || height < 1)
        return {};
    CursorImage out{width, height, hotSpotX, hotSpotY};
    const int side = std::max(width, height);
    if (side > kMaxCursorSide) {
        // The longer side becomes kMaxCursorSide; the shorter keeps at least one pixel.
        auto scaled = [&](int v) { return static_cast<int>(std::int64_t{v} * kMaxCursorSide / side); };
        out.width = std::max(1, scaled(width));
        out.height = std::max(1, scaled(height));
        out.hotSpotX = scaled(hotSpotX);
        out.hotSpotY = scaled(hotSpotY);
    }
    out.hotSpotX = std::clamp(out.hotSpotX, 0, out.width - 1);
    out.hotSpotY = std::clamp(out.hotSpotY, 0, out.height - 1);
    return out;
}

// What a custom cursor picture is shown as: scaled down to kMaxCursorSide, its hot spot moved with it.
std::optional<QCursor> pictureCursor(const Picture& icon)
{
    const QImage& image = pictureImage(icon);
    const CursorImage fitted = fitCursorImage(image.width(), image.height(), icon.hotSpotX(), icon.hotSpotY());
    if (fitted.width < 1 || fitted.height < 1)
        return std::nullopt;
    const QImage shown = fitted.width == image.width() && fitted.height == image.height()
                             ? image
                             : image.scaled(fitted.width, fitted.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (shown.isNull())
        return std::nullopt;
    const QPixmap pixmap = QPixmap::fromImage(shown);
    if (pixmap.isNull())
        return std::nullopt;
    return QCursor(pixmap, fitted.hotSpotX, fitted.hotSpotY);
}

}  // namespace

QCursor cursorForShape(int shape, const std::shared_ptr<Picture>& icon)
{
    switch (shape) {
    case 1: return Qt::ArrowCursor;
    case 2: return Qt::CrossCursor;
    case 3: return Qt::IBeamCursor;
    case 4: return Qt::ArrowCursor;  // icon: a small square on the classic desktop
    case 5: return Qt::SizeAllCursor;
    case 6: return Qt::SizeBDiagCursor;
    case 7: return Qt::SizeVerCursor;
    case 8: return Qt::SizeFDiagCursor;
    case 9: return Qt::SizeHorCursor;
    case 10: return Qt::UpArrowCursor;
    case 11: return Qt::WaitCursor;
    case 12: return Qt::ForbiddenCursor;
    case 13: return Qt::BusyCursor;
    case 14: return Qt::WhatsThisCursor;
    case 15: return Qt::SizeAllCursor;
    case pointer::kCustom:
        // A picture that cannot be made a cursor shows the arrow, as no picture does.
        if (icon)
            if (std::optional<QCursor> cursor = pictureCursor(*icon))
                return *cursor;
        return Qt::ArrowCursor;
    default: return Qt::ArrowCursor;
    }
}

void applyCursor(QWidget* widget, int shape, const std::shared_ptr<Picture>& icon)
{
    if (!widget)
        return;
    if (shape == pointer::kDefault)
        widget->unsetCursor();
    else
        widget->setCursor(cursorForShape(shape, icon));
}

}  // namespace vm::platform
