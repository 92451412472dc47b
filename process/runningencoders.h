#pragma once

#include <QStringList>

// Whether an encoder program runs on this machine, for any user: a process
// named after one of the two programs. Their temporary files may be in use
// while one runs.
namespace RunningEncoders {

// The process names looked for: "BladeEnc" and "Plugger".
const QStringList &names();

bool any();

}  // namespace RunningEncoders
