/*
 * Reaches the C-compiled check through C linkage and expects its failure number to be zero.
 */
#include <gtest/gtest.h>

extern "C" int math_c_api_check(void);

namespace {

TEST(CApi, CallableFromC) { EXPECT_EQ(math_c_api_check(), 0); }

} // namespace
