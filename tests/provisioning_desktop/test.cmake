# The real program repairing its engine at start under the desktop harness:
# the speech engine on its fixed port, the FIFO microphone and a target window
# in another process, and engines installed from the build's own package.
set(QUORVANE_TEST_LABELS desktop)
set(QUORVANE_TEST_LOCKS microphone port50061)
target_compile_definitions(${target} PRIVATE QUORVANE_BINARY="$<TARGET_FILE:quorvane>")
add_dependencies(${target} quorvane quorvane_engine_archive)
target_link_libraries(${target} PRIVATE quorvane_linux)
