# The speech server tests use its fixed port 50061 (a lock of their own: CTest
# properties given to test discovery cannot carry two lock names). The server
# script's own tests run with Debian's Python on a free port.
set(QUORVANE_TEST_LABELS engine)
list(APPEND QUORVANE_TEST_PROPERTIES RESOURCE_LOCK port50061)
quorvane_python_test(speechengine.server_script speechengine speech_server_test engine 300)
# MlxServerTest launches, finds and replaces real servers through the real process services.
target_link_libraries(${target} PRIVATE quorvane_linux)
# The recogniser in process, on recorded speech.
quorvane_python_test(speechengine.recogniser speechengine recogniser_test engine 300)
# What the speech server takes and refuses, and its worker's model check, on a free port.
quorvane_python_test(speechengine.server_guard speechengine server_guard_test engine 300)
# What the recogniser's worker holds, with the server script's word boost in
# force (a process of its own: the script patches the recogniser).
quorvane_python_test(speechengine.recogniser_memory speechengine recogniser_memory_test engine 300)
# The engine on a failing machine: a recogniser worker stopped mid-take, a full
# disk (a tmpfs in a mount namespace of the server's own, as root).
quorvane_python_test(speechengine.recovery speechengine engine_recovery_test engine 300)
