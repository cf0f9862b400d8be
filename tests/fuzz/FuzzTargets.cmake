# The fuzz targets, one per reader of outside data: fuzz_<name>.cpp, with its
# seed corpus in corpus/<name>/. Shared by the fuzz build and the test
# command, which replays each corpus and fuzzes a few seconds more.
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
