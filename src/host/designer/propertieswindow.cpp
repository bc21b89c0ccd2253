/*
 * Lists the properties of the form or of the selected labels in a two-column tree and keeps one
 * live editor in the value cell of the current row. Document signals drive it: a new form or
 * selection rebuilds the rows, while a change only reads the values again into the rows there are.
 * New values go back through editAll, which applies them to every target in one Document::edit,
 * refreshes the list and reports a refusal. m_loading is raised while code fills the widgets, so
 * that their signals are not taken for input. m_editor refers to its row by index into m_rows, so
 * the editor is closed before the rows are replaced.
 */
#include "host/designer/propertieswindow.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

#include "host/designer/document.h"
#include "host/form.h"
#include "platform/color.h"
#include "platform/colordialog.h"
#include "platform/error.h"
#include "platform/filedialog.h"
#include "platform/fontdialog.h"
#include "platform/messagebox.h"
#include "platform/picture.h"
#include "platform/screen.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/stdfont.h"
#include "platform/text.h"
#include "propertypage/colorpick/colorpick.h"

namespace vm::designer {

namespace {

using propertyedit::Kind;
using propertyedit::PropertyInfo;
using platform::fromQString;
using platform::toQString;

// The pictures Picture::loadFile reads (it decides by content; the filter only helps to find them).
constexpr char16_t kPictureFilter[] = u"Pictures (*.bmp *.png *.ico *.cur);;All Files (*)";
constexpr int kSwatchSide = 12;
constexpr int kHelpLines = 3;
// Holds the property's name on its row. Headings leave it unset, which is how an empty name comes
// to mean a heading.
constexpr int kNameRole = Qt::UserRole;
// A form's side as the window shows it: twips, then pixels.
constexpr char16_t kSideFormat[] = u"%1 (%2 px)";
constexpr char16_t kPixelUnit[] = u"px";
constexpr char16_t kFormWidth[] = u"Width";
constexpr char16_t kFormHeight[] = u"Height";

// The object selector's entries: the form by what `form get/set` call it (it has no name of its
// own), a label by its name and index and then its kind.
constexpr char16_t kFormEntry[] = u"Form";
constexpr char16_t kSeveralObjects[] = u"(several)";

// The headings of the categorized view, and the category of every property that is not Misc.
// The headings are listed in alphabetical order, the properties under each by name.
constexpr char16_t kAppearance[] = u"Appearance";
constexpr char16_t kBehaviour[] = u"Behaviour";
constexpr char16_t kFontCategory[] = u"Font";
constexpr char16_t kHyperlink[] = u"Hyperlink";
constexpr char16_t kMisc[] = u"Misc";
constexpr char16_t kPosition[] = u"Position";

struct PropertyCategory {
    std::u16string_view property;
    std::u16string_view category;
};

// clang-format off
constexpr PropertyCategory kCategories[] = {
    {u"AlignHoriz", kAppearance},      {u"AlignVert", kAppearance},     {u"BackColor", kAppearance},
    {u"BackStyle", kAppearance},       {u"BorderStyle", kAppearance},   {u"Caption", kAppearance},
    {u"ForeColor", kAppearance},       {u"Icon", kAppearance},          {u"LabelAngle", kAppearance},
    {u"ShadowColor", kAppearance},     {u"ShadowX", kAppearance},       {u"ShadowY", kAppearance},
    {u"AutoSize", kBehaviour},         {u"CausesValidation", kBehaviour}, {u"DragMode", kBehaviour},
    {u"Enabled", kBehaviour},          {u"MouseOverEffect", kBehaviour}, {u"TabIndex", kBehaviour},
    {u"TabStop", kBehaviour},          {u"ToolTipText", kBehaviour},    {u"Visible", kBehaviour},
    {u"Font", kFontCategory},
    {u"Hyperlink", kHyperlink},        {u"HyperUrl", kHyperlink},       {u"HyperCc", kHyperlink},
    {u"HyperBcc", kHyperlink},         {u"HyperSubject", kHyperlink},   {u"HyperBody", kHyperlink},
    {u"Left", kPosition},              {u"Top", kPosition},             {u"Width", kPosition},
    {u"Height", kPosition},
};
// clang-format on

std::u16string_view categoryOf(std::u16string_view property)
{
    for (const PropertyCategory& c : kCategories)
        if (equalsIgnoreCase(c.property, property))
            return c.category;
    return kMisc;
}

// The view the properties windows of this session open in.
bool& categorizedInSession()
{
    // One value shared by all windows of the process: a new window opens in the view chosen last,
    // and the choice ends with the program. Callers get a reference, so setCategorized writes
    // through it.
    static bool categorized = false;
    return categorized;
}

QString entryOf(const Site& site)
{
    // The index is added only for a label that has one, as in "Name(2)" followed by the control
    // type. pickObject finds the object again by this same text.
    QString entry = toQString(site.name());
    if (site.index)
        entry += QStringLiteral("(%1)").arg(*site.index);
    return entry + u' ' + QString::fromUtf16(Form::kControlType);
}

// What was typed for a form's side, as the pixels the form takes: twips, the shown "T (P px)"
// (its twips), or pixels with "px". A text that is not a number goes on as it is, to be
// refused with the form's own message.
std::u16string pixelsOfSide(std::u16string_view typed, double twipsPerPixel)
{
    // At 15 twips per pixel, "4800", "4800 (320 px)" and "320 px" all come out as "320". In the
    // form with parentheses only the number in front counts, so editing just the pixels inside
    // them has no effect.
    QString t = toQString(typed).trimmed();
    const QString unit = QString::fromUtf16(kPixelUnit);
    bool inPixels = false;
    // The parenthesis must not be the first character, or the cut would leave nothing to read as a
    // number.
    if (const qsizetype open = t.indexOf(u'('); open > 0 && t.endsWith(u')')) {
        t = t.left(open).trimmed();
    } else if (t.endsWith(unit, Qt::CaseInsensitive)) {
        t = t.chopped(unit.size()).trimmed();
        inPixels = true;
    }
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::u16string(typed);
    return fromQString(QString::number(inPixels ? std::lround(value) : std::lround(value / twipsPerPixel)));
}

// A font object is shared by whoever holds it: every target gets its own copy.
Variant ownCopy(const Variant& v)
{
    // A variant of the font kind that holds no font falls through and is passed on unchanged.
    if (v.kind() == VarKind::Font)
        if (const auto f = v.toFont())
            return Variant(f->clone());
    return v;
}

QPixmap swatchOf(const Variant& v)
{
    QPixmap pixmap(kSwatchSide, kSwatchSide);
    // An OleColor can name a system colour instead of holding red, green and blue, so it is
    // resolved before its parts are read. toLong can fail, which is why refreshRow calls this
    // inside attempt.
    const OleColor c = resolveColor(static_cast<OleColor>(v.toLong()));
    pixmap.fill(QColor(redOf(c), greenOf(c), blueOf(c)));
    return pixmap;
}

// Escape puts back the value shown, Enter is the line edit's own returnPressed. A line edit
// claims Undo and Redo even with none of its own typing to take back; then they are the form's,
// whose last step is often the value just applied from here.
class EscapeFilter final : public QObject {
public:
    // The parent owns the filter, so one created with its line edit as parent goes away together
    // with it.
    EscapeFilter(QObject* parent, std::function<void()> onEscape) : QObject(parent), m_onEscape{std::move(onEscape)} {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_onEscape();
            // Swallowed here, so that Escape does not also reach the window around the editor.
            return true;
        }
        // Qt asks with this event whether the focused widget wants a key before it tries the
        // shortcuts. Returning true keeps the question from the line edit, which would otherwise
        // accept it.
        if (event->type() == QEvent::ShortcutOverride)
            if (const auto* edit = qobject_cast<QLineEdit*>(watched)) {
                const auto* key = static_cast<QKeyEvent*>(event);
                // Left unaccepted, the window's shortcut runs.
                if ((key->matches(QKeySequence::Undo) && !edit->isUndoAvailable()) ||
                    (key->matches(QKeySequence::Redo) && !edit->isRedoAvailable()))
                    return true;
            }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onEscape;
};

// Under an open editor the list paints only the cell's background: the editor shows the value,
// its check box and its swatch.
class ValueDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // indexWidget is set just for the cell that holds the open editor; all other cells are
        // painted as usual.
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        if (!view || !view->indexWidget(index)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem bare = option;
        initStyleOption(&bare, index);
        // The features have to be cleared after initStyleOption, which sets them from the model.
        // What remains is the background with its selection colour, so nothing shows through
        // around the editor's parts.
        bare.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration |
                           QStyleOptionViewItem::HasCheckIndicator);
        bare.text.clear();
        bare.icon = QIcon();
        bare.state &= ~QStyle::State_HasFocus;
        view->style()->drawControl(QStyle::CE_ItemViewItem, &bare, painter, view);
    }
};

