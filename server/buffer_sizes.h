// The server's receive and message buffers. Each receive size is an upper limit
// of one receive call; each buffer holds its largest message and a zero.
#pragma once

#include "chat_protocol.h"

inline constexpr int NICK_RECEIVE_SIZE = NICK_SIZE;   // registration: one NicknameMessage
// Relay phase: one ChatText. What one receive takes is what one ChatLine carries.
inline constexpr int RELAY_RECEIVE_SIZE = CHAT_LINE_TEXT_MAX_LENGTH;

inline constexpr int ROSTER_BUFFER_SIZE = 2524;
inline constexpr int CHAT_LINE_BUFFER_SIZE = 110;
inline constexpr int LEAVE_BUFFER_SIZE = 10;

static_assert(ROSTER_MAX_LENGTH < ROSTER_BUFFER_SIZE);
static_assert(CHAT_LINE_MAX_LENGTH < CHAT_LINE_BUFFER_SIZE);
static_assert(LEAVE_NOTICE_MAX_LENGTH < LEAVE_BUFFER_SIZE);
