/*
 * Checks the library's description of the control against tables written out by hand: members,
 * events, enumerations, classes and interface flags, then the lookups over them and the JSON and
 * text output. The published lists are compared with the tables by position, so an entry added,
 * removed or moved must change in both places. Two helpers flatten member attributes and event
 * parameters into strings, which keeps a table row to plain literals. The output tests build on
 * the same data: the JSON is parsed back with Qt and probed at indexes that follow the table
 * order, while the text listing is searched for fragments.
 */
#include "control/typelib.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vm::typelib {
namespace {

// Joins the names of the flags that are set with single spaces, in the order of the add calls
// below. A table row must use that same order: Caption gives "bindable requestedit defaultbind",
// and a member with no flag set gives an empty string.
std::string attributesOf(const Member& m)
{
    std::string s;
    auto add = [&s](bool on, const char* name) {
        // The separator goes in only when s already holds a name, so the result has no leading or
        // trailing space.
        if (on)
            s += s.empty() ? name : std::string(" ") + name;
    };
    add(m.hidden, "hidden");
    add(m.bindable, "bindable");
    add(m.requestEdit, "requestedit");
    add(m.defaultBind, "defaultbind");
    add(m.assignByRef, "byref");
    add(m.readOnly, "readonly");
    return s;
}

// Joins the parameters as "Name: Type" with "; " between them, so an event without parameters
// gives an empty string. The joined text has no place for the passing mode, so ByRef is checked
// here as a side effect; a parameter passed by value fails the calling test, but the string is
// still built and compared.
std::string paramsOf(const Event& e)
{
    std::string s;
    for (const auto& p : e.params) {
        EXPECT_TRUE(p.byRef) << e.name << "." << p.name;
        s += (s.empty() ? "" : "; ") + std::string(p.name) + ": " + std::string(p.typeName);
    }
    return s;
}

TEST(TypeLibrary, ControlInterfaceListsEveryMemberInOrderWithItsDispidTypeAndHelp)
{
    struct Row {
        const char* name;
        int32_t dispid;
        MemberKind kind;
        const char* type;
        const char* attributes;
        const char* help;
    };
    constexpr auto P = MemberKind::Property;
    constexpr auto M = MemberKind::Method;
    // The order of the rows is the published order, not dispid order: Caption has 0 in the middle
    // of the list, and the 0x6803.... ids mostly count down from 0x6803002F, skipping 0x6803001F.
    // AboutBox needs the cast because 0xFFFFFDD8 does not fit in int32_t and a braced initializer
    // rejects the narrowing; as a signed value it is -552.
    const Row rows[] = {
        {"BackColor", 0x6803002F, P, "OLE_COLOR", "",
         "Returns/sets the background color used to display text and graphics in an object."},
        {"ForeColor", 0x6803002E, P, "OLE_COLOR", "",
         "Returns/sets the foreground color used to display text and graphics in an object."},
        {"Font", 0x6803002D, P, "StdFont", "byref", ""},
        {"BackStyle", 0x6803002C, P, "BackStyles", "",
         "Indicates whether a Label or the background of a Shape is transparent or opaque."},
        {"BorderStyle", 0x6803002B, P, "BorderStyles", "", "Returns/sets the border style for an object"},
        {"Refresh", 0x60030031, M, "Void", "", "Forces a complete repaint of a object."},
        {"Caption", 0, P, "String", "bindable requestedit defaultbind",
         "Returns/sets the text displayed by the object"},
        {"LabelAngle", 0x6803002A, P, "Single", "",
         "Returns/sets the angle at which the caption is drawn on the label"},
        {"MousePointer", 0x68030029, P, "MousePointerConstants", "",
         "Returns/sets the type of mouse pointer displayed when over part of an object."},
        {"MouseIcon", 0x68030028, P, "StdPicture", "byref", "Sets a custom mouse icon."},
        {"Alignment", 0x68030027, P, "AlignHorizConstants", "hidden", ""},
        {"AlignHoriz", 0x68030026, P, "AlignHorizConstants", "",
         "Returns/sets the alignment of a CheckBox or OptionButton, or a control's text."},
        {"AutoSize", 0x68030025, P, "Boolean", "",
         "Determines whether a control is automatically resized to display its entire contents."},
        {"AlignVert", 0x68030024, P, "AlignVertConstants", "",
         "Sets the vertical alignment for the text displayed on the label"},
        {"ShadowColor", 0x68030023, P, "OLE_COLOR", "", "Returns/sets the color of the shadow for the caption"},
        {"ShadowX", 0x68030022, P, "Long", "",
         "Returns/sets the x distance the caption shadow appears from the caption"},
        {"ShadowY", 0x68030021, P, "Long", "",
         "Returns/sets the y distance the caption shadow appears from the caption"},
        {"MouseOverEffect", 0x68030020, P, "MouseOverEffects", "",
         "Returns/sets the type of text effect that occurs when the mouse cursor moves over the control"},
        {"Hyperlink", 0x6803001E, P, "HyperlinkTypes", "",
         "Returns/sets a boolean value to detemine if the control will automatically create a hyperlink based off "
         "of user properties"},
        {"HyperUrl", 0x6803001D, P, "String", "", "Returns/sets the URL for the defined web hyperlink"},
        {"HyperCc", 0x6803001C, P, "String", "",
         "Returns/sets the carbon copy email address for the defined hyperlink"},
        {"HyperBcc", 0x6803001B, P, "String", "",
         "Returns/sets the blind carbon copy email address for the defined hyperlink"},
        {"HyperSubject", 0x6803001A, P, "String", "", "Returns/sets the subject for the defined email hyperlink"},
        {"HyperBody", 0x68030019, P, "String", "", "Returns/sets the email body text for the defined hyperlink"},
        {"AboutBox", static_cast<int32_t>(0xFFFFFDD8u), M, "Void", "", "Show the about box"},
        {"Enabled", 0x68030018, P, "Boolean", "",
         "Returns/sets a value that determines whether an object can respond to user-generated events."},
    };

    const auto members = controlInterface().members;
    // Stops the test on a size mismatch, because the loop is bounded by members and would
    // otherwise read past the end of rows.
    ASSERT_EQ(members.size(), std::size(rows));
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        const Row& r = rows[i];
        // Adds the row's name to each failure message in this pass, as the expectations below
        // would not otherwise say which member they concern.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(m.name, r.name);
        EXPECT_EQ(m.dispid, r.dispid);
        EXPECT_EQ(m.kind, r.kind);
        EXPECT_EQ(m.typeName, r.type);
        EXPECT_EQ(attributesOf(m), r.attributes);
        EXPECT_EQ(m.help, r.help);
        // Enum type and a findable enumeration must go together, with one exception. BackStyle is
        // an Enum and has a list, so both sides are true; Caption is a String without one, so both
        // are false; MousePointer is an Enum whose MousePointerConstants this library does not
        // list, so the name comparison makes the right side true.
        EXPECT_EQ(m.type == VarType::Enum, enumerationOf(m) != nullptr || m.typeName == "MousePointerConstants");
    }
    EXPECT_EQ(findMember(kDispidAboutBox)->name, "AboutBox");
}

