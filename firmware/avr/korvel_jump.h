/* The application's half of jump mode for the Korvel bootloader (ATmega328P).
 *
 * An application that should be reloadable without pressing reset includes
 * this header and passes every byte it receives on its UART to
 * korvel_jump_check(). On the jump command '$' the bootloader is entered:
 * the application writes a flag at the top of its stack and lets the
 * watchdog reset the chip; the bootloader sees the watchdog reset with the
 * flag and waits for the host without a time limit. What arrives meanwhile
 * (the host's ready request right behind the '$') is read and dropped.
 *
 * The standard bootloader wants the application to answer '$' with its
 * active character '^' (the host's sign that the application heard it);
 * the package bootloader wants silence, because the host reading a package
 * reply must see nothing before it. Define KORVEL_JUMP_ANSWER to the answer
 * before including this header: '^' (the default) or 0 for none.
 *
 * The flag lives at RAMEND - 1, the byte that holds the high byte of main's
 * return address in a program started by the C runtime: main never returns,
 * so nothing is lost, and no return address on a 32 KiB chip can hold the
 * flag's value. An application must not keep anything of its own there.
 */
#ifndef KORVEL_JUMP_H
#define KORVEL_JUMP_H

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/wdt.h>
#include <stdint.h>

#define KORVEL_JUMP_COMMAND '$'
#define KORVEL_JUMP_FLAG (*(volatile uint8_t *)(RAMEND - 1))
#define KORVEL_JUMP_FLAG_VALUE 0xB0

#ifndef KORVEL_JUMP_ANSWER
#define KORVEL_JUMP_ANSWER '^'
#endif

/* Reads and drops what arrives while the chip heads for its reset: the rest
 * of the host's write behind the jump command is meant for a bootloader that
 * is not running yet, and a receiver left full would overrun. */
static inline void korvel_jump_drain(void)
{
    if (UCSR0A & _BV(RXC0)) (void)UDR0;
}

/* Enters the bootloader at once: answers the jump (when an answer is wanted),
 * waits until the answer has left the UART, and resets the chip by watchdog. */
static inline void korvel_jump_to_bootloader(void) __attribute__((noreturn));
static inline void korvel_jump_to_bootloader(void)
{
    cli();
    if (KORVEL_JUMP_ANSWER) {
        while (!(UCSR0A & _BV(UDRE0))) korvel_jump_drain();
        UDR0 = KORVEL_JUMP_ANSWER;
        /* Cleared after UDR0 is written, so it is set again only once the answer is out. */
        UCSR0A = (UCSR0A & (_BV(U2X0) | _BV(MPCM0))) | _BV(TXC0);
        while (!(UCSR0A & _BV(TXC0))) korvel_jump_drain();
    }
    KORVEL_JUMP_FLAG = KORVEL_JUMP_FLAG_VALUE;
    wdt_enable(WDTO_15MS);
    for (;;) korvel_jump_drain();
}

/* Call with every byte the application's UART receives. */
static inline void korvel_jump_check(uint8_t received)
{
    if (received == KORVEL_JUMP_COMMAND) korvel_jump_to_bootloader();
}

#endif
