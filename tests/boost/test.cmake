# The word boost inside the speech server script runs with Debian's Python: the
# matcher and the replaced step on a toy vocabulary as unit tests, and the real
# recogniser behind the script on a free loopback port as engine tests.
quorvane_python_test(boost.server_script boost speech_server_boost_test unit 120)
quorvane_python_test(boost.server_recogniser boost speech_server_boost_engine_test engine 900)
# The C++ tests launch a stand-in speech server on its fixed port.
list(APPEND QUORVANE_TEST_PROPERTIES RESOURCE_LOCK port50061)
