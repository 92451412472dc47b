#pragma once

// What a program inherits from whoever started it: some launchers leave
// SIGCHLD ignored, so that the system reaps children before anyone can ask
// how they ended, or leave signals blocked. Called first thing in main():
// SIGCHLD goes back to its default and no signal stays blocked. The other
// dispositions (a SIGHUP ignored by nohup) are the caller's wish and stay.
void resetInheritedSignals();
