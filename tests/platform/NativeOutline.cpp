#include "tests/platform/NativeOutline.h"

#include <algorithm>

namespace rimtext::test {
namespace {

std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }
double Fixed(const std::vector<std::uint8_t>& b, std::size_t at) {
    const auto fract = U16(b, at);
    const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(U16(b, at + 2)));
    return value + fract / 65536.0;
}
FxPoint Point(const std::vector<std::uint8_t>& b, std::size_t at) { return {Fixed(b, at), Fixed(b, at + 4)}; }

}  // namespace

ParsedOutline ParseNativeOutline(const std::vector<std::uint8_t>& b) {
    ParsedOutline out;
    std::size_t pos = 0;
    while (pos < b.size()) {
        if (b.size() - pos < 16) {
            out.error = "truncated header at " + std::to_string(pos);
            return out;
        }
        const std::uint32_t cb = U32(b, pos);
        const std::uint32_t type = U32(b, pos + 4);
        if (type != 24) {
            out.error = "dwType " + std::to_string(type) + " at " + std::to_string(pos);
            return out;
        }
        if (cb < 16 || cb > b.size() - pos) {
            out.error = "cb " + std::to_string(cb) + " out of the buffer at " + std::to_string(pos);
            return out;
        }
        FxContour contour;
        contour.start = Point(b, pos + 8);
        std::size_t at = pos + 16;
        const std::size_t end = pos + cb;
        while (at < end) {
            if (end - at < 4) {
                out.error = "truncated record at " + std::to_string(at);
                return out;
            }
            FxRecord record;
            record.type = static_cast<int>(U16(b, at));
            const std::size_t count = U16(b, at + 2);
            if (record.type != 1 && record.type != 2) {
                out.error = "record type " + std::to_string(record.type) + " at " + std::to_string(at);
                return out;
            }
            if (count == 0 || end - at - 4 < 8 * count) {
                out.error = "cpfx " + std::to_string(count) + " does not fit the contour at " + std::to_string(at);
                return out;
            }
            for (std::size_t i = 0; i < count; ++i) record.points.push_back(Point(b, at + 4 + 8 * i));
            contour.records.push_back(std::move(record));
            at += 4 + 8 * count;
        }
        out.contours.push_back(std::move(contour));
        pos = end;
    }
    return out;
}

Box PointBox(const ParsedOutline& outline) {
    Box box;
    auto add = [&](const FxPoint& p) {
        box.xMin = std::min(box.xMin, p.x);
        box.xMax = std::max(box.xMax, p.x);
        box.yMin = std::min(box.yMin, p.y);
        box.yMax = std::max(box.yMax, p.y);
    };
    for (const auto& contour : outline.contours) {
        add(contour.start);
        for (const auto& record : contour.records)
            for (const auto& p : record.points) add(p);
    }
    return box;
}

}  // namespace rimtext::test
