# libpulse's main-loop interface on Qt's event loop, with real pipes and timers.
pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET libpulse)
vq_add_gtest(pulse_loop_tests QT SOURCES PulseLoopTest.cpp LIBS vq_wave PkgConfig::LIBPULSE)
# Again on Qt's own event dispatcher instead of GLib's (QT_NO_GLIB): the order
# in which descriptors and timers get their turn is the dispatcher's. The
# sanitizer build runs the same code through the first one.
add_test(NAME pulse_loop_tests_qt_dispatcher COMMAND pulse_loop_tests)
set_tests_properties(pulse_loop_tests_qt_dispatcher PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_NO_GLIB=1" TIMEOUT 300 LABELS nosanitize)
# The notifications' hold: delivered at its end, in order, behind posted ones.
vq_add_gtest(wave_event_tests QT SOURCES WaveEventTest.cpp LIBS vq_wave)
