// A form: the container window that sites controls, gives them their ambient properties
// and an extender, and hears their notifications and events.
#pragma once

#include <functional>
#include <optional>
#include <memory>
#include <unordered_map>
#include <span>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/error.h"
#include "platform/usercontrol.h"
#include "platform/variant.h"

class QWidget;

namespace vm {

class Picture;
class StdFont;
class Vellumark;
class Site;

// A value a form file held for one of the host's sides (the form's Width or Height, a label's
// Left, Top, Width or Height) that the host could not take: past the bounds, or not a number.
// The form or label keeps the value it had; a save refuses to write over the file's value until
// the property is set.
struct UntakenValue {
    std::u16string property;
    std::string value;   // as the file held it, for messages
    std::string reason;  // why the setter refused it
    Variant original;    // what a record of the form keeps in its place
};

// Whether two controls of one name (under case folding) cannot stand side by side: one of them
// is not a member of a control array, or both hold the same index.
inline bool identitiesClash(const std::optional<int16_t>& a, const std::optional<int16_t>& b)
{
    return !a || !b || *a == *b;
}

// One raised event as the host received it.
struct EventRecord {
    std::u16string control;
    std::u16string event;
    std::vector<Variant> args;
};

class Form {
public:
    enum class Mode { Design, Run };
    static constexpr char16_t kControlType[] = u"Vellumark";

    explicit Form(Mode mode = Mode::Run);
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    Mode mode() const { return m_mode; }
    bool userMode() const { return m_mode == Mode::Run; }

    // The form's own properties.
    std::u16string caption() const { return m_caption; }
    void setCaption(std::u16string caption);
    // Client size in pixels.
    int width() const;
    int height() const;
    void resize(int widthPx, int heightPx);
    OleColor backColor() const { return m_backColor; }
    void setBackColor(OleColor c);
    // The ambient font of the form's controls.
    std::shared_ptr<StdFont> font() const { return m_font; }
    void setFont(std::shared_ptr<StdFont> font);
    int16_t mousePointer() const { return m_mousePointer; }
    void setMousePointer(int16_t shape);
    std::shared_ptr<Picture> mouseIcon() const { return m_mouseIcon; }
    void setMouseIcon(std::shared_ptr<Picture> icon);
    std::shared_ptr<Picture> icon() const { return m_icon; }
    void setIcon(std::shared_ptr<Picture> icon) { m_icon = std::move(icon); }

    // Places a new instance, as a designer does: created, named "Vellumark1", "Vellumark2", ...
    // (or the given name), then initialised as new. Left and Top in twips.
    Vellumark& addNew(std::u16string name = {}, double leftTwips = 0, double topTwips = 0);
    // Creates an instance that the caller loads (ReadProperties) itself. Members of a control
    // array share one name and differ in their index.
    Vellumark& create(std::u16string name, std::optional<int16_t> index = std::nullopt);
    // Terminates and destroys the instance.
    void remove(Vellumark& control);
    // Moves the control to the front (last in the form's order, drawn over the others) or to
    // the back (first); the form file keeps the order.
    void bringToFront(Vellumark& control);
    void sendToBack(Vellumark& control);

    std::size_t count() const { return m_sites.size(); }
    // Runs the deferred renders that resizes armed, tick by tick as the message loop would,
    // until none is armed (an auto-size may arm another) or maxTicks have passed.
    static constexpr int kMaxSettleTicks = 100;
    void settle(int maxTicks = kMaxSettleTicks);
    Vellumark& control(std::size_t i);
    Site& site(std::size_t i);
    Site& siteOf(const Vellumark& control);
    Vellumark* find(std::u16string_view name);
    // Raises the error of the first control whose last rendering pass failed (loading and
    // timer ticks trap it), naming the control; nothing when every control could draw.
    void checkDrawn();
    // The sites whose control's last rendering pass failed, back to front. Such a control
    // keeps its values: it loads, is edited and is saved with them, and draws again once a
    // change lets it.
    std::vector<Site*> undrawable();
    // The name a new instance would get.
    std::u16string nextName() const;
    // The control other than `self` that a control named `name` with `index` would clash with
    // (identitiesClash), or nullptr when the name is free for it.
    Site* holderOf(std::u16string_view name, const std::optional<int16_t>& index, const Site* self = nullptr);

    // The form's own values a file held that it could not take (Width, Height): noted while
    // loading, forgotten once the property is set.
    const std::vector<UntakenValue>& untaken() const { return m_untaken; }
    void noteUntaken(UntakenValue value);
    void forgetUntaken(std::u16string_view property);
    // Every untaken value of the form and its labels, each as "Form.Width 8193 (reason)" or
    // "Label1.Left -12288000 (reason)", in the form's order.
    std::vector<std::string> untakenValues() const;

