// The host's video call: what it is about, read only as far as the running
// host's records go, and the filtering of the copy it is for.
#pragma once

#include <cstdint>

#include "host/auf2/drawn_copies.h"
#include "host/auf2/filter_table.h"
#include "host/auf2/records.h"

namespace varnel::auf2 {

// What the filter reads of one call.
struct VIDEO_CALL {
    COPY_KEY copy;
    int32_t frame;
    int32_t width;
    int32_t height;
};

// The call's fields as the host of `host` lays them out: on a host without
// effect_id the copy is keyed by the object alone, on one without index as
// one part; with user data the instance is known by its token when the host
// hands one back as userdata.
VIDEO_CALL read_video_call(const PROC_VIDEO* video, const HOST_FEATURES& host);

// What a call that leaves the image as it was returns: false stops the
// rendering from beta47 on; before, false would skip drawing the object.
bool unfiltered_result(const HOST_FEATURES& host);

// Filters the object's image with `settings`: from beta48 on in the host's
// own half floats, read and written at the object's size; on older hosts,
// or when that read fails, in 8-bit RGBA. When it cannot (no memory, or the
// host gave no image services) it leaves the image as it was and returns
// false on hosts where that stops the rendering, so that no wrong frame is
// exported, and true on older ones, where false would skip drawing the object.
// A failed half-float write drops the copy's history and fails the same way.
bool process_video(PROC_VIDEO* video, const REDUCE_SETTINGS& settings, const HOST_FEATURES& host,
                   DRAWN_COPIES* drawn);

}  // namespace varnel::auf2
