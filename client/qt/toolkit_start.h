// Starting the toolkit where no display can be opened. Qt then prints a page of
// text and ends the process with abort(); the user only needs to know that there
// is no display. Between these two calls the toolkit's messages are held back, and a
// fatal one becomes a single line on standard error and exit status 1.
#pragma once

// True, after the one line that says so on standard error, where the toolkit can
// only fail: no display is named (neither DISPLAY nor WAYLAND_DISPLAY) and no
// platform is asked for (QT_QPA_PLATFORM, -platform). Qt would try its platforms
// in turn, and a library under one of them may write its own complaint first
// (libwayland-client's about XDG_RUNTIME_DIR, with Qt 6.11).
bool toolkitHasNoDisplay(int argc, char** argv, const char* programName);

void holdToolkitStartMessages(const char* programName);

// Passes the held messages on to the usual output and stops holding.
void releaseToolkitStartMessages();
