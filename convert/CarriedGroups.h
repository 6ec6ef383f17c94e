#pragma once
// What a converted entity hands on to its lettering besides its values:
// its extended data (from the first 1001 to the entity's end) and its 102
// groups (its reactors, its extension dictionary). The entity's own reading
// skips every pair this takes.

#include <cstddef>
#include <string_view>

#include "dxf/DxfEntityWriter.h"
#include "dxf/DxfTags.h"

namespace rimtext {

class CarriedGroups {
public:
    // `end` is where the entity's pairs end in `drawing`.
    CarriedGroups(std::string_view drawing, std::size_t end, DxfCarriedPairs& carried)
        : drawing_(drawing), end_(end), carried_(carried) {}

    // The entity's pairs in their order: true for one of the extended data
    // or of a 102 group.
    bool Take(const DxfTag& tag) {
        if (tag.code == 1001 && !xdata_) {
            xdata_ = true;
            carried_.xdata.assign(Bytes(tag.begin, end_));
        }
        if (xdata_) return true;
        if (tag.code == 102) {
            const std::string_view value = TrimmedDxfValue(tag.value);
            if (!value.empty() && value.front() == '{') {
                groupBegin_ = tag.begin;
                groupName_ = value;
            } else if (!groupName_.empty()) {
                const std::string_view group = Bytes(groupBegin_, tag.end);
                if (groupName_ == "{ACAD_REACTORS") carried_.reactors.append(group);
                if (groupName_ == "{ACAD_XDICTIONARY") carried_.firstOnly.append(group);
                groupName_ = {};
            }
            return true;
        }
        return !groupName_.empty();
    }

private:
    std::string_view Bytes(std::size_t begin, std::size_t end) const { return drawing_.substr(begin, end - begin); }

    std::string_view drawing_;
    std::size_t end_;
    DxfCarriedPairs& carried_;
    bool xdata_ = false;
    std::size_t groupBegin_ = 0;
    std::string_view groupName_;
};

}  // namespace rimtext
