#include "winapp/ProgramPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rimtext {

namespace {

struct Point {
    double x = 0.0;
    double y = 0.0;
};

using Contour = std::vector<Point>;  // closed: the last point joins the first
using Shape = std::vector<Contour>;

constexpr int kCurveSteps = 24;

void CubicTo(Contour& contour, Point c1, Point c2, Point to) {
    const Point from = contour.back();
    for (int i = 1; i <= kCurveSteps; ++i) {
        const double t = static_cast<double>(i) / kCurveSteps;
        const double u = 1.0 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        contour.push_back({a * from.x + b * c1.x + c * c2.x + d * to.x, a * from.y + b * c1.y + c * c2.y + d * to.y});
    }
}

// The letter in picture coordinates (32 x 33, y down): the outer contour and
// the counter of the bowl, even-odd like a glyph's contours.
Shape LetterR() {
    Contour outer{{5, 4}, {18, 4}};
    CubicTo(outer, {24, 4}, {27.5, 7}, {27.5, 11});
    CubicTo(outer, {27.5, 14.8}, {25, 17.2}, {21.5, 18});
    for (Point p : {Point{28.5, 29}, Point{21.5, 29}, Point{15, 18.7}, Point{11, 18.7}, Point{11, 29}, Point{5, 29}})
        outer.push_back(p);

    Contour counter{{11, 8.5}, {17.5, 8.5}};
    CubicTo(counter, {20.2, 8.5}, {21.5, 9.7}, {21.5, 11.4});
    CubicTo(counter, {21.5, 13.1}, {20.2, 14.3}, {17.5, 14.3});
    counter.push_back({11, 14.3});
    return {outer, counter};
}

// The sheet of drawing paper: a rectangle with rounded corners.
Shape Sheet() {
    constexpr double x0 = 0.5, y0 = 0.5, x1 = kProgramPictureWidth - 0.5, y1 = kProgramPictureHeight - 0.5, r = 2.0;
    constexpr double kQuarter = 1.5707963267948966;
    Contour contour;
    const auto arc = [&](double cx, double cy, double start) {
        for (int i = 0; i <= 8; ++i) {
            const double angle = start + kQuarter * i / 8;
            contour.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
        }
    };
    arc(x1 - r, y0 + r, -kQuarter);
    arc(x1 - r, y1 - r, 0.0);
    arc(x0 + r, y1 - r, kQuarter);
    arc(x0 + r, y0 + r, 2 * kQuarter);
    return {contour};
}

struct Segment {
    Point a, b;
};

std::vector<Segment> SegmentsOf(const Shape& shape) {
    std::vector<Segment> segments;
    for (const Contour& contour : shape)
        for (std::size_t i = 0; i < contour.size(); ++i)
            segments.push_back({contour[i], contour[(i + 1) % contour.size()]});
    return segments;
}

double DistanceSquared(Point p, const Segment& s) {
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const double length = dx * dx + dy * dy;
    double t = length > 0 ? ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / length : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = s.a.x + t * dx - p.x, ey = s.a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

// The x of every crossing of the shape's edges with the line at y, sorted.
void Crossings(const Shape& shape, double y, std::vector<double>& xs) {
    xs.clear();
    for (const Contour& contour : shape)
        for (std::size_t i = 0; i < contour.size(); ++i) {
            const Point a = contour[i], b = contour[(i + 1) % contour.size()];
            if ((a.y <= y) != (b.y <= y)) xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
        }
    std::sort(xs.begin(), xs.end());
}

bool InsideEvenOdd(const std::vector<double>& xs, double x) {
    return (std::lower_bound(xs.begin(), xs.end(), x) - xs.begin()) % 2 == 1;
}

struct Colour {
    double r, g, b;
};

constexpr Colour Rgb(unsigned value) {
    return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

// One pixel's premultiplied colour as layers are painted over it.
struct Pixel {
    double r = 0, g = 0, b = 0, a = 0;
    void Over(Colour c, double coverage) {
        r = c.r * coverage + r * (1 - coverage);
        g = c.g * coverage + g * (1 - coverage);
        b = c.b * coverage + b * (1 - coverage);
        a = coverage + a * (1 - coverage);
    }
};

std::uint32_t Packed(const Pixel& p) {
    const auto channel = [](double v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    };
    return channel(p.a) << 24 | channel(p.r) << 16 | channel(p.g) << 8 | channel(p.b);
}

}  // namespace

PictureImage DrawProgramPicture(int width, int height) {
    PictureImage image;
    if (width <= 0 || height <= 0) return image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height, 0);

    const double scale = std::min(static_cast<double>(width) / kProgramPictureWidth,
                                  static_cast<double>(height) / kProgramPictureHeight);
    const double offsetX = (width - kProgramPictureWidth * scale) / 2;
    const double offsetY = (height - kProgramPictureHeight * scale) / 2;
    // Samples per pixel along each axis: enough for smooth edges at the
    // small sizes, fewer where a pixel is a small part of the picture.
    const int samples = std::clamp(static_cast<int>(std::lround(64.0 / std::max(width, height))), 3, 8);

    const Shape sheet = Sheet();
    const Shape letter = LetterR();
    const std::vector<Segment> sheetEdges = SegmentsOf(sheet);
    const std::vector<Segment> letterEdges = SegmentsOf(letter);
    constexpr double kSheetPen = 0.5, kHatchPen = 0.5, kOutlinePen = 0.6;  // half the pens' widths
    constexpr Colour kPaper = Rgb(0xfbfaf4), kPaperEdge = Rgb(0x6b7b8c), kHatch = Rgb(0xd04030),
                     kOutline = Rgb(0x103090);

    std::vector<double> sheetXs, letterXs;
    std::vector<const Segment*> nearSheet, nearLetter;
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            // The pixel's square in picture coordinates, for the edges that
            // may touch it.
            const double left = (px - offsetX) / scale, right = (px + 1 - offsetX) / scale;
            const double top = (py - offsetY) / scale, bottom = (py + 1 - offsetY) / scale;
            const auto near = [&](const std::vector<Segment>& edges, double pen, std::vector<const Segment*>& out) {
                out.clear();
                for (const Segment& s : edges)
                    if (std::max(s.a.x, s.b.x) + pen >= left && std::min(s.a.x, s.b.x) - pen <= right &&
                        std::max(s.a.y, s.b.y) + pen >= top && std::min(s.a.y, s.b.y) - pen <= bottom)
                        out.push_back(&s);
            };
            near(sheetEdges, kSheetPen, nearSheet);
            near(letterEdges, kOutlinePen, nearLetter);

            int paper = 0, paperEdge = 0, hatch = 0, outline = 0;
            for (int sy = 0; sy < samples; ++sy) {
                const double y = (py + (sy + 0.5) / samples - offsetY) / scale;
                Crossings(sheet, y, sheetXs);
                Crossings(letter, y, letterXs);
                // The nearest hatch line and whether this row lies on it.
                const double k = std::round((y - 5.5) / 2.5);
                const bool onHatchRow = k >= 0 && k <= 9 && std::abs(y - (5.5 + 2.5 * k)) <= kHatchPen;
                for (int sx = 0; sx < samples; ++sx) {
                    const Point p{(px + (sx + 0.5) / samples - offsetX) / scale, y};
                    paper += InsideEvenOdd(sheetXs, p.x);
                    const auto touches = [&](const std::vector<const Segment*>& edges, double pen) {
                        for (const Segment* s : edges)
                            if (DistanceSquared(p, *s) <= pen * pen) return true;
                        return false;
                    };
                    paperEdge += touches(nearSheet, kSheetPen);
                    hatch += onHatchRow && p.x >= 3.5 && p.x <= 29.5 && InsideEvenOdd(letterXs, p.x);
                    outline += touches(nearLetter, kOutlinePen);
                }
            }
            const double all = samples * samples;
            Pixel pixel;
            pixel.Over(kPaper, paper / all);
            pixel.Over(kPaperEdge, paperEdge / all);
            pixel.Over(kHatch, hatch / all);
            pixel.Over(kOutline, outline / all);
            image.pixels[static_cast<std::size_t>(py) * width + px] = Packed(pixel);
        }
    }
    return image;
}

