# The page renders are saved for people to look at.
target_compile_definitions(${target} PRIVATE QUORVANE_ARTIFACTS="${CMAKE_BINARY_DIR}/artifacts")
# The tuning tests answer as the speech server on its fixed port 50061.
list(APPEND QUORVANE_TEST_PROPERTIES RESOURCE_LOCK port50061)
# Voice adaptation inside the speech server script, with Debian's Python: the
# search and the fit against the recogniser's own score in process, and the
# real recogniser behind the script on a free loopback port, as engine tests.
quorvane_python_test(tuning.adapt_server_script tuning speech_server_adapt_test engine 600)
quorvane_python_test(tuning.adapt_server_recogniser tuning speech_server_adapt_engine_test engine 600)
# Page renders are built in the Linux wording.
target_link_libraries(${target} PRIVATE quorvane_linux)