    // What the controls told the host, most recent last. Each record keeps at most
    // kMaxRecords entries: when it is full, its older half is dropped, so a form that runs
    // for a long time (every mouse move is an event) holds a bounded number.
    static constexpr std::size_t kMaxRecords = 4096;
    const std::vector<std::u16string>& propertyChanges() const { return m_changes; }
    void clearPropertyChanges() { m_changes.clear(); }
    const std::vector<EventRecord>& events() const { return m_events; }
    void clearEvents() { m_events.clear(); }
    // Called for every event before it is recorded; may change the by-reference arguments.
    using EventHandler = std::function<void(const std::u16string& control, std::u16string_view event, std::span<Variant> args)>;
    void setEventHandler(EventHandler handler) { m_onEvent = std::move(handler); }

    WindowHandle window() const;
    QWidget* widget() const;
    // Shows the form as a window of its own, whole on its screen's free area: centred, with
    // room for a window manager's frame; one larger than the area at the area's top left.
    void showWindow();
    // The room left around the form for a window manager's title bar and borders.
    static constexpr int kFrameAllowance = 64;
    // The form's client area as shown, controls included.
    std::shared_ptr<Picture> snapshot();
    // Hands the controls' TabIndex and TabStop to the window: Tab moves in TabIndex order, ties
    // back to front. The window applies it when it is shown and on every Tab.
    void applyTabOrder();

    // The parent object the controls' extender hands out.
    std::shared_ptr<Dispatch> parentObject() const { return m_parentObject; }

private:
    friend class Site;
    friend struct FormAccess;  // hosts that tests play (form_p.h)
    Site& siteNew(std::u16string name, std::optional<int16_t> index = std::nullopt);
    void rename(Site& site, std::u16string name);
    template <class T>
    static void record(std::vector<T>& records, T entry);

    Mode m_mode;
    std::u16string m_caption{u"Form1"};
    OleColor m_backColor{systemColor(syscolor::kButtonFace)};
    std::shared_ptr<StdFont> m_font;
    int16_t m_mousePointer{0};
    std::shared_ptr<Picture> m_mouseIcon;
    std::shared_ptr<Picture> m_icon;
    std::vector<std::unique_ptr<Site>> m_sites;
    // Lookups by name (case-folded) and by control, so that a form of many labels loads in
    // time linear in their number.
    std::unordered_map<std::u16string, std::vector<Site*>> m_byName;
    std::unordered_map<const Vellumark*, Site*> m_byControl;
    // Names VellumarkN with N below this are taken (a hint for nextName; reset on removal).
    mutable int m_firstFreeNumber{1};
    std::vector<std::u16string> m_changes;
    std::vector<EventRecord> m_events;
    EventHandler m_onEvent;
    std::vector<UntakenValue> m_untaken;
    bool m_refuseChanges{false};
    bool m_ambientFontAvailable{true};
    std::shared_ptr<Dispatch> m_parentObject;
    // What the labels' drawing surfaces hold together (limits::kMaxFormSurfaceBytes).
    std::shared_ptr<platform::SurfaceBudget> m_surfaceBudget;
    struct Window;
    std::unique_ptr<Window> m_window;
};

// The host's side of one sited control: its ambient properties and its extender.
class Site final : public ControlSite {
public:
    Site(Form& form, std::u16string name);
    ~Site() override;

    Vellumark& control() { return *m_control; }
    const std::u16string& name() const { return m_name; }
    void setName(std::u16string name);
    // Why the control cannot be drawn, naming it ("The label A cannot be drawn: ShadowX ...:
    // Overflow"), with the error number of its last rendering pass; nothing when it drew.
    std::optional<HostError> drawFailure() const;
    // Raises drawFailure(), if there is one.
    void checkDrawn();
    // NAME, or NAME(INDEX) for a member of a control array.
    std::u16string displayName() const;
    // The form the site is on.
    Form& form() { return m_form; }
    // The extender's values a file held that it could not take (Left, Top, Width, Height), as
    // the form keeps its own.
    const std::vector<UntakenValue>& untaken() const { return m_untaken; }
    void noteUntaken(UntakenValue value);
    void forgetUntaken(std::u16string_view property);

    // Extender properties kept by the host.
    std::u16string tag;
    std::u16string toolTipText;
    int16_t tabIndex{0};
    bool tabStop{false};
    bool causesValidation{true};
    int16_t dragMode{0};
    std::shared_ptr<Picture> dragIcon;
    int32_t helpContextID{0};
    int32_t whatsThisHelpID{0};
    std::optional<int16_t> index;  // members of a control array only

    // ControlSite
    bool ambientUserMode() override;
    std::u16string ambientDisplayName() override;
    std::shared_ptr<StdFont> ambientFont() override;
    std::shared_ptr<Dispatch> extender() override;
    void propertyChanged(std::u16string_view name) override;
    bool canPropertyChange(std::u16string_view name) override;
    void raiseEvent(std::u16string_view name, int32_t dispid, std::span<Variant> args) override;
    WindowHandle containerWindow() override;
    std::shared_ptr<platform::SurfaceBudget> surfaceBudget() override;
    std::int64_t picturePixelsLeft(const std::shared_ptr<Picture>& replaced) override;

private:
    friend class Form;
    friend struct ExtenderRows;  // the extender's property table
    Form& m_form;
    std::u16string m_name;
    std::unique_ptr<Vellumark> m_control;
    std::shared_ptr<Dispatch> m_extender;
    std::vector<UntakenValue> m_untaken;
};

}  // namespace vm
