/*
 * Reads hand-made curve blocks into T_Graph and checks what comes back out: interpolated samples,
 * integrals, random values, the written bytes and the exceptions for malformed input. The helpers
 * build a block in a memory file, hand its bytes to read() and turn a thrown exception into its
 * message. Samples are spread evenly over the times 0 to 1, so the expected numbers can be worked
 * out by hand from the sample count. The failure tests run read() on damaged headers and look for
 * fragments of the message.
 */
#include "curves/T_Graph.h"

#include "O_MemoryFile.h"
#include "O_Random.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {
// The block of a curve, written value by value: id, version, counts, samples sample-major.
std::vector<unsigned char> block(int channels, const std::vector<std::vector<float>>& samples, int id = 0x71,
                                 int version = 3, int sampleCount = -1)
{
    O_MemoryFile f;
    // A negative sampleCount writes the real number of samples; zero or more writes that number
    // instead, so the header can claim samples that do not follow.
    f << id << version << channels << (sampleCount >= 0 ? sampleCount : static_cast<int>(samples.size()));
    for (const std::vector<float>& sample : samples) {
        for (const float v : sample) {
            f << v;
        }
    }
    // The bytes are copied into the vector because the memory file ends with this function.
    return {f.getData(), f.getData() + f.getSize()};
}

// Two channels of two samples take 16 bytes after the header; dropping one leaves the 15 that the
// failure message must report.
std::vector<unsigned char> cutShort()
{
    std::vector<unsigned char> bytes = block(2, {{0, 1}, {2, 3}});
    bytes.pop_back();
    return bytes;
}

void readInto(T_Graph& graph, const std::vector<unsigned char>& bytes)
{
    O_MemoryFile f(bytes.data(), static_cast<unsigned>(bytes.size()));
    graph.read(f);
}

// Exceptions are thrown as pointers, so the catch takes O_Exception* and derived types with it;
// another kind passes through to the test framework. The message is returned for further checks,
// and is empty, with a failure recorded, if the action throws nothing.
std::string graphFailureOf(const std::function<void()>& action, const std::function<bool(O_Exception*)>& isExpected)
{
    try {
        action();
    } catch (O_Exception* e) {
        EXPECT_TRUE(isExpected(e)) << e->getErrorMessage();
        return e->getErrorMessage();
    }
    ADD_FAILURE() << "nothing was thrown";
    return {};
}

TEST(TGraphTest, twoSamplesInterpolateAndIntegrateExactly)
{
    T_Graph graph;
    readInto(graph, block(1, {{0.0f}, {10.0f}}));
    float v = 0.0f;
    graph.sample(0.25f, &v);
    EXPECT_FLOAT_EQ(v, 2.5f);
    graph.sample(1.0f, &v);
    EXPECT_FLOAT_EQ(v, 10.0f) << "time 1 gives the last sample";
    graph.sample(0.0f, &v);
    EXPECT_FLOAT_EQ(v, 0.0f);
    graph.integrate(0.0f, 1.0f, &v);
    EXPECT_FLOAT_EQ(v, 5.0f);
    // The curve is 10t, so the integral is 5 * (0.5625 - 0.0625) = 2.5.
    graph.integrate(0.25f, 0.75f, &v);
    EXPECT_FLOAT_EQ(v, 2.5f);
}

TEST(TGraphTest, channelsAreReadSampleMajorAndWrittenBackUnchanged)
{
    const std::vector<unsigned char> bytes = block(3, {{1, 2, 3}, {5, 6, 7}, {9, 10, 11}});
    T_Graph graph;
    readInto(graph, bytes);
    ASSERT_EQ(graph.getChannelCount(), 3);
    ASSERT_EQ(graph.getSampleCount(), 3);
    float v[3] = {};
    // Three samples make two segments of 0.5, so 0.75 lies half-way between the second and third
    // sample: (5 + 9) / 2 = 7 in the first channel.
    graph.sample(0.75f, v);
    EXPECT_FLOAT_EQ(v[0], 7.0f);
    EXPECT_FLOAT_EQ(v[1], 8.0f);
    EXPECT_FLOAT_EQ(v[2], 9.0f);
    // A file may give three channels where the reader wants one value; only the first is handed out.
    EXPECT_FLOAT_EQ(graph.firstValue(0.75f), 7.0f);

    O_MemoryFile out;
    graph.write(out);
    EXPECT_EQ(std::vector<unsigned char>(out.getData(), out.getData() + out.getSize()), bytes);
}

