#pragma once

// Where a value a test gave an object stands in what the object saved, found by its bytes: a test of a refused value
// learns the byte the refusal must name without spelling out the chunk's layout. The last place the bytes stand is
// taken, so the value must be one that nothing saved after it repeats.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace charactertest {

template <class T> unsigned savedByteOf(const std::vector<unsigned char>& saved, T value)
{
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    const auto at = std::find_end(saved.begin(), saved.end(), bytes, bytes + sizeof value);
    EXPECT_NE(at, saved.end()) << "the value was not saved";
    return static_cast<unsigned>(at - saved.begin());
}

} // namespace charactertest
