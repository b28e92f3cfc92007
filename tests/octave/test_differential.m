% Both modules against the serial reference, through the host, bit for bit:
% seeded random calls in every mode, with and without masks and exclude_self,
% at several thread counts.

% SPDX-License-Identifier: BSD-3-Clause

%!function check_sweep(module, first_seed, count, varargin)
%!  per_pixel = strcmp(module, 'tessmere1');
%!  for seed = first_seed:first_seed + count - 1
%!    c = random_call(seed, varargin{:});
%!    expected = run_reference(c, per_pixel);
%!    for threads = {'1', '3', ''}
%!      setenv('TESSMERE_NUM_THREADS', threads{1});
%!      actual = run_module(module, c);
%!      assert_same_bits(actual, expected, sprintf('%s seed %d threads "%s"', module, seed, threads{1}));
%!    end
%!  end
%!  unsetenv('TESSMERE_NUM_THREADS');
%!endfunction

%!test check_sweep('tessmere', 1000, 60, 'use_median', false, 'use_patchwise', false, 'masks', false, 'exclude_self', false);
%!test check_sweep('tessmere', 2000, 60, 'use_median', false, 'use_patchwise', false);
%!test check_sweep('tessmere', 3000, 60, 'use_median', true, 'use_patchwise', false);
%!test check_sweep('tessmere', 4000, 60, 'use_patchwise', true);
%!test check_sweep('tessmere', 5000, 40, 'use_patchwise', true, 'masks', true, 'exclude_self', true);
%!test check_sweep('tessmere', 6000, 40, 'use_median', true, 'masks', true, 'exclude_self', true);
%!test check_sweep('tessmere1', 7000, 60, 'use_median', false, 'use_patchwise', false);
%!test check_sweep('tessmere1', 8000, 40, 'use_median', true, 'use_patchwise', false);
%!test check_sweep('tessmere1', 9000, 40, 'use_patchwise', true);
%!test check_sweep('tessmere1', 10000, 30, 'masks', true, 'exclude_self', true);
%!test check_sweep('tessmere', 11000, 6, 'max_extent', 40);
%!test check_sweep('tessmere1', 12000, 6, 'max_extent', 40);

## The sweeps above must reach what they claim: a generator that stopped
## producing medians, masks or odd grids would let them pass vacuously.
%!test
%! counts = zeros(1, 6);
%! for seed = 1:300
%!   c = random_call(seed);
%!   counts = counts + [c.use_median, c.use_patchwise, ~isempty(c.mask_process), ...
%!                      islogical(c.mask_process), size(c.Ma, 1) ~= c.m, size(c.Ma, 3) ~= 1];
%! end
%! assert(all(counts > 20), mat2str(counts));
