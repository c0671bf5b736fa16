vq_add_gtest(profile_tests SOURCES ProfileTest.cpp LIBS vq_profile)
