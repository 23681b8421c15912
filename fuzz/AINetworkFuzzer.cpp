// Feeds arbitrary bytes to the movement network reader: the docks sample level is loaded once and every input is
// read as its network file. A refused file throws the AI object's exception and leaves no node behind; nothing else
// may escape or corrupt memory.

#include "FuzzScratch.h"
#include "ai/navigation/X_GlobalAIObject.h"
#include "ai/network/X_MovementNode.h"
#include "tests/level/SampleLevelRunner.h"

#include "O_Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static leveltest::SampleLevelRunner runner(DF_CONTENT_DIR, "Docks");
    static X_GlobalAIObject ai;
    // Without AI the object takes the level and reads nothing: each input is then loaded as the network.
    ai.init(&runner.level(), nullptr, nullptr, 0.3f, 1.8f, 0.3f, false, false);
    const std::string file = FuzzScratch::write("docks.ai", data, size);
    try {
        if (ai.load(file)) {
            X_MovementNode::resolveAllLinks();
        }
    } catch (X_GlobalAIObjectException*) {
        if (X_MovementNode::getRegistrySize() != 0 || ai.getRoomNetworkCount() != 0) {
            std::fprintf(stderr, "fuzz_ai_network: a refused file left nodes behind\n");
            std::abort();
        }
    }
    ai.release();
    return 0;
}
