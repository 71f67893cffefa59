// The successor host's 64-bit module, tarvix.auf2, timed as its host runs it:
// loaded with LoadLibrary, its registration table read through
// GetFilterPluginTable, its setting items written before each call and
// func_proc_video called with the host's records, declared here on the host's
// side as the host stand-in of the tests declares them. The host's services
// copy the object's image to the module and the module's result back, and
// are timed apart. The same calls are made as beta47 makes them, in 8-bit
// RGBA, and as v2.1.5 makes them, in the host's own half floats through the
// image resource services; the module is told the version of each before
// its calls, and each way has an effect instance, and so a history, of its
// own. The module's pool takes its thread count from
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

static_assert(sizeof(standin::PIXEL_HF64) == sizeof(varnel::PIXEL_HF64));

// The object's image during a call, as the services see it.
struct OBJECT_IMAGE {
    const standin::PIXEL_RGBA* shown;         // what get_image_data hands out
    std::vector<standin::PIXEL_RGBA> result;  // what set_image_data took
    const standin::PIXEL_HF64* hf64_shown;    // the same in half floats
    std::vector<standin::PIXEL_HF64> hf64_result;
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

// Whether the module asks for the object as it must: its size, in half
// floats, rows of exactly a row's bytes.
bool asks_for_the_object(const char16_t* name, int width, int height, int pitch, int32_t format) {
    if ((!name || standin::same_text(name, u"object")) && width == image.width &&
        height == image.height && pitch == width * int(sizeof(standin::PIXEL_HF64)) &&
        format == standin::FORMAT_HF64)
        return true;
    std::fprintf(stderr, "the module asked amiss for the object's half floats\n");
    std::exit(1);
}

bool get_image_resource_data(const char16_t* name, void* buffer, int width, int height, int pitch,
                             int32_t format) {
    asks_for_the_object(name, width, height, pitch, format);
    ++image.fetched;
    bench::timed_copy(buffer, image.hf64_shown,
                      image.hf64_result.size() * sizeof(standin::PIXEL_HF64), &image.copies_ms);
    return true;
}

bool set_image_resource_data(const char16_t* name, const void* buffer, int width, int height,
                             int pitch, int32_t format) {
    asks_for_the_object(name, width, height, pitch, format);
    ++image.set;
    bench::timed_copy(image.hf64_result.data(), buffer,
                      image.hf64_result.size() * sizeof(standin::PIXEL_HF64), &image.copies_ms);
    return true;
}

// The filter has no business with any other service.
void unexpected_service(void) {
    std::fprintf(stderr, "the module called a host service other than the image's\n");
    std::exit(1);
}

// The two hosts timed: beta47, the last that hands over 8-bit RGBA alone,
// and v2.1.5, which hands over its own half floats.
constexpr uint32_t RGBA_HOST = 2004700;
constexpr uint32_t HF64_HOST = 2010500;

class AUF2_DRIVER : public bench::RGBA_MODULE_DRIVER {
  public:
    AUF2_DRIVER(const standin::MODULE& module, const standin::TABLE& table,
                const standin::ITEMS& items)
        : module_(module), table_(table), items_(items) {}

    bool filter(const varnel::PIXEL_RGBA* pixels, int width, int height,
                const varnel::REDUCE_SETTINGS& s, int frame) override {
        image.shown = reinterpret_cast<const standin::PIXEL_RGBA*>(pixels);
        image.result.resize(size_t(width) * size_t(height));
        return call(RGBA_HOST, width, height, s, frame);
    }

    bool offers_hf64() const override { return true; }

    bool filter_hf64(const varnel::PIXEL_HF64* pixels, int width, int height,
                     const varnel::REDUCE_SETTINGS& s, int frame) override {
        image.hf64_shown = reinterpret_cast<const standin::PIXEL_HF64*>(pixels);
        image.hf64_result.resize(size_t(width) * size_t(height));
        return call(HF64_HOST, width, height, s, frame);
    }

    double host_copies_ms() const override { return image.copies_ms; }

  private:
    // The call as the host of `version` makes it, telling the module its
    // version first when the previous call was another host's.
    bool call(uint32_t version, int width, int height, const varnel::REDUCE_SETTINGS& s,
              int frame) {
        if (version != told_ && module_.initialize && !module_.initialize(version)) return false;
        told_ = version;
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
        object.effect_id = version;
        object.num = 1;
        standin::PROC_VIDEO video = {&scene, &object, get_image_data, set_image_data, {}};
        for (standin::SERVICE& service : video.later_services)
            service = unexpected_service;
        if (version >= standin::HOST_BETA48) {
            video.later_services[standin::RESOURCE_READ_SLOT] =
                reinterpret_cast<standin::SERVICE>(get_image_resource_data);
            video.later_services[standin::RESOURCE_WRITE_SLOT] =
                reinterpret_cast<standin::SERVICE>(set_image_resource_data);
        }
        image.width = width;
        image.height = height;
        image.fetched = image.set = 0;
        return table_.func_proc_video(&video) && image.fetched == 1 && image.set == 1;
    }

    const standin::MODULE& module_;
    const standin::TABLE& table_;
    standin::ITEMS items_;
    uint32_t told_ = 0;
};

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
    // The table first, as a host may ask for it: the module then goes
    // without user data, which neither host timed needs.
    const standin::TABLE* table = module.get_table();
    if (module.initialize && !module.initialize(RGBA_HOST)) {
        std::fprintf(stderr, "%s: InitializePlugin refused\n", argv[1]);
        return 2;
    }
    const standin::ITEMS items = table ? standin::find_items(*table) : standin::ITEMS();
    if (!table || !table->func_proc_video || items.tracks.size() != 4 || items.checks.size() != 1) {
        std::fprintf(stderr, "%s: not the filter's registration table\n", argv[1]);
        return 2;
    }
    AUF2_DRIVER driver(module, *table, items);
    const char* threads = std::getenv("VARNEL_THREADS");
    const bench::RUN_LABEL label = {threads ? threads : "unset",
                                    !threads || std::strcmp(threads, "1") == 0};
    const int status = bench::run_module_bench("tarvix.auf2", driver, label);
    if (module.uninitialize) module.uninitialize();
    return status;
}
