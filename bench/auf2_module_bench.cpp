// The successor host's 64-bit module, tarvix.auf2, timed as its host runs it:
// loaded with LoadLibrary, its registration table read through
// GetFilterPluginTable, its setting items written before each call and
// func_proc_video called with the host's records, declared here on the host's
// side as the host stand-in of the tests declares them. The host's services
// copy the object's image to the module and the module's result back, and
// are timed apart. The module's pool takes its thread count from
// VARNEL_THREADS, once: bench/run_module_bench.sh runs the program once per
// count, and the literal reference only on one thread or with it unset.
//
//   auf2_module_bench MODULE
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_cases.h"
#include "bench/module_bench.h"
#include "tests/host/auf2/standin/standin_module.h"

namespace {

// The host hands the module its own pixel record, laid out as the scale's.
static_assert(sizeof(standin::PIXEL_RGBA) == sizeof(varnel::PIXEL_RGBA));

// The object's image during a call, as the services see it.
struct OBJECT_IMAGE {
    const standin::PIXEL_RGBA* shown;         // what get_image_data hands out
    std::vector<standin::PIXEL_RGBA> result;  // what set_image_data took
    int width;
    int height;
    int fetched;
    int set;
    double copies_ms;  // in all calls so far
};

OBJECT_IMAGE image;

void get_image_data(standin::PIXEL_RGBA* buffer) {
    ++image.fetched;
    bench::timed_copy(buffer, image.shown, image.result.size() * sizeof(standin::PIXEL_RGBA),
                      &image.copies_ms);
}

void set_image_data(const standin::PIXEL_RGBA* buffer, int width, int height) {
    ++image.set;
    if (width != image.width || height != image.height) {
        std::fprintf(stderr, "the module set an image of %dx%d on a %dx%d object\n", width, height,
                     image.width, image.height);
        std::exit(1);
    }
    bench::timed_copy(image.result.data(), buffer,
                      image.result.size() * sizeof(standin::PIXEL_RGBA), &image.copies_ms);
}

// The filter has no business with any other service.
void unexpected_service(void) {
    std::fprintf(stderr, "the module called a host service other than the image's\n");
    std::exit(1);
}

class AUF2_DRIVER : public bench::RGBA_MODULE_DRIVER {
  public:
    AUF2_DRIVER(const standin::TABLE& table, const standin::ITEMS& items)
        : table_(table), items_(items) {}

    bool filter(const varnel::PIXEL_RGBA* pixels, int width, int height,
                const varnel::REDUCE_SETTINGS& s, int frame) override {
        // The sliders in the order the module registers them: y, cb, cr, ratio.
        const int track[] = {s.threshold_y, s.threshold_cb, s.threshold_cr, s.ratio};
        for (int i = 0; i < 4; ++i)
            items_.tracks[size_t(i)]->value = track[i];
        items_.checks[0]->value = s.time_axis;

        const standin::SCENE_INFO scene = {width, height, 30, 1, 48000};
        standin::OBJECT_INFO object;
        std::memset(&object, 0, sizeof object);
        object.id = 1;
        object.frame = frame;
        object.frame_total = frame + 1;
        object.time = frame / 30.0;
        object.time_total = object.frame_total / 30.0;
        object.width = width;
        object.height = height;
        object.effect_id = 1;
        standin::PROC_VIDEO video = {&scene, &object, get_image_data, set_image_data, {}};
        for (standin::SERVICE& service : video.later_services)
            service = unexpected_service;

        image.shown = reinterpret_cast<const standin::PIXEL_RGBA*>(pixels);
        image.result.resize(size_t(width) * size_t(height));
        image.width = width;
        image.height = height;
        image.fetched = image.set = 0;
        return table_.func_proc_video(&video) && image.fetched == 1 && image.set == 1;
    }

    double host_copies_ms() const override { return image.copies_ms; }

  private:
    const standin::TABLE& table_;
    standin::ITEMS items_;
};

// The host's version told to InitializePlugin.
constexpr uint32_t HOST_VERSION = 2000000;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: auf2_module_bench MODULE\n");
        return 2;
    }
    standin::MODULE module;
    std::string why;
    if (!standin::load_module(argv[1], &module, &why)) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], why.c_str());
        return 2;
    }
    if (module.initialize && !module.initialize(HOST_VERSION)) {
        std::fprintf(stderr, "%s: InitializePlugin refused\n", argv[1]);
        return 2;
    }
    const standin::TABLE* table = module.get_table();
    const standin::ITEMS items = table ? standin::find_items(*table) : standin::ITEMS();
    if (!table || !table->func_proc_video || items.tracks.size() != 4 || items.checks.size() != 1) {
        std::fprintf(stderr, "%s: not the filter's registration table\n", argv[1]);
        return 2;
    }
    AUF2_DRIVER driver(*table, items);
    const char* threads = std::getenv("VARNEL_THREADS");
    const bench::RUN_LABEL label = {threads ? threads : "unset",
                                    !threads || std::strcmp(threads, "1") == 0};
    const int status = bench::run_module_bench("tarvix.auf2", driver, label);
    if (module.uninitialize) module.uninitialize();
    return status;
}