TEST(TypeLibrary, EventInterfaceListsThirteenEventsWithByRefParametersAndHelp)
{
    struct Row {
        const char* name;
        int32_t dispid;
        const char* params;
        const char* help;
    };
    // Shared by MouseDown, MouseMove and MouseUp, which must have identical parameters.
    const char* mouse = "Button: Integer; Shift: Integer; x: Single; y: Single";
    // Help texts must match exactly, including the curly apostrophe in OLESetData and the en dash
    // in OLEDragDrop, so replacing them with plain ASCII breaks the test.
    const Row rows[] = {
        {"OLESetData", 1, "Data: DataObject; DataFormat: Integer",
         "Occurs on an source component when a target component performs the GetData method on the source’s "
         "DataObject object, but the data for the specified format has not yet been loaded"},
        {"OLEStartDrag", 2, "Data: DataObject; AllowedEffects: Long",
         "Occurs when a component's OLEDrag method is performed, or when a component initiates an OLE drag/drop "
         "operation when the OLEDragMode property is set to Automatic."},
        {"OLECompleteDrag", 3, "Effect: Long",
         "Occurs when data is dropped on the drop target or the OLE drag-and-drop operation is canceled."},
        {"OLEDragDrop", 4, "Data: DataObject; Effect: Long; Button: Integer; Shift: Integer; x: Single; y: Single",
         "Occurs when data is dropped on a drop target and the drop target's OLEDropMode property is set to 1 – "
         "Enabled"},
        {"OLEDragOver", 5,
         "Data: DataObject; Effect: Long; Button: Integer; Shift: Integer; x: Single; y: Single; State: Integer",
         "Occurs when one component is dragged over another"},
        {"OLEGiveFeedback", 6, "Effect: Long; DefaultCursors: Boolean",
         "Occurs after every OLEDragOver event. OLEGiveFeedback allows the source component to provide visual "
         "feedback to the user, such as changing the mouse cursor to indicate what will happen if the user drops "
         "the object, or provide visual feedback on the selec"},
        {"Change", 7, "", "Occurs when the caption text is changed"},
        {"Click", 8, "", "Occurs when the control is clicked"},
        {"MouseDown", 9, mouse, "Occurs when the mouse button is pressed"},
        {"MouseMove", 10, mouse, "Occurs when the mouse cursor moves over the control"},
        {"MouseUp", 11, mouse, "Occurs when the mouse button is let up"},
        {"MouseEnter", 12, "", "Occurs when the mouse cursor first moves over the control"},
        {"MouseExit", 13, "", "Occurs when the mouse cursor moves off of the control"},
    };

    // This must stay a view of the published events rather than a copy of them, because the loop
    // compares element addresses with what findEvent returns.
    const auto events = eventInterface().events;
    ASSERT_EQ(events.size(), std::size(rows));
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(e.name, r.name);
        EXPECT_EQ(e.dispid, r.dispid);
        EXPECT_EQ(paramsOf(e), r.params);
        EXPECT_EQ(e.help, r.help);
        // Exactly one event, Click, may carry the default mark; the comparison also fails if
        // another event has it.
        EXPECT_EQ(e.uiDefault, e.name == "Click");
        // Compares addresses, not contents: the lookup has to return the very element in the
        // published list.
        EXPECT_EQ(findEvent(r.dispid), &e);
    }
    EXPECT_EQ(findEvent("mouseenter")->dispid, 12);
    // A name that is not among the thirteen yields null instead of a near match.
    EXPECT_EQ(findEvent("DblClick"), nullptr);
}

