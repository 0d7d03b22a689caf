# The real program pasting into real terminal emulators (xterm, uxterm, urxvt,
# stterm) and a Qt field under the desktop harness, with the speech engine on
# its fixed port and the FIFO microphone.
set(QUORVANE_TEST_LABELS desktop)
set(QUORVANE_TEST_WHOLE_PROGRAM ON)
set(QUORVANE_TEST_LOCKS microphone port50061)
target_compile_definitions(${target} PRIVATE QUORVANE_BINARY="$<TARGET_FILE:quorvane>")
add_dependencies(${target} quorvane)
# Drives the real Linux services.
target_link_libraries(${target} PRIVATE quorvane_linux)
