/* Example application for the Korvel bootloader, built for each chip it runs
 * on (avr-gcc's -mmcu): greets on USART0 and enters the bootloader when the
 * host sends the jump command.
 *
 *   GREETING             what it says, a string (without the line end)
 *   GREETING_EVERY_100MS 1: the greeting every 100 ms, '^' answers the jump
 *                          (for the standard bootloader)
 *                        0: the greeting once at start, then silence, and no
 *                          answer to the jump (for the package bootloader,
 *                          whose reply the host must read first)
 */
#include <avr/io.h>

#ifndef GREETING_EVERY_100MS
#define GREETING_EVERY_100MS 1
#endif
#if !GREETING_EVERY_100MS
#define KORVEL_JUMP_ANSWER 0
#endif
#include "korvel_baud.h"
#include "korvel_jump.h"

#ifndef GREETING
#define GREETING "Hello from the Korvel example application"
#endif

static const char greeting[] = GREETING "\r\n";

static void serve_jump(void)
{
    if (UCSR0A & _BV(RXC0)) korvel_jump_check(UDR0);
}

static void put(char c)
{
    while (!(UCSR0A & _BV(UDRE0))) serve_jump();
    UDR0 = (uint8_t)c;
}

static void greet(void)
{
    for (const char *p = greeting; *p; ++p)
        put(*p);
}

int main(void)
{
    UBRR0 = KORVEL_UBRR;
#if KORVEL_U2X
    UCSR0A = _BV(U2X0);
#endif
    UCSR0B = _BV(RXEN0) | _BV(TXEN0);
    /* Timer 1 counts 100 ms periods: clk/256, cleared at 6250 counts. */
    TCCR1B = _BV(WGM12) | _BV(CS12);
    OCR1A = F_CPU / 256 / 10 - 1;
    greet();
    for (;;) {
        serve_jump();
        if (GREETING_EVERY_100MS && (TIFR1 & _BV(OCF1A))) {
            TIFR1 = _BV(OCF1A);
            greet();
        }
    }
}
