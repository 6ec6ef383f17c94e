// The crossing list of one glyph grows like any vector, not by the few
// entries of each contour: a glyph of thousands of contours would otherwise
// copy every entry once per contour. Counted in allocations, not time.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "hatch/Hatch.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

}  // namespace

// GCC takes the replacement's own free for a mismatch with operator new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The library's temporary buffers (stable_sort) take the nothrow form; it must
// come from the same malloc as the delete below, or a sanitizer sees a mismatch.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace rimtext {
namespace {

TEST(HatchGrowth, ManyContoursCostFewAllocations) {
    // 2,000 squares of side 0.5, each across one of the whole-number lines
    // of H = 8.6, P = 1.
    constexpr int kContours = 2000;
    const HatchGrid grid = MakeHatchGrid(8.6, 1.0);
    const GlyphPlacement placement{};
    const HatchSpan span{-10.0L, 1000.0L};
    std::vector<std::vector<TGlyphPoint>> squares;
    for (int n = 0; n < kContours; ++n) {
        const double x = 0.25 * (n % 1000), y = 2.75 + (n / 1000);
        squares.push_back({{x, y}, {x, y + 0.5}, {x + 0.125, y + 0.5}, {x + 0.125, y}});
    }
    HatchHits hits;
    CollectHatchHits(hits, grid, squares[0], placement, span);  // working space for one contour
    hits.Clear();
    allocations = 0;
    counting = true;
    for (const auto& square : squares) CollectHatchHits(hits, grid, square, placement, span);
    counting = false;
    EXPECT_EQ(hits.Entries().size(), 2u * kContours);
    EXPECT_LT(allocations.load(), 100) << "allocations for " << kContours << " contours";
}

}  // namespace
}  // namespace rimtext
