// SPDX-License-Identifier: BSD-3-Clause
// libFuzzer target for the gateway, through the stand-in host interface in
// mex_standin/. Each input decodes into a few calls of the two modules with
// random argument lists: 0 to 14 inputs, 0 to 4 outputs, inputs of every
// class (double, logical, single, integers, complex, sparse, char, cell,
// struct), empty and 4-D arrays, wrong sizes and extents beyond int32.
//
// Every call must end either with outputs equal, bit for bit, to the serial
// reference run on the arguments as the gateway's rules read them, or with
// the error that the first failing rule names. The rules are those of the
// input table (input_table.hpp), read here by a model of its own: what
// each input position holds, in which order the inputs are checked and what
// each check raises. Nothing may crash, read past
// an input, leak or leave an array behind; AddressSanitizer and
// UndefinedBehaviorSanitizer watch the whole run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "byte_reader.hpp"
#include "filter_job.hpp"
#include "input_table.hpp"
#include "messages.hpp"
#include "module_memory.hpp"
#include "reference_filter.hpp"
#include "standin.hpp"

// Both modules export the host's mexFunction signature under names of their own, which lets one
// program link the two; Module below keeps the pointer to each.
extern "C" void tessmere_mexFunction(int, mxArray*[], int, const mxArray*[]);
extern "C" void tessmere1_mexFunction(int, mxArray*[], int, const mxArray*[]);

namespace {

using fuzzing::ByteReader;
using gateway::Binding;
using gateway::ClassRule;
using gateway::InputRule;
using gateway::Message;
using gateway::Omitted;
using gateway::ShapeRule;
namespace msg = gateway::messages;

// Being noreturn matters: first_of ends its default case here and returns no value after it. The
// abort also skips static destructors, so a finding prints no tally.
[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "gateway finding: %s\n", what.c_str());
    std::abort();
}

// ---------------------------------------------------------------------------
// Building argument lists.

// Extents a call is built around; inputs that fit use them.
struct Grid {
    mwSize m, n, ma, na, d, s;
};

// The rule of input k (0-based), or nullptr past the table: an input that
// no module takes.
const InputRule* rule_at(int k) {
    // The table counts positions from 1 and the decoder from 0, hence the + 1. The callers below
    // test for the null result before they use a rule.
    for (const InputRule& rule : gateway::input_table)
        if (rule.position == k + 1) return &rule;
    return nullptr;
}

// A position past the table counts as an option too, so surplus inputs are built as 1x1 arrays
// with option values.
bool is_option(int k) { return rule_at(k) == nullptr || rule_at(k)->shape_rule == ShapeRule::not_examined; }

bool is_mask(int k) { return rule_at(k) != nullptr && rule_at(k)->shape_rule == ShapeRule::target_mask; }

bool binds(int k, Binding binding) { return rule_at(k) != nullptr && rule_at(k)->binding == binding; }

std::vector<mwSize> fitting_dims(int k, const Grid& g) {
    // This return must come before the switch: it takes out the positions for which rule_at is
    // null, so the dereference below holds. The default case then serves target planes and masks,
    // which are both m x n.
    if (is_option(k)) return {1, 1};
    switch (rule_at(k)->shape_rule) {
        case ShapeRule::source_grid: return {g.ma, g.na, g.s};
        case ShapeRule::target_grid: return {g.m, g.n, g.d};
        case ShapeRule::source_features: return {g.ma, g.na, g.d};
        default: return {g.m, g.n};
    }
}

double option_value(ByteReader& in, int k) {
    const uint8_t v = in.byte();
    if (v >= 0xF0) return fuzzing::special_double(in);
    // Past the table there is no binding; exclude_self is named merely to reach the default case
    // with its flag values.
    switch (rule_at(k) != nullptr ? rule_at(k)->binding : Binding::exclude_self) {
        // Runs from 1/16 (v = 0) to 2.5 (v = 39), so an ordinary T is positive; zero, negative or
        // non-finite values can come only from special_double.
        case Binding::T: return (v % 40 + 1) / 16.0;
        case Binding::search_radius: {
            // The table sits on the edges of truncated(): 2147483647 fits, 2147483648 saturates,
            // -2147483649 becomes INT32_MIN, and -0.9 and 2.9 lose their fractions. It is used for
            // v below 16; other bytes give radii 0 to 4, which keep the windows small.
            static const double table[] = {-1, -0.9, 2.9, 1e10, -1e10, 2147483647, 2147483648.0, -2147483649.0};
            return v < 16 ? table[v % 8] : v % 5;
        }
        default: {
            // Flags are read as v > 0.5, so 0.5 is off while 0.5000000000000001, the next double
            // above it, is on. NaN compares false and is off as well.
            static const double table[] = {0, 1, 0.5, 0.5000000000000001, fuzzing::nan_value, -1, 2};
            return table[v % 7];
        }
    }
}

