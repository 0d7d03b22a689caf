# The speech server tests use its fixed port 50061 (a lock of their own: CTest
# properties given to test discovery cannot carry two lock names). The server
# script's own tests run with Debian's Python on a free port.
set(QUORVANE_TEST_LABELS engine)
list(APPEND QUORVANE_TEST_PROPERTIES RESOURCE_LOCK port50061)
add_test(NAME speechengine.server_script
         COMMAND /usr/bin/python3 -m unittest speech_server_test
         WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/speechengine")
set_tests_properties(speechengine.server_script PROPERTIES LABELS engine TIMEOUT 300
                     ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;QUORVANE_RECOGNISER=${QUORVANE_RECOGNISER}")
# MlxServerTest launches, finds and replaces real servers through the real process services.
target_link_libraries(${target} PRIVATE quorvane_linux)
# The recogniser in process, on recorded speech.
add_test(NAME speechengine.recogniser
         COMMAND /usr/bin/python3 -m unittest recogniser_test
         WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/speechengine")
set_tests_properties(speechengine.recogniser PROPERTIES LABELS engine TIMEOUT 300
                     ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;QUORVANE_RECOGNISER=${QUORVANE_RECOGNISER}")
# What the speech server takes and refuses, and its worker's model check, on a free port.
add_test(NAME speechengine.server_guard
         COMMAND /usr/bin/python3 -m unittest server_guard_test
         WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/speechengine")
set_tests_properties(speechengine.server_guard PROPERTIES LABELS engine TIMEOUT 300
                     ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;QUORVANE_RECOGNISER=${QUORVANE_RECOGNISER}")
# What the recogniser's worker holds, with the server script's word boost in
# force (a process of its own: the script patches the recogniser).
add_test(NAME speechengine.recogniser_memory
         COMMAND /usr/bin/python3 -m unittest recogniser_memory_test
         WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/speechengine")
set_tests_properties(speechengine.recogniser_memory PROPERTIES LABELS engine TIMEOUT 300
                     ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;QUORVANE_RECOGNISER=${QUORVANE_RECOGNISER}")
# The engine on a failing machine: a recogniser worker stopped mid-take, a full
# disk (a tmpfs in a mount namespace of the server's own, as root).
add_test(NAME speechengine.recovery
         COMMAND /usr/bin/python3 -m unittest engine_recovery_test
         WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/speechengine")
set_tests_properties(speechengine.recovery PROPERTIES LABELS engine TIMEOUT 300
                     ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;QUORVANE_RECOGNISER=${QUORVANE_RECOGNISER}")