TEST(TGraphTest, integralsAcrossManySegmentsAddPartialEndsToWholeTrapezoids)
{
    std::vector<std::vector<float>> samples;
    // 101 samples make 100 segments of 0.01, so segment j runs from j * 0.01 to (j + 1) * 0.01.
    for (int i = 0; i <= 100; ++i) {
        samples.push_back({static_cast<float>(i * i) * 0.01f});
    }
    T_Graph graph;
    readInto(graph, block(1, samples));
    const auto at = [&](float t) {
        float v = 0.0f;
        graph.sample(t, &v);
        return v;
    };
    // From 0.125 (half-way through segment 12) to 0.305 (half-way through segment 30).
    const float a = 0.125f;
    const float b = 0.305f;
    double expected = (0.13 - a) * (at(a) + at(0.13f)) / 2 + (b - 0.30) * (at(0.30f) + at(b)) / 2;
    // Segments 13 to 29 lie wholly inside the range; 12 and 30 are the partial ends added above.
    for (int j = 13; j < 30; ++j) {
        expected += 0.01 * (samples[j][0] + samples[j + 1][0]) / 2;
    }
    float v = 0.0f;
    graph.integrate(a, b, &v);
    EXPECT_NEAR(v, expected, 1e-4);
}

TEST(TGraphTest, timesOutsideTheCurveTakeTheNearerEnd)
{
    T_Graph graph;
    readInto(graph, block(1, {{4.0f}, {8.0f}, {6.0f}}));
    float v = 0.0f;
    graph.sample(1.5f, &v);
    EXPECT_FLOAT_EQ(v, 6.0f);
    graph.sample(-3.0f, &v);
    EXPECT_FLOAT_EQ(v, 4.0f);
    // NaN compares false with everything, so it needs its own expectation: it counts as the start
    // of the curve.
    graph.sample(std::numeric_limits<float>::quiet_NaN(), &v);
    EXPECT_FLOAT_EQ(v, 4.0f);
}

TEST(TGraphTest, randomValuesLieBetweenTheFirstTwoChannels)
{
    T_Graph graph;
    // Both samples are equal, so each channel is constant and the bounds hold at any time. Over
    // half the curve they halve as well, to 0.5 and 1.5.
    readInto(graph, block(2, {{1.0f, 3.0f}, {1.0f, 3.0f}}));
    O_Random::seed(7);
    for (int i = 0; i < 50; ++i) {
        const float v = graph.randomSample(0.5f);
        EXPECT_GE(v, 1.0f);
        EXPECT_LE(v, 3.0f);
    }
    const float integral = graph.randomIntegral(0.0f, 0.5f);
    EXPECT_GE(integral, 0.5f);
    EXPECT_LE(integral, 1.5f);
}

TEST(TGraphTest, brokenBlocksThrowAndLeaveNoSamples)
{
    // The version exception must not pass for a format one, so the type is checked as well as the
    // text.
    const auto isFormat = [](O_Exception* e) { return dynamic_cast<T_GraphFileFormatException*>(e) != nullptr; };
    struct Row
    {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* fragment;
    };
    const Row kRows[] = {
        {"another identifier", block(1, {{0}, {1}}, 0x70), "T_Graph: Invalid File Structure in T_Graph\nin "},
        {"no channel", block(0, {{}, {}}), "0 channels of 2 samples"},
        {"four channels", block(4, {{0, 0, 0, 0}, {1, 1, 1, 1}}), "4 channels of 2 samples"},
        {"one sample", block(1, {{0}}), "1 channels of 1 samples"},
        {"more samples than bytes", block(1, {{0}, {1}}, 0x71, 3, 100000000), "1 channels of 100000000 samples"},
        {"cut short", cutShort(), "2 channels of 2 samples at byte 16 (1 to 3 channels, at least 2 samples, 15 bytes"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        T_Graph graph;
        // The graph is filled first, so that hasSamples() turning false shows that a failed read
        // drops the old curve too.
        readInto(graph, block(1, {{5}, {6}}));
        const std::string text = graphFailureOf([&] { readInto(graph, row.bytes); }, isFormat);
        EXPECT_NE(text.find(row.fragment), std::string::npos) << text;
        EXPECT_FALSE(graph.hasSamples());
    }

    T_Graph graph;
    const std::string text = graphFailureOf(
        [&] {
            readInto(graph, block(1, {{0}, {1}}, 0x71, 2));
        },
        [](O_Exception* e) { return dynamic_cast<T_GraphFileVersionException*>(e); });
    EXPECT_NE(text.find("T_Graph: Invalid File Version in T_Graph\nCurrent:        2  Expected:        3\nin "),
              std::string::npos)
        << text;
}

TEST(TGraphTest, brokenBlocksNameTheirFileEscaped)
{
    struct Row
    {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const Row kRows[] = {
        {"another identifier", block(1, {{0}, {1}}, 0x70)},
        {"another version", block(1, {{0}, {1}}, 0x71, 2)},
        {"no channel", block(0, {{}, {}})},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        O_MemoryFile f(row.bytes.data(), static_cast<unsigned>(row.bytes.size()));
        // The name holds a raw escape byte; the message must spell it as four printable
        // characters, or printing it could drive a terminal.
        f.setFilename("Bad\x1b[2J.kf");
        T_Graph graph;
        const std::string text = graphFailureOf([&] { graph.read(f); }, [](O_Exception*) { return true; });
        EXPECT_NE(text.find("Bad\\x1b[2J.kf"), std::string::npos) << text;
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    }
}
} // namespace
