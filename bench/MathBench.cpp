/*
 * Times four vector and matrix operations on floats: transforming points, composing transforms,
 * inverting one and measuring lengths. The two point benchmarks share one generated set of 1024
 * points and report items per second, while the two matrix ones work on a single matrix.
 */
#include "M_Math.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
using V = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;

std::vector<V> points(std::size_t n)
{
    std::vector<V> p;
    p.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float f = static_cast<float>(i);
        // Point 10 is about (1, -3, 7); point 0 is the origin, so one length is zero.
        p.emplace_back(f * 0.1f, f * -0.3f, f * 0.7f);
    }
    return p;
}

void transformPoints(benchmark::State& state)
{
    M3 r;
    r.setFromEulerAngles(0.3f, 0.4f, 0.5f, 0);
    const M43 t(r, V(1, 2, 3));
    std::vector<V> p = points(1024);
    for (auto _ : state) {
        for (V& v : p) {
            // Results overwrite their inputs, so each pass starts from the points the last one
            // moved.
            v = t.transformPoint(v);
        }
        benchmark::DoNotOptimize(p.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.size()));
}
BENCHMARK(transformPoints);

void composeTransforms(benchmark::State& state)
{
    M3 r;
    r.setFromEulerAngles(0.3f, 0.4f, 0.5f, 0);
    const M43 step(r, V(0.1f, 0.2f, 0.3f));
    M43 acc;
    for (auto _ : state) {
        // The product becomes the next left operand, which chains every iteration to the one
        // before.
        acc.multiply(acc, step);
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(composeTransforms);

void invertGeneral(benchmark::State& state)
{
    M3 r;
    r.setFromEulerAngles(0.3f, 0.4f, 0.5f, 0);
    M43 t(r, V(1, 2, 3));
    for (auto _ : state) {
        t.invert();
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(invertGeneral);

void fastLength(benchmark::State& state)
{
    const std::vector<V> p = points(1024);
    for (auto _ : state) {
        float sum = 0.0f;
        for (const V& v : p) {
            sum += v.length();
        }
        // Without a use of the sum the compiler could drop the whole loop.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.size()));
}
BENCHMARK(fastLength);
} // namespace
