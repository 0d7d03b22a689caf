# Keystrokes the program sends while the user still holds keys down, on the
# harness's X server: a target window in another process, the platform's keys
# alone, and the real program with the speech engine on its fixed port and the
# FIFO microphone.
set(QUORVANE_TEST_LABELS desktop)
set(QUORVANE_TEST_LOCKS microphone port50061)
target_compile_definitions(${target} PRIVATE QUORVANE_BINARY="$<TARGET_FILE:quorvane>")
add_dependencies(${target} quorvane)
# Drives the real Linux services.
target_link_libraries(${target} PRIVATE quorvane_linux)
