% SPDX-License-Identifier: BSD-3-Clause
function names = partner_files (fname, files, partners, what)
% PARTNER_FILES  The second file each input of a batch needs (its mask, its
%   guide). PARTNERS is a folder holding one per input under the input's
%   base name (photo.png's is PARTNERS/photo.<any extension>; '' where
%   there is none, which fails that input), a cell array of file names, one
%   per input in order, or, for a single input, one file name. WHAT
%   ('masks') names the error tessmere:FNAME:WHAT and its sentence.
  id = ['tessmere:' fname ':' what];
  if iscellstr (partners)
    if numel (partners) ~= numel (files)
      error (id, 'tessmere_%s: %d %s for %d inputs', fname, numel (partners), what, numel (files));
    end
    names = reshape (partners, 1, []);
  elseif ischar (partners) && isrow (partners) && exist (partners, 'dir')
    listing = dir (partners);
    listing = listing(~[listing.isdir]);
    [~, stems] = cellfun (@fileparts, {listing.name}, 'UniformOutput', false);
    names = cell (1, numel (files));
    for k = 1:numel (files)
      [~, stem] = fileparts (files{k});
      hit = find (strcmp (stems, stem), 1);
      if ~isempty (hit)
        names{k} = fullfile (partners, listing(hit).name);
      end
    end
  elseif ischar (partners) && isrow (partners) && numel (files) == 1
    names = {partners};
  else
    error (id, 'tessmere_%s: %s must be a folder, a cell array of file names or, for one input, a file name', ...
           fname, what);
  end
end
