#include "convert/MtextConversion.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <span>
#include <vector>

#include "convert/CarriedGroups.h"
#include "convert/TextReading.h"
#include "dxf/DxfTags.h"
#include "hatch/Hatch.h"
#include "lettering/FieldParsing.h"

namespace rimtext {

namespace {

// Pairs of AcDbEntity that the lettering repeats, as for TEXT.
constexpr std::array<int, 14> kCarried{67, 410, 8, 6, 347, 62, 370, 48, 60, 420, 430, 440, 390, 284};

std::string_view Bytes(std::string_view text, std::size_t begin, std::size_t end) {
    return text.substr(begin, end - begin);
}

double Real(const DxfTag& tag) {
    const std::optional<double> value = DxfRealValue(tag.value);
    return value ? *value : std::nan("");
}

int Integer(const DxfTag& tag) {
    const std::optional<std::int64_t> value = DxfIntegerValue(tag.value);
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return -1;
    return static_cast<int>(*value);
}

// Points of the MTEXT's frame (x along its direction) into the world.
class FrameSink final : public LetteringSink {
public:
    FrameSink(LetteringSink& target, double originX, double originY, std::array<double, 2> xAxis,
              std::array<double, 2> yAxis)
        : target_(target), originX_(originX), originY_(originY), x_(xAxis), y_(yAxis) {}
    void MoveTo(double x, double y) { at_ = {x, y}; }
    void Polyline(std::span<const Point> vertices) override {
        points_.resize(vertices.size());
        for (std::size_t i = 0; i < vertices.size(); ++i) points_[i] = Place(vertices[i]);
        target_.Polyline(points_);
    }
    void Line(double x1, double y1, double x2, double y2) override {
        const Point a = Place({x1, y1});
        const Point b = Place({x2, y2});
        target_.Line(a.x, a.y, b.x, b.y);
    }

private:
    Point Place(const Point& p) const {
        const long double x = static_cast<long double>(at_.x) + p.x;
        const long double y = static_cast<long double>(at_.y) + p.y;
        return {static_cast<double>(originX_ + x * x_[0] + y * y_[0]),
                static_cast<double>(originY_ + x * x_[1] + y * y_[1])};
    }

