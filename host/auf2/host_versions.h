// The successor host's releases, by the version number each passes to
// InitializePlugin, and what of the records each of them hands over.
//
// The numbers read major * 1,000,000 + minor * 10,000 + the beta or patch
// number * 100 + its letter (a = 1, b = 2): 2003300 is beta33, 2010500 is
// v2.1.5. The host's plug-ins number releases this way; the host itself
// prints no rule for it. The records have only ever grown at their ends, so a
// host newer than the newest release known here is taken as that release.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnel::auf2 {

// Any release of the successor host at all: the lowest the filter supports.
constexpr uint32_t HOST_V2_00 = 2000000;
// The first with filter plug-ins.
constexpr uint32_t HOST_BETA14 = 2001400;
// Knows flag 8, the filter usable as a filter object.
constexpr uint32_t HOST_BETA24A = 2002401;
// A false return from the video call stops the rendering and any export;
// before it, false meant the filter had drawn the object itself.
constexpr uint32_t HOST_BETA47 = 2004700;
// Reads and writes the object in its own half floats, through the image
// resource services.
constexpr uint32_t HOST_BETA48 = 2004800;
// Knows flag 16, user data per effect instance.
constexpr uint32_t HOST_V2_1_2 = 2010200;

// The bytes of the object record and of the video call's record that the
// host of `version` hands over; below the first release with filter
// plug-ins, that release's.
size_t object_info_size(uint32_t version);
size_t proc_video_size(uint32_t version);

}  // namespace varnel::auf2