// The tallest of the editors a row can get.
int editorHeight()
{
    // These widgets are never shown; they only give their size hints. Fixing the row height in
    // advance keeps rows from jumping when an editor opens, and suits the tree's uniform row
    // heights.
    QComboBox choices;
    QLineEdit text;
    text.setFrame(false);
    QCheckBox check;
    QToolButton button;
    button.setText(QStringLiteral("..."));
    int height = 0;
    for (const QWidget* w : std::initializer_list<const QWidget*>{&choices, &text, &check, &button})
        height = std::max(height, w->sizeHint().height());
    return height;
}

}  // namespace

// Creates the widgets, then connects them, and fills the list last, because rebuild and
// refreshObjects use nearly all of them.
PropertiesWindow::PropertiesWindow(Document& doc, QWidget* parent)
    : QWidget(parent), m_doc{doc}
{
    setObjectName(QStringLiteral("propertiesWindow"));
    m_objects = new QComboBox(this);
    m_objects->setObjectName(QStringLiteral("objects"));
    m_objects->setToolTip(tr("The object whose properties are listed"));
    m_objects->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    m_alphabetic = new QToolButton(this);
    m_alphabetic->setObjectName(QStringLiteral("alphabetic"));
    m_alphabetic->setText(tr("Alphabetic"));
    m_alphabetic->setToolTip(tr("List the properties by name"));
    m_categorized = new QToolButton(this);
    m_categorized->setObjectName(QStringLiteral("categorized"));
    m_categorized->setText(tr("Categorized"));
    m_categorized->setToolTip(tr("List the properties by category"));
    auto* views = new QButtonGroup(this);
    for (QToolButton* b : {m_alphabetic, m_categorized}) {
        b->setCheckable(true);
        b->setAutoRaise(true);
        views->addButton(b);
    }
    views->setExclusive(true);
    (categorizedInSession() ? m_categorized : m_alphabetic)->setChecked(true);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("properties"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({tr("Property"), tr("Value")});
    m_tree->setRootIsDecorated(false);
    m_tree->setUniformRowHeights(true);
    // The view does not take ownership of a delegate, so the tree is passed as its parent.
    m_tree->setItemDelegate(new ValueDelegate(m_tree));
    // The current row looks the same whether the keyboard is on the list or in the row's editor.
    QPalette rows = m_tree->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        rows.setColor(QPalette::Inactive, role, rows.color(QPalette::Active, role));
    m_tree->setPalette(rows);
    m_rowHeight = std::max(editorHeight(), m_tree->fontMetrics().height());
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editors are opened by the window itself, one for the current row.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->header()->setSectionResizeMode(kNameColumn, QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);

    m_resetButton = new QPushButton(tr("Reset"), this);
    m_resetButton->setObjectName(QStringLiteral("resetProperty"));
    m_resetButton->setToolTip(tr("Set the property back to its default"));

    m_help = new QLabel(this);
    m_help->setObjectName(QStringLiteral("propertyHelp"));
    m_help->setWordWrap(true);
    m_help->setTextFormat(Qt::PlainText);
    m_help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_help->setMinimumHeight(m_help->fontMetrics().lineSpacing() * kHelpLines);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_objects);
    auto* viewButtons = new QHBoxLayout;
    viewButtons->addWidget(m_alphabetic);
    viewButtons->addWidget(m_categorized);
    viewButtons->addStretch(1);
    layout->addLayout(viewButtons);
    layout->addWidget(m_tree, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_resetButton);
    layout->addLayout(buttons);
    layout->addWidget(m_help);

    // Key presses arrive at the tree itself and mouse events at its viewport, so eventFilter has
    // to watch both.
    m_tree->installEventFilter(this);
    m_tree->viewport()->installEventFilter(this);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { showCurrent(); });
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { showContextMenu(pos); });
    connect(m_resetButton, &QPushButton::clicked, this, [this] { reset(currentProperty()); });
    // activated comes from the user's choice and not from setCurrentIndex, so refreshObjects can
    // move the box without selecting anything in the document.
    connect(m_objects, &QComboBox::activated, this, [this](int i) {
        if (i >= 0)
            pickObject(fromQString(m_objects->itemText(i)));
    });
    // One connection covers both buttons, since in an exclusive group checking either one toggles
    // this one. It is made after the initial check above, so restoring the session's view does not
    // trigger a rebuild.
    connect(m_categorized, &QToolButton::toggled, this, [this](bool on) { setCategorized(on); });
    // Folded headings are remembered by their text, as the items are deleted at each rebuild.
    // Erasing before adding keeps a heading from being listed twice, and m_loading keeps out the
    // expanding that rebuild does itself.
    const auto noteFolding = [this](QTreeWidgetItem* item) {
        if (m_loading || std::find(m_headings.begin(), m_headings.end(), item) == m_headings.end())
            return;
        const QString heading = item->text(kNameColumn);
        std::erase(m_folded, heading);
        if (!item->isExpanded())
            m_folded.push_back(heading);
    };
    connect(m_tree, &QTreeWidget::itemCollapsed, this, noteFolding);
    connect(m_tree, &QTreeWidget::itemExpanded, this, noteFolding);
    connect(&m_doc, &Document::formReplaced, this, [this] {
        // The defaults were built from the previous form, so they are dropped before the rows are
        // compared with them.
        m_defaults.reset();
        rebuild();
        refreshObjects();
    });
    connect(&m_doc, &Document::selectionChanged, this, [this] {
        rebuild();
        refreshObjects();
    });
    // The rows stay in place here, so the current row and its editor survive an edit.
    connect(&m_doc, &Document::changed, this, [this] {
        refreshValues();
        refreshObjects();
    });
    rebuild();
    refreshObjects();
}

