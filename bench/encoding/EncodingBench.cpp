// The strings of a drawing through its code page, as --convert-all reads
// and writes them: 10,000 short TEXT strings per iteration, decoded and
// encoded again.
//
//   Strings: 0 = ASCII only ("A-101"), 1 = Japanese and ASCII ("図面 A-101")
//   Code page: 0 = ANSI_932, 1 = ANSI_1252, 2 = ANSI_1361 (Johab, whose
//              ASCII goes through iconv: the cost without the shortcut)

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/files/TextEncoding.h"

namespace rimtext {
namespace {

constexpr int kStrings = 10'000;
constexpr const char* kCodePages[] = {"ANSI_932", "ANSI_1252", "ANSI_1361"};

std::vector<std::string> Strings(const CodePage& codePage, bool japanese) {
    std::vector<std::string> strings;
    for (int i = 0; i < kStrings; ++i) {
        const std::string digits = std::to_string(i);
        const std::u16string text = (japanese ? u"図面 A-" : u"A-") + std::u16string(digits.begin(), digits.end());
        strings.push_back(*codePage.Encode(text, nullptr));
    }
    return strings;
}

void BM_DecodeAndEncode(benchmark::State& state) {
    const CodePage& codePage = *DwgCodePage(kCodePages[state.range(1)]);
    const bool japanese = state.range(0) == 1;
    const std::vector<std::string> strings = Strings(codePage, japanese);
    for (auto _ : state) {
        for (const std::string& bytes : strings) {
            const std::optional<std::u16string> text = codePage.Decode(bytes);
            benchmark::DoNotOptimize(codePage.Encode(*text, nullptr));
        }
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
}
// ANSI_1252 has no Japanese.
BENCHMARK(BM_DecodeAndEncode)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rimtext