TEST(TypeLibrary, EnumerationsListTheirMembersWithTheNameAsHelp)
{
    // Each name's position is also its expected value, so Fit Width in the second list stands for
    // 3. Inserting a name in the middle would shift the values of those after it.
    const std::vector<std::pair<const char*, std::vector<const char*>>> expected = {
        {"BackStyles", {"Transparent Background", "Opaque", "Transparent Text"}},
        {"AlignHorizConstants", {"Left Justify", "Right Justify", "Center", "Fit Width"}},
        {"AlignVertConstants", {"Top Justify", "Bottom Justify", "Middle", "Fit Height"}},
        {"MouseOverEffects",
         {"None", "Toggle Bold", "Toggle Italic", "Toggle Underline", "Toggle Strikethrough", "Invert Colors"}},
        {"HyperlinkTypes", {"None", "HTTP", "HTTPS", "FILE", "EMAIL", "Custom"}},
        {"BorderStyles",
         {"NoBorder", "Single", "ThinRaised", "ThickRaised", "ThinInset", "ThickInset", "Etched", "Bump"}},
    };

    const auto enums = vellumarkTypeLibrary().enums;
    ASSERT_EQ(enums.size(), expected.size());
    for (std::size_t i = 0; i < enums.size(); ++i) {
        const auto& [name, names] = expected[i];
        SCOPED_TRACE(name);
        EXPECT_EQ(enums[i].name, name);
        // Guards the inner loop's indexing; a mismatch ends the whole test, so later enumerations
        // are not checked in that run.
        ASSERT_EQ(enums[i].members.size(), names.size());
        for (std::size_t v = 0; v < names.size(); ++v) {
            EXPECT_EQ(enums[i].members[v].value, static_cast<int32_t>(v));
            EXPECT_EQ(enums[i].members[v].name, names[v]);
            EXPECT_EQ(enums[i].members[v].help, names[v]);
        }
    }
}