double array_value(ByteReader& in, int k, int64_t own_row, int64_t own_col, const Grid& g) {
    const uint8_t v = in.byte();
    if (v >= 0xF4) return fuzzing::special_double(in);
    if (binds(k, Binding::Vx) || binds(k, Binding::Vy)) {
        const int64_t own = binds(k, Binding::Vx) ? own_row : own_col;
        const int64_t extent = binds(k, Binding::Vx) ? g.ma : g.na;
        // Stays within one of the element's own index: in row 4, v = 128 gives 4 + 2 - 1 = 5.
        if (v >= 0x80) return own + (v % 3) - 1;
        // Covers -3 to extent + 2, so it leaves the source grid on both sides, and bit 0x40 adds a
        // fraction. With extent 4, v = 0x45 gives 69 % 10 - 3 + 0.5 = 6.5. The + 6 also keeps the
        // divisor above zero when the source extent is 0.
        return (v % (extent + 6)) - 3 + ((v & 0x40) ? 0.5 : 0.0);
    }
    if (is_mask(k)) {
        // Values on both sides of 0.5, and 0.5 itself. When the mask is logical, fill stores v >
        // 0.5, so 0.5 and NaN turn into false there.
        static const double table[] = {1, 1, 1, 0, 0.5, fuzzing::nan_value, 0.7};
        return table[v % 7];
    }
    if (binds(k, Binding::Tm)) return (v % 30 + 1) / 8.0;
    // The upper half of the bytes gives the integers 0 to 3, so equal values are frequent; the
    // lower half gives steps of 1/16 from -4 to 3.9375.
    return (v & 0x80) ? v % 4 : (v - 64) / 16.0;
}

// Fills the element data of a numeric, logical or char array from the input.
void fill(mxArray* a, ByteReader& in, int k, const Grid& g) {
    // Cells and structs have no numbers to fill in and stay as make_array built them.
    if (mxGetClassID(a) == mxCELL_CLASS || mxGetClassID(a) == mxSTRUCT_CLASS) return;
    const bool sparse = mxIsSparse(a);
    // For a sparse array the last column pointer is the number of stored elements, and the data
    // block holds just those, not rows times columns.
    const size_t count = sparse ? static_cast<size_t>(mxGetJc(a)[mxGetN(a)]) : standin::element_count(a);
    if (count == 0) return;
    const int64_t rows = static_cast<int64_t>(mxGetM(a));
    void* data = mxGetData(a);
    for (size_t t = 0; t < count; ++t) {
        // Full arrays are stored by columns: with 3 rows, t = 7 is row 1, column 2. Beyond the
        // first plane the column simply counts on.
        const int64_t row = sparse ? mxGetIr(a)[t] : static_cast<int64_t>(t) % std::max<int64_t>(rows, 1);
        const int64_t col = sparse ? 0 : static_cast<int64_t>(t) / std::max<int64_t>(rows, 1);
        // A value is drawn even for the integer and char classes, which then ignore it and read
        // bytes of their own. Seeds depend on this byte order.
        const double v = is_option(k) ? option_value(in, k) : array_value(in, k, row, col, g);
        switch (mxGetClassID(a)) {
            case mxDOUBLE_CLASS: static_cast<double*>(data)[t] = v; break;
            case mxSINGLE_CLASS: static_cast<float*>(data)[t] = static_cast<float>(v); break;
            case mxLOGICAL_CLASS: static_cast<mxLogical*>(data)[t] = v > 0.5; break;
            case mxINT32_CLASS: static_cast<int32_t*>(data)[t] = static_cast<int32_t>(in.u32()); break;
            // The shift of 0 to 32 bits takes the value far beyond int32, where the model's
            // search_radius has to saturate instead of wrapping.
            case mxINT64_CLASS: static_cast<int64_t*>(data)[t] = static_cast<int64_t>(in.u32()) << (in.byte() % 33); break;
            default: static_cast<uint8_t*>(data)[t] = in.byte();  // uint8, char (low byte)
        }
    }
    // The parts are 0 or 1, so an array can be complex with an all-zero imaginary part. The rules
    // look at the attribute and not at the values, and refuse it all the same.
    if (mxIsComplex(a))
        for (size_t t = 0; t < count; ++t) standin::imaginary_part(a)[t] = in.byte() % 2;
}

