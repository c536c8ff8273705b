# Packs the generated tree RES_DIR into ARCHIVE as the archive's "res"
# directory, through a fresh copy in STAGE_DIR so that nothing else under
# the run folder's data/ (the player's saves) ends up in the archive.
file(REMOVE_RECURSE ${STAGE_DIR})
file(MAKE_DIRECTORY ${STAGE_DIR})
file(COPY ${RES_DIR} DESTINATION ${STAGE_DIR})
execute_process(COMMAND ${QMTOOL} zq pack ${STAGE_DIR} ${ARCHIVE}.new
                RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  file(REMOVE ${ARCHIVE}.new)
  message(FATAL_ERROR "qmtool zq pack failed: ${err}")
endif()
file(RENAME ${ARCHIVE}.new ${ARCHIVE})
file(REMOVE_RECURSE ${STAGE_DIR})
