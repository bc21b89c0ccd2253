/// \file
/// vm::Label, the Vellumark label as a Qt widget (see the class).
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <type_traits>

namespace vm {

class Vellumark;

/// vm::Label: the Vellumark label as a Qt widget. `new vm::Label(parent)` is all it takes; the
/// label hosts its control itself and is owned like any other child widget.
///
/// Where the control's properties meet QWidget's own:
/// - enabled: QWidget's property is the control's Enabled (the label's own setting; a disabled
///   parent still disables it as it disables any child).
/// - font: QWidget's property is the control's Font. The ambient font a new label starts from
///   is its parent widget's font (the application's font without a parent).
/// - toolTip: QWidget's property is the text of the label's own tooltip window, which replaces
///   Qt's: the label swallows Qt's tooltip event.
/// - cursor: the pointer over the label is mousePointer (and mouseIcon for the custom shape 99),
///   shown over the label whatever its parent is, as the label's QWidget cursor (which
///   follows those two properties).
/// - width and height: a resize (by a layout or by hand) sets the control's Width and Height.
///   With autoSize the control sizes the label itself, and the label asks its layout again
///   (updateGeometry()).
///
/// Colours are QColor properties. Each of backColor, foreColor and shadowColor is either a fixed
/// colour or a system colour of the desktop (a new label's are: Button Face behind Button Text,
/// and a Button Shadow shadow), which the label resolves from its palette whenever it draws. The
/// QColor getter gives the colour as it is drawn now; setting a QColor fixes the colour. The
/// system colour a property follows is its own enum property (backColorRole, ...; FixedColor when
/// it follows none), and the OLE colour value the control keeps (0x00BBGGRR, or 0x80000000 plus
/// a system colour's index) is reachable as backOleColor() and its siblings for a program that
/// stores it. A label whose colours were never set keeps following the desktop's palette.
///
/// Every property has a change signal that comes only when the value really changed: a setter
/// given the value the property holds does nothing. A change of the palette is a change of the
/// resolved colours, and their signals come with it.
///
/// A value the Qt types let through but the label has no meaning for (an invalid or translucent
/// QColor, an enum value outside its members, an OLE colour that is neither RGB nor one of the 25
/// system colours, an angle outside a float's range) leaves the property as it was and is
/// reported with qWarning() naming it ("borderStyle not set: 42 is not a BorderStyle"); so is a
/// value the control refuses. A value the label stores but cannot draw with (a shadow offset
/// or a caption too large to lay out) stays stored, the property reads it back, and the label
/// shows no caption until a change lets it draw again; qWarning() says "shadowX stored, cannot
/// be drawn: reason", and drawError() keeps the reason.
///
/// In layouts, sizeHint() is the caption's turned block plus the border at the current font and
/// angle, minimumSizeHint() the least that keeps the caption readable, and every change of
/// either asks the layout again (updateGeometry()). A font in points or in pixels (setPixelSize,
/// a style sheet's "font-size: 20px") both work.
///
/// clicked() comes on every button release over the label that follows a press on it, the right
/// and middle buttons included, as the control raises its Click event; linkActivated() comes
/// just before it when the label is a hyperlink, with the address handed to the desktop. The
/// mouse signals give the position in the label's pixels.
///
/// The label is the control's surface itself, as a QLabel is its own: its mouse and keyboard
/// events, its focus (a hyperlink label with a tab stop takes TabFocus), its cursor, its mask (a
/// transparent label lets the pointer through where it shows its parent), and what assistive
/// technology is told (static text, or a link with a press action, named by its caption) belong
/// to the vm::Label object. A subclass that overrides one of the event handlers below calls the
/// label's own to keep its behaviour. It has no child widgets of its own, except an invisible
/// one of no size that holds the mouse grab while the pointer is over a running label.
class Label : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption NOTIFY captionChanged)
    Q_PROPERTY(QColor backColor READ backColor WRITE setBackColor RESET resetBackColor NOTIFY backColorChanged)
    Q_PROPERTY(SystemColor backColorRole READ backColorRole WRITE setBackColorRole NOTIFY backColorRoleChanged)
    Q_PROPERTY(QColor foreColor READ foreColor WRITE setForeColor RESET resetForeColor NOTIFY foreColorChanged)
    Q_PROPERTY(SystemColor foreColorRole READ foreColorRole WRITE setForeColorRole NOTIFY foreColorRoleChanged)
    Q_PROPERTY(BackStyle backStyle READ backStyle WRITE setBackStyle NOTIFY backStyleChanged)
    Q_PROPERTY(BorderStyle borderStyle READ borderStyle WRITE setBorderStyle NOTIFY borderStyleChanged)
    Q_PROPERTY(double labelAngle READ labelAngle WRITE setLabelAngle NOTIFY labelAngleChanged)
    Q_PROPERTY(MousePointer mousePointer READ mousePointer WRITE setMousePointer NOTIFY mousePointerChanged)
    Q_PROPERTY(QPixmap mouseIcon READ mouseIcon WRITE setMouseIcon NOTIFY mouseIconChanged)
    Q_PROPERTY(AlignHoriz alignment READ alignment WRITE setAlignment NOTIFY alignHorizChanged DESIGNABLE false STORED false)
    Q_PROPERTY(AlignHoriz alignHoriz READ alignHoriz WRITE setAlignHoriz NOTIFY alignHorizChanged)
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize NOTIFY autoSizeChanged)
    Q_PROPERTY(AlignVert alignVert READ alignVert WRITE setAlignVert NOTIFY alignVertChanged)
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor RESET resetShadowColor NOTIFY shadowColorChanged)
    Q_PROPERTY(SystemColor shadowColorRole READ shadowColorRole WRITE setShadowColorRole NOTIFY shadowColorRoleChanged)
    Q_PROPERTY(int shadowX READ shadowX WRITE setShadowX NOTIFY shadowXChanged)
    Q_PROPERTY(int shadowY READ shadowY WRITE setShadowY NOTIFY shadowYChanged)
    Q_PROPERTY(MouseOverEffect mouseOverEffect READ mouseOverEffect WRITE setMouseOverEffect NOTIFY mouseOverEffectChanged)
    Q_PROPERTY(HyperlinkType hyperlink READ hyperlink WRITE setHyperlink NOTIFY hyperlinkChanged)
    Q_PROPERTY(QString hyperUrl READ hyperUrl WRITE setHyperUrl NOTIFY hyperUrlChanged)
    Q_PROPERTY(QString hyperCc READ hyperCc WRITE setHyperCc NOTIFY hyperCcChanged)
    Q_PROPERTY(QString hyperBcc READ hyperBcc WRITE setHyperBcc NOTIFY hyperBccChanged)
    Q_PROPERTY(QString hyperSubject READ hyperSubject WRITE setHyperSubject NOTIFY hyperSubjectChanged)
    Q_PROPERTY(QString hyperBody READ hyperBody WRITE setHyperBody NOTIFY hyperBodyChanged)
    /// font, enabled, toolTip: QWidget's (see above).

