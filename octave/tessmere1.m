function varargout = tessmere1(varargin)
%TESSMERE1  Non-local means filter with a kernel width for every target pixel.
%   [estimate, best_x, best_y] = tessmere1(Ma, H, Ha, Vx, Vy, T, search_radius, ...
%                                          use_median, use_patchwise, ...
%                                          mask_process, mask_copy, exclude_self, Tm)
%
%   Works as TESSMERE, except that the kernel width of target pixel (x, y)
%   is Tm(x, y): each candidate weighs exp(-dist^2 / (2*Tm(x,y)^2)) / Tm(x,y).
%   All 13 inputs are required; pass [] for an option to keep its default
%   (for T and search_radius: the value of the last call that gave it).
%
%   Inputs:
%     Ma             source values, ma x na x s, real double.
%     H              target features, m x n x d, real double.
%     Ha             source features, ma x na x d, real double.
%     Vx, Vy         m x n window centres: 0-based source row and column.
%     T              read and kept as in TESSMERE, but not used here.
%     search_radius  half-width of the search window; persists between
%                    calls; 10 after loading.
%     use_median, use_patchwise, mask_process, mask_copy, exclude_self
%                    as in TESSMERE.
%     Tm             m x n kernel widths, real double, positive.
%
%   Outputs:
%     estimate       m x n x s filtered values; 0 where not processed.
%     best_x, best_y m x n, 0-based source row and column of the best match.
%
%   Errors: those of TESSMERE (with up to 13 inputs), and
%     tessmere:TmMissing        13 input arguments required.
%     tessmere:TmSize           Tm should be of same size as Ma.
%                               (Tm must be m x n, the size of Vx)
%     tessmere:TmClass          Tm must be a real full double array.
%
%   Example: a wider kernel in the right half of the image.
%     img = rand(64);
%     [Vy, Vx] = meshgrid(0:63, 0:63);
%     Tm = 0.05 * ones(64);  Tm(:, 33:end) = 0.2;
%     [est, bx, by] = tessmere1(img, img, img, Vx, Vy, [], 5, 0, 0, [], [], 0, Tm);
%
%   See also TESSMERE.

% Only reached when the compiled module beside this file is missing or cannot
% be loaded by this host.
  error('tessmere:notBuilt', ['tessmere1: the compiled module is missing; build it with ' ...
        '"make" (Octave) or gateway/build_matlab.m (MATLAB) and add its folder to the path.']);
end
