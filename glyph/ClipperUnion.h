#pragma once
// Unions of many closed paths on Clipper's integers, shared by the overlap
// union and the offset: the glyph folder's own, not for the folders above.

#include <clipper.hpp>

#include <cstddef>
#include <optional>

namespace rimtext {

// Above this many paths a union is joined a few at a time where it can be;
// glyphs of ordinary size take the one union, exactly as always.
inline constexpr std::size_t kTreeUnionPaths = 64;

// The nonzero union of paths that each wind one way only, all the same way,
// joined a few at a time, neighbours in the plane first. Many contours that
// cross each other cross in numbers that grow with the square of their
// count, and one union must find every crossing; each partial union is an
// outline no larger than its pieces' envelope, so only crossings on the way
// out are ever found. Nothing when a path winds both ways or the paths turn
// different ways: only one union over all of them gives that area.
std::optional<ClipperLib::Paths> UnionOfOneWayPaths(const ClipperLib::Paths& paths);

}  // namespace rimtext
