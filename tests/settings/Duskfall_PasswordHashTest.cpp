/*
 * Checks the SHA-256 digest, the stored form of a password and the matching of an entered password
 * against a stored one. A stored value is either "h1$", 32 hex digits of salt, "$" and 64 hex
 * digits of digest, or else a password in the clear. matches() accepts both kinds and ignores
 * case.
 */
#include "settings/Duskfall_PasswordHash.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string hex(const Duskfall_PasswordHash::Digest& d)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : d) {
        // High half first: 0xab gives digits 10 and 11, "ab".
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

struct Vector
{
    const char* name;
    std::string message;
    const char* digest;
};

TEST(DuskfallPasswordHashTest, sha256MatchesKnownDigestsAcrossBlockBoundaries)
{
    // SHA-256 adds at least 9 bytes, a marker and an 8-byte length, and works on 64-byte blocks.
    // 55 + 9 = 64 still fits one block, while 56 + 9 = 65 needs a second. Messages of 64 and
    // 1000000 bytes (15625 blocks) end on a block boundary, so their padding fills a block of its
    // own.
    const Vector vectors[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"55 bytes: length fits the last block", std::string(55, 'a'),
         "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {"56 bytes: length needs a block of its own", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"one whole block", std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {"a million", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(hex(Duskfall_PasswordHash::sha256(v.message)), v.digest);
    }
}

TEST(DuskfallPasswordHashTest, storedFormIsSaltThenDigestOfTheFoldedPassword)
{
    // A fixed salt, bytes 0 to 15, makes the stored form repeatable, so it can be compared in
    // full.
    std::array<std::uint8_t, 16> salt;
    for (std::size_t i = 0; i < salt.size(); ++i) {
        salt[i] = static_cast<std::uint8_t>(i);
    }
    EXPECT_EQ(Duskfall_PasswordHash::makeWithSalt("SeCrEt", salt),
              "h1$000102030405060708090a0b0c0d0e0f$67557c0d86179c45199f096d85b7aeb2b8b34bf423c403ba517f72bcc5913c4c");
}

TEST(DuskfallPasswordHashTest, freshHashesDifferButMatchTheirPasswordInAnyCase)
{
    const std::os first = Duskfall_PasswordHash::make("Open Sesame");
    const std::os second = Duskfall_PasswordHash::make("Open Sesame");
    EXPECT_NE(first, second) << "each hash has its own salt";
    EXPECT_EQ(first.find("Sesame"), std::os::npos);
    for (const std::os& stored : {first, second}) {
        EXPECT_TRUE(Duskfall_PasswordHash::isHashed(stored));
        EXPECT_TRUE(Duskfall_PasswordHash::matches(stored, "open sesame"));
        EXPECT_TRUE(Duskfall_PasswordHash::matches(stored, "OPEN SESAME"));
        // Only case is ignored; a trailing space still counts.
        EXPECT_FALSE(Duskfall_PasswordHash::matches(stored, "open sesame "));
        EXPECT_FALSE(Duskfall_PasswordHash::matches(stored, ""));
    }
}

TEST(DuskfallPasswordHashTest, anythingElseIsAPasswordKeptInTheClear)
{
    std::array<std::uint8_t, 16> salt;
    // Gives a salt that starts with the letter digit "a", which the upper-case variant below
    // needs.
    salt.fill(0xab);
    const std::os good = Duskfall_PasswordHash::makeWithSalt("x", salt);
    ASSERT_TRUE(Duskfall_PasswordHash::isHashed(good));
    std::os upper = good;
    // Index 3 is the first salt digit, right after "h1$", so only its case changes.
    upper[3] = 'A';
    const std::os notHashed[] = {"",    "Secret",  good.substr(0, good.size() - 1), "h2" + good.substr(2),
                                 upper, good + "0"};
    for (const std::os& stored : notHashed) {
        SCOPED_TRACE(stored);
        EXPECT_FALSE(Duskfall_PasswordHash::isHashed(stored));
    }
    EXPECT_TRUE(Duskfall_PasswordHash::matches("Secret", "sECRET"));
    // A password in the clear must match in full length, not just as a prefix.
    EXPECT_FALSE(Duskfall_PasswordHash::matches("Secret", "Secre"));
}
} // namespace
