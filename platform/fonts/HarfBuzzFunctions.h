#pragma once
// The HarfBuzz functions the shaper calls, each typed as HarfBuzz's header
// declares it. Linux opens the library when a shaped lettering first needs
// it (platform/linux/fonts: a plain run never maps it, nor GLib, PCRE2 and
// Graphite, which it brings along); Windows has it compiled in
// (platform/windows/fonts).

#include <hb-ot.h>
#include <hb.h>

#define RIMTEXT_HARFBUZZ_FUNCTIONS(X)     \
    X(hb_blob_create)                     \
    X(hb_blob_create_from_file_or_fail)   \
    X(hb_blob_destroy)                    \
    X(hb_buffer_add_utf32)                \
    X(hb_buffer_create)                   \
    X(hb_buffer_destroy)                  \
    X(hb_buffer_get_glyph_infos)          \
    X(hb_buffer_get_glyph_positions)      \
    X(hb_buffer_guess_segment_properties) \
    X(hb_buffer_reset)                    \
    X(hb_buffer_set_cluster_level)        \
    X(hb_buffer_set_direction)            \
    X(hb_face_create)                     \
    X(hb_face_destroy)                    \
    X(hb_font_create)                     \
    X(hb_font_destroy)                    \
    X(hb_font_get_glyph_h_advance)        \
    X(hb_font_get_glyph_v_advance)        \
    X(hb_font_get_h_extents)              \
    X(hb_font_set_scale)                  \
    X(hb_shape)                           \
    X(hb_tag_from_string)

namespace rimtext {

#define RIMTEXT_HARFBUZZ_MEMBER(name) decltype(&::name) name = nullptr;
struct HarfBuzz {
    RIMTEXT_HARFBUZZ_FUNCTIONS(RIMTEXT_HARFBUZZ_MEMBER)
};
#undef RIMTEXT_HARFBUZZ_MEMBER

// The functions, each twin's. Throws UserError when the library cannot be
// had; the next call tries again.
const HarfBuzz& hb();

}  // namespace rimtext
