/* The application's half of jump mode for the Korvel bootloader.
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
 * The flag lives in the byte that holds the high byte of main's return
 * address in a program started by the C runtime (RAMEND - 1, or RAMEND - 2
 * where the program counter has three bytes): main never returns, so nothing
 * is lost, and no return address can hold the flag's value there. That high
 * byte stays below 0x80 on chips of up to 64 KiB and below 0x02 with a
 * three-byte program counter, so 0xB0 is safe on those; on a 128 KiB chip
 * with a two-byte one it reaches up to 0xFD (the boot section takes the
 * top), so 0xFE is taken there. An application must not keep anything of its
 * own in that byte. An application may also jump to the bootloader's start
 * with interrupts on: the bootloader then sets the flag itself.
 */
#ifndef KORVEL_JUMP_H
#define KORVEL_JUMP_H

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/wdt.h>
#include <stdint.h>

#define KORVEL_JUMP_COMMAND '$'
/* The standard bootloader's active character: the answer it wants. */
#define KORVEL_STANDARD_ACTIVE '^'
#ifdef __AVR_3_BYTE_PC__
#define KORVEL_JUMP_FLAG_ADDRESS (RAMEND - 2)
#else
#define KORVEL_JUMP_FLAG_ADDRESS (RAMEND - 1)
#endif
#define KORVEL_JUMP_FLAG (*(volatile uint8_t *)KORVEL_JUMP_FLAG_ADDRESS)
#if FLASHEND > 0xFFFF && !defined(__AVR_3_BYTE_PC__)
#define KORVEL_JUMP_FLAG_VALUE 0xFE
#else
#define KORVEL_JUMP_FLAG_VALUE 0xB0
#endif

#ifndef KORVEL_JUMP_ANSWER
#define KORVEL_JUMP_ANSWER KORVEL_STANDARD_ACTIVE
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
