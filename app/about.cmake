# About window, "Ecouter " / "Lisez-moi" commands, icons.
list(APPEND APP_SOURCES)
list(APPEND APP_RESOURCES)
