# main window tests

function(encodeur_mainwindow_test name)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp ${CMAKE_CURRENT_LIST_DIR}/mainwindow_support.h)
  target_link_libraries(${name} PRIVATE encodeurapp windowsupport Qt6::Test soundcheck)
  add_test(NAME app.${name} COMMAND ${name})
  set_tests_properties(app.${name} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()

encodeur_mainwindow_test(tst_outputfolder)
encodeur_mainwindow_test(tst_form1layout)
encodeur_mainwindow_test(tst_form1startup)
encodeur_mainwindow_test(tst_optionrules)
encodeur_mainwindow_test(tst_busy)
encodeur_mainwindow_test(tst_filesounddialog)

# Following and stopping a job, with the stub encoder as both programs.
encodeur_mainwindow_test(tst_job)

# An output folder shared with another window or other users.
encodeur_mainwindow_test(tst_sharedoutput)

# A file given on the command line or dropped onto the window; the command
# line runs the program itself over the stub encoder.
encodeur_mainwindow_test(tst_openfile)
target_compile_definitions(tst_openfile PRIVATE PROGRAM_PATH="$<TARGET_FILE:encodeur-mp3>")
add_dependencies(tst_openfile encodeur-mp3)

# Several files as one job, the files waiting behind it, and a later launch
# of the program itself handing its files over.
encodeur_mainwindow_test(tst_manyfiles)
target_compile_definitions(tst_manyfiles PRIVATE PROGRAM_PATH="$<TARGET_FILE:encodeur-mp3>")
add_dependencies(tst_manyfiles encodeur-mp3)

# "Lisez-moi" and "Ecouter " with a stand-in xdg-open on the test's PATH.
encodeur_mainwindow_test(tst_readmeviewer)
target_compile_definitions(tst_readmeviewer PRIVATE ARGRECORDER_PATH="$<TARGET_FILE:argrecorder>")
add_dependencies(tst_readmeviewer argrecorder)

# "Ouvrir" end to end needs the two encoder programs in the application folder.
if(TARGET BladeEnc AND TARGET Plugger)
  encodeur_mainwindow_test(tst_ouvrir)
  add_dependencies(tst_ouvrir BladeEnc Plugger)
  target_compile_definitions(tst_ouvrir PRIVATE ENCODERS_DIR="${APP_DIR}")
  # The output folder in the user's music folder, when the application
  # folder is read-only; sets its own HOME.
  encodeur_mainwindow_test(tst_outputforeveryuser)
  add_dependencies(tst_outputforeveryuser BladeEnc Plugger)
  target_compile_definitions(tst_outputforeveryuser PRIVATE ENCODERS_DIR="${APP_DIR}")
endif()

# The notification at the end of a job: on a private session bus where the
# test plays the notification service, and once more with no bus at all.
add_executable(tst_notification ${CMAKE_CURRENT_LIST_DIR}/tst_notification.cpp ${CMAKE_CURRENT_LIST_DIR}/mainwindow_support.h)
target_link_libraries(tst_notification PRIVATE encodeurapp windowsupport Qt6::Test Qt6::DBus soundcheck)
find_program(DBUS_RUN_SESSION dbus-run-session REQUIRED)
add_test(NAME app.tst_notification COMMAND ${DBUS_RUN_SESSION} -- $<TARGET_FILE:tst_notification>)
add_test(NAME app.tst_notification.nobus COMMAND tst_notification noBusAtAll)
set_tests_properties(app.tst_notification PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
set_tests_properties(app.tst_notification.nobus PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/encodeur-test-bus")

# Start-up with SIGCHLD ignored and signals blocked, as some launchers leave
# a program.
encodeur_mainwindow_test(tst_inheritedsignals)
# The program's command line (--help, --version, usage errors), run without
# a display.
encodeur_mainwindow_test(tst_commandline)
target_compile_definitions(tst_commandline PRIVATE PROGRAM_PATH="$<TARGET_FILE:encodeur-mp3>"
                                                   SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                   ENCODEUR_VERSION="${PROJECT_VERSION}")
add_dependencies(tst_commandline encodeur-mp3)
# What a screen reader reads and Enter on the buttons; and once more only
# the reach of every control, at a scale factor of 2 on a 1024 × 768 screen,
# smaller than the main window (a skip there is a failure: the window must
# not fit).
encodeur_mainwindow_test(tst_accessibility)
add_test(NAME app.tst_accessibility.smallscreen COMMAND tst_accessibility everyControlReachableOnASmallScreen)
set_tests_properties(app.tst_accessibility.smallscreen PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/smallscreen.json;QT_SCALE_FACTOR=2"
  FAIL_REGULAR_EXPRESSION "SKIP")
