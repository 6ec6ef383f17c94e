#include "platform/fonts/HarfBuzzShaper.h"

#include <cmath>
#include <cstdint>

#include "platform/fonts/HarfBuzzFunctions.h"

namespace rimtext {

namespace {

// HarfBuzz reports in 1/64 of the cell unit, as FreeType's 26.6 does.
constexpr double kSubunits = 64.0;

hb_feature_t Feature(const char* tag, bool on) {
    return hb_feature_t{hb().hb_tag_from_string(tag, -1), on ? 1u : 0u, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
}

}  // namespace

struct HarfBuzzShaper::Impl {
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    hb_buffer_t* buffer = nullptr;

    ~Impl() {
        if (buffer) hb().hb_buffer_destroy(buffer);
        if (font) hb().hb_font_destroy(font);
        if (face) hb().hb_face_destroy(face);
        if (blob) hb().hb_blob_destroy(blob);
    }
};

HarfBuzzShaper::HarfBuzzShaper(hb_blob_t* blob, int faceIndex, double emSize) : impl_(std::make_unique<Impl>()) {
    impl_->blob = blob;
    impl_->face = hb().hb_face_create(impl_->blob, static_cast<unsigned>(faceIndex));
    impl_->font = hb().hb_font_create(impl_->face);
    // The em as the glyph font realises it for the cell: metrics land in
    // the outlines' units.
    const int scale = static_cast<int>(std::lround(emSize * kSubunits));
    hb().hb_font_set_scale(impl_->font, scale, scale);
    impl_->buffer = hb().hb_buffer_create();
}

HarfBuzzShaper::~HarfBuzzShaper() = default;

std::vector<ShapedGlyph> HarfBuzzShaper::Shape(std::u32string_view text, ShapingDirection direction,
                                               const ShapingFeatures& features) {
    hb_buffer_t* buffer = impl_->buffer;
    hb().hb_buffer_reset(buffer);
    hb().hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()), static_cast<int>(text.size()),
                             0, static_cast<int>(text.size()));
    const bool vertical = direction == ShapingDirection::Vertical;
    hb().hb_buffer_set_direction(buffer, vertical ? HB_DIRECTION_TTB : HB_DIRECTION_LTR);
    hb().hb_buffer_guess_segment_properties(buffer);  // script and language; the direction stays
    hb().hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    // Each character keeps its glyph: no ligatures, no contextual forms.
    const hb_feature_t settings[] = {
        Feature("liga", false),
        Feature("clig", false),
        Feature("calt", false),
        Feature("dlig", false),
        Feature("kern", features.kerning && !vertical),
        Feature("vkrn", features.kerning && vertical),
        Feature("palt", features.proportional && !vertical),
        Feature("vpal", features.proportional && vertical),
        Feature("vert", vertical && features.verticalForms),
        Feature("vrt2", vertical && features.verticalForms),
    };
    hb().hb_shape(impl_->font, buffer, settings, sizeof settings / sizeof settings[0]);

    unsigned count = 0;
    const hb_glyph_info_t* info = hb().hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* position = hb().hb_buffer_get_glyph_positions(buffer, &count);
    std::vector<ShapedGlyph> glyphs(count);
    for (unsigned i = 0; i < count; ++i) {
        ShapedGlyph& g = glyphs[i];
        g.glyphIndex = info[i].codepoint;
        g.cluster = info[i].cluster;
        g.xOffset = position[i].x_offset / kSubunits;
        g.yOffset = position[i].y_offset / kSubunits;
        g.xAdvance = position[i].x_advance / kSubunits;
        g.yAdvance = position[i].y_advance / kSubunits;
        g.nominalAdvance = (vertical ? hb().hb_font_get_glyph_v_advance(impl_->font, g.glyphIndex)
                                     : hb().hb_font_get_glyph_h_advance(impl_->font, g.glyphIndex)) /
                           kSubunits;
    }
    return glyphs;
}

FontLineExtents HarfBuzzShaper::LineExtents() {
    hb_font_extents_t extents{};
    hb().hb_font_get_h_extents(impl_->font, &extents);
    return FontLineExtents{extents.ascender / kSubunits, extents.descender / kSubunits};
}

}  // namespace rimtext
