# The fuzz targets, one per reader of outside data: fuzz_<name>.cpp, with its
# seed corpus in corpus/<name>/, and the libraries it links (fuzz_libs_<name>,
# the same names in both builds). Shared by the fuzz build (scripts/fuzz) and
# the test command, which builds each target with the main compiler and
# replays its corpus (FuzzReplay.cpp).
set(VARNELLO_FUZZ_TARGETS
  stl               # STL scans
  case_envelope     # the case model file as a whole
  case_body         # the case model file's blocks
  cutline_autosave  # the cut-line autosave record
  launch_link       # the launch link
  server_config     # the server configuration file
  zip               # the photo archive
  settings          # the settings file
  json_answers      # the web service's JSON answers
  ai_answer         # the tooth segmentation program's answer
)

# The fuzz targets of the mesh operations: fuzz_<name>.cpp checks the
# contract of MeshOpFuzz.h after every input; seeds in corpus/<name>/ too.
set(VARNELLO_MESH_FUZZ_TARGETS
  simplify          # the simplification
  fill_hole         # hole filling and bridges
  repair            # the one-click repair
  plane_cut         # the plane cut
  polygon_cut       # the polygon cut and the strip cut
  split_jaw         # opening a gingival gap
  smooth_carve      # a step of the smoothing and the carving brush
  virtual_root      # the virtual root
  gum               # the virtual gum
  adjacent_repair   # the adjacent regions of two crowns
  bite              # the automatic bite and the contact map
  collision         # collision or gap of two placed meshes
  crown_outline     # the crown-outline command
  crown_cut         # the crown cut
)

set(fuzz_libs_stl ztortho)
set(fuzz_libs_case_envelope ztortho)
set(fuzz_libs_case_body ztortho)
set(fuzz_libs_cutline_autosave varnello_segmentation)
set(fuzz_libs_launch_link varnello_exchange ztortho)
set(fuzz_libs_server_config varnello_exchange zttransfer ztortho)
set(fuzz_libs_zip zttransfer ztortho)
set(fuzz_libs_settings ztkits ztortho)
set(fuzz_libs_json_answers varnello_exchange ztortho)
set(fuzz_libs_ai_answer ztapplayer ztortho)
foreach(name IN LISTS VARNELLO_MESH_FUZZ_TARGETS)
  set(fuzz_libs_${name} ztops)
endforeach()
set(fuzz_libs_crown_outline varnello_segmentation ztops)
set(fuzz_libs_crown_cut varnello_segmentation ztops)
