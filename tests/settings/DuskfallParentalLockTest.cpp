/*
 * Checks the parental lock's password on its whole way: set in memory, written to the application
 * profile as a salted hash, read back and compared. The lock's state lives outside the fixture, so
 * SetUp reads it afresh from the profile before each test. The flag follows a write or a read, not
 * a set.
 */
#include "settings/DuskfallParentalLock.h"

#include "settings/Duskfall_PasswordHash.h"

#include "tests/support/AppProfileFixture.h"

#include <gtest/gtest.h>

namespace {
class DuskfallParentalLockTest : public AppProfileFixture
{
protected:
    void SetUp() override { readParentalLockPassword(); }
    std::os stored() { return m_app.GetProfileString("Parental Lock", "Password"); }
};

TEST_F(DuskfallParentalLockTest, noStoredPasswordMeansNoLock)
{
    EXPECT_FALSE(isParentalLockOn());
    EXPECT_EQ(getParentalLockPassword(), "");
}

TEST_F(DuskfallParentalLockTest, thePasswordIsStoredOnlyAsItsSaltedHash)
{
    setParentalLockPassword("Kids Out");
    EXPECT_FALSE(isParentalLockOn()) << "the flag follows the stored value, set when it is written";
    writeParentalLockPassword();
    EXPECT_TRUE(isParentalLockOn());
    EXPECT_TRUE(Duskfall_PasswordHash::isHashed(stored()));
    EXPECT_EQ(profileText().find("Kids"), std::string::npos);

    readParentalLockPassword();
    EXPECT_TRUE(isParentalLockOn());
    // Letter case does not count, but the length does: "kids" is only the start of the password
    // and fails.
    EXPECT_TRUE(checkParentalLockPassword("kids out"));
    EXPECT_FALSE(checkParentalLockPassword("kids"));

    setParentalLockPassword("");
    writeParentalLockPassword();
    EXPECT_FALSE(isParentalLockOn());
    EXPECT_EQ(stored(), "");
}

TEST_F(DuskfallParentalLockTest, aPasswordKeptInTheClearIsRewrittenHashedWhenRead)
{
    m_app.WriteProfileString("Parental Lock", "Password", "Legacy");
    // Reading also writes here: the clear text in the profile gives way to its hash, and the
    // password held in memory becomes that same hash.
    readParentalLockPassword();
    EXPECT_TRUE(isParentalLockOn());
    EXPECT_TRUE(checkParentalLockPassword("LEGACY"));
    EXPECT_TRUE(Duskfall_PasswordHash::isHashed(stored()));
    EXPECT_EQ(stored(), getParentalLockPassword());
    EXPECT_EQ(profileText().find("Legacy"), std::string::npos);
}
} // namespace
