% DEMO_CAMERA  The demo photograph (examples/data/camera.png) as a 512 x 512 double on 0..1.

% SPDX-License-Identifier: BSD-3-Clause

function I = demo_camera ()
  here = fileparts (mfilename ('fullpath'));
  I = double (imread (fullfile (here, 'data', 'camera.png'))) / 255;
end
