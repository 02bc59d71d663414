#pragma once

namespace korvel::board {

// simavr's messages on standard error, where the board's own go: only its
// errors and warnings, without their colours; none when `shown` is false. One
// that comes again and again (a program looping over an invalid opcode has
// simavr say so millions of times) is counted instead, and the count told
// before the next message, the board's own included, or at the end.
// simavr takes one logging function for the whole process.
void showSimavrMessages(bool shown);
void tellRepeatedSimavrMessages();

} // namespace korvel::board
