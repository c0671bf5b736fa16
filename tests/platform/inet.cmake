# The internet layer against a local HTTP server (tests/update/http_server.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
vq_add_gtest(inet_tests SOURCES InetTest.cpp LIBS vq_inet)
target_include_directories(inet_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/update)
target_compile_definitions(inet_tests PRIVATE
  VQ_PYTHON="${Python3_EXECUTABLE}"
  VQ_HTTP_SERVER="${CMAKE_SOURCE_DIR}/tests/update/http_server.py")
