# The browser test (tests/web/browser_test.py): the web build is made once, by a
# fixture (scripts/web --build into build/web), then each check runs in headless
# Chromium against the native orb of this build. Without emscripten or Chromium the
# checks are skipped, except under CI (CI=true), where they fail.
# The Debian python has python3-selenium; a python first on the PATH may not.
find_program(ORB_BROWSER_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ORB_BROWSER_PYTHON)
  find_program(ORB_BROWSER_PYTHON python3)
endif()
set(ORB_WEB_BUILD_DIR ${CMAKE_BINARY_DIR}/web)

add_test(NAME Browser.WebBuild COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/web --build ${ORB_WEB_BUILD_DIR})
set_tests_properties(Browser.WebBuild PROPERTIES FIXTURES_SETUP orb_web SKIP_RETURN_CODE 77
                     TIMEOUT 900)
foreach(check replay save close keys wheel tabs files)
  add_test(NAME Browser.${check}
           COMMAND ${ORB_BROWSER_PYTHON} ${CMAKE_SOURCE_DIR}/tests/web/browser_test.py
                   BrowserTest.test_${check})
  set_tests_properties(Browser.${check} PROPERTIES
    FIXTURES_REQUIRED orb_web SKIP_RETURN_CODE 77 TIMEOUT 300
    ENVIRONMENT "ORB_WEB_SITE=${ORB_WEB_BUILD_DIR}/site;ORB_BINARY=$<TARGET_FILE:orb>;ORB_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endforeach()
