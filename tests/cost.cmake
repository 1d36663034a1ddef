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
