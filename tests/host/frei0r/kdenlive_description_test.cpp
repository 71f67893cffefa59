// The effect description Kdenlive lists the filter by must offer the
// plug-in's own parameters, in its order, with its defaults and ranges.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "reduce/reduce.h"

extern "C" {
#include <frei0r.h>
}

namespace {

using ATTRIBUTES = std::map<std::string, std::string>;

std::string description() {
    std::ifstream in(VARNEL_KDENLIVE_DESCRIPTION);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The attributes of every start tag `element` in `xml`, in order. The
// description writes each one as name="value", without entities.
std::vector<ATTRIBUTES> elements(const std::string& xml, const std::string& element) {
    std::vector<ATTRIBUTES> found;
    const std::string open = "<" + element + " ";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const std::string tag = xml.substr(at, xml.find('>', at) - at);
        ATTRIBUTES attributes;
        for (size_t equals = tag.find("=\""); equals != std::string::npos;
             equals = tag.find("=\"", equals + 1)) {
            const size_t name = tag.find_last_of(' ', equals) + 1;
            const size_t value = equals + 2;
            const size_t close = tag.find('"', value);
            attributes[tag.substr(name, equals - name)] = tag.substr(value, close - value);
            equals = close;
        }
        found.push_back(attributes);
    }
    return found;
}

TEST(KdenliveDescription, NamesThePluginsService) {
    f0r_plugin_info_t info{};
    f0r_get_plugin_info(&info);
    const std::vector<ATTRIBUTES> effects = elements(description(), "effect");
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].at("tag"), std::string("frei0r.") + info.name);
    EXPECT_EQ(effects[0].at("id"), effects[0].at("tag"));
    EXPECT_EQ(effects[0].at("LC_NUMERIC"), "C");  // its numbers have decimal points
}

TEST(KdenliveDescription, OffersEveryParameterWithItsDefaultAndRange) {
    const std::vector<ATTRIBUTES> parameters = elements(description(), "parameter");
    ASSERT_EQ(parameters.size(), size_t(varnel::SETTING_COUNT));
    f0r_instance_t instance = f0r_construct(8, 8);
    ASSERT_NE(instance, nullptr);
    for (int i = 0; i < varnel::SETTING_COUNT; ++i) {
        const ATTRIBUTES& p = parameters[size_t(i)];
        const varnel::SETTING_INFO& setting = varnel::SETTING_TABLE[i];
        f0r_param_info_t info{};
        f0r_get_param_info(&info, i);
        SCOPED_TRACE(info.name);
        double plugin_default = -1;
        f0r_get_param_value(instance, &plugin_default, i);
        // Kdenlive's defaults are the host's values; its ranges what it shows.
        EXPECT_EQ(p.at("name"), info.name);
        EXPECT_NEAR(std::stod(p.at("default")), plugin_default, 1e-9);
        if (info.type == F0R_PARAM_BOOL) {
            EXPECT_EQ(p.at("type"), "bool");
            continue;
        }
        EXPECT_EQ(p.at("type"), "animated");
        EXPECT_EQ(std::stoi(p.at("min")), setting.minimum);
        EXPECT_EQ(std::stoi(p.at("max")), setting.maximum);
        EXPECT_EQ(std::stoi(p.at("factor")), setting.maximum - setting.minimum);
    }
    f0r_destruct(instance);
}

}  // namespace
