/// \file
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
///   shown over the label whatever its parent is; QWidget's cursor of the label is not used.
/// - width and height: a resize (by a layout or by hand) sets the control's Width and Height.
///   With autoSize the control sizes itself; the label then asks its layout for that size
///   (updateGeometry()), or takes it at once when its parent has no layout.
///
/// Colours are OLE colour values (quint32): 0x00BBGGRR, or a system colour with the high bit set
/// (0x8000000F is Button Face), which has no QColor. The QColor overloads are a convenience; the
/// QColor getters give the colour as it is drawn.
///
/// A value the control refuses leaves the property as it was and is reported with qWarning()
/// ("caption not set: reason"). A value the label stores but cannot draw with (a shadow offset
/// or a caption too large to lay out) stays stored, the property reads it back, and the label
/// shows no caption until a change lets it draw again; qWarning() says "shadowX stored, cannot
/// be drawn: reason", and drawError() keeps the reason.
///
/// clicked() comes on every button release over the label that follows a press on it, the right
/// and middle buttons included, as the control raises its Click event; linkActivated() comes
/// just before it when the label is a hyperlink, with the address handed to the desktop.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>

namespace vm {

class Label : public QWidget {
    Q_OBJECT
    Q_PROPERTY(quint32 backColor READ backColor WRITE setBackColor)
    Q_PROPERTY(quint32 foreColor READ foreColor WRITE setForeColor)
    Q_PROPERTY(BackStyle backStyle READ backStyle WRITE setBackStyle)
    Q_PROPERTY(BorderStyle borderStyle READ borderStyle WRITE setBorderStyle)
    Q_PROPERTY(QString caption READ caption WRITE setCaption NOTIFY changed)
    Q_PROPERTY(float labelAngle READ labelAngle WRITE setLabelAngle)
    Q_PROPERTY(int mousePointer READ mousePointer WRITE setMousePointer)
    Q_PROPERTY(QPixmap mouseIcon READ mouseIcon WRITE setMouseIcon)
    Q_PROPERTY(AlignHoriz alignment READ alignment WRITE setAlignment DESIGNABLE false)
    Q_PROPERTY(AlignHoriz alignHoriz READ alignHoriz WRITE setAlignHoriz)
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)
    Q_PROPERTY(AlignVert alignVert READ alignVert WRITE setAlignVert)
    Q_PROPERTY(quint32 shadowColor READ shadowColor WRITE setShadowColor)
    Q_PROPERTY(int shadowX READ shadowX WRITE setShadowX)
    Q_PROPERTY(int shadowY READ shadowY WRITE setShadowY)
    Q_PROPERTY(MouseOverEffect mouseOverEffect READ mouseOverEffect WRITE setMouseOverEffect)
    Q_PROPERTY(HyperlinkType hyperlink READ hyperlink WRITE setHyperlink)
    Q_PROPERTY(QString hyperUrl READ hyperUrl WRITE setHyperUrl)
    Q_PROPERTY(QString hyperCc READ hyperCc WRITE setHyperCc)
    Q_PROPERTY(QString hyperBcc READ hyperBcc WRITE setHyperBcc)
    Q_PROPERTY(QString hyperSubject READ hyperSubject WRITE setHyperSubject)
    Q_PROPERTY(QString hyperBody READ hyperBody WRITE setHyperBody)
    /// font, enabled: QWidget's (see above).

public:
    enum BackStyle { TransparentBackground = 0, Opaque = 1, TransparentText = 2 };
    Q_ENUM(BackStyle)
    enum AlignHoriz { LeftJustify = 0, RightJustify = 1, Center = 2, FitWidth = 3 };
    Q_ENUM(AlignHoriz)
    enum AlignVert { TopJustify = 0, BottomJustify = 1, Middle = 2, FitHeight = 3 };
    Q_ENUM(AlignVert)
    enum MouseOverEffect {
        EffectNone = 0,
        ToggleBold = 1,
        ToggleItalic = 2,
        ToggleUnderline = 3,
        ToggleStrikethrough = 4,
        InvertColors = 5,
    };
    Q_ENUM(MouseOverEffect)
    enum HyperlinkType { LinkNone = 0, Http = 1, Https = 2, File = 3, Email = 4, Custom = 5 };
    Q_ENUM(HyperlinkType)
    enum BorderStyle {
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

    explicit Label(QWidget* parent = nullptr);
    explicit Label(const QString& caption, QWidget* parent = nullptr);
    ~Label() override;

    quint32 backColor() const;
    void setBackColor(quint32 oleColor);
    void setBackColor(const QColor& color);
    QColor backQColor() const;
    quint32 foreColor() const;
    void setForeColor(quint32 oleColor);
    void setForeColor(const QColor& color);
    QColor foreQColor() const;
    quint32 shadowColor() const;
    void setShadowColor(quint32 oleColor);
    void setShadowColor(const QColor& color);
    QColor shadowQColor() const;

    BackStyle backStyle() const;
    void setBackStyle(BackStyle style);
    BorderStyle borderStyle() const;
    void setBorderStyle(BorderStyle style);
    QString caption() const;
    void setCaption(const QString& caption);
    float labelAngle() const;
    void setLabelAngle(float degrees);
    /// 0 default ... 15 size all, 99 the custom mouseIcon.
    int mousePointer() const;
    void setMousePointer(int shape);
    QPixmap mouseIcon() const;
    void setMouseIcon(const QPixmap& icon);
    /// The older name of alignHoriz.
    AlignHoriz alignment() const;
    void setAlignment(AlignHoriz align);
    AlignHoriz alignHoriz() const;
    void setAlignHoriz(AlignHoriz align);
    bool autoSize() const;
    void setAutoSize(bool on);
    AlignVert alignVert() const;
    void setAlignVert(AlignVert align);
    /// The shadow's offset in pixels.
    int shadowX() const;
    void setShadowX(int pixels);
    int shadowY() const;
    void setShadowY(int pixels);
    MouseOverEffect mouseOverEffect() const;
    void setMouseOverEffect(MouseOverEffect effect);
    HyperlinkType hyperlink() const;
    void setHyperlink(HyperlinkType type);
    QString hyperUrl() const;
    void setHyperUrl(const QString& url);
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

    /// The caption's block: the size autoSize would give.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public Q_SLOTS:
    /// Repaints the frame over the current picture.
    void refresh();

Q_SIGNALS:
    void clicked();
    /// The caption changed.
    void changed();
    /// Buttons and shift state as bit sets (1 left, 2 right, 4 middle; 1 Shift, 2 Ctrl, 4 Alt),
    /// the position in twips.
    void mouseDown(int button, int shift, float x, float y);
    void mouseMove(int button, int shift, float x, float y);
    void mouseUp(int button, int shift, float x, float y);
    void mouseEntered();
    void mouseExited();
    void linkActivated(const QString& address);

protected:
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend struct LabelAccess;
    struct Private;
    std::unique_ptr<Private> const d;
};

}  // namespace vm
