// The host's property bag: keys in the order they were written, found without regard to case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/propertybag.h"
#include "platform/text.h"

namespace vm {
namespace {

// Gives the keys as they are stored. Looking a key up ignores case, so only the entries show which
// spelling was kept.
std::vector<std::u16string> keysOf(const HostPropertyBag& bag)
{
    std::vector<std::u16string> keys;
    for (const auto& [key, value] : bag.entries())
        keys.push_back(key);
    return keys;
}

TEST(HostPropertyBagOrder, IsKeptThroughSetRemoveAndSetAgain)
{
    HostPropertyBag bag;
    // Each value is its own key's text, so a later lookup shows which entry it really reached.
    for (const char16_t* key : {u"Caption", u"BackColor", u"LabelAngle", u"ShadowX", u"HyperUrl"})
        bag.set(key, Variant(std::u16string(key)));
    bag.remove(u"backcolor");
    // Removing a key that is not there must change nothing, neither the count nor the order.
    bag.remove(u"Absent");
    bag.set(u"SHADOWX", Variant(int32_t{3}));  // present: keeps its place and its spelling
    bag.set(u"BackColor", Variant(int32_t{5}));  // removed before: now the last
    EXPECT_EQ(keysOf(bag), (std::vector<std::u16string>{u"Caption", u"LabelAngle", u"ShadowX", u"HyperUrl", u"BackColor"}));

    // Every key after a removed one is still found, with its own value.
    bag.remove(u"Caption");
    // Removing the first entry moves the rest up: LabelAngle from place 1 to 0, HyperUrl from 3 to
    // 2. A lookup that kept the old places would now give a neighbour's value.
    const struct {
        const char16_t* key;
        const char16_t* value;
    } expected[] = {{u"labelangle", u"LabelAngle"}, {u"HYPERURL", u"HyperUrl"}};
    for (const auto& e : expected) {
        ASSERT_NE(bag.find(e.key), nullptr) << toUtf8(e.key);
        EXPECT_EQ(bag.find(e.key)->toString(), e.value);
    }
    EXPECT_EQ(bag.find(u"ShadowX")->toLong(), 3);
    EXPECT_EQ(bag.find(u"BackColor")->toLong(), 5);
    EXPECT_EQ(bag.find(u"Caption"), nullptr);
    EXPECT_EQ(bag.size(), 4u);
}

TEST(HostPropertyBagOrder, ACopyAndAClearedBagFindWhatTheyHold)
{
    HostPropertyBag bag;
    bag.set(u"A", Variant(int32_t{1}));
    bag.set(u"B", Variant(int32_t{2}));
    // The copy must have its own lookup as well as its own entries: after the removal "b" is first
    // in the copy but still second in the original.
    HostPropertyBag copy = bag;
    copy.remove(u"a");
    EXPECT_EQ(copy.find(u"b")->toLong(), 2);
    EXPECT_EQ(bag.find(u"a")->toLong(), 1);

    bag.clear();
    EXPECT_TRUE(bag.empty());
    EXPECT_EQ(bag.find(u"A"), nullptr);
    // "B" was the second key before. Set again after clear(), it must be the first and take the
    // new spelling, so nothing of the old key may remain.
    bag.set(u"b", Variant(int32_t{7}));
    EXPECT_EQ(keysOf(bag), std::vector<std::u16string>{u"b"});
}

TEST(HostPropertyBagOrder, ManyKeysKeepTheirOrderAndPlaces)
{
    constexpr int kKeys = 1000;
    HostPropertyBag bag;
    for (int i = 0; i < kKeys; ++i)
        bag.set(u"Key" + fromUtf8(std::to_string(i)), Variant(int32_t{i}));
    // Removes Key0, Key2 and so on, which leaves the 500 odd keys and moves nearly all of them.
    for (int i = 0; i < kKeys; i += 2)
        bag.remove(u"KEY" + fromUtf8(std::to_string(i)));
    ASSERT_EQ(bag.size(), static_cast<std::size_t>(kKeys / 2));
    for (int i = 1; i < kKeys; i += 2) {
        const Variant* v = bag.find(u"key" + fromUtf8(std::to_string(i)));
        // ASSERT and not EXPECT: a null must not be read on the next line, and one wrong place
        // would otherwise be reported hundreds of times.
        ASSERT_NE(v, nullptr) << i;
        ASSERT_EQ(v->toLong(), i);
        // An odd key i ends at place i / 2 in whole numbers: Key1 at 0, Key3 at 1, Key999 at 499.
        ASSERT_EQ(bag.entries()[static_cast<std::size_t>(i / 2)].first, u"Key" + fromUtf8(std::to_string(i)));
    }
}

}  // namespace
}  // namespace vm
