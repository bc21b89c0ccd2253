// The designer's properties window: every property of the selection by name, with its value
// and an editor that fits its kind. Edits go through propertyedit, as `vellumark form set`
// does, one undo step each; the window follows the document's selection and changes.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/propertyedit.h"
#include "platform/variant.h"

namespace vm {
class Site;
}

class QCheckBox;
class QComboBox;
class QToolButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vm::designer {

class Document;

class PropertiesWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNameColumn = 0;
    static constexpr int kValueColumn = 1;

    explicit PropertiesWindow(Document& doc, QWidget* parent = nullptr);
    ~PropertiesWindow() override;

    // The listed properties, in the order shown.
    std::vector<std::u16string> propertyNames() const;
    bool isListed(std::u16string_view name) const;
    bool isReadOnly(std::u16string_view name) const;

    // Makes the property the current row (its editor opens); false when it is not listed.
    bool selectProperty(std::u16string_view name);
    // The current row's property; empty when there is none.
    std::u16string currentProperty() const;
    // As if the text was typed into the property's editor and Enter pressed.
    void commitText(std::u16string_view name, std::u16string_view text);
    // The value as the list shows it; empty where the selected labels disagree.
    std::u16string valueText(std::u16string_view name) const;
    // Whether the value differs from its default (for any of the selected labels).
    bool isBold(std::u16string_view name) const;
    bool canReset(std::u16string_view name) const;
    // Sets the property back to its default.
    void reset(std::u16string_view name);
    // The current property's help string, as shown below the list.
    std::u16string helpText() const;

    // The object selector above the list: the form, then every label by name with its kind
    // ("Form", "Label1 Vellumark", "Item(2) Vellumark"); picking one selects it in the document.
    std::vector<std::u16string> objectEntries() const;
    // What the selector shows: the selected object's entry, "(several)", or empty.
    std::u16string shownObject() const;
    // As if the entry was picked in the selector; false when it lists no such entry.
    bool pickObject(std::u16string_view entry);

    // Alphabetic: one list by name; categorized: the rows under their category's heading. The
    // choice holds for every properties window of the session.
    bool categorized() const;
    void setCategorized(bool on);
    // The headings shown, in order (none in the alphabetic view), and the heading a property is
    // listed under (empty in the alphabetic view or when it is not listed).
    std::vector<std::u16string> headings() const;
    std::u16string headingOf(std::u16string_view name) const;

    // The platform dialogs of the current row's editor, as its "..." button opens them.
    void chooseColor(std::u16string_view name);
    void chooseFont(std::u16string_view name);
    void choosePicture(std::u16string_view name);
    void clearPicture(std::u16string_view name);

protected:
    // A click on a row, F2, Enter or typing on the list starts editing the current row;
    // Ctrl+Shift+letter, on the list or in an editor, goes to the next property of that letter
    // with the keyboard on the list.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        propertyedit::PropertyInfo info;
        QTreeWidgetItem* item{nullptr};
        std::optional<Variant> agreed;  // nullopt where the targets disagree or cannot be read
        bool differs{false};            // from the default, for any target
    };
    // The editor of the current row; its widgets are children of `root`.
    struct Editor {
        QPointer<QWidget> root;
        std::size_t row{0};
        QLineEdit* text{nullptr};
        QComboBox* choices{nullptr};
        QCheckBox* check{nullptr};
        QLabel* swatch{nullptr};
        QLabel* shown{nullptr};
    };

    void rebuild();
    // The selector's entries from the form as it is now, and what it shows.
    void refreshObjects();
    void refreshValues();
    void refreshRow(Row& row);
    void showCurrent();
    void openEditor(std::size_t index);
    void closeEditor();
    void loadEditor();
    // Puts the keyboard into the current row's editor: a text box gets `typed` in place of its
    // value, or its value selected when nothing was typed. False when the row has no editor.
    bool focusEditor(const QString& typed = {});
    void showContextMenu(const QPoint& pos);

    Row* find(std::u16string_view name);
    const Row* find(std::u16string_view name) const;
    std::optional<Variant> defaultOf(std::u16string_view name) const;
    // The form's Width and Height are pixels in the form file and shown in twips, as labels
    // are, with the pixels beside them: the twips in a pixel along the side, or nullopt for
    // any other property.
    std::optional<double> twipsPerPixelOfSide(std::u16string_view name) const;
    const propertyedit::Defaults& defaults() const;

    // Runs `change` on every target (the form, or each selected label) inside one undo step;
    // a refused value shows its message, and the list is read back whatever happened.
    template <class Change>
    void editAll(Change&& change);
    void applyText(std::u16string_view name, std::u16string_view text);
    void applyValue(std::u16string_view name, const Variant& value);

    Document& m_doc;
    QComboBox* m_objects{nullptr};
    // The object of each entry of the selector: nullptr for the form.
    std::vector<Site*> m_objectSites;
    QToolButton* m_alphabetic{nullptr};
    QToolButton* m_categorized{nullptr};
    QTreeWidget* m_tree{nullptr};
    std::vector<QTreeWidgetItem*> m_headings;
    // Headings folded by the user stay folded while the window lists other objects.
    std::vector<QString> m_folded;
    // Every row's height: that of the tallest editor, so that opening one moves no row.
    int m_rowHeight{0};
    QLabel* m_help{nullptr};
    QPushButton* m_resetButton{nullptr};
    std::vector<Row> m_rows;
    Editor m_editor;
    mutable std::unique_ptr<propertyedit::Defaults> m_defaults;
    // Set while the window writes to its own widgets, so that their signals are not edits.
    bool m_loading{false};
};

}  // namespace vm::designer
