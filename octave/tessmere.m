function varargout = tessmere(varargin)
%TESSMERE  Non-local means filter with one kernel width for the whole image.
%   [estimate, best_x, best_y] = tessmere(Ma, H, Ha, Vx, Vy)
%   [estimate, best_x, best_y] = tessmere(Ma, H, Ha, Vx, Vy, T, search_radius)
%   [estimate, best_x, best_y] = tessmere(Ma, H, Ha, Vx, Vy, T, search_radius, ...
%                                         use_median, use_patchwise, ...
%                                         mask_process, mask_copy, exclude_self)
%
%   For every pixel (x, y) of the target grid, compares the feature vector
%   H(x, y, :) with the feature vectors Ha(i, j, :) of the source pixels in
%   a square search window centred at (Vx(x, y), Vy(x, y)), weighs each
%   candidate by exp(-dist^2 / (2*T^2)) / T of its root-mean-square feature
%   distance, and estimates the pixel from the weighted source values Ma.
%   Coordinates are 0-based: the centres in Vx, Vy and the results in
%   best_x, best_y count rows and columns from 0.
%
%   Inputs (the first five are required; [] for an option means omitted):
%     Ma             source values, ma x na x s, real double.
%     H              target features, m x n x d, real double.
%     Ha             source features, ma x na x d, real double.
%     Vx, Vy         m x n window centres: 0-based source row and column,
%                    truncated toward zero.
%     T              kernel width, scalar. When omitted, the value of the
%                    last call that gave it; 0.05000000074505806 (0.05 in
%                    single precision) after loading.
%     search_radius  half-width of the search window, truncated toward zero.
%                    When omitted, the value of the last call that gave it;
%                    10 after loading.
%     use_median     > 0.5: weighted median instead of weighted mean.
%                    Default false.
%     use_patchwise  > 0.5: every candidate adds its whole 7 x 7 block of
%                    source values around the target pixel, and each sample
%                    is normalised by the weight it received (-1 when it
%                    received none). Default false.
%     mask_process   m x n, double or logical: only pixels whose value is
%                    > 0.5 are processed. [] or omitted: every pixel.
%     mask_copy      m x n, double or logical, patch-wise mode only: source
%                    pixels whose value is not < 0.5 are never copied.
%                    [] or omitted: every pixel may be copied.
%     exclude_self   > 0.5: the candidate at the target pixel's own
%                    coordinates gets weight 0. Default false.
%   Scalar options may be of any real numeric or logical class; their first
%   element is used. Flags and masks do not persist between calls.
%
%   Outputs (all three must be requested):
%     estimate       m x n x s filtered values; 0 where not processed.
%     best_x, best_y m x n, 0-based source row and column of the candidate
%                    with the smallest feature distance; 0 where not
%                    processed.
%
%   The filter runs on several threads; the environment variable
%   TESSMERE_NUM_THREADS sets their number (default: all cores). Results do
%   not depend on it.
%
%   Errors (identifier, message):
%     tessmere:inputCount       4 input arguments required.
%     tessmere:outputCount      3 output arguments required.
%     tessmere:dimensions       only 2D and 3D arrays supported.
%     tessmere:HaSize           Ha should be of same size as Ma.
%     tessmere:VxSize           Vx should be of same size as H. (Vx or Vy)
%     tessmere:VyMissing        5 input arguments required. (no Vy)
%     tessmere:maskProcessSize  mask_process should be of same size as H.
%     tessmere:maskCopySize     mask_copy should be of same size as H.
%     tessmere:tooManyInputs    Too many input arguments.
%     tessmere:<input>Class     an input of the wrong class, e.g.
%                               "Ma must be a real full double array."
%     tessmere:extent           an extent above 2147483647.
%     tessmere:outOfMemory      out of memory.
%   A call that fails after reading T or search_radius keeps the new value.
%
%   Example: denoise a grey image with 3 x 3 patches as features.
%     img = double(imread('camera.png')) / 255;
%     noisy = img + 0.08 * randn(size(img));
%     [m, n] = size(noisy);
%     pad = noisy([1 1:m m], [1 1:n n]);
%     H = zeros(m, n, 9);
%     for k = 0:8
%       H(:, :, k + 1) = pad((1:m) + mod(k, 3), (1:n) + floor(k / 3));
%     end
%     [Vy, Vx] = meshgrid(0:n-1, 0:m-1);
%     [est, bx, by] = tessmere(noisy, H, H, Vx, Vy, 0.08, 7);
%
%   See also TESSMERE1.

% Only reached when the compiled module beside this file is missing or cannot
% be loaded by this host.
  error('tessmere:notBuilt', ['tessmere: the compiled module is missing; build it with ' ...
        '"make" (Octave) or gateway/build_matlab.m (MATLAB) and add its folder to the path.']);
end
