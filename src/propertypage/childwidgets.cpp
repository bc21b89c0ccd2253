#include "propertypage/childwidgets.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QToolButton>
#include <QWidget>

#include "platform/error.h"
#include "platform/qt/keys_qt.h"
#include "platform/qt/usercontrol_qt.h"

namespace vm::childwidgets {

namespace {

// Lives as a child of the widget it watches, so that it goes with it.
class KeyFilter final : public QObject {
public:
    KeyFilter(QWidget& widget, KeyDownHandler handler) : QObject(&widget), m_handler(std::move(handler))
    {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && platform::offerKey(m_handler, *static_cast<QKeyEvent*>(e)))
            return true;
        return QObject::eventFilter(watched, e);
    }

private:
    KeyDownHandler m_handler;
};

}  // namespace

QToolButton* button(QWidget* parent, const char* name, const QString& caption, Qt::ArrowType arrow)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(false);
    b->setText(caption);
    b->setArrowType(arrow);
    b->setToolButtonStyle(arrow == Qt::NoArrow ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    // The Tab chain visits only widgets with TabFocus; setFocus() works under any policy.
    b->setFocusPolicy(Qt::ClickFocus);
    b->resize(0, 0);
    b->show();
    return b;
}

void onClick(QAbstractButton& button, std::function<void()> handler)
{
    QObject::connect(&button, &QAbstractButton::clicked, &button, [handler = std::move(handler)] {
        // What the user's click could not do is not the caller's to report.
        [[maybe_unused]] const std::optional<HostError> failure = attempt(handler);
    });
}

void offerKeysFirst(QWidget& widget, KeyDownHandler handler) { new KeyFilter(widget, std::move(handler)); }

WindowHandle windowOf(UserControl& control) { return platform::handleOf(platform::surfaceWidget(control)); }

}  // namespace vm::childwidgets
