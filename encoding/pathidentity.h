#pragma once

#include "fileidentity.h"

#include <QString>

// The identity of the entry a path of the window's names, a link itself
// (FileIdentity::ofEntry(), through the path's bytes).
FileIdentity identityOf(const QString &path);