PropertiesWindow::~PropertiesWindow() = default;

// --- the list ---

void PropertiesWindow::rebuild()
{
    // Read before the tree is cleared, so that the same property can be made current again in the
    // new list.
    const std::u16string current = currentProperty();
    // Has to run while the old rows and items still exist, because closeEditor takes the widget
    // out of its row's item.
    closeEditor();
    m_loading = true;
    m_tree->clear();
    m_rows.clear();
    m_headings.clear();

    std::vector<PropertyInfo> list;
    if (m_doc.formSelected()) {
        list = propertyedit::formProperties();
    } else if (const std::vector<Site*> sites = m_doc.selection(); !sites.empty()) {
        // The first label's list sets the order, and the others can only remove entries from it.
        // With neither the form nor a label selected, the list stays empty.
        list = propertyedit::labelProperties(*sites.front());
        // With several labels, the properties they all have (Index only for array members).
        for (std::size_t i = 1; i < sites.size(); ++i) {
            const std::vector<PropertyInfo> other = propertyedit::labelProperties(*sites[i]);
            std::erase_if(list, [&](const PropertyInfo& p) { return !propertyedit::findProperty(other, p.name); });
        }
    }
    m_rows.reserve(list.size());
    const bool byCategory = categorized();
    m_tree->setRootIsDecorated(byCategory);
    std::vector<std::u16string_view> categories;
    if (byCategory) {
        // The views refer to the category constants and not to list, so moving the entries out of
        // list later does not affect them.
        for (const PropertyInfo& info : list)
            categories.push_back(categoryOf(info.name));
        // Sorted and without duplicates, this vector runs parallel to m_headings: the category at
        // position i has its heading at position i. The search for an item's parent below depends
        // on that.
        std::sort(categories.begin(), categories.end());
        categories.erase(std::unique(categories.begin(), categories.end()), categories.end());
        QFont bold = m_tree->font();
        bold.setBold(true);
        for (const std::u16string_view category : categories) {
            auto* heading = new QTreeWidgetItem(m_tree);
            heading->setText(kNameColumn, toQString(category));
            heading->setFont(kNameColumn, bold);
            heading->setFirstColumnSpanned(true);
            // Enabled but not selectable, so a heading can be folded without looking like a chosen
            // property.
            heading->setFlags(Qt::ItemIsEnabled);
            heading->setSizeHint(kValueColumn, QSize(0, m_rowHeight));
            m_headings.push_back(heading);
        }
    }
    for (PropertyInfo& info : list) {
        QTreeWidgetItem* item = nullptr;
        if (byCategory) {
            // Each category was collected from this same list, so the search finds an exact match.
            // With Appearance, Behaviour and Position present, "Left" gives index 2 and goes under
            // the third heading.
            const auto at = std::lower_bound(categories.begin(), categories.end(), categoryOf(info.name));
            item = new QTreeWidgetItem(m_headings[static_cast<std::size_t>(at - categories.begin())]);
        } else {
            item = new QTreeWidgetItem(m_tree);
        }
        item->setText(kNameColumn, toQString(info.name));
        item->setData(kNameColumn, kNameRole, toQString(info.name));
        // The name column keeps its own width, sized to the names.
        item->setSizeHint(kValueColumn, QSize(0, m_rowHeight));
        if (!info.help.empty())
            item->setToolTip(kNameColumn, toQString(info.help));
        if (info.readOnly)
            item->setForeground(kValueColumn, palette().brush(QPalette::Disabled, QPalette::Text));
        // The info is moved away here, so everything that reads its name, help or flags has to
        // come before this line.
        m_rows.push_back({std::move(info), item, std::nullopt, false});
    }
    // Runs while m_loading is still set, so noteFolding does not record these changes as the
    // user's.
    for (QTreeWidgetItem* heading : m_headings)
        heading->setExpanded(std::find(m_folded.begin(), m_folded.end(), heading->text(kNameColumn)) == m_folded.end());
    m_loading = false;
    refreshValues();
    // Making a row current normally reaches showCurrent through the tree's signal. If the old
    // property is not in the new list, the help, the button and the editor have to be updated
    // directly.
    if (!selectProperty(current))
        showCurrent();
}

