# The X11 layer's atom table and window manager name, on an Xvfb the test
# starts itself, with openbox and with stand-in managers of its own.
vq_add_gtest(x11_tests TIER desktop SOURCES X11Test.cpp LIBS vq_x11)
