/*
 * Checks the counters behind the global new and delete, the exception for a failed allocation, and
 * the labelled report that dump writes. The counters belong to the whole process, so the tests
 * compare differences or reset them first, and they skip themselves where allocationsAreCounted()
 * says no. The report tests allocate inside O_MemoryScope blocks, divert the verbose callback of
 * Sys to capture while dump runs, and then put the previous callback back. Vectors used along the
 * way reserve their room beforehand, so that their growth does not mix with what is measured.
 */
#include "O_Memory.h"

#include "tests/support/AllocationCounts.h"

#include "O_Exception.h"
#include "O_System.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

namespace {
// Keeps the optimiser from eliding a new-expression whose result is never used otherwise.
template <class T> T* escape(T* p)
{
    // The empty assembly takes the pointer as input and claims to touch memory, so the compiler
    // must assume the block is used.
    asm volatile("" : : "g"(p) : "memory");
    return p;
}

TEST(OMemoryTest, countersMoveWithEveryFormOfNewAndDelete)
{
    if (!allocationsAreCounted()) {
        GTEST_SKIP() << "allocation functions replaced by a sanitizer runtime";
    }
    const std::int64_t news = O_Memory::getNewCount();
    const std::int64_t deletes = O_Memory::getDeleteCount();

    int* one = escape(new int(5));
    int* many = escape(new int[16]);
    int* quiet = escape(new (std::nothrow) int(3));
    // An alignment of 64 is above the usual default for new, so this type goes through the
    // separate aligned forms of new and delete.
    struct alignas(64) Wide
    {
        char bytes[64];
    };
    Wide* wide = escape(new Wide);
    EXPECT_EQ(O_Memory::getNewCount() - news, 4);
    EXPECT_EQ(O_Memory::getDeleteCount() - deletes, 0);

    delete one;
    delete[] many;
    delete quiet;
    delete wide;
    int* none = nullptr;
    delete none; // releasing nothing is not counted
    EXPECT_EQ(O_Memory::getNewCount() - news, 4);
    EXPECT_EQ(O_Memory::getDeleteCount() - deletes, 4);
}

TEST(OMemoryTest, standardContainersBalanceTheCounters)
{
    if (!allocationsAreCounted()) {
        GTEST_SKIP() << "allocation functions replaced by a sanitizer runtime";
    }
    // New minus delete is the number of live blocks, which must be the same again once the vector
    // and its strings are gone.
    const std::int64_t live = O_Memory::getNewCount() - O_Memory::getDeleteCount();
    {
        std::vector<std::string> names;
        for (int i = 0; i < 100; ++i) {
            // Forty characters are too many for the in-place buffer of the common std::string
            // implementations, so each string needs a block of its own.
            names.push_back(std::string(40, char('a' + i % 26)));
        }
        EXPECT_GT(O_Memory::getNewCount() - O_Memory::getDeleteCount(), live);
    }
    EXPECT_EQ(O_Memory::getNewCount() - O_Memory::getDeleteCount(), live);
}

TEST(OMemoryTest, failedAllocationThrowsTheLibraryException)
{
    if (!allocationsAreCounted()) {
        GTEST_SKIP() << "allocation functions replaced by a sanitizer runtime";
    }
    // Read at run time: clang refuses an array size it can see is too large.
    volatile std::size_t huge = std::size_t(1) << 62;
    // With a 64-bit size_t, 2^62 bytes is more than can be allocated, yet small enough that new[]
    // does not reject the size itself, so the request reaches the allocation function.
    const std::size_t impossible = huge;
    try {
        std::unique_ptr<char[]> p(escape(new char[impossible]));
        FAIL() << "the allocation succeeded";
    } catch (O_MemoryException_Allocation* e) {
        EXPECT_STREQ(e->getErrorMessage(), "Out of system memory resources");
    }
    // The nothrow form reports the same failure with a null pointer instead of the exception.
    EXPECT_EQ(escape(new (std::nothrow) char[impossible]), nullptr);
}

TEST(OMemoryTest, aTestMayHaveOneAllocationFailAFewAllocationsOn)
{
    if (!allocationsAreCounted()) {
        GTEST_SKIP() << "allocation functions replaced by a sanitizer runtime";
    }
    // Lets one allocation through and fails the next. No other allocation may come between this
    // call and the two below, or it would use up the count.
    O_Memory::failAllocationAfter(1);
    std::unique_ptr<int> first(escape(new int(1)));
    try {
        std::unique_ptr<int> second(escape(new int(2)));
        FAIL() << "the second allocation succeeded";
    } catch (O_MemoryException_Allocation* e) {
        EXPECT_STREQ(e->getErrorMessage(), "Out of system memory resources");
    }
    std::unique_ptr<int> third(escape(new int(3)));
    EXPECT_EQ(*third, 3) << "only once";
    O_Memory::failAllocationAfter(-1);
}

// The callback receives only the text, so capture finds its vector through this pointer. It must
// point to a live vector before capture is installed.
std::vector<std::string>* g_captured = nullptr;
void capture(const char* text)
{
    g_captured->push_back(text);
}

TEST(OMemoryTest, aScopeKeepsItsLabelAfterTheCallersTextIsGone)
{
    if (!allocationsAreCounted()) {
        GTEST_SKIP() << "allocation functions replaced by a sanitizer runtime";
    }
    O_Memory::resetNewDeleteCounts();
    std::vector<int*> kept;
    // Reserved outside the scopes: if push_back had to grow the vector inside one, that block
    // would be counted under the label too.
    kept.reserve(4);
    {
        // A label in memory that goes away, as a plug-in's text does when the plug-in unloads.
        char label[] = "Test Transient";
        {
            O_MemoryScope scope(label);
            kept.push_back(escape(new int(1)));
        }
        // Overwrites the 14 characters but not the terminating zero, so a kept pointer would now
        // show a string of x instead of the label.
        std::memset(label, 'x', sizeof label - 1);
    }
    {
        // Same text at another address: the scope must be matched by its text, so that both
        // allocations add up under one label.
        O_MemoryScope again("Test Transient");
        kept.push_back(escape(new int(2)));
    }
    std::vector<std::string> lines;
    lines.reserve(64);
    g_captured = &lines;
    const O_System::VerboseCallback previous = Sys.setVerboseCallback(capture);
    O_Memory::dump(0, true, false);
    Sys.setVerboseCallback(previous);
    // The blocks are released only after the dump, so they are still live while it runs.
    for (int* p : kept) {
        delete p;
    }
    int found = 0;
    for (const std::string& line : lines) {
        if (line.find("Test Transient") != std::string::npos) {
            ++found;
            // The space before the 2 keeps a count such as 12 from matching.
            EXPECT_NE(line.find(" 2 allocations"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(found, 1) << "one slot, under the label as it was given";
}

// The memory the program keeps: the top of its heap, where its first large blocks come from, asks the system for
// huge pages (the "hg" flag of its mapping).
TEST(OMemoryTest, theHeapKeptForTheProgramAsksForHugePages)
{
    if (!allocationsAreCounted()) {
        GTEST_SKIP() << "allocation functions replaced by a sanitizer runtime";
    }
    if (access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) != 0) {
        GTEST_SKIP() << "the system has no huge pages";
    }
    O_Memory::keepFreedMemory();
    // sbrk(0) gives the end of the heap. Clearing the low 21 bits rounds it down to a 2 MiB
    // boundary, and the byte before that lies in the last whole 2 MiB block: an end of
    // 0x555555A34000 gives 0x5555559FFFFF.
    const std::uintptr_t top = (reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~std::uintptr_t(0x1FFFFF)) - 1;
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inMapping = false;
    std::string flags;
    while (std::getline(maps, line)) {
        std::uintptr_t first = 0, last = 0;
        char dash = 0;
        // Only a line that opens a mapping has the form first-last in hex. Others can match in
        // part: "AnonHugePages" yields A as a number and then n, so both the count of 3 and the
        // dash are checked.
        if (std::sscanf(line.c_str(), "%lx%c%lx", &first, &dash, &last) == 3 && dash == '-') {
            // The end address is exclusive. The state holds until the next mapping's first line,
            // so the VmFlags line found belongs to the mapping with the heap's top.
            inMapping = first <= top && top < last;
        } else if (inMapping && line.rfind("VmFlags:", 0) == 0) {
            flags = line;
        }
    }
    ASSERT_FALSE(flags.empty()) << "no mapping holds the heap's top";
    EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
}

TEST(OMemoryTest, dumpReportsScopeLabelsOneLinePerCall)
{
    if (!allocationsAreCounted()) {
        GTEST_SKIP() << "allocation functions replaced by a sanitizer runtime";
    }
    O_Memory::resetNewDeleteCounts();
    std::vector<int*> kept;
    kept.reserve(8); // no growth inside the scopes
    {
        O_MemoryScope outer("Test Outer");
        kept.push_back(escape(new int(1)));
        {
            // While the inner scope is open its label takes the allocations, and the outer one
            // resumes afterwards: 1 and 4 count for Test Outer, 2 and 3 for Test Inner.
            O_MemoryScope inner("Test Inner");
            kept.push_back(escape(new int(2)));
            kept.push_back(escape(new int(3)));
        }
        kept.push_back(escape(new int(4)));
    }
    std::vector<std::string> lines;
    lines.reserve(64);
    g_captured = &lines;
    const O_System::VerboseCallback previous = Sys.setVerboseCallback(capture);
    O_Memory::dump(0, true, false);
    Sys.setVerboseCallback(previous);
    for (int* p : kept) {
        delete p;
    }

    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("Memory:"), std::string::npos);
    // Returns the first line holding the label, or an empty string, in which the search for the
    // count then fails.
    auto countOf = [&](const std::string& label) -> std::string {
        for (const std::string& l : lines) {
            if (l.find(label) != std::string::npos) {
                return l;
            }
        }
        return {};
    };
    EXPECT_NE(countOf("Test Outer").find(" 2 allocations"), std::string::npos) << countOf("Test Outer");
    EXPECT_NE(countOf("Test Inner").find(" 2 allocations"), std::string::npos) << countOf("Test Inner");
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find('\n'), l.size() - 1) << "one line per callback call: " << l;
    }
}
} // namespace
