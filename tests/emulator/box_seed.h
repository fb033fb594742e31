#pragma once

// The boxes most emulator tests start from.

#include <gtest/gtest.h>

#include <string>

#include "mfpemu/device.h"

namespace mfpemu_test {

// An open user box, user box 2 with password "pw", and a fax box.
inline void add_three_boxes(mfpemu::Device& device, const std::string& open_number = "1",
                            const std::string& fax_number = "1") {
    mfpemu::Box open;
    open.number = open_number;
    mfpemu::Box locked;
    locked.number = "2";
    locked.password = "pw";
    mfpemu::Box fax;
    fax.kind = mfpemu::BoxKind::Fax;
    fax.number = fax_number;
    ASSERT_TRUE(device.add_box(open));
    ASSERT_TRUE(device.add_box(locked));
    ASSERT_TRUE(device.add_box(fax));
}

}  // namespace mfpemu_test
