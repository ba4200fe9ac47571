# Sources compiled on their own in the unity build: each defines a file-local
# name (a field-name constant, a small helper) that another source of its
# target defines as well, so that the two cannot share one translation unit.
# A new source with such a clash is added here (or given a name of its own).
set(RDESK_UNITY_SKIP
  src/data/RlyWKDaten.cpp
  src/data/WKCfg.cpp
  src/data/WKDatenLifecycle.cpp
  src/data/WKInterfaceXml.cpp
  src/data/WKKopieren.cpp
  src/data/WKLabels.cpp
  src/data/WKTeilnDatei.cpp
  src/devices/sportident/SIControlCard.cpp
  src/finish/cards/NotStartedScan.cpp
  src/finish/cards/RlyZielSIPostenAuswerten.cpp
  src/finish/manual/RlyZielSIEingabe.cpp
  src/finish/reports/CardBatchChecks.cpp
  src/finish/reports/ZielReports.cpp
  src/finish/results/ErgExtList.cpp
  src/finish/results/ErgIofXml.cpp
  src/finish/results/ErgRunnerLists.cpp
  src/finish/results/ErgSplitLists.cpp
  src/finish/results/ErgSplitRows.cpp
  src/platform/db/Backup.cpp
  src/report/InterfaceReport.cpp
  tests/data/WKCfgTest.cpp
  tests/devices/cards/CardCheckTest.cpp
  tests/devices/cards/PunchCheckTest.cpp
  tests/devices/cards/SIKartenDBTest.cpp
  tests/devices/cards/SIKartenFillTest.cpp
  tests/devices/cards/SIKartenTXTTest.cpp
  tests/devices/lostcards/LostCardWindowsTest.cpp
  tests/finish/evaluation/CardEditTest.cpp
  tests/finish/evaluation/ChipMoveTest.cpp
  tests/finish/evaluation/EvalReportTest.cpp
  tests/frame/TimingDialogsTest.cpp
  tests/startlists/restart/RestartListRowsTest.cpp
  src/entries/master/NavArchivSuchen.cpp
  src/entries/master/NavMldClub.cpp
  src/entries/teams/EntryDesk.cpp
  src/entries/teams/TeamReports.cpp
  src/entries/imports/MldImportLines.cpp
  src/entries/imports/MldImportRunners.cpp
  src/entries/imports/MldImportTeamLines.cpp
  src/courses/network/PostenNetz.cpp
  src/courses/reports/TeamListOutput.cpp
  src/startlists/draw/RlyStlErstellen.cpp
  src/startlists/draw/StlDraw.cpp
  src/startlists/lists/RlyStlListen.cpp
  src/startlists/lists/StlLabels.cpp
  src/startlists/massstart/StlNotstart.cpp
  src/startlists/restart/RestartListRows.cpp
  src/startlists/restart/RlyRestartOrganisation.cpp
  src/startlists/lists/StlListRows.cpp
  src/startlists/lists/SelectLNrDlg.cpp
  src/finish/evaluation/EvalWindowReports.cpp
  src/finish/manual/ZielEingabe.cpp
  src/finish/readout/CardProtocol.cpp
  src/finish/readout/QuickResults.cpp
  src/finish/reports/RlyBerProt.cpp
  src/finish/results/ErgLists.cpp
  src/finish/results/ErgRows.cpp
  src/finish/results/RlyBerErg.cpp
  src/finish/results/RlyZielErg.cpp
  src/finish/results/ErgListRows.cpp
  tests/finish/results/ErgListsTest.cpp
  tests/finish/results/SplitListOutputTest.cpp
)
list(TRANSFORM RDESK_UNITY_SKIP PREPEND ${PROJECT_SOURCE_DIR}/)