void PropertiesWindow::refreshValues()
{
    if (m_rows.empty())
        return;
    // The ambient font of the form decides a new label's font: defaults follow it.
    if (m_defaults && !m_doc.formSelected())
        if (const auto d = m_defaults->label(u"Font"))
            if (const auto f = d->toFont(); f && !f->sameAttributes(*m_doc.form().font()))
                m_defaults.reset();
    // The flag covers only the rows, since loadEditor raises and lowers it by itself. loadEditor
    // then replaces whatever is in the editor with the row's value, including text typed but not
    // applied.
    m_loading = true;
    for (Row& row : m_rows)
        refreshRow(row);
    m_loading = false;
    loadEditor();
    showCurrent();
}

// Reads the property from every target and reduces the answers to two results: agreed holds the
// common value, or nothing if targets disagree or one cannot be read, and differs tells whether at
// least one is off its default. Two labels at the default and one off it give an empty value in
// bold.
void PropertiesWindow::refreshRow(Row& row)
{
    const std::u16string& name = row.info.name;
    const std::optional<Variant> def = defaultOf(name);
    std::optional<Variant> agreed;
    bool agree = true;
    bool differs = false;
    const auto take = [&](auto& target) {
        Variant v;
        // A true result from attempt means that the read failed. The target then counts as
        // disagreeing, so no value is shown that does not hold for all of them.
        if (attempt([&] { v = propertyedit::value(target, name); })) {
            agree = false;
            return;
        }
        // A property without a known default is never marked as different, and so cannot be reset.
        if (def && !propertyedit::sameValue(v, *def))
            differs = true;
        if (!agreed)
            agreed = std::move(v);
        else if (!propertyedit::sameValue(*agreed, v))
            agree = false;
    };
    if (m_doc.formSelected()) {
        take(m_doc.form());
    } else {
        for (Site* site : m_doc.selection())
            take(*site);
    }
    row.agreed = agree ? std::move(agreed) : std::nullopt;
    row.differs = differs;

    QTreeWidgetItem& item = *row.item;
    std::u16string text;
    // If the conversion fails, text stays empty and the row is shown blank.
    if (row.agreed)
        attempt([&] {
            // A colour as the colour picker writes it, "&H80".
            text = row.info.kind == Kind::Color ? colorpick::hexText(static_cast<OleColor>(row.agreed->toLong()))
                                                : propertyedit::displayText(row.info, *row.agreed);
        });
    // Replaces the plain number for the form's own width and height, which are held in pixels: 320
    // at 15 twips per pixel reads "4800 (320 px)". pixelsOfSide takes this text back when it is
    // applied.
    if (const std::optional<double> tpp = twipsPerPixelOfSide(name); tpp && row.agreed)
        attempt([&] {
            const int32_t pixels = row.agreed->toLong();
            text = fromQString(QString::fromUtf16(kSideFormat).arg(std::lround(pixels * *tpp)).arg(pixels));
        });
    item.setText(kValueColumn, toQString(text));
    // A value wider than its column is read whole in its tool tip.
    item.setToolTip(kValueColumn, toQString(text));
    QFont font = m_tree->font();
    font.setBold(differs);
    item.setFont(kNameColumn, font);
    item.setFont(kValueColumn, font);
    if (row.info.kind == Kind::Boolean) {
        bool on = false;
        // A value that is mixed or not readable as a Boolean shows as partly checked, which keeps
        // it apart from a plain False.
        const bool known = row.agreed && !attempt([&] { on = row.agreed->toBool(); });
        item.setData(kValueColumn, Qt::CheckStateRole, known ? (on ? Qt::Checked : Qt::Unchecked) : Qt::PartiallyChecked);
    } else if (row.info.kind == Kind::Color) {
        // An empty icon is set as well, to remove the swatch of an earlier value once the labels
        // no longer agree.
        QIcon icon;
        if (row.agreed)
            attempt([&] { icon = QIcon(swatchOf(*row.agreed)); });
        item.setIcon(kValueColumn, icon);
    }
}

void PropertiesWindow::showCurrent()
{
    const Row* row = find(currentProperty());
    m_help->setText(row ? toQString(row->info.help) : QString());
    m_resetButton->setEnabled(row && canReset(row->info.name));
    // find returns a pointer into the contiguous m_rows, so the difference is the row's index, the
    // form in which m_editor remembers it.
    const std::size_t index = row ? static_cast<std::size_t>(row - m_rows.data()) : 0;
    // With no row, as on a heading, or with a read-only one, there is no editor. Otherwise it is
    // reopened only when the row has changed, so a refresh does not take the focus from an editor
    // in use.
    if (!row || row->info.readOnly) {
        closeEditor();
    } else if (!m_editor.root || m_editor.row != index) {
        openEditor(index);
    }
}

