// Chat traffic on the main thread: sending what the user typed, and turning what
// the server sent into chat-list lines and departures. `chatWindow` is the chat
// dialog; texts are code page 1251.
#pragma once

#include "client_state.h"
#include "dialog_port.h"
#include "dialog_text.h"

#include <cstddef>

// The chat window's title: "Чат (NICKNAME)" while the chat runs, and once it has
// closed, why ("Чат (NICKNAME) - закрытие чата").
inline constexpr const char* TITLE_RUNNING = ")";
inline constexpr const char* TITLE_SERVER_GONE = ") - сервер разорвал соединение";
inline constexpr const char* TITLE_ALONE = ") - закрытие чата";
DialogText chatTitle(const ClientState& state, const char* ending = TITLE_RUNNING);

// As the chat dialog opens, before its first line: gives it its title and tells it
// the roster (chatStarted).
void beginChat(const ClientState& state, DialogPort* chatWindow);

// sendChatText never waits: what the socket cannot take at once waits in
// pendingTexts, and the chat dialog calls sendPendingTexts whenever the socket can
// take more, for as long as hasPendingTexts says so.
void sendChatText(ClientState& state, const char* text, DialogPort* chatWindow);
void sendPendingTexts(ClientState& state, DialogPort* chatWindow);
bool hasPendingTexts(const ClientState& state);

// One receive, if the socket has something waiting, and what it brought.
void pollAndReceive(ClientState& state, DialogPort* chatWindow);

// Takes the bytes of one receive (their text ends at the first zero byte): puts the
// waiting rest of a split line in front of them, dispatches every complete line and
// keeps the bytes after the last line feed for the next receive. A rest that would
// fill the whole receive buffer, or that a zero byte cut short, is dispatched at
// once as a line of its own.
// At most CHUNK_RECEIVE_SIZE - state.partialLength bytes are taken.
void takeReceivedBytes(ClientState& state, DialogPort* chatWindow, const char* bytes, std::size_t count);

// Dispatches a waiting rest of a split line as a line of its own: the connection
// ended before its line feed came.
void flushPartialLine(ClientState& state, DialogPort* chatWindow);

// Shows every line of a zero-terminated chunk: a ChatLine as a chat-list line, a
// LeaveNotice on the table and the list.
void dispatchChunk(ClientState& state, DialogPort* chatWindow, const char* chunk);
