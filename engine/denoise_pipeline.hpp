// SPDX-License-Identifier: BSD-3-Clause
// The denoising job's filter from the image to the result, tile by tile.
//
// For each tile of the image, widened by the pixels its result depends on
// (pipeline_halo), the pipeline reads the block as doubles divided by the
// job's scale, and then, every step on all workers:
//   1. the guide: the block itself, or its opponent colour channels with
//      the chroma times the chroma weight;
//   2. the features: every pixel's guide patch, less the mean, projected on
//      the basis in single precision (project_patches_single, mirrored at
//      the block's border), in the filter's layout;
//   3. with a contrast gain, a kernel width per pixel from the 9 x 9 box
//      variance of the block's channel mean (mirrored at its border);
//   4. the values: the block, or its opponent colour channels;
//   5. the offset-major patch-wise filter of the values (offset_major.hpp),
//      the chroma with the chroma strength times the width;
//   6. the tile's own samples, back from opponent colour, times the scale,
//      converted to the output's element type.
// Each step is a fixed expression of the input within the halo, so every
// sample has the same bits whatever the tile size and the thread count,
// and the same as the steps taken one by one on the whole image (the
// opponent transform and the width map add their terms in the order that
// octave/private/opponent_colour.m and denoise_region.m write them).
#pragma once

#include <cstdint>

#include "offset_major.hpp"
#include "parallel.hpp"
#include "sample_type.hpp"

namespace tessmere {

struct DenoisePipelineJob {
    int32_t m = 0, n = 0, c = 0;  // the image
    const void* I = nullptr;      // m x n x c column-major samples of type `type`
    SampleType type = SampleType::float64;
    double scale = 1.0;  // the work is done on I / scale, the result times it
    // The features: patches of radius p of the guide, less `mean`
    // ((2p+1)^2 c values), projected on the k columns of `basis`.
    int32_t p = 3, k = 0;
    const double* basis = nullptr;
    const double* mean = nullptr;
    int32_t search_radius = 0;
    double T = 0.0;  // kernel width of the luminance (or of every channel)
    // Kernel width per pixel: T (1 + g noise / (noise + v)) / (1 + g / 2),
    // v the box variance of the channel mean less noise / c; noise the mean
    // square of the channels' noise levels. 0: T everywhere.
    double contrast_gain = 0.0;
    double noise = 0.0;
    // Three channels taken to opponent colour (luminance and two chroma),
    // the chroma weighed chroma_weight in the guide and filtered with
    // chroma_strength times the width.
    bool opponent = false;
    double chroma_strength = 1.0, chroma_weight = 1.0;
    // With a width per pixel, one weight per pair of pixels from both
    // pixels' widths (OffsetMajorJob::pair_widths): a third less work in
    // colour, a slightly different estimate than the modules'.
    bool pair_widths = false;
    int64_t tile = 0;  // largest tile side; 0: one tile
    // The result as doubles on the work's scale (not times `scale`), for a
    // later stage to read without rounding: J is then double whatever I is.
    bool work_scale = false;
    void* J = nullptr;  // m x n x c output of type `type` (double with work_scale)
};

// Seconds spent in each step, summed over the tiles (for benches).
struct DenoisePipelineTimes {
    double read = 0, widths = 0, colour = 0, project = 0, filter = 0, write = 0;
};

struct DenoisePipelineOptions {
    unsigned threads = 0;          // as OffsetMajorOptions
    InterruptPoll poll = nullptr;  // asked on the calling thread
    // Called on the calling thread after each tile, with the tiles done and
    // their count.
    void (*progress)(void* context, int64_t done, int64_t total) = nullptr;
    void* progress_context = nullptr;
    bool baseline_variant = false;  // the kernels' baseline variant whatever the processor has
    DenoisePipelineTimes* times = nullptr;  // filled when given
};

// How far a sample's result reaches into the image: its search window and
// the patches of its candidates' features, the box of the width map around
// its candidates, and the 7 x 7 blocks of its neighbours.
int64_t pipeline_halo(int32_t search_radius, int32_t p, bool per_pixel_width, bool pair_widths = false);

// The tiles along an extent of `len` for tiles of at most `most` pixels:
// as few as that allows, their sizes differing by one at most (the tiling
// of octave/private/run_tiles.m).
int64_t pipeline_tiles_along(int64_t len, int64_t most);

// G (pixels x 3) = the opponent colour channels of X (pixels x 3), the
// chroma times chroma_weight: the pipeline's guide, for a whole image.
void opponent_guide(const double* X, int64_t pixels, double chroma_weight, double* G, unsigned threads);

// Fills job.J. Throws std::bad_alloc when scratch cannot be had and
// Cancelled when the poll asked for a stop.
void denoise_pipeline(const DenoisePipelineJob& job, const DenoisePipelineOptions& options = {});

}  // namespace tessmere