    LetteringSink& target_;
    long double originX_;
    long double originY_;
    std::array<double, 2> x_;
    std::array<double, 2> y_;
    Point at_{0.0, 0.0};
    std::vector<Point> points_;
};

}  // namespace

MtextEntity ParseMtextEntity(std::string_view drawing, const DxfEntitySpan& span) {
    MtextEntity mtext;
    DxfTagReader reader(drawing);
    reader.Seek(span.begin, span.line);
    DxfTag tag;
    reader.Next(tag);  // 0 MTEXT
    CarriedGroups groups(drawing, span.end, mtext.carried);
    bool embedded = false;
    std::string_view subclass;
    std::string last;  // the 1 group, which follows the 3 groups
    std::array<double, 3> direction{0.0, 0.0, 0.0};
    bool directionGiven = false;
    DxfCarriedPairs& carried = mtext.carried;
    while (reader.Offset() < span.end && reader.Next(tag)) {
        if (groups.Take(tag)) continue;
        // R2018's column and field data follow as an embedded object.
        if (tag.code == 101) {
            embedded = true;
            mtext.columns = true;
        }
        if (embedded) continue;
        if (tag.code == 100) {
            subclass = TrimmedDxfValue(tag.value);
            continue;
        }
        if (tag.code == 330 && subclass.empty() && carried.owner.empty())
            carried.owner.assign(Bytes(drawing, tag.begin, tag.end));
        if (subclass != "AcDbMText") {
            if (std::find(kCarried.begin(), kCarried.end(), tag.code) != kCarried.end())
                carried.common.append(Bytes(drawing, tag.begin, tag.end));
            continue;
        }
        switch (tag.code) {
        case 1:
            last.assign(tag.value);
            break;
        case 3:
            mtext.content.append(tag.value);
            break;
        case 7:
            mtext.style = TrimmedDxfValue(tag.value);
            break;
        case 10:
        case 20:
        case 30:
            mtext.insertion[static_cast<std::size_t>(tag.code / 10 - 1)] = Real(tag);
            break;
        case 11:
        case 21:
        case 31:
            direction[static_cast<std::size_t>(tag.code / 10 - 1)] = Real(tag);
            directionGiven = true;
            break;
        case 40:
            mtext.height = Real(tag);
            break;
        case 41:
            mtext.width = Real(tag);
            break;
        case 44:
            mtext.lineFactor = Real(tag);
            break;
        case 50:
            mtext.rotationDegrees = Real(tag);
            break;
        case 71:
            mtext.attachment = Integer(tag);
            break;
        case 72:
            mtext.drawingDirection = Integer(tag);
            break;
        case 73:
            mtext.lineStyle = Integer(tag);
            break;
        case 75:
        case 76:
            if (Integer(tag) != 0) mtext.columns = true;
            break;
        case 90:
            mtext.background = Integer(tag);
            break;
        case 210:
        case 220:
        case 230:
            mtext.normal[static_cast<std::size_t>(tag.code / 10 - 21)] = Real(tag);
            break;
        default:
            break;
        }
    }
    mtext.content.append(last);
    if (directionGiven) mtext.direction = direction;
    return mtext;
}

std::optional<MtextKeptReason> MtextEntityKept(const MtextEntity& mtext) {
    if (mtext.columns) return MtextKeptReason::Columns;
    if (mtext.drawingDirection == 3) return MtextKeptReason::Vertical;
    if (mtext.background != 0) return MtextKeptReason::Background;
    return std::nullopt;
}

MtextValueProblem CheckMtextValues(const MtextEntity& mtext) {
    for (double v : mtext.normal)
        if (!std::isfinite(v)) return MtextValueProblem::BadValues;
    if (mtext.normal[0] != 0.0 || mtext.normal[1] != 0.0 || mtext.normal[2] == 0.0)
        return MtextValueProblem::NotInXyPlane;
    constexpr double kLargest = 1e12;
    for (double v : mtext.insertion)
        if (!std::isfinite(v) || std::fabs(v) > kLargest) return MtextValueProblem::BadValues;
    if (!std::isfinite(mtext.height) || !(mtext.height > 0.0) || mtext.height > kLargest)
        return MtextValueProblem::BadValues;
    if (!std::isfinite(mtext.width) || std::fabs(mtext.width) > kLargest) return MtextValueProblem::BadValues;
    if (!std::isfinite(mtext.rotationDegrees) || !std::isfinite(mtext.lineFactor) || !(mtext.lineFactor > 0.0) ||
        mtext.lineFactor > 1000.0)
        return MtextValueProblem::BadValues;
    if (mtext.attachment < 1 || mtext.attachment > 9) return MtextValueProblem::BadValues;
    // LibreCAD writes 0, which ezdxf and LibreCAD itself read as "at least".
    if (mtext.lineStyle < 0 || mtext.lineStyle > 2) return MtextValueProblem::BadValues;
    if (mtext.direction) {
        const auto& d = *mtext.direction;
        if (!std::isfinite(d[0]) || !std::isfinite(d[1]) || !std::isfinite(d[2])) return MtextValueProblem::BadValues;
    }
    return MtextValueProblem::None;
}

std::size_t LetterMtext(const MtextEntity& mtext, const MtextContentReading& contents, const MtextFaceOf& faceOf,
                        const LetteringValues& options, LetteringSink& sink) {
    constexpr char32_t kCapitalA = U'A';
    // Each format's face once; %%c is the face's diameter sign, or the
    // letter Ø where it has none, as for TEXT.
    MtextContentReading reading = contents;
    std::vector<std::vector<MtextFace>> faces(reading.paragraphs.size());
    for (std::size_t p = 0; p < reading.paragraphs.size(); ++p)
        for (MtextRun& run : reading.paragraphs[p].runs) {
            faces[p].push_back(faceOf(run.format));
            run.text = WithDiameterSignOfFace(std::move(run.text), faces[p].back().glyphs->HasCharacter(kDiameterSign));
        }
    const auto scaleOf = [](const MtextFormat& format, const MtextFace& face) {
        return format.height / face.capitalTop;
    };
    // The advance of a character as the lettering of TEXT takes it: a
    // glyph of no width moves the pen as far as "A".
    const auto widthOf = [](GlyphSource& glyphs, char32_t code) {
        const int width = glyphs.GetCharWidth(code);
        return width != 0 ? width : glyphs.GetCharWidth(kCapitalA);
    };
    const auto advance = [&](char32_t code, std::size_t paragraph, std::size_t run) {
        const MtextFormat& format = reading.paragraphs[paragraph].runs[run].format;
        const MtextFace& face = faces[paragraph][run];
        const double blank = code == kMtextNoBreakSpace ? widthOf(*face.glyphs, U' ') : widthOf(*face.glyphs, code);
        return blank * scaleOf(format, face) * format.widthFactor * format.tracking;
    };
    MtextBlockValues block;
    block.width = mtext.width;
    block.attachment = mtext.attachment;
    block.lineFactor = mtext.lineFactor;
    block.exactSpacing = mtext.lineStyle == 2;
    block.baseHeight = mtext.height;
    const std::vector<MtextGlyphPlace> places = LayOutMtext(reading, block, advance);

    // The frame: x along the direction (11) or the rotation (50) in the
    // plane, y a quarter turn on about the extrusion.
    const double sense = mtext.normal[2] > 0.0 ? 1.0 : -1.0;
    std::array<double, 2> xAxis{1.0, 0.0};
    const bool directionGiven = mtext.direction && (std::hypot((*mtext.direction)[0], (*mtext.direction)[1]) > 1e-12);
    if (directionGiven) {
        const double length = std::hypot((*mtext.direction)[0], (*mtext.direction)[1]);
        xAxis = {(*mtext.direction)[0] / length, (*mtext.direction)[1] / length};
    } else {
        constexpr long double kDegree = 0.017453292519943295L;
        const long double angle = static_cast<long double>(mtext.rotationDegrees) * kDegree;
        // The object's x axis of an extrusion (0,0,-1) is the world's -x.
        xAxis = {static_cast<double>(sense * std::cos(angle)), static_cast<double>(std::sin(angle))};
    }
    const std::array<double, 2> yAxis{-sense * xAxis[1], sense * xAxis[0]};
    FrameSink frame(sink, mtext.insertion[0], mtext.insertion[1], xAxis, yAxis);

    // The hatch lines of the whole MTEXT against the limit of one text, as
    // for TEXT: counted per character at its run's height, before any.
    const bool hatch = options.hatch || options.noOutline;
    if (hatch) {
        std::int64_t total = 0;
        for (const MtextGlyphPlace& place : places) {
            const MtextFormat& format = reading.paragraphs[place.paragraph].runs[place.run].format;
            total += HatchLineCount(CheckedHatchGrid(format.height, options.pitch));
            if (total > kMaxHatchLinesPerText) ThrowTooManyHatchLines(total);
        }
    }

    std::u16string one;
    for (const MtextGlyphPlace& place : places) {
        const MtextRun& run = reading.paragraphs[place.paragraph].runs[place.run];
        const MtextFace& face = faces[place.paragraph][place.run];
        const MtextFormat& format = run.format;
        one.clear();
        if (place.code > 0xFFFF) {
            one.push_back(static_cast<char16_t>(0xD800 + ((place.code - 0x10000) >> 10)));
            one.push_back(static_cast<char16_t>(0xDC00 + ((place.code - 0x10000) & 0x3FF)));
        } else {
            one.push_back(static_cast<char16_t>(place.code));
        }
        LetteringTarget target{.glyphs = *face.glyphs,
                               .sink = frame,
                               .hatch = hatch,
                               .noOutline = options.noOutline,
                               .hatchGrid = {},
                               .keepOverlaps = options.keepOverlaps,
                               .faceName = face.name,
                               .progress = {},
                               .icadProbe = nullptr};
        if (target.hatch) target.hatchGrid = CheckedHatchGrid(format.height, options.pitch);
        LetteringRun letteringRun;
        letteringRun.scale = scaleOf(format, face);
        letteringRun.widthFactor = format.widthFactor;
        letteringRun.oblique = ObliqueFactor(format.obliqueDegrees);
        letteringRun.subdivisions = options.subdivisions;
        letteringRun.scaleByCapitalA = false;
        frame.MoveTo(place.x, place.y);
        LayOutLettering(target, one, letteringRun);
    }
    return places.size();
}

}  // namespace rimtext
