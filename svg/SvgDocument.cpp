#include "svg/SvgDocument.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/RealFormat.h"

namespace rimtext {

namespace {

// The body goes on in pieces of this size, to the held list or the
// scratch file (the DXF document's buffer size).
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

}  // namespace

std::size_t FormatSvgReal(double value, char* out) {
    static_assert(kSvgRealCapacity >= kSixDecimalsCapacity);
    std::size_t length = FormatSixDecimals(value, out);
    while (out[length - 1] == '0') --length;
    if (out[length - 1] == '.') --length;
    if (length == 2 && out[0] == '-' && out[1] == '0') {
        out[0] = '0';
        length = 1;
    }
    return length;
}

std::string FormatSvgReal(double value) {
    char buffer[kSvgRealCapacity];
    return std::string(buffer, FormatSvgReal(value, buffer));
}

std::string XmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

SvgDocument::SvgDocument(DocumentOutput& output, std::string layer, ScratchFileOpener openScratch,
                         std::size_t heldBytes)
    : output_(output), layer_(std::move(layer)), openScratch_(std::move(openScratch)), heldLimit_(heldBytes) {
    pending_.reserve(kPieceBytes + 256);
}

SvgDocument::~SvgDocument() = default;

void SvgDocument::Open(Element element) {
    if (open_ == element) return;
    Close();
    Put(element == Element::Outline ? "<path d=\"" : "<path class=\"hatch\" d=\"");
    open_ = element;
    firstInElement_ = true;
}

void SvgDocument::Close() {
    if (open_ == Element::None) return;
    Put("\"/>\n");
    open_ = Element::None;
    if (pending_.size() >= kPieceBytes) HandOnPending();
}

void SvgDocument::PutPoint(char command, double x, double y) {
    char text[2 * kSvgRealCapacity + 2];
    char* p = text;
    *p++ = command;
    p += FormatSvgReal(x, p);
    *p++ = ' ';
    p += FormatSvgReal(-y, p);
    pending_.append(text, static_cast<std::size_t>(p - text));
    if (empty_) {
        minX_ = maxX_ = x;
        minY_ = maxY_ = y;
        empty_ = false;
    } else {
        minX_ = std::min(minX_, x);
        maxX_ = std::max(maxX_, x);
        minY_ = std::min(minY_, y);
        maxY_ = std::max(maxY_, y);
    }
}

void SvgDocument::Polyline(std::span<const Point> vertices) {
    if (vertices.empty()) return;
    Open(Element::Outline);
    if (!firstInElement_) Put(" ");
    firstInElement_ = false;
    char command = 'M';
    for (const Point& vertex : vertices) {
        PutPoint(command, vertex.x, vertex.y);
        command = 'L';
    }
    Put("Z");
    // A glyph with thousands of contours still goes on in pieces.
    if (pending_.size() >= kPieceBytes) HandOnPending();
}

void SvgDocument::Line(double x1, double y1, double x2, double y2) {
    Open(Element::Hatch);
    PutPoint('M', x1, y1);
    PutPoint('L', x2, y2);
    if (pending_.size() >= kPieceBytes) HandOnPending();
}

void SvgDocument::EndGlyph() { Close(); }

void SvgDocument::HandOnPending() {
    if (pending_.empty()) return;
    if (!spill_ && heldBytes_ + pending_.size() <= heldLimit_) {
        heldBytes_ += pending_.size();
        held_.push_back(std::exchange(pending_, std::string()));
        pending_.reserve(kPieceBytes + 256);
        return;
    }
    if (!spill_) SpillHeld();
    spill_->Write(pending_);
    pending_.clear();
}

void SvgDocument::SpillHeld() {
    if (!openScratch_) throw std::logic_error("an SVG body past its held bytes needs a scratch file opener");
    spill_ = openScratch_();
    for (std::string& piece : held_) {
        spill_->Write(piece);
        std::string().swap(piece);
    }
    held_.clear();
    heldBytes_ = 0;
}

void SvgDocument::Finish() {
    Close();
    // With nothing drawn, a box of the margins at the origin.
    const double minX = (empty_ ? 0.0 : minX_) - kMargin;
    const double top = -(empty_ ? 0.0 : maxY_) - kMargin;
    const std::string width = FormatSvgReal((empty_ ? 0.0 : maxX_ - minX_) + 2 * kMargin);
    const std::string height = FormatSvgReal((empty_ ? 0.0 : maxY_ - minY_) + 2 * kMargin);

    std::string header =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" version=\"1.1\"";
    header += " width=\"" + width + "mm\" height=\"" + height + "mm\" viewBox=\"" + FormatSvgReal(minX) + " " +
              FormatSvgReal(top) + " " + width + " " + height + "\">\n";
    header += "<g id=\"" + XmlEscaped(SvgLayerId(layer_)) + "\" inkscape:groupmode=\"layer\" inkscape:label=\"" +
              XmlEscaped(layer_) + "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"" + std::string(kStrokeWidth) +
              "\" stroke-linejoin=\"round\" stroke-linecap=\"round\">\n";
    output_.Write(header);

    for (const std::string& piece : held_) output_.Write(piece);
    if (spill_) {
        spill_->Rewind();
        std::string piece(kPieceBytes, '\0');
        while (const std::size_t got = spill_->Read(piece.data(), piece.size()))
            output_.Write(std::string_view(piece.data(), got));
    }
    if (!pending_.empty()) output_.Write(pending_);
    output_.Write("</g>\n</svg>\n");
}

}  // namespace rimtext
