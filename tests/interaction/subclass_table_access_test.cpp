// The fuzzers' way of handing the hook table's entries back between inputs: it must never drop
// an entry that a live control still has attached to its container.
#include <gtest/gtest.h>

#include <memory>

#include "control/vellumark.h"
#include "host/form.h"
#include "interaction/modsubclass.h"
#include "interaction/modsubclass_p.h"
#include "platform/services.h"

namespace vm {
namespace {

bool anyAttached()
{
    for (const SubclassEntry& e : SubclassTable())
        if (e.hWnd != 0)
            return true;
    return false;
}

TEST(SubclassTableAccess, EmptiesTheTableOnlyOnceNoControlIsAttached)
{
    auto form = std::make_unique<Form>(Form::Mode::Run);
    form->addNew();
    form->addNew();
    form->settle();
    ASSERT_TRUE(anyAttached()) << "a control of a form listens to its container";
    const std::size_t entries = SubclassTable().size();

    EXPECT_FALSE(SubclassTableAccess::resetUnused());
    EXPECT_EQ(SubclassTable().size(), entries);

    form.reset();
    platform::processEvents();
    EXPECT_TRUE(SubclassTableAccess::resetUnused());
    EXPECT_TRUE(SubclassTable().empty());

    // Numbering starts again, and the new entry works as the first one did.
    Form again(Form::Mode::Run);
    again.addNew();
    again.settle();
    ASSERT_EQ(SubclassTable().size(), 2u);
    EXPECT_TRUE(anyAttached());
}

}  // namespace
}  // namespace vm
