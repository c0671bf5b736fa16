# libpulse's main-loop interface on Qt's event loop, with real pipes and timers.
pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET libpulse)
vq_add_gtest(pulse_loop_tests QT TIER widgets SOURCES PulseLoopTest.cpp
             LIBS vq_wave PkgConfig::LIBPULSE)
# Again on GLib's event dispatcher, which Qt uses unless QT_NO_GLIB is set
# (the program sets it): the order in which descriptors and timers get their
# turn is the dispatcher's. The sanitizer build runs the same code through
# the first one.
add_test(NAME pulse_loop_tests_glib_dispatcher COMMAND pulse_loop_tests)
set_tests_properties(pulse_loop_tests_glib_dispatcher PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
vq_test_labels(pulse_loop_tests_glib_dispatcher widgets NOSANITIZE)
# The notifications' hold: delivered at its end, in order, behind posted ones.
vq_add_gtest(wave_event_tests QT TIER widgets SOURCES WaveEventTest.cpp LIBS vq_wave)
