% DENOISE_PHOTO  Denoises a grey photograph with tessmere and reports PSNR.
%   Adds Gaussian noise (sigma 0.1 on a 0..1 scale, fixed seed) to
%   examples/data/camera.png, filters the noisy image with itself: the
%   features of a pixel are the 9 values of its 3 x 3 neighbourhood, and
%   every pixel's search window is centred on the pixel itself. Writes
%   out/camera_noisy.png and out/camera_denoised.png at the top of the
%   project and prints the PSNR of both and the time the filter took.
%
%   Run from the project with `make demo`, or in Octave after building:
%     run('examples/denoise_photo.m')

root = fileparts(fileparts(mfilename('fullpath')));
if exist('tessmere') ~= 3
  addpath(fullfile(root, 'build', 'mex'));
end

clean = double(imread(fullfile(root, 'examples', 'data', 'camera.png'))) / 255;
if ndims(clean) == 3
  clean = mean(clean, 3);
end

sigma = 0.1;
randn('state', 7);
noisy = min(max(clean + sigma * randn(size(clean)), 0), 1);

% Features: the 3 x 3 neighbourhood of each pixel, borders replicated.
[m, n] = size(noisy);
row_of = min(max((1:m)' + (-1:1), 1), m);
col_of = min(max((1:n)' + (-1:1), 1), n);
H = zeros(m, n, 9);
k = 0;
for dy = 1:3
  for dx = 1:3
    k = k + 1;
    H(:, :, k) = noisy(row_of(:, dx), col_of(:, dy));
  end
end
[Vy, Vx] = meshgrid(0:n - 1, 0:m - 1);  % 0-based centres: each pixel itself

T = 0.9 * sigma;
search_radius = 5;
tic;
[denoised, ~, ~] = tessmere(noisy, H, H, Vx, Vy, T, search_radius);
seconds = toc;
denoised = min(max(denoised, 0), 1);

psnr = @(x) 10 * log10(1 / mean((x(:) - clean(:)) .^ 2));
out = fullfile(root, 'out');
if ~exist(out, 'dir')
  mkdir(out);
end
imwrite(uint8(round(noisy * 255)), fullfile(out, 'camera_noisy.png'));
imwrite(uint8(round(denoised * 255)), fullfile(out, 'camera_denoised.png'));

printf('image:     camera.png, %d x %d, noise sigma %.2f\n', m, n, sigma);
printf('filter:    tessmere, 3 x 3 patch features, search radius %d, T = %.3f\n', search_radius, T);
printf('PSNR noisy:    %6.2f dB\n', psnr(noisy));
printf('PSNR denoised: %6.2f dB\n', psnr(denoised));
printf('time:          %6.3f s\n', seconds);
printf('written:   %s, %s\n', fullfile(out, 'camera_noisy.png'), fullfile(out, 'camera_denoised.png'));
