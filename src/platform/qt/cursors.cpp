#include "platform/qt/cursors.h"

#include <QPixmap>
#include <QWidget>

#include "platform/picture.h"
#include "platform/qt/picture_qt.h"
#include "platform/usercontrol.h"

namespace vm::platform {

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
        if (icon)
            return QCursor(QPixmap::fromImage(pictureImage(*icon)), icon->hotSpotX(), icon->hotSpotY());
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
