# Under the desktop harness of scripts/run-tests.sh: the tray host and a real
# X server; the tests of the real program run it with the test engine on its
# fixed port, and one reads it over AT-SPI.
set(QUORVANE_TEST_LABELS desktop)
# Its windows take the focus that other desktop tests type into (the
# microphone lock), and the real program takes the engine's port.
set(QUORVANE_TEST_LOCKS microphone port50061)
target_compile_definitions(${target} PRIVATE QUORVANE_BINARY="$<TARGET_FILE:quorvane>"
                           QUORVANE_ARTIFACTS="${CMAKE_BINARY_DIR}/artifacts")
add_dependencies(${target} quorvane)
# Drives the real Linux services.
target_link_libraries(${target} PRIVATE quorvane_linux PkgConfig::ATSPI)
