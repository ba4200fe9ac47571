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

# Marks the sources of `target` that are on the list above.
function(rdesk_unity_skip target)
  get_target_property(_sources ${target} SOURCES)
  foreach(_src IN LISTS _sources)
    get_filename_component(_abs ${_src} ABSOLUTE)
    if(_abs IN_LIST RDESK_UNITY_SKIP)
      set_source_files_properties(${_src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