void PropertiesWindow::showContextMenu(const QPoint& pos)
{
    QTreeWidgetItem* item = m_tree->itemAt(pos);
    if (!item)
        return;
    // The name is copied out because menu.exec runs its own event loop, and the item might be
    // deleted before that returns.
    const std::u16string name = fromQString(item->data(kNameColumn, kNameRole).toString());
    if (name.empty())
        return;  // a heading
    m_tree->setCurrentItem(item);
    QMenu menu(this);
    QAction* resetAction = menu.addAction(tr("Reset"));
    resetAction->setEnabled(canReset(name));
    if (menu.exec(m_tree->viewport()->mapToGlobal(pos)) == resetAction)
        reset(name);
}

// Watches the tree, its viewport and the parts of the open editor. Returning false lets the event
// go on to the watched widget, while true ends it here.
bool PropertiesWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched == m_tree->viewport()) {
        // The press made the row current and opened its editor under the pointer.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Acts on the release because the press gives the focus to the list. The whole row counts,
        // so a click on the name also leads into the editor.
        if (mouse->button() == Qt::LeftButton && m_editor.root && m_editor.row < m_rows.size() &&
            m_tree->itemAt(mouse->position().toPoint()) == m_rows[m_editor.row].item)
            focusEditor();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is dropped so that the keypad's Enter counts as a key without modifiers.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) {
        // The keyboard goes back to the list, where typing starts editing the row found.
        m_tree->keyboardSearch(QString(QChar(key->key())));
        m_tree->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    // Keys pressed inside an editor part go through untouched from here on; what follows is for
    // the list alone.
    if (watched != m_tree)
        return false;
    const bool opens = key->key() == Qt::Key_F2 || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // If there is nothing to focus, focusEditor returns false and the tree handles the key itself.
    if (mods == Qt::NoModifier && opens)
        return focusEditor();
    // Typing on a text row replaces its value with what is typed, as in its text box.
    const QString typed = key->text();
    // Shift is left out of the test so that capitals start an edit too, while combinations with
    // Ctrl, Alt or Meta remain shortcuts.
    if (m_editor.text && !typed.isEmpty() && typed.front().isPrint() &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return focusEditor(typed);
    return false;
}

// --- the object selector and the views ---

void PropertiesWindow::refreshObjects()
{
    Form& form = m_doc.form();
    std::vector<Site*> sites;
    sites.reserve(form.count());
    for (std::size_t i = 0; i < form.count(); ++i)
        sites.push_back(&form.site(i));
    std::stable_sort(sites.begin(), sites.end(), [](const Site* a, const Site* b) {
        const std::u16string fa = foldCase(a->name());
        const std::u16string fb = foldCase(b->name());
        // Names are compared without regard to case, and equal names by index. An empty optional
        // sorts before any number, so a label without an index comes ahead of numbered ones of the
        // same name.
        return fa != fb ? fa < fb : a->index < b->index;
    });
    QStringList entries{QString::fromUtf16(kFormEntry)};
    for (const Site* site : sites)
        entries.push_back(entryOf(*site));
    // Runs parallel to the box's entries, with null at position 0 for the form. It is renewed even
    // if the texts are unchanged, because the same names may now belong to the sites of another
    // form.
    m_objectSites.assign(1, nullptr);
    m_objectSites.insert(m_objectSites.end(), sites.begin(), sites.end());

    const QSignalBlocker quiet(m_objects);
    // The box is refilled only if a text really differs, so ordinary edits leave its list
    // undisturbed.
    bool same = m_objects->count() == entries.size();
    for (int i = 0; same && i < m_objects->count(); ++i)
        same = m_objects->itemText(i) == entries[i];
    if (!same) {
        m_objects->clear();
        m_objects->addItems(entries);
    }
    // Index -1 makes the box show its placeholder: "(several)" for a larger selection, or nothing
    // if no object is selected.
    int shown = -1;
    QString placeholder;
    if (m_doc.formSelected()) {
        shown = 0;
    } else if (const std::vector<Site*> selected = m_doc.selection(); selected.size() == 1) {
        const auto at = std::find(m_objectSites.begin(), m_objectSites.end(), selected.front());
        if (at != m_objectSites.end())
            shown = static_cast<int>(at - m_objectSites.begin());
    } else if (selected.size() > 1) {
        placeholder = QString::fromUtf16(kSeveralObjects);
    }
    m_objects->setPlaceholderText(placeholder);
    m_objects->setCurrentIndex(shown);
}

std::vector<std::u16string> PropertiesWindow::objectEntries() const
{
    std::vector<std::u16string> entries;
    for (int i = 0; i < m_objects->count(); ++i)
        entries.push_back(fromQString(m_objects->itemText(i)));
    return entries;
}

std::u16string PropertiesWindow::shownObject() const
{
    return fromQString(m_objects->currentIndex() < 0 ? m_objects->placeholderText() : m_objects->currentText());
}

bool PropertiesWindow::pickObject(std::u16string_view entry)
{
    // The match is exact and takes case into account. An unknown entry returns false and leaves
    // the selection alone.
    const int i = m_objects->findText(toQString(entry), Qt::MatchExactly);
    if (i < 0 || static_cast<std::size_t>(i) >= m_objectSites.size())
        return false;
    if (Site* site = m_objectSites[static_cast<std::size_t>(i)])
        m_doc.select({site});
    else
        m_doc.selectForm();
    return true;
}

bool PropertiesWindow::categorized() const { return categorizedInSession(); }

void PropertiesWindow::setCategorized(bool on)
{
    {
        // The call may come from the button's own signal or from elsewhere, so both buttons are
        // set to match without signalling back into this method.
        const QSignalBlocker quietA(m_alphabetic);
        const QSignalBlocker quietC(m_categorized);
        (on ? m_categorized : m_alphabetic)->setChecked(true);
    }
    // Asking for the view already shown stops here and spares the open editor a rebuild.
    if (categorizedInSession() == on)
        return;
    // Must be stored before rebuild, which reads it through categorized().
    categorizedInSession() = on;
    rebuild();
}

std::vector<std::u16string> PropertiesWindow::headings() const
{
    std::vector<std::u16string> out;
    for (const QTreeWidgetItem* heading : m_headings)
        out.push_back(fromQString(heading->text(kNameColumn)));
    return out;
}

std::u16string PropertiesWindow::headingOf(std::u16string_view name) const
{
    const Row* row = find(name);
    // In the alphabetic view items have no parent, so the answer is empty, as it is for an unknown
    // name.
    return row && row->item->parent() ? fromQString(row->item->parent()->text(kNameColumn)) : std::u16string();
}

// --- the editor of the current row ---

bool PropertiesWindow::focusEditor(const QString& typed)
{
    // Returns false if nothing could take the focus, so that eventFilter lets the key go on.
    if (!m_editor.root)
        return false;
    if (m_editor.text) {
        m_editor.text->setFocus(Qt::OtherFocusReason);
        if (typed.isEmpty()) {
            m_editor.text->selectAll();
        } else {
            // As typing into it would: one step of the box's own undo.
            m_editor.text->selectAll();
            m_editor.text->insert(typed);
        }
        return true;
    }
    // Without a text box, the focus goes to the choice list, then the check box, and failing both
    // to the first button, which is the browse button of a font or picture row.
    QWidget* first = m_editor.choices ? static_cast<QWidget*>(m_editor.choices) : m_editor.check;
    if (!first)
        first = m_editor.root->findChild<QToolButton*>();
    if (!first)
        return false;
    first->setFocus(Qt::OtherFocusReason);
    return true;
}

void PropertiesWindow::openEditor(std::size_t index)
{
    closeEditor();
    const Row& row = m_rows[index];
    // A copy, because the handlers below capture the name and run long after this row reference
    // may have become invalid through a rebuild.
    const std::u16string name = row.info.name;
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("editor.") + toQString(name));
    root->setAutoFillBackground(true);
    root->setFixedHeight(m_rowHeight);
    auto* layout = new QHBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Set before the parts are made, as addText, addShown and the cases below store their widgets
    // in it.
    m_editor = {root, index};

    const auto addText = [&] {
        auto* edit = new QLineEdit(root);
        edit->setObjectName(QStringLiteral("value"));
        edit->setFrame(false);
        // Escape loads the row's value into the box again, which discards the typing.
        edit->installEventFilter(new EscapeFilter(edit, [this] { loadEditor(); }));
        // Only Enter applies the text. Moving to another row closes the editor, and text that was
        // not applied goes with it.
        connect(edit, &QLineEdit::returnPressed, this, [this, name, edit] { applyText(name, fromQString(edit->text())); });
        layout->addWidget(edit, 1);
        m_editor.text = edit;
    };
    const auto addButton = [&](const QString& objectName, const QString& text, const QString& tip, auto onClick) {
        auto* button = new QToolButton(root);
        button->setObjectName(objectName);
        button->setText(text);
        button->setToolTip(tip);
        connect(button, &QToolButton::clicked, this, onClick);
        layout->addWidget(button);
    };
    const auto addShown = [&] {
        m_editor.shown = new QLabel(root);
        m_editor.shown->setObjectName(QStringLiteral("shown"));
        layout->addWidget(m_editor.shown, 1);
    };

    switch (row.info.kind) {
    case Kind::Text:
    case Kind::Number: addText(); break;
    case Kind::Boolean: {
        auto* check = new QCheckBox(root);
        check->setObjectName(QStringLiteral("value"));
        // clicked is sent for the user's clicks and not for setChecked, so loading a value does
        // not write it back.
        connect(check, &QCheckBox::clicked, this,
                [this, name](bool on) { applyValue(name, Variant::boolean(on)); });
        layout->addWidget(check);
        // Only the box and its text take a click, as everywhere else.
        layout->addStretch(1);
        m_editor.check = check;
        break;
    }
    case Kind::Enumeration: {
        auto* combo = new QComboBox(root);
        combo->setObjectName(QStringLiteral("value"));
        // The entry shows number and name, such as "2 - Name", and keeps the number as its data.
        // loadEditor finds the entry by that number, and the handler below applies it as text.
        for (const propertyedit::EnumChoice& c : row.info.members)
            combo->addItem(QString::number(c.value) + QStringLiteral(" - ") + toQString(c.name), c.value);
        // The list that drops down shows every member whole, however narrow the column.
        combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0));
        connect(combo, &QComboBox::activated, this, [this, name, combo](int i) {
            if (i >= 0)
                applyText(name, fromQString(QString::number(combo->itemData(i).toInt())));
        });
        layout->addWidget(combo, 1);
        m_editor.choices = combo;
        break;
    }
    case Kind::Color: {
        m_editor.swatch = new QLabel(root);
        m_editor.swatch->setObjectName(QStringLiteral("swatch"));
        layout->addWidget(m_editor.swatch);
        addText();
        addButton(QStringLiteral("browse"), QStringLiteral("..."), tr("Choose a colour"), [this, name] { chooseColor(name); });
        break;
    }
    case Kind::Font:
        addShown();
        addButton(QStringLiteral("browse"), QStringLiteral("..."), tr("Choose a font"), [this, name] { chooseFont(name); });
        break;
    case Kind::Picture:
        addShown();
        addButton(QStringLiteral("browse"), QStringLiteral("..."), tr("Load a picture"), [this, name] { choosePicture(name); });
        addButton(QStringLiteral("clear"), QStringLiteral("X"), tr("No picture"), [this, name] { clearPicture(name); });
        break;
    }
    // Lets Ctrl+Shift with a letter search the list from inside an editor as well. The filter
    // installed last runs first, so this window sees a key before EscapeFilter does.
    for (QWidget* part : root->findChildren<QWidget*>())
        part->installEventFilter(this);
    m_tree->setItemWidget(row.item, kValueColumn, root);
    // Copies the row's text, font, check state and icon into the new parts, which are empty until
    // now.
    loadEditor();
}

