// Describes where two images first differ, for failure messages. Works on any
// pixel record with y, cb and cr, so that code declaring the host's records
// on its own can use it too.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

// Empty when the n pixels are the same.
template <class PIXEL>
std::string first_difference(const PIXEL* expected, const PIXEL* got, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const struct {
            const char* name;
            int e, g;
        } components[] = {{"y", expected[i].y, got[i].y},
                          {"cb", expected[i].cb, got[i].cb},
                          {"cr", expected[i].cr, got[i].cr}};
        for (const auto& c : components) {
            if (c.e == c.g) continue;
            std::ostringstream out;
            out << "pixel " << i << " " << c.name << ": expected " << c.e << ", got " << c.g;
            return out.str();
        }
    }
    return {};
}
