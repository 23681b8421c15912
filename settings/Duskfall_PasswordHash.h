#pragma once

// How the parental-lock password is kept in the profile: never the password itself but "h1$<salt>$<digest>",
// a random 16-byte salt and the SHA-256 of salt and password, both in lower-case hex. The password is folded
// to ASCII lower case first, because the lock compares passwords without regard to case.

#include "O_Exception.h"
#include "O_String.h"

#include <array>
#include <cstdint>
#include <string_view>

// The system's random source failed while a salt was drawn.
class Duskfall_PasswordHashException : public O_Exception
{
};
class Duskfall_PasswordHashException_NoRandom final : public Duskfall_PasswordHashException
{
};

class Duskfall_PasswordHash
{
public:
    using Digest = std::array<std::uint8_t, 32>;

    static Digest sha256(std::string_view data);

    // A fresh salt each call, so equal passwords are stored differently. Throws
    // Duskfall_PasswordHashException_NoRandom when no salt can be drawn.
    static std::os make(std::string_view password);
    // True when the stored text has the form make() writes.
    static bool isHashed(std::string_view stored);
    // Whether typed is the password of stored, ignoring case. A stored text that is not hashed is a password
    // kept by an older version in the clear; it is compared as it stands.
    static bool matches(std::string_view stored, std::string_view typed);

    // The hashed form with a given salt (16 bytes); for make and for tests.
    static std::os makeWithSalt(std::string_view password, const std::array<std::uint8_t, 16>& salt);
};
