vq_add_gtest(profile_tests TIER unit SOURCES ProfileTest.cpp LIBS vq_profile)
