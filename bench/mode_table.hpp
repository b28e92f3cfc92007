// SPDX-License-Identifier: BSD-3-Clause
// Every mode of the filter timed against the serial reference on one image.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct ModeTableOptions {
    int32_t size = 512;    // the image is size x size
    int32_t depth = 8;     // feature planes
    int32_t radius = 10;   // search radius
    unsigned threads = 0;  // 0: every hardware thread
    int repeats = 5;
    bool reference = true;  // false: engine timings only, nothing checked
    std::string only;       // a mode name: time that mode alone
};

// Prints the table; returns false when any engine output differs from the
// reference in a single bit.
bool run_mode_table(const ModeTableOptions& options);

}  // namespace bench