// One input: usually what the position wants, else something hostile.
mxArray* decode_input(ByteReader& in, uint8_t kind, int k, const Grid& g) {
    standin::ArrayDesc desc;
    desc.dims = fitting_dims(k, g);
    size_t nonzeros = 0;
    // Kinds 0 to 149 keep the fitting extents and vary only what the rules accept; kinds from 150
    // pick one of twenty changes, most of which some rule refuses.
    if (kind < 150) {
        if (is_mask(k) && (kind & 1)) desc.class_id = mxLOGICAL_CLASS;
        if (is_mask(k) && (kind & 2)) desc.dims = {0, 0};  // absent
        if (is_option(k) && (kind & 6) == 6) {
            static const mxClassID classes[] = {mxSINGLE_CLASS, mxLOGICAL_CLASS, mxINT32_CLASS, mxUINT8_CLASS,
                                                mxINT64_CLASS};
            // Bits 1 and 2 select this branch and the bits above them the class: kind 14 gives 14
            // >> 3 = 1, logical. The empty case below can apply on top, as for kind 102, an empty
            // int32 array.
            desc.class_id = classes[(kind >> 3) % 5];
        }
        if (is_option(k) && kind % 17 == 0) desc.dims = {0, 0};  // counts as omitted
    } else {
        switch (kind % 20) {
            case 0: desc.class_id = mxUINT8_CLASS; break;
            case 1: desc.class_id = mxSINGLE_CLASS; break;
            case 2: desc.class_id = mxINT32_CLASS; break;
            case 3: desc.class_id = mxLOGICAL_CLASS; break;
            case 4: desc.complex = true; break;
            case 5: case 6:
                desc.sparse = true;
                desc.class_id = kind % 20 == 5 ? mxDOUBLE_CLASS : mxLOGICAL_CLASS;
                // Sparse arrays have two dimensions, so a third extent from the fitting shape is
                // dropped.
                desc.dims = {desc.dims[0], desc.dims[1]};
                nonzeros = in.byte() % 8;
                break;
            case 7: desc.class_id = mxCHAR_CLASS; break;
            case 8: desc.class_id = mxCELL_CLASS; break;
            case 9: desc.class_id = mxSTRUCT_CLASS; break;
            case 10: desc.dims = {0, 0}; break;
            // The missing extents become 1 and the last one is 2, not 1, because hosts drop
            // trailing extents of 1: m x n turns into m x n x 1 x 2.
            case 11: desc.dims.resize(3, 1); desc.dims.push_back(2); break;  // 4-D
            // Off by one in either direction. An extent of 0 can become -1 here, which the clamp
            // after the switch turns back into 0.
            case 12: desc.dims[in.byte() % desc.dims.size()] += (in.byte() & 1) ? 1 : -1; break;
            // One above INT32_MAX, yet without elements, so the extent check can be reached
            // without allocating anything large.
            case 13: desc.dims = {0, mwSize{1} << 31}; break;
            // 4294967297 is 2^32 + 1, which a plain cast to 32 bits would turn into 1; the extent
            // has to be refused before it is narrowed.
            case 14: desc.dims = {mwSize{4294967297}, 0, 2}; break;
            case 15: desc.dims = {300, 0}; break;
            case 16: desc.dims = {1, 1}; break;
            case 17: desc.class_id = mxINT64_CLASS; break;
            case 18:
                // Many planes of an empty grid: no data, but outputs of
                // m x n x planes beyond what the stand-in host holds. At most
                // 2^20 planes (some 300 MB of outputs): the gateway asks for
                // that much memory before the host is asked, which costs
                // time under the sanitizers.
                desc.dims.resize(2);
                // One of the two extents must be 0, or the planes added below would need real
                // element data.
                if (desc.dims[0] * desc.dims[1] != 0) desc.dims[in.byte() & 1] = 0;
                desc.dims.push_back(mwSize{1} << std::min(in.byte() % 26, 20));
                break;
            // 0x0 with three planes: for a mask this still counts as absent, since the rule looks
            // at rows and columns alone.
            default: desc.dims = {0, 0, 3}; break;
        }
        if (!desc.dims.empty() && desc.dims[0] < 0) desc.dims[0] = 0;
        for (mwSize& e : desc.dims) e = std::max<mwSize>(e, 0);
    }
    mxArray* a = standin::make_array(desc, nonzeros);
    if (a == nullptr) finding("decoder produced an array too large for the stand-in");
    fill(a, in, k, g);
    return a;
}