public:
    // The enumerations have a fixed underlying type: a value outside the members, given from code
    // or a .ui file, is a value the setters refuse with a warning, never one a program cannot hold.
    /// The background: TransparentBackground shows what is behind the label except the
    /// caption, Opaque fills it with backColor, TransparentText cuts the caption out of the
    /// background.
    enum BackStyle : int { TransparentBackground = 0, Opaque = 1, TransparentText = 2 };
    Q_ENUM(BackStyle)
    /// Where the caption's block sits across the label; FitWidth stretches it to the width.
    enum AlignHoriz : int { LeftJustify = 0, RightJustify = 1, Center = 2, FitWidth = 3 };
    Q_ENUM(AlignHoriz)
    /// Where the caption's block sits down the label; FitHeight stretches it to the height.
    enum AlignVert : int { TopJustify = 0, BottomJustify = 1, Middle = 2, FitHeight = 3 };
    Q_ENUM(AlignVert)
    /// What the caption does while the mouse is over the label.
    enum MouseOverEffect : int {
        EffectNone = 0,
        ToggleBold = 1,
        ToggleItalic = 2,
        ToggleUnderline = 3,
        ToggleStrikethrough = 4,
        InvertColors = 5,
    };
    Q_ENUM(MouseOverEffect)
    /// What a click opens: the address hyperUrl names with the scheme of the type, or, for
    /// Custom, hyperUrl as it is.
    enum HyperlinkType : int { LinkNone = 0, Http = 1, Https = 2, File = 3, Email = 4, Custom = 5 };
    Q_ENUM(HyperlinkType)
    /// The frame drawn inside the label's edge.
    enum BorderStyle : int {
        NoBorder = 0,
        Single = 1,
        ThinRaised = 2,
        ThickRaised = 3,
        ThinInset = 4,
        ThickInset = 5,
        Etched = 6,
        Bump = 7,
    };
    Q_ENUM(BorderStyle)
    /// The pointer shown over the label: the standard shapes, and CustomPointer for mouseIcon.
    enum MousePointer : int {
        DefaultPointer = 0,
        ArrowPointer = 1,
        CrosshairPointer = 2,
        IbeamPointer = 3,
        IconPointer = 4,
        SizePointer = 5,
        SizeNESWPointer = 6,
        SizeNSPointer = 7,
        SizeNWSEPointer = 8,
        SizeWEPointer = 9,
        UpArrowPointer = 10,
        HourglassPointer = 11,
        NoDropPointer = 12,
        ArrowHourglassPointer = 13,
        ArrowQuestionPointer = 14,
        SizeAllPointer = 15,
        CustomPointer = 99,
    };
    Q_ENUM(MousePointer)
    /// The desktop's colour a colour property follows, resolved from the label's palette (its
    /// active group unless the member says otherwise) when it draws; FixedColor when the
    /// property holds a colour of its own. On the offscreen platform, and with
    /// VELLUMARK_PALETTE=classic, the system colours are the classic 3-D scheme's instead.
    enum SystemColor : int {
        FixedColor = -1,
        ScrollBar = 0,  ///< the palette's Button
        Desktop = 1,  ///< the palette's Dark
        ActiveCaption = 2,  ///< the palette's Highlight
        InactiveCaption = 3,  ///< the palette's inactive Highlight
        Menu = 4,  ///< the palette's Window
        Window = 5,  ///< the palette's Base
        WindowFrame = 6,  ///< the palette's WindowText
        MenuText = 7,  ///< the palette's WindowText
        WindowText = 8,  ///< the palette's Text
        CaptionText = 9,  ///< the palette's HighlightedText
        ActiveBorder = 10,  ///< the palette's Window
        InactiveBorder = 11,  ///< the palette's inactive Window
        AppWorkspace = 12,  ///< the palette's Dark
        Highlight = 13,  ///< the palette's Highlight
        HighlightText = 14,  ///< the palette's HighlightedText
        ButtonFace = 15,  ///< the palette's Button
        ButtonShadow = 16,  ///< the palette's Dark
        GrayText = 17,  ///< the palette's disabled WindowText
        ButtonText = 18,  ///< the palette's ButtonText
        InactiveCaptionText = 19,  ///< the palette's inactive HighlightedText
        ButtonHighlight = 20,  ///< the palette's Light
        DarkShadow3D = 21,  ///< the palette's Shadow
        Light3D = 22,  ///< the palette's Midlight
        InfoText = 23,  ///< the palette's ToolTipText
        InfoBackground = 24,  ///< the palette's ToolTipBase
    };
    Q_ENUM(SystemColor)

    /// What the label is made for: a running program (hover tracking, effects, tooltips and
    /// links), or a form designer (the label only shows itself: it neither tracks the mouse nor
    /// follows links, and takes no focus). The mode is chosen when the label is made.
    enum class Mode : std::uint8_t { Run, Design };

    explicit Label(QWidget* parent = nullptr);
    explicit Label(const QString& caption, QWidget* parent = nullptr);
    explicit Label(Mode mode, QWidget* parent = nullptr);
    ~Label() override;

    Mode mode() const;

    /// The text, several lines when it holds line breaks.
    QString caption() const;
    void setCaption(const QString& caption);

    /// The background's colour as it is drawn now; setting another fixes the colour (no longer
    /// the desktop's; setting the colour it shows already changes nothing, so a system colour
    /// stays one). resetBackColor() follows the desktop's Button Face again.
    QColor backColor() const;
    void setBackColor(const QColor& color);
    void resetBackColor();
    /// The system colour the background follows, FixedColor for a colour of its own; setting
    /// FixedColor keeps the colour now drawn as a fixed one.
    SystemColor backColorRole() const;
    void setBackColorRole(SystemColor role);
    /// The OLE colour value the control keeps (0x00BBGGRR, or 0x80000000 plus a system colour's
    /// index), for a program that stores colours that way.
    quint32 backOleColor() const;
    void setBackOleColor(quint32 oleColor);

    /// The caption's colour (the desktop's Button Text until set), as backColor.
    QColor foreColor() const;
    void setForeColor(const QColor& color);
    void resetForeColor();
    SystemColor foreColorRole() const;
    void setForeColorRole(SystemColor role);
    quint32 foreOleColor() const;
    void setForeOleColor(quint32 oleColor);

    /// The colour of the caption's shadow (the desktop's Button Shadow until set), as backColor.
    QColor shadowColor() const;
    void setShadowColor(const QColor& color);
    void resetShadowColor();
    SystemColor shadowColorRole() const;
    void setShadowColorRole(SystemColor role);
    quint32 shadowOleColor() const;
    void setShadowOleColor(quint32 oleColor);

