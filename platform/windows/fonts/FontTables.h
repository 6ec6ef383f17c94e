#pragma once
// What the Windows fonts read of a font file's own tables (big-endian, as
// the file keeps them), and how GDI compares face names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rimtext {

// 0 past the end: a short table reads as one without the field.
inline unsigned BigUnsigned16(const std::vector<std::uint8_t>& table, std::size_t at) {
    if (at + 2 > table.size()) return 0;
    return static_cast<unsigned>(table[at] << 8 | table[at + 1]);
}
inline int BigSigned16(const std::vector<std::uint8_t>& table, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(BigUnsigned16(table, at)));
}
inline std::uint32_t BigUnsigned32(const std::vector<std::uint8_t>& table, std::size_t at) {
    if (at + 4 > table.size()) return 0;
    return static_cast<std::uint32_t>(BigUnsigned16(table, at)) << 16 | BigUnsigned16(table, at + 2);
}

// Names compare as Windows matches faces and file names: in any case.
bool SameFaceName(const std::u16string& a, const std::u16string& b);

}  // namespace rimtext
