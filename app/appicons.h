#pragma once

#include <QIcon>

// The windows' icons, drawn for this program in 16 colours and kept in the
// resources under :/icons/. Linking this file registers those resources.
QIcon mainWindowIcon();   // 32 × 32
QIcon aboutWindowIcon();  // 32 × 32 and 16 × 16