// ---------------------------------------------------------------------------
// What a call should do: the gateway's rules, applied to the arguments.

struct Module {
    // One entry point together with the model's copy of the state it keeps between calls. Rules
    // writes T and search_radius as it reads the inputs, so one Module has to follow its entry
    // through the whole run.
    standin::Entry entry;
    const char* name;
    int max_inputs;
    bool per_pixel;
    // Persisting parameters as this model tracks them.
    double T = gateway::load_time_T;
    int32_t search_radius = gateway::load_time_search_radius;
};

struct Shape {
    mwSize rows = 0, cols = 0, planes = 1;
};

// Returns the error, or nullptr when the array has two or three dimensions and each extent fits
// int32. The number of dimensions is judged first. The int32_t casts in Rules rely on the extent
// check, and a matrix counts as one plane.
const Message* shape_of(const mxArray* a, Shape& shape) {
    const mwSize count = mxGetNumberOfDimensions(a);
    if (count != 2 && count != 3) return &msg::dimensions;
    const mwSize* dims = mxGetDimensions(a);
    shape = Shape{dims[0], dims[1], count == 3 ? dims[2] : 1};
    if (shape.rows > INT32_MAX || shape.cols > INT32_MAX || shape.planes > INT32_MAX) return &msg::extent;
    return nullptr;
}

bool real_full_double(const mxArray* a) { return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a); }

bool class_allowed(ClassRule rule, const mxArray* a) {
    switch (rule) {
        case ClassRule::double_array: return real_full_double(a);
        case ClassRule::double_or_logical_array: return real_full_double(a) || (mxIsLogical(a) && !mxIsSparse(a));
        // Sparse arrays pass this rule, unlike the two above, which is why first_of has a sparse
        // branch. Char, cell and struct arrays are neither numeric nor logical and fail.
        case ClassRule::numeric_or_logical: return (mxIsNumeric(a) || mxIsLogical(a)) && !mxIsComplex(a);
    }
    return false;
}

// The first element of an option as the rules read it.
double first_of(const mxArray* a) {
    // Needs a non-empty array, which option() has checked. If the first column stores nothing, or
    // its first stored row is not row 0, the leading element is an implicit zero and the data
    // block must not be read for it.
    if (mxIsSparse(a)) {
        if (mxGetJc(a)[1] == 0 || mxGetIr(a)[0] != 0) return 0.0;
    }
    const void* p = mxGetData(a);
    switch (mxGetClassID(a)) {
        case mxDOUBLE_CLASS: return *static_cast<const double*>(p);
        case mxSINGLE_CLASS: return *static_cast<const float*>(p);
        case mxLOGICAL_CLASS: return *static_cast<const mxLogical*>(p) ? 1.0 : 0.0;
        case mxINT32_CLASS: return *static_cast<const int32_t*>(p);
        case mxINT64_CLASS: return static_cast<double>(*static_cast<const int64_t*>(p));
        case mxUINT8_CLASS: return *static_cast<const uint8_t*>(p);
        default: finding("option of a class the decoder does not make");
    }
}

