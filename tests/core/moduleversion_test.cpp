/*
 * Checks that ModuleVersion turns its date and time strings into QDate and QTime values, and that
 * the library's own Version reports the values it was built with.
 */
#include "core/moduleversion.h"
#include "version.h"

#include <gtest/gtest.h>

using Veltrane::Core::ModuleVersion;

TEST(ModuleVersion, ParsesBuildDateAndTime)
{
    const ModuleVersion version(3, 4, 5, QStringLiteral("3.4.5"), QStringLiteral("3.4.5-abc"),
                                QStringLiteral("abc"), QStringLiteral("12-31-2021"),
                                QStringLiteral("23:59:58Z"));
    EXPECT_EQ(version.buildDate(), QDate(2021, 12, 31));
    EXPECT_EQ(version.buildTime(), QTime(23, 59, 58));
}

// The date is a real one but puts the year first, where month-day-year is expected; it must give
// an invalid QDate, not a wrong one.
TEST(ModuleVersion, MalformedDateAndTimeAreInvalid)
{
    const ModuleVersion version(0, 0, 0, QString(), QString(), QString(),
                                QStringLiteral("2021-12-31"), QStringLiteral("noon"));
    EXPECT_FALSE(version.buildDate().isValid());
    EXPECT_FALSE(version.buildTime().isValid());
}

// The expected values repeat the literals in the Version constructor, so both must change
// together.
TEST(LibraryVersion, ReportsThisBuild)
{
    const Veltrane::Common::Version version;
    const ModuleVersion &base = version; // queried through the base's virtual table
    EXPECT_EQ(base.major(), 1);
    EXPECT_EQ(base.minor(), 1);
    EXPECT_EQ(base.patch(), 2);
    EXPECT_EQ(base.version(), QStringLiteral("1.1.2"));
    EXPECT_EQ(base.longVersion(), QStringLiteral("1.1.2-37b6379"));
    EXPECT_EQ(base.commit(), QStringLiteral("37b6379"));
    EXPECT_EQ(base.buildDate(), QDate(2022, 4, 18));
    EXPECT_EQ(base.buildTime(), QTime(18, 15, 1));
}
