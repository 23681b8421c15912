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

TEST(OLoadRollbackTest, aRestoreThatFailsNeverEscapesTheScopesEnd)
{
    EXPECT_NO_THROW({
        O_LoadRollback rollback([] { O_Exception::raise<T_LoadException>("the snapshot cannot be read"); });
    });
}
} // namespace
