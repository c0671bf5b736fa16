# The internet layer against a local HTTP server (scripts/vqtest/http_server.py).
vq_add_gtest(inet_tests TIER live SOURCES InetTest.cpp LIBS vq_inet vq_test_support)
