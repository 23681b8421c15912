#pragma once

// Small rules that several kinds of definition share: name limits, lower-casing, and how a definition read
// from a file of its own is named and where its data lies.

#include "O_String.h"

class O_Script;

#include <string_view>

// Throws X_SharedDBException_NameTooLong ("label identifier 'name' is too long") above limit characters.
void X_SharedDBCheckNameLength(const char* label, const std::os& name, int limit);

// ASCII lower case, whatever the locale.
std::os X_SharedDBLowerCase(std::string_view text);

// A definition file's name: the file name up to its first ".txt" in any letter case ("GUARD.TXT" gives
// "GUARD"); a name without it is kept whole.
std::os X_SharedDBFileItemName(std::string_view fileName);

// The directory beside a definition file that holds its data: the full path with the file-name part cut at
// its first ".txt" in any letter case. Only the last component is searched, so a parent directory whose name
// holds ".txt" stays whole.
std::os X_SharedDBDataDirectory(std::string_view fullPath);

// The most items of one kind a pool keeps ready: far above what any needs, far below what an int holds.
inline constexpr int kSharedDBMostItemsToCache = 100000;

// The pools allocate by an ItemsToCache: one below 0 or above kSharedDBMostItemsToCache throws
// X_SharedDBException_ItemsToCacheOutOfRange naming the script, the key and the block it was read from.
void X_SharedDBCheckItemsToCache(const O_Script& script, int itemsToCache);
// The same bound for a projectile's "MeshesToCache"; throws X_SharedDBException_MeshesToCacheOutOfRange.
void X_SharedDBCheckMeshesToCache(const O_Script& script, int meshesToCache);

// True when the name resolves to a file (not a directory), in the working tree or the second root.
bool X_SharedDBFileExists(const char* name);

// Script message lines are kept as text of at most this many characters.
inline constexpr unsigned kSharedDBMessageLineLimit = 1023;

// The "String" of every sub-block of that name of the current block, in block order.
std::ov<std::os> X_SharedDBReadMessageLines(O_Script& script, const char* blockName);
