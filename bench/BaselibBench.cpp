/*
 * Times the chunked memory file and the script reader, each in two benchmarks. writeRecord and
 * readRecord mirror one layout, so a field added to one must be added to the other at the same
 * place. The read benchmark fills its file once before timing, while the write benchmark builds a
 * new file in each iteration. Both script benchmarks read the same generated text, and the second
 * also parses every block, so the difference between them is the cost of parsing.
 */
#include "O_MemoryFile.h"
#include "O_Script.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {
// One record of a level-like file: a chunk with ints, floats, a bool, a name, a list of names and a transform.
void writeRecord(O_MemoryFile& f, int i)
{
    f.createChunk(0x10005, 1);
    // The unsigned char keeps the low eight bits of i, so record 300 stores 44.
    f << i << static_cast<unsigned>(i * 3) << static_cast<float>(i) * 0.5f << (i % 2 == 0)
      << static_cast<unsigned char>(i);
    f << std::os("Room_") + std::to_string(i);
    f << std::ov<std::os>{"guard", "sniper", "crate"};
    f << M_Vector3Template<float>(1, 2, 3) << M_Matrix4x3Template<float>();
    // Created while the outer chunk is still open, so it nests inside it; the two closes below end
    // the inner one first.
    f.createChunk(0x10006, 0);
    for (int k = 0; k < 8; ++k) {
        f << static_cast<float>(k);
    }
    f.closeChunk();
    f.closeChunk();
}

// Reads with the types and order of writeRecord: record 3 gives 3, 9, 1.5, false, 3 and "Room_3".
// x is then reused for the eight inner floats.
void readRecord(O_MemoryFile& f)
{
    int i;
    unsigned u;
    float x;
    bool b;
    unsigned char c;
    std::os name;
    std::ov<std::os> names;
    M_Vector3Template<float> v;
    M_Matrix4x3Template<float> m;
    f.openChunk(0x10005);
    f >> i >> u >> x >> b >> c >> name >> names >> v >> m;
    f.openChunk(0x10006);
    for (int k = 0; k < 8; ++k) {
        f >> x;
    }
    // One skip for each open chunk, the inner first, which leaves the position at the next record
    // for the caller's peek.
    f.skipChunk();
    f.skipChunk();
    benchmark::DoNotOptimize(m);
}

void readMemoryFile1MB(benchmark::State& state)
{
    O_MemoryFile f(1 << 20);
    int records = 0;
    // The last record may run past 1 MiB, so the throughput below uses the real size.
    while (f.getSize() < (1u << 20)) {
        writeRecord(f, records++);
    }
    for (auto _ : state) {
        f.seek(0, O_MemoryFile::kSeekBegin);
        for (O_MemoryFile::Chunk c = f.peekChunk(); c.isValid(); c = f.peekChunk()) {
            readRecord(f);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.getSize()));
    state.counters["records"] = records;
}
BENCHMARK(readMemoryFile1MB)->Unit(benchmark::kMillisecond);

void writeMemoryFile1MB(benchmark::State& state)
{
    for (auto _ : state) {
        O_MemoryFile f(8192);
        for (int i = 0; f.getSize() < (1u << 20); ++i) {
            writeRecord(f, i);
        }
        benchmark::DoNotOptimize(f.getData());
    }
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(writeMemoryFile1MB)->Unit(benchmark::kMillisecond);

// 5,000 blocks of the shape of the shared database's entries: five keys and one sub-block each.
std::string scriptOf5000Blocks()
{
    std::string text = "# generated\n";
    for (int i = 0; i < 5000; ++i) {
        const std::string n = std::to_string(i);
        text += "[Item" + n + "]\n{\n    index = " + n + "\n    scale = 1.25\n    color = 0xFF00FF" +
                "\n    offset = (0, 1.5, -2)\n    name = \"Item number " + n + "\"\n    [LOD]\n    {\n" +
                "        distance = 10\n    }\n}\n";
    }
    return text;
}

void readScript5000Blocks(benchmark::State& state)
{
    const std::string text = scriptOf5000Blocks();
    for (auto _ : state) {
        O_Script s("bench.txt", text);
        benchmark::DoNotOptimize(s.count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(readScript5000Blocks)->Unit(benchmark::kMillisecond);

void readAndParseScript5000Blocks(benchmark::State& state)
{
    const std::string text = scriptOf5000Blocks();
    int index;
    unsigned color;
    float scale;
    float offset[3];
    char name[64];
    // Each row ties a key to a local above. The 64 must stay equal to the size of name, and the
    // empty row ends the table.
    const O_Script::Variables vars[] = {
        {"index", &index, nullptr, O_Script::t_int},     {"scale", &scale, nullptr, O_Script::t_float},
        {"color", &color, nullptr, O_Script::t_hex},     {"offset", offset, nullptr, O_Script::t_float3},
        {"name", name, nullptr, O_Script::t_string, 64}, {},
    };
    const O_Script::Blocks blocks[] = {{"LOD", 1, 1}, {}};
    for (auto _ : state) {
        O_Script s("bench.txt", text);
        for (int i = 0, n = s.count(); i < n; ++i) {
            // Scoped to one pass, so block i is let go before the next is locked.
            O_ScriptLock lock(s, i);
            s.blockCheck(blocks, false);
            s.parse(vars, true);
        }
        // Every block overwrites the same locals, so this is the last block's index, 4999.
        benchmark::DoNotOptimize(index);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(readAndParseScript5000Blocks)->Unit(benchmark::kMillisecond);
} // namespace
