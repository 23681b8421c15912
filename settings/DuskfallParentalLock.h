#pragma once

// The parental lock: on exactly while a password is kept. The profile value "Parental Lock"/"Password" holds the
// password's salted hash (Duskfall_PasswordHash), never the password; a value that an older version wrote in the
// clear is replaced by its hash the first time it is read. Read at start-up and by the lock dialog, which is the
// only writer.

#include "O_String.h"

#include <string_view>

bool isParentalLockOn();
// The kept form: "" (no lock) or the salted hash.
const std::os& getParentalLockPassword();
// Reads the profile value and sets the lock flag.
void readParentalLockPassword();
// Writes the kept form to the profile and sets the lock flag.
void writeParentalLockPassword();
// Keeps the hash of typed, or "" for an empty text; written by writeParentalLockPassword.
void setParentalLockPassword(std::string_view typed);
// Whether typed is the kept password, ignoring case.
bool checkParentalLockPassword(std::string_view typed);