void PropertiesWindow::closeEditor()
{
    // Guards the pointer, since taking the widget out of the tree hands it to Qt for disposal; the
    // second test below then tells whether it still exists.
    const QPointer<QWidget> root = m_editor.root;
    const std::size_t index = m_editor.row;
    // Cleared before the widget is touched, so a call that comes in during the teardown finds no
    // open editor.
    m_editor = {};
    if (!root)
        return;
    // The editor may be the sender of the signal that got here: it goes once control is back.
    if (index < m_rows.size())
        m_tree->removeItemWidget(m_rows[index].item, kValueColumn);
    if (root) {
        // Until it goes, nobody must find it by its name or type into it.
        root->setObjectName(QString());
        root->hide();
        root->setEnabled(false);
        root->deleteLater();
    }
}

void PropertiesWindow::loadEditor()
{
    if (!m_editor.root || m_editor.row >= m_rows.size())
        return;
    const Row& row = m_rows[m_editor.row];
    const QString text = row.item->text(kValueColumn);
    // While this is set, applyText and applyValue return at once, so filling the parts cannot
    // start an edit.
    m_loading = true;
    // The editor's parts without a tip of their own show the whole value.
    m_editor.root->setToolTip(text);
    if (m_editor.text) {
        m_editor.text->setText(text);
        m_editor.text->setFont(row.item->font(kValueColumn));
    }
    if (m_editor.shown) {
        m_editor.shown->setText(text);
        m_editor.shown->setFont(row.item->font(kValueColumn));
    }
    if (m_editor.check) {
        // The box has just two states, so a mixed value appears unchecked, and one click sets True
        // on every label.
        m_editor.check->setChecked(row.item->data(kValueColumn, Qt::CheckStateRole).toInt() == Qt::Checked);
        m_editor.check->setText(text);
        m_editor.check->setFont(row.item->font(kValueColumn));
    }
    if (m_editor.choices) {
        // Stays -1, a blank box, if the labels disagree or the value is not among the listed
        // members.
        int index = -1;
        if (row.agreed)
            attempt([&] { index = m_editor.choices->findData(row.agreed->toLong()); });
        m_editor.choices->setCurrentIndex(index);
        m_editor.choices->setFont(row.item->font(kValueColumn));
    }
    if (m_editor.swatch)
        m_editor.swatch->setPixmap(row.item->icon(kValueColumn).pixmap(kSwatchSide, kSwatchSide));
    m_loading = false;
}