namespace {

void Put16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// One icon image: a BITMAPINFOHEADER of the doubled height, the colour rows
// bottom up (straight alpha, as icons hold it), then the 1-bit mask.
std::string IconImage(int size) {
    const PictureImage picture = DrawProgramPicture(size, size);
    std::string out;
    const std::uint32_t maskRow = static_cast<std::uint32_t>((size + 31) / 32 * 4);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(size));
    Put32(out, static_cast<std::uint32_t>(size * 2));
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(size * size * 4) + maskRow * size);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) {
            const std::uint32_t p = picture.pixels[static_cast<std::size_t>(y) * size + x];
            const unsigned a = p >> 24;
            const auto straight = [a](unsigned c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
            out.push_back(static_cast<char>(straight(p & 0xFF)));
            out.push_back(static_cast<char>(straight((p >> 8) & 0xFF)));
            out.push_back(static_cast<char>(straight((p >> 16) & 0xFF)));
            out.push_back(static_cast<char>(a));
        }
    for (int y = size - 1; y >= 0; --y) {
        std::string row(maskRow, '\0');
        for (int x = 0; x < size; ++x)
            if ((picture.pixels[static_cast<std::size_t>(y) * size + x] >> 24) == 0)
                row[static_cast<std::size_t>(x / 8)] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        out += row;
    }
    return out;
}

}  // namespace

std::string ProgramIconFile(const std::vector<int>& sizes) {
    std::string head, images;
    Put16(head, 0);
    Put16(head, 1);  // an icon
    Put16(head, static_cast<unsigned>(sizes.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * sizes.size());
    for (int size : sizes) {
        const std::string image = IconImage(size);
        head.push_back(static_cast<char>(size >= 256 ? 0 : size));  // 0 stands for 256
        head.push_back(static_cast<char>(size >= 256 ? 0 : size));
        head.push_back(0);  // no palette
        head.push_back(0);
        Put16(head, 1);
        Put16(head, 32);
        Put32(head, static_cast<std::uint32_t>(image.size()));
        Put32(head, offset);
        offset += static_cast<std::uint32_t>(image.size());
        images += image;
    }
    return head + images;
}

}  // namespace rimtext
