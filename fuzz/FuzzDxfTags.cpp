// The pair reader on any bytes: every pair lies inside the text and after
// the one before it, its value is the bytes of its value line, and the
// value readers (numbers, handles) take any value without fault.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dxf/DxfTags.h"
#include "fuzz/FuzzSupport.h"

using rimtext::fuzz::Expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        rimtext::CheckAsciiDxf(text, "fuzz.dxf");
    } catch (const rimtext::DxfFormatError&) {
    }
    rimtext::DxfTagReader reader(text);
    rimtext::DxfTag tag;
    std::size_t previousEnd = 0;
    std::size_t previousLine = 0;
    std::size_t pairs = 0;
    try {
        while (reader.Next(tag)) {
            Expect(tag.begin >= previousEnd || pairs == 0, "a pair begins before the previous one ends");
            Expect(tag.begin <= tag.end && tag.end <= text.size(), "a pair lies outside the text");
            Expect(tag.line > previousLine, "line numbers do not rise");
            Expect(tag.value.data() >= text.data() + tag.begin &&
                       tag.value.data() + tag.value.size() <= text.data() + tag.end,
                   "a value lies outside its pair");
            Expect(reader.Offset() == tag.end, "the reader does not stand at the pair's end");
            previousEnd = tag.end;
            previousLine = tag.line;
            ++pairs;

            const std::string_view trimmed = rimtext::TrimmedDxfValue(tag.value);
            Expect(trimmed.size() <= tag.value.size(), "a trimmed value grew");
            (void)rimtext::DxfRealValue(tag.value);
            (void)rimtext::DxfIntegerValue(tag.value);
            if (const auto handle = rimtext::DxfHandleValue(tag.value)) {
                const auto again = rimtext::DxfHandleValue(rimtext::DxfHandleText(*handle));
                Expect(again && *again == *handle, "a handle does not survive its text");
            }
        }
    } catch (const rimtext::DxfFormatError&) {
    }
    // Going back to a pair read before reads it again.
    if (pairs > 0) {
        rimtext::DxfTagReader again(text);
        rimtext::DxfTag first;
        if (again.Next(first)) {
            again.Seek(first.begin, first.line);
            rimtext::DxfTag same;
            Expect(again.Next(same) && same.begin == first.begin && same.end == first.end && same.code == first.code,
                   "Seek does not read the pair again");
        }
    }
    return 0;
}
