# Render tests whose real renders make some 130 FFmpeg runs each: a thousand
# cuts in groups, and the grouped and the one command's render of every
# source of a table. Each run starts FFmpeg and opens its inputs, which on a
# machine busy with other work (a load of 45 and more on 8 cores) takes
# seconds, so that these tests may take longer than the test command's
# default limit of 600 s; they wait for each render with a deadline of their
# own.
set_tests_properties(
  [=[RenderPipeline.AThousandShortCutsRenderToThePlannedDuration]=]
  [=[RenderPipeline.EveryCutOfARenderInGroupsIsTheOneCommandsCutWhateverItsSourceAndPlace]=]
  PROPERTIES TIMEOUT 1800)
