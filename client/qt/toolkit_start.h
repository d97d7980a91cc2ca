// Starting the toolkit where no display can be opened. Qt then prints a page of
// text and ends the process with abort(); the user only needs to know that there
// is no display. Between these two calls the toolkit's messages are held back, and a
// fatal one becomes a single line on standard error and exit status 1.
#pragma once

void holdToolkitStartMessages(const char* programName);

// Passes the held messages on to the usual output and stops holding.
void releaseToolkitStartMessages();