TEST(TypeLibrary, ClassesAndInterfacesCarryTheirAttributes)
{
    const TypeLibrary& lib = vellumarkTypeLibrary();
    EXPECT_EQ(lib.name, "VellumarkControl");
    // The class list is indexed directly from here on, so a wrong count has to stop the test.
    ASSERT_EQ(lib.classes.size(), 2u);
    const CoClass& control = lib.classes[0];
    EXPECT_EQ(control.name, "Vellumark");
    EXPECT_TRUE(control.isControl);
    EXPECT_EQ(control.defaultInterface, "_Vellumark");
    EXPECT_EQ(control.defaultSource, "__Vellumark");
    ASSERT_EQ(control.propertyPages.size(), 1u);
    EXPECT_EQ(control.propertyPages[0], "ppGeneral");
    EXPECT_EQ(lib.classes[1].name, "ppGeneral");
    EXPECT_FALSE(lib.classes[1].isControl);

    const Interface& dispatch = controlInterface();
    EXPECT_EQ(dispatch.name, "_Vellumark");
    EXPECT_EQ(dispatch.kind, InterfaceKind::Dispatch);
    // The two interfaces differ in how they may be called: the control's is dual and not
    // dispatch-only, the event interface the reverse. Both are hidden and nonextensible.
    EXPECT_TRUE(dispatch.flags.dual && dispatch.flags.hidden && dispatch.flags.nonExtensible);
    EXPECT_FALSE(dispatch.flags.dispatchOnly);
    const Interface& source = eventInterface();
    EXPECT_EQ(source.name, "__Vellumark");
    EXPECT_EQ(source.kind, InterfaceKind::Events);
    EXPECT_TRUE(source.flags.hidden && source.flags.nonExtensible && source.flags.dispatchOnly);
    EXPECT_FALSE(source.flags.dual);

    // Identifiers are distinct and in registry form.
    std::set<std::string_view> guids{lib.guid, lib.classes[0].guid, lib.classes[1].guid, dispatch.guid, source.guid};
    // The set drops duplicates, so five entries remain only if the library, both classes and both
    // interfaces have different identifiers.
    EXPECT_EQ(guids.size(), 5u);
    for (auto g : guids) {
        // 38 characters are 32 digits, four hyphens and two braces. With the opening brace at
        // index 0 and groups of 8, 4, 4, 4 and 12, the hyphens fall at 9, 14, 19 and 24. The
        // length is asserted first because the next check indexes into the text. Only the shape is
        // tested, not whether the digits are hexadecimal.
        ASSERT_EQ(g.size(), 38u) << g;
        EXPECT_TRUE(g.front() == '{' && g.back() == '}' && g[9] == '-' && g[14] == '-' && g[19] == '-' && g[24] == '-')
            << g;
    }
}

TEST(TypeLibrary, MembersAreFoundByNameIgnoringCaseAndByDispid)
{
    EXPECT_EQ(findMember("backcolor"), &controlInterface().members[0]);
    EXPECT_EQ(findMember("HYPERURL")->dispid, 0x6803001D);
    // The UTF-16 overload must ignore case just as the narrow one does.
    EXPECT_EQ(findMember(u"labelAngle")->name, "LabelAngle");
    EXPECT_EQ(findMember(kDispidValue)->name, "Caption");
    EXPECT_EQ(findMember(0x60030031)->name, "Refresh");
    EXPECT_EQ(findMember("GetExtender"), nullptr);  // library-internal, not published
    // A prefix is not a match, although both BackColor and BackStyle start with it.
    EXPECT_EQ(findMember("Back"), nullptr);
    EXPECT_EQ(findMember(12345), nullptr);
}

