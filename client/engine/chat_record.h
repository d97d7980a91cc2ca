// The chat list's lines as they come: each gets the time it came, goes into the
// transcript (when one is kept) and then to the chat dialog with who it is from.
//
// The transcript is a UTF-8 text file of its own for every chat, in the user's data
// folder (userfiles::dataFolder "lanchat"), named by the chat's start:
// "2026-12-25_18-16-16.txt", or "..._2.txt" and on when that name is taken; an
// existing file is never opened. A header (the date, the server, the own nickname,
// the participants) and then every chat-list line as "HH:MM:SS text", each written
// before it is handed to the dialog, and synced to the disk (settleTranscript) before
// the dialog gets to paint it: whatever was seen survives Esc, a killed program or
// a power cut. One sync per receive or send, not per line, keeps a flood of lines
// from waiting on the disk once for each. Control characters from the wire are written as
// "^X", so that showing the file in a terminal cannot steer the terminal.
#pragma once

#include "clock_time.h"
#include "dialog_port.h"
#include "dialog_text.h"
#include "userfiles.h"

#include <cstddef>

struct ClientState;

// The folder in the user's data folder that holds the transcripts.
inline constexpr const char* TRANSCRIPT_FOLDER_NAME = "lanchat";

struct ChatRecord {
    clock_time::LocalTime (*clock)() = clock_time::localTimeNow;   // tests fix the time
    userfiles::AppendFile* transcript = nullptr;                   // open while lines go into it
    char transcriptPath[userfiles::PATH_SIZE] = {};                // UTF-8; empty while there is none
    bool writeFailed = false;                                      // a line could not be written: the rest is not kept
    bool unsynced = false;                                         // lines written since the last sync
    bool placeShown = false;   // the line that says where the transcript is was shown
};

// At the start of the chat dialog, before its first line: makes the transcript and
// writes its header. `folder` nullptr is the user's data folder; tests give one.
// When no file can be made a notice line says so and the chat goes on without one.
// Returns true when a transcript is kept.
bool startTranscript(ClientState& state, DialogPort* chatWindow, const char* folder = nullptr);

// The user leaves a chat that still runs (Esc, the close box): the transcript's last
// line says so, "HH:MM:SS Вы вышли из чата", so that a file the user left is told
// apart from one a crash cut short. Nothing once the chat has closed by itself.
inline constexpr const char* LEFT_CHAT_TEXT = "Вы вышли из чата";
void recordLeaving(ClientState& state);

// Closes the transcript, once the chat dialog has ended. Everything in it is on the
// disk already.
void endTranscript(ClientState& state);

// Shows one chat-list line: gives it the time it came (parts.time), writes it to the
// transcript and hands it to the dialog. Returns the parts as given, with the time.
ChatLineParts showChatListLine(ClientState& state, DialogPort* chatWindow, const DialogText& line, ChatLineParts parts);

// At the end of every step that showed lines, before the toolkit paints them: once
// the chat has closed, shows where the transcript is (showTranscriptPlace), then
// puts what was written on the disk. The traffic calls it.
void settleTranscript(ClientState& state, DialogPort* chatWindow);

// Once the chat has closed, one more line says where the transcript was saved;
// shown once, and only when there is a transcript.
void showTranscriptPlace(ClientState& state, DialogPort* chatWindow);

// The transcript's file name for a chat started at `start`, with `attempt` (1, 2, ...)
// telling names apart: "2026-12-25_18-16-16.txt", then "2026-12-25_18-16-16_2.txt".
void transcriptFileName(const clock_time::LocalTime& start, int attempt, char* out, std::size_t cap);
