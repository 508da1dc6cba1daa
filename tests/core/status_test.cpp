/*
 * Pins down how Status behaves as a pair of code and message: when it converts to true, how it
 * compares with a code, and what assignment, copy and move do to each field.
 */
#include "core/status.h"

#include <gtest/gtest.h>

#include <type_traits>

using Veltrane::Core::Status;

// True means failure, so a zero code gives false even with a message, and a negative code counts
// as failure too.
TEST(CoreStatus, FailureIsAnyNonZeroCode)
{
    EXPECT_FALSE(static_cast<bool>(Status(0, QString())));
    EXPECT_FALSE(static_cast<bool>(Status(0, QStringLiteral("fine"))));
    for (int code : {1, 8, 9, 14, -1}) {
        const Status status(code, QString());
        EXPECT_TRUE(static_cast<bool>(status)) << code;
        if (!status)
            ADD_FAILURE() << "negation must follow the failure test";
    }
}

// Checked while compiling: an implicit conversion would break the build of this test.
TEST(CoreStatus, BoolConversionIsExplicit)
{
    // An implicit conversion would let a Status be added to or compared with an int by mistake.
    static_assert(!std::is_convertible<Status, bool>::value, "must be explicit");
    static_assert(!std::is_convertible<Status, int>::value, "must not become an int");
}

// Assigning an int replaces the code and keeps the message; assigning a string does the reverse.
// Neither resets the other field.
TEST(CoreStatus, AssignmentsChangeOneFieldEach)
{
    Status status(3, QStringLiteral("first"));
    status = 9;
    EXPECT_EQ(status.code(), 9);
    EXPECT_EQ(status.message(), QStringLiteral("first"));
    status = QStringLiteral("second");
    EXPECT_EQ(status.code(), 9);
    EXPECT_EQ(status.message(), QStringLiteral("second"));
}

TEST(CoreStatus, ComparesWithCode)
{
    const Status status(8, QStringLiteral("transport"));
    EXPECT_TRUE(status == 8);
    EXPECT_FALSE(status != 8);
    EXPECT_TRUE(status != 9);
}

// A moved-from Status is not looked at again; only the original, which was merely copied, is
// checked at the end.
TEST(CoreStatus, CopyAndMoveKeepBothFields)
{
    Status original(12, QStringLiteral("out of limits"));
    Status copy(original);
    EXPECT_EQ(copy.code(), 12);
    EXPECT_EQ(copy.message(), QStringLiteral("out of limits"));

    Status assigned;
    assigned = copy;
    EXPECT_EQ(assigned.code(), 12);
    EXPECT_EQ(assigned.message(), QStringLiteral("out of limits"));

    Status moved(std::move(copy));
    EXPECT_EQ(moved.code(), 12);
    EXPECT_EQ(moved.message(), QStringLiteral("out of limits"));

    Status moveAssigned;
    moveAssigned = std::move(moved);
    EXPECT_EQ(moveAssigned.code(), 12);
    EXPECT_EQ(moveAssigned.message(), QStringLiteral("out of limits"));
    // The original is untouched by copies.
    EXPECT_EQ(original.code(), 12);
}