TEST(TypeLibrary, EnumValuesParseFromNumbersOrMemberNames)
{
    struct Row {
        const char* enumeration;
        const char* text;
        // Empty means the text could not be parsed, which differs from a parsed 0.
        std::optional<int32_t> value;
    };
    // Member names match without regard to case, and numbers may be decimal or &H hexadecimal.
    // 99999999999 is rejected because it exceeds the int32_t maximum of 2147483647. Opaque belongs
    // to BackStyles, so asking for it in MouseOverEffects shows that only the given enumeration is
    // searched.
    const Row rows[] = {
        {"BackStyles", "Transparent Text", 2},
        {"BackStyles", "transparent text", 2},
        {"BackStyles", "2", 2},
        {"BackStyles", "&H2", 2},
        {"BackStyles", "7", 7},  // outside the list: the control stores it unchanged
        {"BackStyles", "bogus", std::nullopt},
        {"BackStyles", "", std::nullopt},
        {"BackStyles", "99999999999", std::nullopt},
        {"HyperlinkTypes", "email", 4},
        {"BorderStyles", "Bump", 7},
        {"MouseOverEffects", "Opaque", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.enumeration) + " <- \"" + r.text + "\"");
        const Enumeration* e = findEnum(r.enumeration);
        // Asserted because the next line dereferences the pointer.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(parseEnumValue(*e, r.text), r.value);
    }
    EXPECT_EQ(findEnum("backstyles"), findEnum("BackStyles"));
    // This is why the interface test makes an exception for MousePointer: its type is named but
    // has no list here.
    EXPECT_EQ(findEnum("MousePointerConstants"), nullptr);
    // The enumeration is found through the member's type, not its name; Alignment and AlignHoriz
    // share this one.
    EXPECT_EQ(enumerationOf(*findMember("Alignment")), findEnum("AlignHorizConstants"));
    EXPECT_EQ(enumerationOf(*findMember("Caption")), nullptr);
    EXPECT_EQ(findEnumMember(*findEnum("AlignVertConstants"), 3)->name, "Fit Height");
    // The members run from 0 to 3, so 4 is the first value past the end and gives null.
    EXPECT_EQ(findEnumMember(*findEnum("AlignVertConstants"), 4), nullptr);
}

