# ctest -j starts the tests of highest COST first. A build tree that ran the suite before orders
# by the last times; a fresh one (CI) has only these: the long tests, which mostly wait on a
# pseudo-terminal, a killed process or a PostgreSQL server, go first so that they overlap the
# many short ones instead of ending the run alone. Included after the tests are discovered; a
# name no longer there is passed over.
set_tests_properties(CliOverPty.VanishedInstrumentIsFoundAgainUnderItsName PROPERTIES COST 16)
set_tests_properties(
  RecordServerTest.AServerKilledInTheMiddleOfARecordingEndsWithEverySampleOnItOnce
  PROPERTIES COST 9)
set_tests_properties(CliOverPty.EveryWayOutReleasesThePort PROPERTIES COST 12)
set_tests_properties(RecordStoreTest.KilledAtRandomMomentsLeavesEveryTestWholeAndOnce
  PROPERTIES COST 7)
set_tests_properties(
  Shutdown.ClosingTheMainWindowDuringSilentInstrumentRecoveryEndsTheProcessAtOnce
  PROPERTIES COST 6)

# Beside the runs of qmx-cli killed over qmx-sim, the checks that a port is left free have found
# it claimed (2 in 3 runs side by side). Until that is understood they never run at once.
set_tests_properties(RecordStoreTest.KilledAtRandomMomentsLeavesEveryTestWholeAndOnce
  CliOverPty.EveryWayOutReleasesThePort CliOverPty.OtherUserCheckSeesAPortLeftExclusive
  PROPERTIES RESOURCE_LOCK pty_claim)
