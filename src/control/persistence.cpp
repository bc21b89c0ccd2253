// Saving to and loading from the host's property bag, key by key as the property table says.
#include "control/properties.h"
#include "control/vellumark.h"
#include "platform/error.h"
#include "platform/fontattributes.h"
#include "platform/propertybag.h"
#include "platform/stdfont.h"

namespace vm {

namespace {

// Runs keyStep for the member of every key in the saved order (`first` first), each step in
// continue-on-error mode; "Font" runs fontStep once for every key of the font.
template <class KeyStep, class FontStep>
void forEachSavedKey(std::u16string_view first, KeyStep&& keyStep, FontStep&& fontStep)
{
    auto run = [&](std::u16string_view name) {
        if (name == LabelProperties::kFontKeysStep) {
            for (const LabelProperties::FontKey& k : LabelProperties::kFontKeys)
                continueOnError([&] { fontStep(k); });
            return;
        }
        const typelib::Member& m = *LabelProperties::find(name);
        continueOnError([&] { keyStep(m, m.saved); });
    };
    if (!first.empty())
        run(first);
    for (const std::u16string_view name : LabelProperties::kSavedOrder)
        if (name != first)
            run(name);
}

}  // namespace

void Vellumark::UserControl_WriteProperties(PropertyBag& bag)
{
    forEachSavedKey(
        {},
        [&](const typelib::Member& m, const typelib::SavedAs& s) {
            bag.WriteProperty(s.key, s.value ? s.value(*this) : m.get(*this), s.defaultValue(*this));
        },
        [&](const LabelProperties::FontKey& k) {
            const font::AttributeInfo& a = font::info(k.attribute);
            bag.WriteProperty(k.key, a.get(*mFont), a.get(*LabelProperties::ambientFontOf(*this)));
        });
}

void Vellumark::UserControl_ReadProperties(PropertyBag& bag)
{
    forEachSavedKey(
        LabelProperties::kReadFirst,
        [&](const typelib::Member&, const typelib::SavedAs& s) {
            s.load(*this, bag.ReadProperty(s.key, (s.readDefault ? s.readDefault : s.defaultValue)(*this)));
        },
        [&](const LabelProperties::FontKey& k) {
            const font::AttributeInfo& a = font::info(k.attribute);
            a.set(*mFont, bag.ReadProperty(k.key, a.get(*LabelProperties::ambientFontOf(*this))));
        });
    continueOnError([&] { InitializeDisplay(); });
}

}  // namespace vm