// --- edits ---

template <class Change>
void PropertiesWindow::editAll(Change&& change)
{
    // Runs change on each target inside a single Document::edit. change is generic, because it
    // receives either the Form or a Site.
    std::optional<HostError> refused;
    try {
        m_doc.edit([&] {
            if (m_doc.formSelected())
                return change(m_doc.form());
            // Every label gets the value, also when one of them refuses it.
            std::optional<HostError> first;
            for (Site* site : m_doc.selection()) {
                try {
                    change(*site);
                } catch (const HostError& e) {
                    if (!first)
                        first = e;
                }
            }
            // Thrown only after the loop, so the other labels have their value, and still inside
            // the edit, so that Document::edit sees the refusal. Only the first one is reported.
            if (first)
                throw *first;
        });
    } catch (const HostError& e) {
        refused = e;
    }
    // The refresh runs after a refusal too, which puts the real value back in place of the
    // rejected text. It comes before the message box, so the list is already right while that is
    // open.
    refreshValues();
    if (refused)
        MessageBox(platform::handleOf(window()), fromUtf8(refused->what()), MessageIcon::Warning);
}

void PropertiesWindow::applyText(std::u16string_view name, std::u16string_view text)
{
    if (m_loading)
        return;
    // A colour comes back as the list shows it, "&H00BBGGRR&": the closing "&" only says Long.
    const Row* row = find(name);
    if (row && row->info.kind == Kind::Color) {
        // Cuts a closing "&" off a text that also starts with one: "&H00FF00&" has its last "&" at
        // position 8, so eight characters remain, "&H00FF00". Asking for last to lie beyond first
        // + 1 leaves a bare "&&" as it is.
        const std::size_t first = text.find_first_not_of(u' ');
        const std::size_t last = text.find_last_not_of(u' ');
        if (first != std::u16string_view::npos && last > first + 1 && text[first] == u'&' && text[last] == u'&')
            text = text.substr(first, last - first);
    }
    // text is only a view, so the converted string is declared out here to stay alive until
    // editAll has finished.
    std::u16string pixels;
    if (const std::optional<double> tpp = twipsPerPixelOfSide(name)) {
        pixels = pixelsOfSide(text, *tpp);
        text = pixels;
    }
    editAll([&](auto& target) { propertyedit::setFromText(target, name, text); });
}

void PropertiesWindow::applyValue(std::u16string_view name, const Variant& value)
{
    if (m_loading)
        return;
    // The copy is made per target, inside the lambda, so two labels never end up sharing one font
    // object.
    editAll([&](auto& target) { propertyedit::setValue(target, name, ownCopy(value)); });
}

// Takes a name in any case, ignores one that is unknown or read-only, and passes on the spelling
// used in the list.
void PropertiesWindow::commitText(std::u16string_view name, std::u16string_view text)
{
    const Row* row = find(name);
    if (!row || row->info.readOnly)
        return;
    applyText(row->info.name, text);
}

void PropertiesWindow::reset(std::u16string_view name)
{
    if (!canReset(name))
        return;
    // A copy in the list's spelling, so it does not depend on m_rows staying unchanged during the
    // edit. canReset has already made sure that both the row and its default exist.
    const std::u16string property = find(name)->info.name;
    applyValue(property, *defaultOf(property));
}

