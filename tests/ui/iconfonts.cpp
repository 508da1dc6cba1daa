// The program registers the icon fonts before it builds a window; so do the
// tests of its windows.
#include "widgets/iconfont.h"

#include <gtest/gtest.h>

namespace {

class IconFonts : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE(Veltrane::IconFont::registerFonts()); }
};

const ::testing::Environment *const iconFonts = ::testing::AddGlobalTestEnvironment(new IconFonts);

} // namespace
