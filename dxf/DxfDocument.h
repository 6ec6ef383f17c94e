#pragma once
// The R12 DXF document of one Create run, written as it is made. Each item
// holds one or more DXF lines joined by CR LF; the file is every item
// followed by CR LF. Items gather in a buffer that goes to the run's output
// whenever it fills, so that memory stays small whatever the document's
// size (a finely hatched line writes hundreds of megabytes).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/CodePage.h"
#include "base/DocumentOutput.h"
#include "base/LetteringSink.h"
#include "base/RealFormat.h"

namespace rimtext {

class DxfDocument {
public:
    // Bytes gathered before they go to the output: enough that writes are
    // few, few enough that the buffer stays in the cache and costs a short
    // run few fresh pages (a megabyte cost a 255-character line 220 page
    // faults).
    static constexpr std::size_t kDefaultBuffer = 64 << 10;

    explicit DxfDocument(DocumentOutput& output, std::size_t bufferBytes = kDefaultBuffer);
    DxfDocument(const DxfDocument&) = delete;
    DxfDocument& operator=(const DxfDocument&) = delete;

    // Appends one item; `text` must not end with CR LF.
    void Add(std::string_view text);
    // Appends one item made of a fixed text and its variable tail.
    void Add(std::string_view fixed, std::string_view tail);
    // Appends several items at once: `block` holds each of them followed
    // by CR LF.
    void AddItems(std::string_view block);

    // Room for up to `bytes` bytes of items, written in place: Claim gives
    // where they go (handing what is gathered to the output first when they
    // would not fit), Advance takes in what was written up to `end`. Nothing
    // is taken in without Advance.
    char* Claim(std::size_t bytes);
    void Advance(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    // Hands what is gathered to the output (the document's end does so).
    void Flush();

    // Bytes of the document so far.
    std::uint64_t Size() const { return flushed_ + used_; }

private:
    DocumentOutput& output_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::uint64_t flushed_ = 0;
};

enum class DxfVersionVariable { AcadVer, IJcadVer };

// The frame: header item, ENTITIES opening item, end item. The end item
// also flushes the document to its output. A `codePage` (the $DWGCODEPAGE
// value, "ANSI_932") is written after the version; files whose text is all
// ASCII leave it out and keep the frame of thirty lines.
void AppendDxfStart(DxfDocument& dxf, DxfVersionVariable variable = DxfVersionVariable::AcadVer,
                    std::string_view codePage = {});
void AppendDxfEnd(DxfDocument& dxf);

// The layer name in the file's code page, for group 8 of every entity.
// Throws UserError naming the layer when it cannot be a DXF layer name:
// empty, longer than 255 bytes, holding a control character (which would
// end the value's line and start records of its own), one of the
// characters CAD readers refuse in layer names (< > / \ " : ; ? * | = `),
// or a character the code page lacks.
std::string DxfLayerName(const std::u16string& layer, const CodePage& codePage);

// The lettering as POLYLINE and LINE records. `layer` is the layer name
// already in the file's code page (Shift_JIS).
class DxfRecordWriter final : public LetteringSink {
public:
    DxfRecordWriter(DxfDocument& dxf, std::string layer);

    void BeginPolyline();
    void Vertex(double x, double y);
    void EndPolyline();
    // BeginPolyline, a Vertex for each point, EndPolyline.
    void Polyline(std::span<const Point> vertices) override;
    void Line(double x1, double y1, double x2, double y2) override;

private:
    DxfDocument& dxf_;
    // The fixed parts of the records, with the layer in them.
    std::string polyline_;
    std::string vertexHead_;
    std::string lineHead_;
};

}  // namespace rimtext
