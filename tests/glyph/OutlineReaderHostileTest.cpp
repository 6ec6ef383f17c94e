// The walk over truncated, corrupted and random buffers. This executable
// builds the reader with AddressSanitizer and UndefinedBehaviorSanitizer:
// any read past a buffer or any undefined operation aborts the test.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "glyph/OutlineReader.h"
#include "fixtures/OutlineBuilder.h"

namespace rimtext {
namespace {

using test::OutlineBuilder;
using test::Points;

// The largest list the rules allow: 1107 after the longest spline row, plus
// two from the closing rule.
constexpr int kMaxContourCount = 1109;

// A heap block of exactly the buffer's size, placed `shift` bytes into its
// allocation, so the sanitizer sees the first byte past the end and reads
// are unaligned when shift is odd.
class ExactBuffer {
public:
    ExactBuffer(const std::vector<std::uint8_t>& bytes, std::size_t shift = 0)
        : storage_(new std::uint8_t[bytes.size() + shift]), shift_(shift), size_(bytes.size()) {
        if (!bytes.empty()) std::memcpy(storage_.get() + shift, bytes.data(), bytes.size());
    }
    std::span<const std::uint8_t> Span() const { return {storage_.get() + shift_, size_}; }

private:
    std::unique_ptr<std::uint8_t[]> storage_;
    std::size_t shift_;
    std::size_t size_;
};

// Walks the buffer, checks every contour against what the rules allow and
// returns the number of contours.
int CheckedWalk(const std::vector<std::uint8_t>& bytes, int subdivisions, std::size_t shift = 0) {
    const ExactBuffer buffer(bytes, shift);
    int contours = 0;
    WalkOutline(buffer.Span(), subdivisions, [&](const ContourPoints& contour) {
        ++contours;
        EXPECT_GE(contour.count, 1);
        EXPECT_LE(contour.count, kMaxContourCount);
        for (int i = 0; i < contour.count; ++i) {
            const TGlyphPoint& p = contour.points[static_cast<std::size_t>(i)];
            // Samples stay within their control points, all FIXED values.
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            EXPECT_LE(std::fabs(p.x), 32768.0);
            EXPECT_LE(std::fabs(p.y), 32768.0);
        }
    });
    // Every contour moves the walk on by a header at least.
    EXPECT_LE(static_cast<std::size_t>(contours), bytes.size() / kPolygonHeaderSize);
    return contours;
}

std::vector<std::uint8_t> ValidGlyph() {
    Points fifteen;
    for (int k = 1; k <= 15; ++k) fifteen.push_back({k * 3.5, (k % 4) * -2.25});
    return OutlineBuilder()
        .Contour({0, 0})
        .Line({{100, 0}, {100, 50.5}})
        .QSpline({{80, 80}, {50, 90}, {20, 80}})
        .Line({{0, 50}})
        .Contour({20, 20})
        .QSpline({{30, 40}, {40, 20}, {45, 10}, {50, 5}, {55, 2}, {60, 1}, {65, 0.5}})
        .QSpline(fifteen)
        .Contour({-32768, 32767.5})
        .Line({{32767 + 65535.0 / 65536, -32768}})
        .QSpline({{0, 0}})
        .Bytes();
}

TEST(HostileOutline, EveryPrefixOfAValidGlyphGivesNoMoreContoursThanTheWhole) {
    const auto glyph = ValidGlyph();
    for (int subdivisions : {0, 1, 5, 10}) {
        ASSERT_EQ(CheckedWalk(glyph, subdivisions), 3);
        int previous = 0;
        for (std::size_t length = 0; length <= glyph.size(); ++length) {
            const std::vector<std::uint8_t> prefix(glyph.begin(), glyph.begin() + length);
            const int contours = CheckedWalk(prefix, subdivisions, length % 4);
            EXPECT_GE(contours, previous) << "length " << length;
            EXPECT_LE(contours, 3) << "length " << length;
            previous = contours;
        }
    }
}

TEST(HostileOutline, WalkFromEveryOffsetOfAValidGlyph) {
    const auto glyph = ValidGlyph();
    for (std::size_t offset = 0; offset < glyph.size(); ++offset) {
        const std::vector<std::uint8_t> tail(glyph.begin() + offset, glyph.end());
        CheckedWalk(tail, 5, offset % 8);
    }
}

TEST(HostileOutline, RandomBytes) {
    std::mt19937 random(20261215u);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> bytes(random() % 600);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        // Make most buffers pass the first header test so the records are read.
        if (bytes.size() >= 8 && round % 4 != 0) {
            bytes[4] = 24;
            bytes[5] = bytes[6] = bytes[7] = 0;
        }
        CheckedWalk(bytes, static_cast<int>(random() % 12) - 1, round % 3);
    }
}

// Buffers that keep the record structure but lie in their fields.
std::vector<std::uint8_t> MutatedGlyph(std::mt19937& random) {
    static constexpr std::uint32_t kSizes[] = {0,  1,  4,          15,          16,          17,         19,
                                               20, 28, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu};
    static constexpr std::uint16_t kTypes[] = {1, 2, 1, 2, 1, 2, 3, 0, 0xFFFF};
    OutlineBuilder builder;
    const int contours = static_cast<int>(random() % 4) + 1;
    for (int c = 0; c < contours; ++c) {
        std::optional<std::uint32_t> cb;
        if (random() % 3 == 0) cb = kSizes[random() % std::size(kSizes)];
        const std::uint32_t type = random() % 10 == 0 ? static_cast<std::uint32_t>(random()) : kTtPolygonType;
        auto coordinate = [&] { return static_cast<double>(static_cast<std::int32_t>(random())) / 65536.0; };
        builder.Contour({coordinate(), coordinate()}, cb, type);
        const int records = static_cast<int>(random() % 6);
        for (int r = 0; r < records; ++r) {
            const std::uint16_t recordType = kTypes[random() % std::size(kTypes)];
            const int points = static_cast<int>(random() % 24);
            Points list;
            for (int k = 0; k < points; ++k) list.push_back({coordinate(), coordinate()});
            if (random() % 8 == 0) {
                // A point count that does not match what follows.
                const std::uint16_t cpfx = random() % 2 == 0 ? 0xFFFF : static_cast<std::uint16_t>(random() % 64);
                builder.RecordHeader(recordType, cpfx).PointsOnly(list);
            } else {
                builder.Record(recordType, list);
            }
        }
    }
    auto bytes = builder.Bytes();
    if (random() % 2 == 0 && !bytes.empty()) bytes.resize(random() % bytes.size());
    return bytes;
}

TEST(HostileOutline, MutatedGlyphs) {
    std::mt19937 random(1201u);
    for (int round = 0; round < 3000; ++round) {
        const auto bytes = MutatedGlyph(random);
        CheckedWalk(bytes, static_cast<int>(random() % 12) - 1, round % 2);
    }
}

TEST(HostileOutline, LyingContourSizes) {
    for (std::uint32_t cb : {0u, 1u, 15u, 16u, 17u, 20u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        const auto bytes = OutlineBuilder()
                               .Contour({1, 1}, cb)
                               .Line({{2, 2}, {3, 3}})
                               .QSpline({{4, 4}, {5, 5}})
                               .Contour({9, 9})
                               .Line({{8, 8}})
                               .Bytes();
        const int contours = CheckedWalk(bytes, 5);
        EXPECT_GE(contours, 1) << "cb " << cb;
    }
}

TEST(HostileOutline, PointCountBeyondTheBuffer) {
    for (std::uint16_t type : {kTtPrimLine, kTtPrimQSpline}) {
        const auto bytes =
            OutlineBuilder().Contour({1, 1}).RecordHeader(type, 0xFFFF).PointsOnly({{2, 2}, {3, 3}}).Bytes();
        EXPECT_EQ(CheckedWalk(bytes, 5), 1);
        const auto huge = OutlineBuilder().Contour({1, 1}, 0xFFFFFFFFu).RecordHeader(type, 0xFFFF).Bytes();
        EXPECT_EQ(CheckedWalk(huge, 5), 1);
    }
}

TEST(HostileOutline, FullRecordsOfSixtyFiveThousandPoints) {
    Points many;
    for (int k = 0; k < 0xFFFF; ++k) many.push_back({static_cast<double>(k % 256), static_cast<double>(k / 256)});
    const auto lines = OutlineBuilder().Contour({-1, -1}).Line(many).Contour({0, 0}).Bytes();
    EXPECT_EQ(CheckedWalk(lines, 5), 1);  // cut short at the reading limit
    const auto splines = OutlineBuilder().Contour({-1, -1}).QSpline(many).Contour({0, 0}).Bytes();
    EXPECT_EQ(CheckedWalk(splines, 5), 2);  // 20 gathered points: no row
}

TEST(HostileOutline, ManyHeaderOnlyContoursAreEachReadOnce) {
    OutlineBuilder builder;
    for (int c = 0; c < 10000; ++c) builder.Contour({static_cast<double>(c % 1000), 0}, c % 2 == 0 ? 0u : 16u);
    EXPECT_EQ(CheckedWalk(builder.Bytes(), 5), 10000);
}

TEST(HostileOutline, HugeSubdivisionCountStaysBounded) {
    Points fourteen;
    for (int k = 1; k <= 14; ++k) fourteen.push_back({k * 7.0, (k % 3) * 11.0});
    OutlineBuilder builder;
    builder.Contour({0, 0}).QSpline(fourteen);
    // Degenerate records: every sample is the same point.
    builder.Contour({5, 5});
    for (int r = 0; r < 10; ++r) builder.QSpline({{5, 5}, {5, 5}, {5, 5}, {5, 5}});
    EXPECT_EQ(CheckedWalk(builder.Bytes(), 1000000), 2);
}

// The FIXED of d is the low 32 bits of d * 65536 truncated; worked out here
// in 128-bit integers, which hold every scaled double below 2^126 (above it
// the value is a multiple of 2^74, so its low 32 bits are zero).
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

std::uint32_t LowBitsOfScaled(double d) {
    const double scaled = std::trunc(d * 65536.0);
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 0x1p126) return 0;
    return static_cast<std::uint32_t>(static_cast<UInt128>(static_cast<Int128>(scaled)));
}

std::uint32_t Bits(FIXED f) { return static_cast<std::uint32_t>(static_cast<std::uint16_t>(f.value)) << 16 | f.fract; }

TEST(HostileOutline, DoubleToFixedOfAnyDouble) {
    std::mt19937_64 random(65536u);
    for (int round = 0; round < 100000; ++round) {
        const std::uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // NaN, infinities and huge values included.
        ASSERT_EQ(Bits(DoubleToFixed(d)), LowBitsOfScaled(d)) << std::hexfloat << d;
    }
    struct Case {
        double d;
        std::uint32_t bits;
    };
    for (const Case& c :
         {Case{1.5, 0x00018000u}, Case{-1.5, 0xFFFE8000u}, Case{-0.00001, 0u}, Case{32768.0 - 1.0 / 65536, 0x7FFFFFFFu},
          Case{-32768.0, 0x80000000u}, Case{65536.0 + 2.25, 0x00024000u}, Case{std::nan(""), 0u},
          Case{-std::numeric_limits<double>::infinity(), 0u}, Case{1e19, LowBitsOfScaled(1e19)},
          Case{-1e19, LowBitsOfScaled(-1e19)}, Case{4294967295.99 / 65536.0, 0xFFFFFFFFu}})
        EXPECT_EQ(Bits(DoubleToFixed(c.d)), c.bits) << std::hexfloat << c.d;
    // Any value a glyph point can hold comes back whole.
    for (const double d : {0.0, 1.0 / 65536, -1.0 / 65536, 123.456787109375, -32768.0, 32767.5})
        EXPECT_EQ(PointFxToXY(POINTFX{DoubleToFixed(d), DoubleToFixed(-d)}).x, d);
}

}  // namespace
}  // namespace rimtext
