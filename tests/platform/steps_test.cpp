// Guarded sequences: a host error ends its own step and is recorded; the rest still runs.
// Programming errors are not swallowed, and a broken invariant stops the program.
#include "platform/error.h"
#include "platform/verify.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

namespace vm {
namespace {

TEST(RunSteps, AFailingMiddleStepIsRecordedAndTheNextStepsRun)
{
    std::string ran;
    // The x after the raise would show a failing step that went on; the c shows that the next step
    // still runs.
    const StepFailures failures = runSteps({
        [&] { ran += 'a'; },
        [&] { ran += 'b'; raise(err::kInvalidPropertyValue, "Invalid property value"); ran += 'x'; },
        [&] { ran += 'c'; },
        [&] { raise(err::kOverflow, "Overflow"); },
    });
    EXPECT_EQ(ran, "abc");
    ASSERT_EQ(failures.size(), 2u);
    // Steps count from 0, so the second and the fourth are recorded as 1 and 3.
    EXPECT_EQ(failures[0].step, 1u);
    EXPECT_EQ(failures[0].error.number(), err::kInvalidPropertyValue);
    EXPECT_STREQ(failures[0].error.what(), "Invalid property value");
    EXPECT_EQ(failures[1].step, 3u);
    EXPECT_EQ(failures[1].error.number(), err::kOverflow);
}

TEST(RunSteps, ASequenceWithoutFailuresRecordsNothing)
{
    int count = 0;
    // The count below guards against an empty result that comes from steps never run.
    EXPECT_TRUE(runSteps({[&] { ++count; }, [&] { ++count; }}).empty());
    EXPECT_EQ(count, 2);
}

TEST(RunSteps, AProgrammingErrorEndsTheWholeSequence)
{
    std::string ran;
    EXPECT_THROW(static_cast<void>(runSteps({
                     [&] { ran += 'a'; },
                     [&] { throw std::logic_error("bug"); },
                     [&] { ran += 'c'; },
                 })),
                 std::logic_error);
    EXPECT_EQ(ran, "a");
}

TEST(RunSteps, OverItemsRecordsTheFailingItemsPlace)
{
    // The zeros at places 1 and 3 fail, and the others still add up: 1 + 2 = 3. The record holds
    // the place, not the value.
    const std::array<int, 4> items{1, 0, 2, 0};
    int sum = 0;
    const StepFailures failures = runStepsOver(items, [&](int item) {
        if (item == 0)
            raise(err::kDivisionByZero, "Division by zero");
        sum += item;
    });
    EXPECT_EQ(sum, 3);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].step, 1u);
    EXPECT_EQ(failures[1].step, 3u);
}

TEST(Attempt, GivesTheHostErrorBackAsAValue)
{
    EXPECT_FALSE(attempt([] {}));
    // Empty means success, so the result has to be tested before it is read.
    const std::optional<HostError> e = attempt([] { raise(err::kTypeMismatch, "Type mismatch"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), err::kTypeMismatch);
    EXPECT_THROW(static_cast<void>(attempt([] { throw std::bad_alloc(); })), std::bad_alloc);
}

TEST(VerifyDeathTest, ABrokenInvariantStopsTheProgramAndNamesTheCondition)
{
    const int members = 2;
    // The condition runs in a child process that dies, so the test itself goes on to the next
    // line.
    EXPECT_DEATH(VM_VERIFY(members > 3), "internal check failed: members > 3");
    VM_VERIFY(members == 2);  // a check that holds does nothing
}

}  // namespace
}  // namespace vm
