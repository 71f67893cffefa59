// The effect description Kdenlive lists the filter by must offer the
// plug-in's own parameters, in its order, with its defaults and ranges.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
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

// The attributes of every start tag `element` in `xml`, in order.
std::vector<ATTRIBUTES> elements(const std::string& xml, const std::string& element) {
    const std::regex tag("<" + element + "((\\s+[A-Za-z_]+=\"[^\"]*\")*)\\s*>");
    const std::regex attribute("([A-Za-z_]+)=\"([^\"]*)\"");
    std::vector<ATTRIBUTES> found;
    for (std::sregex_iterator t(xml.begin(), xml.end(), tag), end; t != end; ++t) {
        const std::string list = (*t)[1];
        ATTRIBUTES attributes;
        for (std::sregex_iterator a(list.begin(), list.end(), attribute); a != end; ++a)
            attributes[(*a)[1]] = (*a)[2];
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