# Sources of the list above that clash with another one of the list as well
# go into a later round of batches: `<source>=<round>`, round 1 after the
# first (0). A source that clashes in its round is moved to the next one;
# from round 3 on a source is compiled alone.
set(RDESK_UNITY_ROUNDS
  src/data/WKKopieren.cpp=2
  src/data/WKTeilnDatei.cpp=1
  src/devices/sportident/SIControlCard.cpp=1
  src/entries/master/NavArchivSuchen.cpp=2
  src/entries/master/NavMldClub.cpp=1
  src/finish/cards/NotStartedScan.cpp=2
  src/finish/cards/RlyZielSIPostenAuswerten.cpp=3
  src/finish/manual/ZielEingabe.cpp=3
  src/finish/readout/QuickResults.cpp=1
  src/finish/reports/CardBatchChecks.cpp=4
  src/finish/reports/RlyBerProt.cpp=3
  src/finish/reports/ZielReports.cpp=3
  src/finish/results/ErgExtList.cpp=4
  src/finish/results/ErgListRows.cpp=4
  src/finish/results/ErgLists.cpp=2
  src/finish/results/ErgRows.cpp=1
  src/finish/results/ErgRunnerLists.cpp=4
  src/finish/results/ErgSplitLists.cpp=3
  src/finish/results/ErgSplitRows.cpp=4
  src/finish/results/RlyZielErg.cpp=3
  src/platform/db/Backup.cpp=1
  src/report/InterfaceReport.cpp=1
  src/startlists/draw/RlyStlErstellen.cpp=1
  src/startlists/lists/StlLabels.cpp=3
  src/startlists/lists/StlListRows.cpp=2
  src/startlists/massstart/StlNotstart.cpp=2
  src/startlists/restart/RestartListRows.cpp=4
  src/startlists/restart/RlyRestartOrganisation.cpp=3
  tests/data/WKCfgTest.cpp=1
  tests/devices/cards/CardCheckTest.cpp=3
  tests/devices/cards/SIKartenDBTest.cpp=1
  tests/devices/cards/SIKartenFillTest.cpp=4
  tests/devices/cards/SIKartenTXTTest.cpp=2
  tests/devices/lostcards/LostCardWindowsTest.cpp=1
  tests/finish/evaluation/ChipMoveTest.cpp=1
  tests/finish/evaluation/EvalReportTest.cpp=2
  tests/frame/TimingDialogsTest.cpp=1
  tests/startlists/restart/RestartListRowsTest.cpp=1
)

# The sources of `target` that are on the list above leave the target's
# batches and are compiled in batches of their own (one series of batches
# per round), apart from the sources they clash with.
function(rdesk_unity_skip target)
  get_target_property(_sources ${target} SOURCES)
  set(_rounds)
  foreach(_src IN LISTS _sources)
    get_filename_component(_abs ${_src} ABSOLUTE)
    if(NOT _abs IN_LIST RDESK_UNITY_SKIP)
      continue()
    endif()
    if(NOT CMAKE_UNITY_BUILD)
      continue()
    endif()
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_abs})
    set(_round 0)
    foreach(_entry IN LISTS RDESK_UNITY_ROUNDS)
      if(_entry MATCHES "^${_rel}=([0-9]+)$")
        set(_round ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(_round GREATER_EQUAL 3)
      # clashes with most of the list: compiled alone
      set_source_files_properties(${_abs} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    list(APPEND _round_${_round} ${_abs})
    list(APPEND _rounds ${_round})
  endforeach()
  if(NOT _rounds)
    return()
  endif()
  list(REMOVE_DUPLICATES _rounds)
  foreach(_round IN LISTS _rounds)
    set(_apart ${_round_${_round}})
    set_source_files_properties(${_apart} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    list(LENGTH _apart _left)
    set(_batch 0)
    set(_content "")
    set(_inBatch 0)
    foreach(_abs IN LISTS _apart)
      string(APPEND _content "#include \"${_abs}\"\n")
      math(EXPR _inBatch "${_inBatch} + 1")
      math(EXPR _left "${_left} - 1")
      if(_inBatch EQUAL CMAKE_UNITY_BUILD_BATCH_SIZE OR _left EQUAL 0)
        set(_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_apart_${_round}_${_batch}.cxx)
        file(CONFIGURE OUTPUT ${_file} CONTENT "${_content}" @ONLY)
        target_sources(${target} PRIVATE ${_file})
        set_source_files_properties(${_file} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        math(EXPR _batch "${_batch} + 1")
        set(_content "")
        set(_inBatch 0)
      endif()
    endforeach()
  endforeach()
endfunction()
