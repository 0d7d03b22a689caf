# Keystrokes the program sends while the user still holds keys down, on the
# harness's X server: a target window in another process and the platform's
# keys.
set(QUORVANE_TEST_LABELS desktop)
# Drives the real Linux services.
target_link_libraries(${target} PRIVATE quorvane_linux)