// search_radius as documented: saturated above int32, else truncated toward
// zero, INT32_MIN (empty windows) below int32 and for NaN.
int32_t truncated(double v) {
    // The bounds are exact doubles, and whatever passes both lines truncates into int32:
    // -2147483648.5 becomes -2147483648. NaN needs its own test because it fails both comparisons,
    // and casting it would be undefined.
    if (v >= 2147483648.0) return INT32_MAX;
    if (std::isnan(v) || v <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(std::trunc(v));
}

struct Expectation {
    const Message* failure = nullptr;  // the gateway's error, if any
    bool host_out_of_memory = false;   // the outputs do not fit the host
    tessmere::FilterJob job;         // the call, when it runs
    // When a mask is logical, the job's mask view points into these vectors. Moving an Expectation
    // keeps their heap blocks and the views valid; a copy would leave its views pointing into the
    // original.
    std::vector<double> mask_process, mask_copy;  // logical masks as doubles
};

class Rules {
public:
    Rules(Module& module, int nlhs, const std::vector<const mxArray*>& args)
        : module_(module), nlhs_(nlhs), args_(args), nrhs_(static_cast<int>(args.size())) {}

    Expectation expect() {
        Expectation e;
        e.failure = check(e);
        if (e.failure == nullptr) {
            // Multiplied as doubles, since the product of three int32 extents and 8 bytes can
            // overflow a 64-bit integer. Six by six pixels with 2^20 planes come to 301989888
            // bytes.
            const double estimate = double(e.job.m) * e.job.n * e.job.s * sizeof(double);
            e.host_out_of_memory = estimate > double(standin::max_block_bytes);
        }
        return e;
    }

private:
    const Message* check(Expectation& e) {
        tessmere::FilterJob& job = e.job;
        // The counts are judged before any input is looked at, inputs before outputs, so a call
        // wrong in both reports the input count.
        if (nrhs_ < gateway::required_inputs) return &msg::input_count;
        if (nlhs_ != gateway::required_outputs) return &msg::output_count;
        // Table order is check order, and the first failure ends the call. Source and target grids
        // have to come before the inputs measured against them, because those read the extents
        // already stored in job.
        for (const InputRule& rule : gateway::input_table) {
            // The module without per-pixel inputs skips these rules even when such inputs are
            // given; the surplus is then caught by the count after the loop.
            if (rule.per_pixel_only && !module_.per_pixel) continue;
            if (rule.position > nrhs_) {
                if (rule.omitted == Omitted::refused) return &rule.missing;
                continue;
            }
            if (const Message* f = input(rule, e)) return f;
        }
        // Checked last: a call with too many inputs first reports any fault in the inputs
        // themselves, and by now its T and search_radius have already been stored.
        if (nrhs_ > module_.max_inputs) return &msg::too_many_inputs;
        // Taken from the module and not from this call's inputs, so an omitted or empty option
        // falls back on the value an earlier call left.
        job.T = module_.T;
        job.search_radius = module_.search_radius;
        return nullptr;
    }

    // One given input as its rule reads it, bound where the gateway binds it.
    const Message* input(const InputRule& rule, Expectation& e) {
        tessmere::FilterJob& job = e.job;
        const int k = rule.position - 1;
        // Passed through a member: array, sized, option and mask all judge the class by it, so it
        // has to be set before any of them runs.
        class_rule_ = rule.class_rule;
        Shape sh;
        switch (rule.shape_rule) {
            case ShapeRule::source_grid:
                if (const Message* f = array(k, rule.class_failure, sh)) return f;
                job.ma = int32_t(sh.rows), job.na = int32_t(sh.cols), job.s = int32_t(sh.planes);
                job.Ma = mxGetPr(args_[k]);
                return nullptr;
            case ShapeRule::target_grid:
                if (const Message* f = array(k, rule.class_failure, sh)) return f;
                job.m = int32_t(sh.rows), job.n = int32_t(sh.cols), job.d = int32_t(sh.planes);
                job.H = mxGetPr(args_[k]);
                return nullptr;
            case ShapeRule::source_features:
                if (const Message* f = sized(k, {mwSize(job.ma), mwSize(job.na), mwSize(job.d)}, rule.size_failure,
                                             rule.class_failure))
                    return f;
                job.Ha = mxGetPr(args_[k]);
                return nullptr;
            case ShapeRule::target_plane: {
                // One plane is wanted, so a matrix passes and an m x n x 2 array is a size
                // failure.
                if (const Message* f = sized(k, {mwSize(job.m), mwSize(job.n), 1}, rule.size_failure,
                                             rule.class_failure))
                    return f;
                const double* view = mxGetPr(args_[k]);
                (rule.binding == Binding::Vx ? job.Vx : rule.binding == Binding::Vy ? job.Vy : job.Tm) = view;
                return nullptr;
            }
            case ShapeRule::target_mask:
                if (rule.binding == Binding::mask_process)
                    return mask(k, job, rule.size_failure, rule.class_failure, job.mask_process, e.mask_process);
                return mask(k, job, rule.size_failure, rule.class_failure, job.mask_copy, e.mask_copy);
            case ShapeRule::not_examined: {
                double v = 0.0;
                if (const Message* f = option(k, rule.class_failure, v)) return f;
                // Omitted and empty options stop here, leaving the module's stored value or the
                // job's default untouched.
                if (!given_) return nullptr;
                switch (rule.binding) {
                    // Stored at once and not rolled back, so a call that fails at a later input
                    // still changes T for the calls after it. search_radius behaves the same way.
                    case Binding::T: module_.T = v; break;
                    case Binding::search_radius: module_.search_radius = truncated(v); break;
                    case Binding::use_median: job.use_median = v > 0.5; break;
                    case Binding::use_patchwise: job.use_patchwise = v > 0.5; break;
                    case Binding::exclude_self: job.exclude_self = v > 0.5; break;
                    default: finding("a scalar rule binds an array");
                }
                return nullptr;
            }
        }
        return nullptr;
    }

    // Shape comes before class: a 4-D cell array fails for its dimensions and not for its class.
    const Message* array(int k, const Message& class_failure, Shape& sh) {
        if (const Message* f = shape_of(args_[k], sh)) return f;
        return class_allowed(class_rule_, args_[k]) ? nullptr : &class_failure;
    }

    // The order is dimensions, then size, then class, so a single array of the wrong size reports
    // the size.
    const Message* sized(int k, Shape want, const Message& size_failure, const Message& class_failure) {
        Shape sh;
        if (const Message* f = shape_of(args_[k], sh)) return f;
        if (sh.rows != want.rows || sh.cols != want.cols || sh.planes != want.planes) return &size_failure;
        return class_allowed(class_rule_, args_[k]) ? nullptr : &class_failure;
    }

    const Message* option(int k, const Message& class_failure, double& v) {
        given_ = false;
        if (nrhs_ <= k) return nullptr;
        const mxArray* a = args_[k];
        // The class is judged before emptiness, so an empty cell array is an error and not an
        // omitted option. The shape is never checked: of a larger array, the first element counts.
        if (!class_allowed(class_rule_, a)) return &class_failure;
        if (mxIsEmpty(a)) return nullptr;
        given_ = true;
        v = first_of(a);
        return nullptr;
    }

    const Message* mask(int k, const tessmere::FilterJob& job, const Message& size_failure,
                        const Message& class_failure, tessmere::Mask& view, std::vector<double>& widened) {
        view = tessmere::Mask{};
        if (nrhs_ <= k) return nullptr;
        const mxArray* a = args_[k];
        Shape sh;
        if (const Message* f = shape_of(a, sh)) return f;
        // Absent whatever its class, since this comes before the class check: a 0x0 cell array
        // passes as no mask, even when the target has pixels.
        if (sh.rows == 0 && sh.cols == 0) return nullptr;
        // Further planes are allowed and ignored, but an m x n x 0 mask has no plane to read and
        // is refused, unless the target has no pixels either.
        const bool has_plane = sh.planes > 0 || int64_t{job.m} * job.n == 0;
        if (sh.rows != job.m || sh.cols != job.n || !has_plane) return &size_failure;
        if (!class_allowed(class_rule_, a)) return &class_failure;
        if (mxIsLogical(a)) {
            const size_t count = size_t(job.m) * size_t(job.n);
            widened.resize(count);
            // Only the first plane is widened, as count is m times n whatever number of planes the
            // mask has.
            for (size_t p = 0; p < count; ++p) widened[p] = mxGetLogicals(a)[p] ? 1.0 : 0.0;
            view = tessmere::Mask{widened.data(), nullptr, job.m, job.n};
            return nullptr;
        }
        view = tessmere::Mask{mxGetPr(a), nullptr, job.m, job.n};
        return nullptr;
    }

    Module& module_;
    int nlhs_;
    const std::vector<const mxArray*>& args_;
    int nrhs_;
    bool given_ = false;
    ClassRule class_rule_ = ClassRule::double_array;  // of the input being read
};

// ---------------------------------------------------------------------------
// Running and judging one call.

// How the calls ended, printed at exit with TESSMERE_FUZZ_STATS set, to see
// that a run reaches the filter and not only the checks.
struct Tally {
    // A static object, so its destructor prints the totals when the process exits normally.
    long ran = 0, host_out_of_memory = 0;
    std::vector<std::pair<std::string, long>> failures;

    void failure(const char* id) {
        for (auto& f : failures)
            if (f.first == id) return void(++f.second);
        failures.emplace_back(id, 1);
    }
    ~Tally() {
        if (std::getenv("TESSMERE_FUZZ_STATS") == nullptr) return;
        std::fprintf(stderr, "calls that ran: %ld, host out of memory: %ld\n", ran, host_out_of_memory);
        for (const auto& f : failures) std::fprintf(stderr, "  %-28s %ld\n", f.first.c_str(), f.second);
    }
} tally;

std::string describe(const Module& module, int nlhs, const std::vector<const mxArray*>& args) {
    std::string s = std::string(module.name) + " nlhs=" + std::to_string(nlhs) + " args:";
    for (const mxArray* a : args) {
        // The class appears as its mxClassID number: a full 4 by 5 double matrix reads as [class 6
        // 4x5].
        s += " [class " + std::to_string(mxGetClassID(a)) + (mxIsComplex(a) ? " complex" : "") +
             (mxIsSparse(a) ? " sparse" : "");
        for (mwSize k = 0; k < mxGetNumberOfDimensions(a); ++k)
            s += (k ? "x" : " ") + std::to_string(mxGetDimensions(a)[k]);
        s += "]";
    }
    return s;
}

bool same_bits(const double* a, const double* b, size_t count) {
    for (size_t p = 0; p < count; ++p)
        if (!(std::isnan(a[p]) && std::isnan(b[p])) && std::memcmp(a + p, b + p, sizeof(double)) != 0) return false;
    return true;
}

void check_output(const mxArray* out, const char* name, int64_t rows, int64_t cols, int64_t planes,
                  const std::vector<double>& expected, const std::string& call) {
    if (out == nullptr) finding(std::string(name) + " missing: " + call);
    if (!real_full_double(out)) finding(std::string(name) + " is not a real full double array: " + call);
    const mwSize dims = mxGetNumberOfDimensions(out);
    const mwSize* e = mxGetDimensions(out);
    // A host may report an output of one plane with two dimensions or with three, and both pass.
    // Zero or several planes need the third extent.
    const bool shape_ok = e[0] == rows && e[1] == cols && (dims == 2 ? planes == 1 : dims == 3 && e[2] == planes);
    if (!shape_ok) finding(std::string(name) + " has the wrong shape: " + call);
    // With no elements there is nothing to compare, and the data pointer is not asked for.
    if (expected.size() != 0 && !same_bits(mxGetPr(out), expected.data(), expected.size()))
        finding(std::string(name) + " differs from the reference: " + call);
}

void run_call(Module& module, int nlhs, const std::vector<const mxArray*>& args) {
    const std::string call = describe(module, nlhs, args);
    // Run exactly once per call, since it also advances the model's T and search_radius. The job
    // it returns points into args, which must outlive the comparison below.
    Expectation e = Rules(module, nlhs, args).expect();
    std::vector<mxArray*> plhs;
    const standin::Outcome outcome = standin::call(module.entry, nlhs, plhs, args);

    if (e.failure != nullptr) {
        if (!outcome.failed) finding("expected \"" + std::string(e.failure->text) + "\", the call ran: " + call);
        // Both the identifier and the full text must match, so two errors sharing an identifier
        // are still told apart.
        if (outcome.id != e.failure->id || outcome.text != e.failure->text)
            finding("expected \"" + std::string(e.failure->text) + "\", got " + outcome.id + " \"" + outcome.text +
                    "\": " + call);
        tally.failure(e.failure->id);
        return;
    }
    if (e.host_out_of_memory) {
        // The gateway asks for the outputs' memory itself before the host
        // does: a machine that cannot spare it refuses the call first.
        const bool refused = outcome.failed && outcome.id == msg::out_of_memory.id;
        if (!outcome.host_out_of_memory && !refused) finding("expected an out-of-memory error: " + call);
        ++tally.host_out_of_memory;
        return;
    }
    if (outcome.failed) finding("unexpected error " + outcome.id + " \"" + outcome.text + "\": " + call);

    const tessmere::FilterJob& job = e.job;
    const size_t pixels = size_t(job.m) * size_t(job.n);
    std::vector<double> estimate(pixels * size_t(job.s)), best_x(pixels), best_y(pixels);
    // The copy shares the inputs with the job and gets output buffers of its own, so the reference
    // reads the very arrays the gateway was given.
    tessmere::FilterJob ref = job;
    ref.estimate = estimate.data();
    ref.best_x = best_x.data();
    ref.best_y = best_y.data();
    reference::run_filter(ref, module.per_pixel);
    check_output(plhs[0], "estimate", job.m, job.n, job.s, estimate, call);
    check_output(plhs[1], "best_x", job.m, job.n, 1, best_x, call);
    check_output(plhs[2], "best_y", job.m, job.n, 1, best_y, call);
    // Outputs are released here, after the comparison. The early returns above release nothing, so
    // an array left by a refused call shows up in the final live_arrays count.
    for (mxArray* out : plhs) mxDestroyArray(out);
    ++tally.ran;
}

// A valid call that sets T and search_radius, so every execution starts
// from the same module state whatever ran before.
void reset(Module& module) {
    standin::ArrayDesc one;
    one.dims = {1, 1};
    std::vector<const mxArray*> args;
    // Each input is 1x1, so all extents agree and the call passes the size rules; T, search_radius
    // and Tm get fixed values and the rest are 0.
    for (int k = 0; k < (module.per_pixel ? 13 : 7); ++k) {
        mxArray* a = standin::make_array(one);
        *mxGetPr(a) = binds(k, Binding::T)               ? 0.5
                      : binds(k, Binding::search_radius) ? 2.0
                      : binds(k, Binding::Tm)            ? 1.0
                                                         : 0.0;
        args.push_back(a);
    }
    // The model is set to the same values the call passes, then run_call judges the call like any
    // other, so a wrong answer here is a finding too.
    module.T = 0.5;
    module.search_radius = 2;
    run_call(module, 3, args);
    for (const mxArray* a : args) mxDestroyArray(const_cast<mxArray*>(a));
}

// These live as long as the process, like the state inside the modules, which is why each
// execution begins with a reset of both.
Module tessmere_module{tessmere_mexFunction, "tessmere", gateway::max_inputs(false), false};
Module tessmere1_module{tessmere1_mexFunction, "tessmere1", gateway::max_inputs(true), true};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    const uint8_t head = in.byte();
    static const char* const thread_counts[] = {"1", "2", "3", "4"};
    // The low two bits of head choose the threads and the bits above them the calls: head = 11
    // gives "4" and 1 + 2 % 3 = 3 calls. The variable is set before the resets, ahead of this
    // execution's first call.
    setenv("TESSMERE_NUM_THREADS", thread_counts[head & 3], 1);
    reset(tessmere_module);
    reset(tessmere1_module);

    const int calls = 1 + (head >> 2) % 3;
    // The first call is made even when the input has run out; later ones need bytes left, so short
    // inputs do not repeat calls without content.
    for (int c = 0; c < calls && !(c > 0 && in.exhausted()); ++c) {
        Module& module = (in.byte() & 1) ? tessmere1_module : tessmere_module;
        const uint8_t counts = in.byte();
        static const int output_counts[] = {3, 3, 3, 3, 3, 0, 1, 2, 4};
        const int nlhs = output_counts[(counts & 15) % 9];
        // The low four bits choose the outputs, mostly the valid 3, and the high four the inputs:
        // counts = 0x95 asks for 0 outputs and 4 + 9 = 13 inputs. High values of 12 and up read
        // another byte for 0 to 14 inputs, which includes too few.
        const int nrhs = (counts >> 4) < 12 ? 4 + (counts >> 4) % 10 : in.byte() % 15;
        Grid g;
        g.m = in.below(7), g.n = in.below(7), g.ma = in.below(9), g.na = in.below(9);
        g.d = in.below(4), g.s = in.below(4);
        // All kinds first, then the contents: a seed can ask for a call of
        // well-formed inputs without knowing how many bytes each one takes.
        std::vector<uint8_t> kinds(static_cast<size_t>(nrhs));
        for (uint8_t& kind : kinds) kind = in.byte();
        std::vector<const mxArray*> args;
        for (int k = 0; k < nrhs; ++k) args.push_back(decode_input(in, kinds[k], k, g));
        run_call(module, nlhs, args);
        // The inputs belong to this loop and not to the call. They must be gone before the count
        // below, which would otherwise report them as left behind.
        for (const mxArray* a : args) mxDestroyArray(const_cast<mxArray*>(a));
    }
    if (standin::live_arrays() != 0)
        finding(std::to_string(standin::live_arrays()) + " arrays left behind after the calls");
    return 0;
}
