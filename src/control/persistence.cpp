// Saving to and loading from the host's property bag, key by key as the property table says.
#include "control/properties.h"
#include "control/vellumark.h"
#include "platform/error.h"
#include "platform/fontattributes.h"
#include "platform/propertybag.h"
#include "platform/stdfont.h"
#include "platform/verify.h"

namespace vm {

namespace {

// Runs keyStep for the member of every key in the saved order (`first` first), each a step of its
// own; "Font" runs fontStep once for every key of the font, each key a step. A key that fails is
// skipped and the others still run.
template <class KeyStep, class FontStep>
void forEachSavedKey(std::u16string_view first, KeyStep&& keyStep, FontStep&& fontStep)
{
    auto run = [&](std::u16string_view name) {
        if (name == LabelProperties::kFontKeysStep) {
            runStepsOver(LabelProperties::kFontKeys, fontStep);
            return;
        }
        const typelib::Member* m = LabelProperties::find(name);
        VM_VERIFY(m != nullptr);  // the saved order names only members
        attempt([&] { keyStep(*m, m->saved); });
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
    attempt([&] { InitializeDisplay(); });
}

}  // namespace vm
