// What the kernel tests of every family share, so that a kernel added to its
// family's table is tested with nothing else added: a fixture that skips an
// entry this processor cannot run, the entries held to the plain one, and
// each test named by its entry's kind.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>

#include "reduce/kernel_table.h"

template <class KERNEL>
class KernelTest : public testing::TestWithParam<KERNEL> {
  protected:
    void SetUp() override {
        const varnel::KERNEL_KIND kind = this->GetParam().kind;
        if (!varnel::processor_runs(kind))
            GTEST_SKIP() << "this processor cannot run " << varnel::kernel_kind_name(kind);
    }
};

// Every entry of a family's table but the first, the plain kernel that the
// others are held to.
template <class KERNEL, std::size_t N>
auto kernels_beside_plain(const KERNEL (&table)[N]) {
    return testing::ValuesIn(std::begin(table) + 1, std::end(table));
}

struct KIND_NAME {
    template <class KERNEL>
    std::string operator()(const testing::TestParamInfo<KERNEL>& info) const {
        return varnel::kernel_kind_name(info.param.kind);
    }
};
