# Main window and program start.
list(APPEND APP_SOURCES)