void PropertiesWindow::chooseColor(std::u16string_view name)
{
    const Row* row = find(name);
    if (!row || row->info.readOnly || row->info.kind != Kind::Color)
        return;
    // Copied before the dialog opens: its event loop may let the list be rebuilt, and row would
    // then point at a row that is gone. For the same reason row is not used after the dialog is
    // shown.
    const std::u16string property = row->info.name;
    ColorDialog dialog;
    dialog.setFlags(colordialog::kRgbInit);
    // If the labels have different colours, the dialog opens without one of them preselected.
    if (row->agreed)
        attempt([&] { dialog.setColor(static_cast<OleColor>(row->agreed->toLong())); });
    if (dialog.showColor(platform::handleOf(window())))
        applyValue(property, Variant(static_cast<int32_t>(dialog.color())));
}

void PropertiesWindow::chooseFont(std::u16string_view name)
{
    const Row* row = find(name);
    if (!row || row->info.readOnly || row->info.kind != Kind::Font)
        return;
    const std::u16string property = row->info.name;
    std::shared_ptr<StdFont> opening;
    if (row->agreed)
        attempt([&] { opening = row->agreed->toFont(); });
    FontDialog dialog;
    // The dialog works on a clone, so choices in it do not reach a font that a label or the form
    // is using. Without a common font it starts from the form's.
    dialog.setFont(opening ? opening->clone() : m_doc.form().font()->clone());
    if (dialog.show(platform::handleOf(window())) && dialog.font())
        applyValue(property, Variant(dialog.font()));
}

void PropertiesWindow::choosePicture(std::u16string_view name)
{
    const Row* row = find(name);
    if (!row || row->info.readOnly || row->info.kind != Kind::Picture)
        return;
    const std::u16string property = row->info.name;
    FileDialog dialog;
    dialog.setFilter(kPictureFilter);
    if (!dialog.showOpen(platform::handleOf(window())))
        return;
    // Loaded by its path as the file system gives it, once for every target.
    const std::string path = dialog.fileName();
    // Filled by the first target and then reused, so the pixel allowance given to loadFile is the
    // first target's. Loading inside editAll means that a HostError from a bad file is reported
    // like any other refusal.
    std::shared_ptr<Picture> picture;
    editAll([&](auto& target) {
        if (!picture)
            picture = Picture::loadFile(path, propertyedit::picturePixelsLeft(target, property));
        propertyedit::setValue(target, property, Variant(picture));
    });
}

void PropertiesWindow::clearPicture(std::u16string_view name)
{
    const Row* row = find(name);
    if (!row || row->info.readOnly || row->info.kind != Kind::Picture)
        return;
    // An empty text is the value for no picture, so clearing takes the same path as a typed value.
    applyText(row->info.name, {});
}

// --- queries ---

std::vector<std::u16string> PropertiesWindow::propertyNames() const
{
    std::vector<std::u16string> names;
    names.reserve(m_rows.size());
    for (const Row& row : m_rows)
        names.push_back(row.info.name);
    return names;
}

bool PropertiesWindow::isListed(std::u16string_view name) const { return find(name) != nullptr; }

bool PropertiesWindow::isReadOnly(std::u16string_view name) const
{
    const Row* row = find(name);
    return row && row->info.readOnly;
}

bool PropertiesWindow::selectProperty(std::u16string_view name)
{
    const Row* row = find(name);
    if (!row)
        return false;
    m_tree->setCurrentItem(row->item, kNameColumn);
    return true;
}

// Empty if nothing is current and also on a heading, which has no name stored under kNameRole.
std::u16string PropertiesWindow::currentProperty() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    return item ? fromQString(item->data(kNameColumn, kNameRole).toString()) : std::u16string();
}

std::u16string PropertiesWindow::valueText(std::u16string_view name) const
{
    const Row* row = find(name);
    return row ? fromQString(row->item->text(kValueColumn)) : std::u16string();
}

bool PropertiesWindow::isBold(std::u16string_view name) const
{
    const Row* row = find(name);
    return row && row->differs;
}

bool PropertiesWindow::canReset(std::u16string_view name) const
{
    const Row* row = find(name);
    // Requires a value off its default as well as a known default, so reset can dereference
    // defaultOf without a further check.
    return row && !row->info.readOnly && row->differs && defaultOf(row->info.name).has_value();
}

std::u16string PropertiesWindow::helpText() const { return fromQString(m_help->text()); }

PropertiesWindow::Row* PropertiesWindow::find(std::u16string_view name)
{
    // Casting const away is allowed here because this overload runs on a non-const window, so the
    // rows themselves are not const.
    return const_cast<Row*>(std::as_const(*this).find(name));
}

const PropertiesWindow::Row* PropertiesWindow::find(std::u16string_view name) const
{
    // Headings and a missing current item arrive as an empty name and get null. A pointer returned
    // below is good only until m_rows is next rebuilt.
    if (name.empty())
        return nullptr;
    for (const Row& row : m_rows)
        if (equalsIgnoreCase(row.info.name, name))
            return &row;
    return nullptr;
}

const propertyedit::Defaults& PropertiesWindow::defaults() const
{
    // Built on first use and kept. It is dropped when the form is replaced or when refreshValues
    // finds that the form's font no longer matches the default one, and the next call builds it
    // again.
    if (!m_defaults)
        m_defaults = std::make_unique<propertyedit::Defaults>(m_doc.form());
    return *m_defaults;
}

std::optional<double> PropertiesWindow::twipsPerPixelOfSide(std::u16string_view name) const
{
    // Only the form's sides are shown in both units; a label's Width and Height get nullopt and
    // are shown and applied as they are.
    if (!m_doc.formSelected())
        return std::nullopt;
    if (equalsIgnoreCase(name, kFormWidth))
        return Screen::twipsPerPixelX();
    if (equalsIgnoreCase(name, kFormHeight))
        return Screen::twipsPerPixelY();
    return std::nullopt;
}

std::optional<Variant> PropertiesWindow::defaultOf(std::u16string_view name) const
{
    // The form and the labels have separate defaults, so the same name can have a different
    // default depending on what is selected.
    return m_doc.formSelected() ? defaults().form(name) : defaults().label(name);
}

}  // namespace vm::designer