// Reports a parse error without stopping the caller. The returned object is then empty, as it also
// is when the root is valid JSON but not an object, so the caller's own checks fail next.
QJsonObject parseObject(const std::string& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

TEST(TypeLibrary, JsonParsesBackWithClassesInterfacesAndEnums)
{
    const std::string json = toJson(vellumarkTypeLibrary());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. It runs on the raw text because parsing discards the whitespace, and it also fixes
    // name as the first key.
    EXPECT_EQ(json.rfind("{\n  \"name\": \"VellumarkControl\",\n", 0), 0u) << "two-space indentation";
    const QJsonObject root = parseObject(json);
    EXPECT_EQ(root["name"].toString(), "VellumarkControl");

    const QJsonArray classes = root["classes"].toArray();
    ASSERT_EQ(classes.size(), 2);
    const QJsonObject control = classes[0].toObject();
    EXPECT_EQ(control["name"].toString(), "Vellumark");
    EXPECT_TRUE(control["control"].toBool());
    EXPECT_EQ(control["defaultInterface"].toString(), "_Vellumark");
    EXPECT_EQ(control["defaultSource"].toString(), "__Vellumark");
    EXPECT_EQ(control["propertyPages"].toArray(), QJsonArray{"ppGeneral"});
    EXPECT_EQ(classes[1].toObject()["name"].toString(), "ppGeneral");
    EXPECT_FALSE(classes[1].toObject()["control"].toBool());

    const QJsonArray interfaces = root["interfaces"].toArray();
    ASSERT_EQ(interfaces.size(), 2);
    EXPECT_EQ(interfaces[0].toObject()["name"].toString(), "_Vellumark");
    const QJsonArray members = interfaces[0].toObject()["members"].toArray();
    ASSERT_EQ(members.size(), 26);
    // The five keys must be present even when there is nothing to say: Font has no help, yet its
    // help key is written with an empty string.
    for (const auto& v : members) {
        const QJsonObject m = v.toObject();
        for (const char* key : {"name", "dispid", "kind", "type", "help"})
            EXPECT_TRUE(m.contains(key)) << key;
    }
    // 1745027119 is 0x6803002F, BackColor's dispid; JSON has no hexadecimal numbers.
    EXPECT_EQ(members[0].toObject()["dispid"].toInteger(), 1745027119);
    EXPECT_EQ(members[0].toObject()["type"].toString(), "OLE_COLOR");
    EXPECT_EQ(members[2].toObject()["help"].toString(), "");
    EXPECT_EQ(members[5].toObject()["kind"].toString(), "method");
    // Index 24 is AboutBox. Its dispid must be written signed, as -552, not as the unsigned
    // 4294966744.
    EXPECT_EQ(members[24].toObject()["dispid"].toInteger(), -552);
    EXPECT_TRUE(members[10].toObject()["hidden"].toBool());

    EXPECT_EQ(interfaces[1].toObject()["name"].toString(), "__Vellumark");
    const QJsonArray events = interfaces[1].toObject()["members"].toArray();
    ASSERT_EQ(events.size(), 13);
    const QJsonObject setData = events[0].toObject();
    EXPECT_EQ(setData["dispid"].toInteger(), 1);
    EXPECT_EQ(setData["params"].toArray()[1].toObject()["name"].toString(), "DataFormat");
    EXPECT_EQ(setData["params"].toArray()[1].toObject()["type"].toString(), "Integer");
    EXPECT_EQ(setData["help"].toString().toStdString(), findEvent("OLESetData")->help);  // curly apostrophe
    EXPECT_EQ(events[3].toObject()["help"].toString().toStdString(), findEvent("OLEDragDrop")->help);  // en dash
    // Index 6 is Change, which has no parameters. Qt reads a missing key as an empty array too, so
    // this holds whether or not params is written.
    EXPECT_EQ(events[6].toObject()["params"].toArray().size(), 0);

    const QJsonArray enums = root["enums"].toArray();
    ASSERT_EQ(enums.size(), 6);
    const QJsonObject backStyles = enums[0].toObject();
    EXPECT_EQ(backStyles["name"].toString(), "BackStyles");
    EXPECT_EQ(backStyles["members"].toArray()[2].toObject()["value"].toInt(), 2);
    EXPECT_EQ(backStyles["members"].toArray()[2].toObject()["name"].toString(), "Transparent Text");
}

TEST(TypeLibrary, JsonEscapesQuotesBackslashesAndControlCharacters)
{
    TypeLibrary lib{.name = "Q\"uote\\d\n\ttab\x01", .guid = "{}", .helpString = "caf\xC3\xA9"};
    const QJsonObject root = parseObject(toJson(lib));
    EXPECT_EQ(root["name"].toString(), QString("Q\"uote\\d\n\ttab\x01"));
    EXPECT_EQ(root["help"].toString(), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(root["classes"].toArray().size(), 0);
}

TEST(TypeLibrary, TextListingShowsMembersEventsAndEnumerations)
{
    const std::string text = toText(vellumarkTypeLibrary());
    // Each fragment is searched for on its own, so their relative order is not checked. Dispids
    // appear here as unsigned hexadecimal, which turns AboutBox's -552 into &HFFFFFDD8. The
    // closing bracket and line break in "[hidden]" demand a line where that is the only attribute,
    // as it is for Alignment.
    for (const char* expected : {
             "Class Vellumark ",
             "  default source:    __Vellumark\n",
             "  property pages:    ppGeneral\n",
             "Interface _Vellumark {",
             "[dual, hidden, nonextensible]\n",
             "&H6803002F  BackColor ",
             "&HFFFFFDD8  AboutBox ",
             "\"Returns/sets the text displayed by the object\"  [bindable, requestedit, defaultbind]\n",
             "[hidden]\n",
             "Events __Vellumark {",
             "OLEGiveFeedback(ByRef Effect As Long, ByRef DefaultCursors As Boolean)",
             "Click()  \"Occurs when the control is clicked\"  [default]\n",
             "Enum BackStyles\n  0: Transparent Background\n  1: Opaque\n  2: Transparent Text\n",
         })
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

}  // namespace
}  // namespace vm::typelib
