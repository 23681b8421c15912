#pragma once

// The chunk readers of what a character carries: a pocket of its arsenal, one weapon set, the whole arsenal (of a
// saved game, with the level's rooms, and carried to the next level, without), and the items it wears; and that
// of its animator, which plays on its mesh. They work on the sample docks level with the sample weapons, the
// player's mesh and worn holster, all made once.
// A refused chunk must leave the object exactly as it was; an accepted one must write back to bytes that read
// again into the same object.

#include <memory>
#include <vector>

class O_MemoryFile;
class X_WeaponArsenal;

namespace weaponchunks {

constexpr int kReaders = 5;
// The first byte of fuzz_character_chunks' inputs that picks these readers: the character's own come before them.
constexpr int kFirstSelector = 3;

// Reads the file with reader (0 to kReaders - 1); aborts when a reader breaks its promise.
void read(int reader, O_MemoryFile& file);
// What each reader's object writes when it holds something worth reading back: the seeds of the fuzzer.
std::vector<unsigned char> seed(int reader);

// The animator's reader, picked by its own byte after the character's other readers.
constexpr int kAnimatorSelector = 12;
void readAnimator(O_MemoryFile& file);
std::vector<unsigned char> animatorSeed();

// An arsenal over the sample weapons, for other fuzzers' objects that read one.
std::unique_ptr<X_WeaponArsenal> makeSampleArsenal();

} // namespace weaponchunks
