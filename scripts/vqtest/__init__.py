"""The tests' shared harness: private X desktops (desktop), sound servers
(pulse_server), the local HTTP server (http_server) and process helpers
(processes). Used by the Python tests (CTest puts this folder's parent on
PYTHONPATH), by the C++ tests through pulse_server's serve mode and
http_server, and by the scripts beside it."""