#ifndef Q_MOC_RUN
    /// A bare number was an OLE colour before the colours became QColor: it is set with
    /// setBackOleColor() and its siblings, or as QColor(r, g, b).
    template <class T>
        requires std::is_integral_v<T>
    void setBackColor(T) = delete;
    template <class T>
        requires std::is_integral_v<T>
    void setForeColor(T) = delete;
    template <class T>
        requires std::is_integral_v<T>
    void setShadowColor(T) = delete;
#endif

    /// How the background is drawn (see BackStyle).
    BackStyle backStyle() const;
    void setBackStyle(BackStyle style);
    /// The frame inside the label's edge.
    BorderStyle borderStyle() const;
    void setBorderStyle(BorderStyle style);
    /// The caption's angle in degrees, positive turning it clockwise. The label keeps it in
    /// single precision: the setter rounds to float first, and a value that rounds to the angle
    /// held changes nothing.
    double labelAngle() const;
    void setLabelAngle(double degrees);
    /// The pointer over the label; CustomPointer shows mouseIcon.
    MousePointer mousePointer() const;
    void setMousePointer(MousePointer shape);
    /// The picture of the custom pointer (a null pixmap for none).
    QPixmap mouseIcon() const;
    void setMouseIcon(const QPixmap& icon);
    /// The older name of alignHoriz.
    AlignHoriz alignment() const;
    void setAlignment(AlignHoriz align);
    /// Where the caption's block sits across the label.
    AlignHoriz alignHoriz() const;
    void setAlignHoriz(AlignHoriz align);
    /// Whether the label takes the size of its caption's block (and keeps it: its size policy
    /// is then Fixed).
    bool autoSize() const;
    void setAutoSize(bool on);
    /// Where the caption's block sits down the label.
    AlignVert alignVert() const;
    void setAlignVert(AlignVert align);
    /// The shadow's offset in pixels, right and down; 0 and 0 draw no shadow.
    int shadowX() const;
    void setShadowX(int pixels);
    int shadowY() const;
    void setShadowY(int pixels);
    /// What the caption does while the mouse is over it.
    MouseOverEffect mouseOverEffect() const;
    void setMouseOverEffect(MouseOverEffect effect);
    /// What a click opens (see HyperlinkType); LinkNone makes the label plain text.
    HyperlinkType hyperlink() const;
    void setHyperlink(HyperlinkType type);
    /// The address a click opens (without its scheme, which hyperlink gives).
    QString hyperUrl() const;
    void setHyperUrl(const QString& url);
    /// For an Email link: the copy and blind-copy addresses, the subject and the body.
    QString hyperCc() const;
    void setHyperCc(const QString& cc);
    QString hyperBcc() const;
    void setHyperBcc(const QString& bcc);
    QString hyperSubject() const;
    void setHyperSubject(const QString& subject);
    QString hyperBody() const;
    void setHyperBody(const QString& body);

    /// Why the label cannot be drawn with the values it holds ("ShadowX 2147483647 moves the
    /// shadow past the 32-bit drawing coordinates: Overflow"); empty when its last drawing
    /// succeeded.
    QString drawError() const;

    /// The caption's turned block plus the border, at the current font and angle; with
    /// autoSize, the size the label keeps.
    QSize sizeHint() const override;
    /// The least size that shows the whole caption: the block plus the border, less along an
    /// axis the caption is stretched to (FitWidth, FitHeight), where it still reads at half its
    /// size.
    QSize minimumSizeHint() const override;

