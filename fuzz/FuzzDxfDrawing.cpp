// The drawing reader on any bytes: it answers or throws DxfFormatError,
// and every span, chain and reference it gives lies inside the text, in
// order.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dxf/DxfDrawing.h"
#include "fuzz/FuzzSupport.h"

using rimtext::fuzz::Expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    rimtext::DxfDrawing drawing;
    try {
        drawing = rimtext::ReadDxfDrawing(text);
    } catch (const rimtext::DxfFormatError&) {
        return 0;
    }
    std::size_t previousEnd = 0;
    for (const rimtext::DxfEntitySpan& span : drawing.texts) {
        Expect(span.begin >= previousEnd, "TEXT spans overlap or are out of order");
        Expect(span.begin < span.end && span.end <= size, "a TEXT span lies outside the text");
        previousEnd = span.end;
    }
    // A chain's pieces lie in order inside the text, its ATTRIB between its
    // INSERT's 66 and its SEQEND.
    for (const rimtext::DxfInsertChain& chain : drawing.inserts) {
        Expect(chain.followsBegin <= chain.followsEnd && chain.followsEnd <= size, "a 66 pair lies outside the text");
        if (chain.seqendBegin)
            Expect(*chain.seqendBegin >= chain.followsEnd && *chain.seqendBegin < chain.seqendEnd &&
                       chain.seqendEnd <= size,
                   "a SEQEND lies outside its chain");
    }
    for (const rimtext::DxfEntitySpan& span : drawing.texts) {
        if (!span.insert) continue;
        Expect(*span.insert < drawing.inserts.size(), "an ATTRIB names no chain");
        const rimtext::DxfInsertChain& chain = drawing.inserts[*span.insert];
        Expect(span.begin >= chain.followsEnd, "an ATTRIB lies before its INSERT's 66");
        if (chain.seqendBegin) Expect(span.end <= *chain.seqendBegin, "an ATTRIB lies past its SEQEND");
    }
    for (const rimtext::DxfReference& reference : drawing.references) {
        if (reference.mtext) {
            Expect(reference.text < drawing.mtextSpans.size(), "a reference names no MTEXT");
        } else {
            Expect(reference.text < drawing.texts.size(), "a reference names no TEXT");
        }
        Expect(reference.begin <= reference.valueBegin && reference.valueBegin <= reference.valueEnd &&
                   reference.valueEnd <= reference.end && reference.end <= size,
               "a reference lies outside the text");
        Expect(reference.referrerBegin <= reference.begin, "a reference's record starts after it");
    }
    if (drawing.handSeed) Expect(drawing.handSeed->end <= size, "$HANDSEED lies outside the text");
    Expect(drawing.mtexts >= 0 && drawing.attributes >= 0 && drawing.textsInBlocks >= 0, "a negative count");
    return 0;
}
