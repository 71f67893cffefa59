#include "host/auf2/host_versions.h"

namespace varnel::auf2 {

namespace {

// A record's size from the first release that handed it over at that size;
// the first entry holds for every release before the second.
struct SIZE_SINCE {
    uint32_t version;
    size_t bytes;
};

template <size_t N>
size_t size_at(const SIZE_SINCE (&sizes)[N], uint32_t version) {
    size_t bytes = sizes[0].bytes;
    for (const SIZE_SINCE& s : sizes)
        if (version >= s.version) bytes = s.bytes;
    return bytes;
}

// effect_id at beta18a, flag at beta26, layer, index and num at beta46, the
// object's first and last frames at beta50, effect_layer at v2.1.3 and, in
// its padding, origin_frame at v2.1.5.
constexpr SIZE_SINCE OBJECT_INFO_SIZES[] = {
    {HOST_BETA14, 64}, {2001801, 72}, {2002600, 80}, {2004600, 88}, {2005000, 96}, {2010300, 104},
};

// The texture getters at beta21, the drawing services at beta46, more of them
// at beta47 and beta48, a font getter at beta51, the items' data size and
// userdata at v2.1.2, the resource release and exec_effect at v2.1.4.
constexpr SIZE_SINCE PROC_VIDEO_SIZES[] = {
    {HOST_BETA14, 32}, {2002100, 48},  {2004600, 152}, {2004700, 224},
    {2004800, 264},    {2005100, 272}, {2010200, 288}, {2010400, 304},
};

}  // namespace

size_t object_info_size(uint32_t version) {
    return size_at(OBJECT_INFO_SIZES, version);
}

size_t proc_video_size(uint32_t version) {
    return size_at(PROC_VIDEO_SIZES, version);
}

}  // namespace varnel::auf2