public Q_SLOTS:
    /// Repaints the frame over the current picture.
    void refresh();

Q_SIGNALS:
    void clicked();
    /// The control's Change event: the caption was set (also when a new label gets its first).
    void changed();
    /// A button went down or up, or the mouse moved, over the label: the buttons held (for
    /// mouseDown and mouseUp, the button that changed), the modifier keys and the position in
    /// the label's pixels.
    void mouseDown(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& position);
    void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& position);
    void mouseUp(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& position);
    void mouseEntered();
    void mouseExited();
    void linkActivated(const QString& address);

    // The properties' change signals, each only when the value changed.
    void captionChanged(const QString& caption);
    void backColorChanged(const QColor& color);
    void backColorRoleChanged(vm::Label::SystemColor role);
    void foreColorChanged(const QColor& color);
    void foreColorRoleChanged(vm::Label::SystemColor role);
    void backStyleChanged(vm::Label::BackStyle style);
    void borderStyleChanged(vm::Label::BorderStyle style);
    void labelAngleChanged(double degrees);
    void mousePointerChanged(vm::Label::MousePointer shape);
    void mouseIconChanged(const QPixmap& icon);
    void alignHorizChanged(vm::Label::AlignHoriz align);
    void autoSizeChanged(bool on);
    void alignVertChanged(vm::Label::AlignVert align);
    void shadowColorChanged(const QColor& color);
    void shadowColorRoleChanged(vm::Label::SystemColor role);
    void shadowXChanged(int pixels);
    void shadowYChanged(int pixels);
    void mouseOverEffectChanged(vm::Label::MouseOverEffect effect);
    void hyperlinkChanged(vm::Label::HyperlinkType type);
    void hyperUrlChanged(const QString& url);
    void hyperCcChanged(const QString& cc);
    void hyperBccChanged(const QString& bcc);
    void hyperSubjectChanged(const QString& subject);
    void hyperBodyChanged(const QString& body);

protected:
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    friend Vellumark& labelControl(Label& label);
    struct Private;
    std::unique_ptr<Private> const d;
};

}  // namespace vm
