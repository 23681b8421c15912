#include "O_LoadRollback.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class T_LoadException final : public O_Exception
{
};

// An object that reads its values in place, one after another: a load that breaks half-way leaves it half-read.
struct Counters
{
    std::vector<int> values{1, 2, 3};

    void save(O_MemoryFile& file) const
    {
        file << static_cast<int>(values.size());
        for (const int v : values) {
            file << v;
        }
    }
    void load(O_MemoryFile& file)
    {
        int count = 0;
        file >> count;
        values.clear();
        for (int i = 0; i < count; ++i) {
            int v = 0;
            file >> v;
            if (v < 0) {
                O_Exception::raise<T_LoadException>("value %d at %d refused", v, i);
            }
            values.push_back(v);
        }
    }
    // As a reader of a save game does it: the snapshot taken, the file read in place, committed at the end.
    void guardedLoad(O_MemoryFile& file)
    {
        O_LoadRollback rollback([this](O_MemoryFile& f) { save(f); }, [this](O_MemoryFile& f) { load(f); });
        load(file);
        rollback.commit();
    }
};

TEST(OLoadRollbackTest, aLoadRefusedHalfWayLeavesTheObjectAsItWasAndOneThatCommitsKeepsWhatItRead)
{
    struct Row
    {
        const char* name;
        int count; // the values the file announces
        std::vector<int> values;
        std::vector<int> after;
    };
    const Row rows[] = {
        {"refused after two values were read", 4, {7, 8, -1, 9}, {1, 2, 3}},
        {"cut short after one value", 5, {7}, {1, 2, 3}},
        {"read whole", 2, {7, 8}, {7, 8}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        O_MemoryFile file;
        file << row.count;
        for (const int v : row.values) {
            file << v;
        }
        file.seek(0, O_MemoryFile::kSeekBegin);
        Counters counters;
        try {
            counters.guardedLoad(file);
        } catch (O_Exception*) {
        }
        EXPECT_EQ(counters.values, row.after);
    }
}

TEST(OLoadRollbackTest, putBackInAHandlerTheRefusalKeepsItsTextThoughTheRestoreRaisedTheSameClass)
{
    int restores = 0;
    try {
        O_LoadRollback rollback([&restores] {
            ++restores;
            try {
                O_Exception::raise<T_LoadException>("raised and caught while putting back");
            } catch (O_Exception*) {
            }
        });
        try {
            O_Exception::raise<T_LoadException>("slot1.sav: value at byte 12 refused");
        } catch (O_Exception*) {
            rollback.restore();
            throw;
        }
    } catch (O_Exception* e) {
        EXPECT_STREQ(e->getErrorMessage(), "slot1.sav: value at byte 12 refused");
    }
    EXPECT_EQ(restores, 1) << "put back once, not again when the scope ends";
}

// The snapshot itself refused when read back (what the object wrote of itself holds what its reader refuses): the
// refusal being handled goes on with its text and cause, never the read-back's, which would name a nameless memory
// file and a byte of the snapshot; restore says the object was not put back.
TEST(OLoadRollbackTest, aSnapshotThatCannotBeReadBackLeavesTheRefusalItsTextAndCause)
{
    Counters counters;
    counters.values = {1, -2}; // a value the object's own reader refuses
    O_MemoryFile file;
    file << 2 << 7 << -5;
    file.seek(0, O_MemoryFile::kSeekBegin);
    bool restored = true;
    try {
        O_LoadRollback rollback([&counters](O_MemoryFile& f) { counters.save(f); },
                                [&counters](O_MemoryFile& f) { counters.load(f); });
        try {
            try {
                counters.load(file);
            } catch (O_Exception* inner) {
                O_Exception::raiseWrapping<T_LoadException>(*inner, "slot1.sav: counters at byte 0 cannot be read: %s",
                                                            inner->getErrorMessage());
            }
        } catch (O_Exception*) {
            restored = rollback.restore();
            throw;
        }
    } catch (O_Exception* e) {
        EXPECT_STREQ(e->getErrorMessage(), "slot1.sav: counters at byte 0 cannot be read: value -5 at 1 refused");
        EXPECT_STREQ(e->getCause(), "value -5 at 1 refused");
    }
    EXPECT_FALSE(restored);
}

TEST(OLoadRollbackTest, aRestoreThatFailsNeverEscapesTheScopesEnd)
{
    EXPECT_NO_THROW({
        O_LoadRollback rollback([] { O_Exception::raise<T_LoadException>("the snapshot cannot be read"); });
    });
}
} // namespace
